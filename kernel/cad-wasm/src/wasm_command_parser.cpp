// The exported command-line parser: catalogue-backed parsing and completion, plus the prompt and
// history a page may keep in the kernel.
#include "cad/wasm/wasm_command_parser.h"

#include <array>

namespace cad::wasm {

using cad::cmd::PromptInputKind;

// Parses and completes command lines against a catalogue built once here, and separately stores a
// prompt and an input history. The setters replace the prompt as a whole, so no options survive
// from an earlier one. History runs from newest to oldest and is bounded by kHistoryLimit.
WasmCommandParser::WasmCommandParser() : catalog_(cad::cmd::register_commands()) {}

cad::cmd::JsParseResult WasmCommandParser::parse(const std::string& input) const {
    return cad::cmd::parse_command_line(catalog_, input);
}

std::vector<cad::cmd::JsCompletion> WasmCommandParser::get_completions(
    const std::string& prefix) const {
    return cad::cmd::get_completions(catalog_, prefix);
}

std::optional<std::string> WasmCommandParser::get_common_completion_prefix(
    const std::string& prefix) const {
    return cad::cmd::get_common_completion_prefix(catalog_, prefix);
}

void WasmCommandParser::set_prompt(const std::string& message, const std::string& expected) {
    static constexpr std::array kinds = {PromptInputKind::AnyText, PromptInputKind::Point,
                                         PromptInputKind::Number,  PromptInputKind::SelectObjects,
                                         PromptInputKind::YesNo,   PromptInputKind::FromList};
    // An expected name that matches no kind leaves the prompt at AnyText; no error is reported.
    JsPrompt prompt{message, PromptInputKind::AnyText, {}};
    for (auto kind : kinds) {
        if (cad::cmd::prompt_input_kind_name(kind) == expected) prompt.expected = kind;
    }
    prompt_ = std::move(prompt);
}

void WasmCommandParser::set_prompt_with_options(const std::string& message,
                                                std::vector<std::string> options) {
    prompt_ = JsPrompt{message, PromptInputKind::FromList, std::move(options)};
}

void WasmCommandParser::clear_prompt() { prompt_.reset(); }

void WasmCommandParser::add_history(const std::string& input) {
    // Only a repeat of the newest entry is dropped: A, B, A stores three entries.
    if (!history_.empty() && history_.front() == input) return;
    history_.push_front(input);
    // Each call adds at most one entry, so removing one from the old end is enough to hold the
    // limit.
    if (history_.size() > kHistoryLimit) history_.pop_back();
}

std::vector<std::string> WasmCommandParser::get_history() const {
    return {history_.begin(), history_.end()};
}

std::optional<std::string> WasmCommandParser::get_history_entry(std::size_t index) const {
    // Index 0 is the newest entry; an index past the end gives no value.
    if (index >= history_.size()) return std::nullopt;
    return history_[index];
}

}  // namespace cad::wasm
