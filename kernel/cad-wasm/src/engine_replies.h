// The plain replies engine methods share: success, success with a message or a count, and an
// error with its message (keys in ascending order, as every JSON reply of the engine); and the
// trimming of names typed into them.
#pragma once

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "cad/cmd/messages.h"
#include "cad/wasm/cad_engine.h"
#include "engine_command_reply.h"

namespace cad::wasm {

inline std::string ok_reply() { return R"({"status":"ok"})"; }

inline std::string ok_message_reply(const std::string& message) {
    return nlohmann::json{{"status", "ok"}, {"message", message}}.dump();
}

inline std::string ok_count_reply(const char* command, std::size_t count) {
    return nlohmann::json{{"status", "ok"}, {"command", command}, {"count", count}}.dump();
}

inline std::string error_reply(const std::string& message, const char* command = nullptr) {
    nlohmann::json out{{"status", "error"}, {"message", message}};
    if (command) out["command"] = command;
    return out.dump();
}

// The same with a catalogue message: its text in `language`, with "messageId" and "messageArgs"
// so the page can show it in its own words.
inline std::string ok_message_reply(const cmd::Message& message, cmd::Language language) {
    nlohmann::json out{{"status", "ok"}};
    add_message_fields(out, message, {}, language);
    return out.dump();
}

inline std::string error_reply(const cmd::Message& message, cmd::Language language,
                               const char* command = nullptr) {
    nlohmann::json out{{"status", "error"}};
    add_message_fields(out, message, {}, language);
    if (command) out["command"] = command;
    return out.dump();
}

inline std::string EngineService::refusal(const cmd::Message& message, const char* command) const {
    return error_reply(message, engine_.commands().reply_language(), command);
}

// Whether every number a method was given is finite: NaN and the infinities are refused before
// anything changes, as no drawing, view or setting may hold them.
inline bool finite_arguments(std::initializer_list<double> values,
                             std::optional<double> maybe = std::nullopt) {
    for (const double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return !maybe || std::isfinite(*maybe);
}

inline std::string not_finite_reply(cmd::Language language, const char* command = nullptr) {
    return error_reply(cmd::msg(cmd::MsgId::kEngineNotFinite), language, command);
}

// For the methods whose failures throw (the binding layer makes them a JS Error).
[[noreturn]] inline void throw_not_finite(cmd::Language language) {
    throw std::invalid_argument(
        cmd::message_text(cmd::msg(cmd::MsgId::kEngineNotFinite), language));
}

// A name typed by the user, without the blanks around it.
inline std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace cad::wasm
