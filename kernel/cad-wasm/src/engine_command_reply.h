// JSON pieces of the command replies shared by the engine's command and interaction files.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cad/cmd/command.h"

namespace cad::wasm {

// "prompt", "options", "expectsValue", "requiresInput", "requiresPoint" and "command" of a
// running object (the prompt null when it asks for nothing). The prompt is in `language`; a
// prompt from the catalogue adds "promptId" and "promptArgs".
void add_prompt_fields(nlohmann::json& reply, const cad::cmd::Command& command,
                       cad::cmd::Language language);

// "message" in `language`, with "messageId" and "messageArgs" when it is a catalogue message
// (`fallback` is the text used when it is not).
void add_message_fields(nlohmann::json& reply, const cad::cmd::Message& message,
                        const std::string& fallback, cad::cmd::Language language);

// {"id": the catalogue key, "args": [...]}: texts and numbers as they are, nested messages as
// objects of the same shape.
nlohmann::json message_json(const cad::cmd::Message& message);

// An Enter (or right click) the running command did not take: {"status":"ignored",
// "message":"empty input"} with its prompt fields.
nlohmann::json empty_input_reply(const cad::cmd::Command& command, cad::cmd::Language language);

// The rubber band: the preview's points, closed flag and type, and its first and last point as
// x1, y1, x2, y2 for the page's overlay; null without a preview.
nlohmann::json preview_json(const std::optional<cad::cmd::CommandPreview>& preview);

}  // namespace cad::wasm
