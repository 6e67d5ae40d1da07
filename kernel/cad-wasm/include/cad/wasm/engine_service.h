// The base of the engine's services: each holds the engine, reaches the other services through
// its accessors, and acts on the active document's state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad/cmd/messages.h"
#include "cad/core/layer.h"
#include "cad/render/binary_display_list.h"
#include "cad/wasm/document_state.h"

namespace cad::wasm {

class CadEngine;

class EngineService {
public:
    explicit EngineService(CadEngine& engine) : engine_(engine) {}
    EngineService(const EngineService&) = delete;
    EngineService& operator=(const EngineService&) = delete;

protected:
    // The active document's drawing and state; defined with CadEngine.
    core::Document& doc();
    const core::Document& doc() const;
    DocumentState& state();
    const DocumentState& state() const;
    // An error reply with a catalogue message in the engine's language (engine_replies.h).
    std::string refusal(const cmd::Message& message, const char* command = nullptr) const;
    std::string refusal(cmd::MsgId id) const { return refusal(cmd::msg(id)); }

    CadEngine& engine_;
};

}  // namespace cad::wasm
