// JSON pieces of the command replies shared by the engine's command and interaction files.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cad/cmd/command.h"

namespace cad::wasm {

// "prompt", "options", "expectsValue", "requiresInput", "requiresPoint" and "command" of a
// running object (the prompt null when it asks for nothing).
void add_prompt_fields(nlohmann::json& reply, const cad::cmd::Command& command);

// An Enter (or right click) the running command did not take: {"status":"ignored",
// "message":"empty input"} with its prompt fields.
nlohmann::json empty_input_reply(const cad::cmd::Command& command);

// The rubber band: the preview's points, closed flag and type, and its first and last point as
// x1, y1, x2, y2 for the page's overlay; null without a preview.
nlohmann::json preview_json(const std::optional<cad::cmd::CommandPreview>& preview);

}  // namespace cad::wasm
