// WasmCommandParser: the exported command-line parser. It classifies typed lines, completes
// command words against its own catalogue, and keeps a prompt and an input history for a page
// that wants them.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cad/cmd/command_catalog.h"
#include "cad/cmd/command_errors.h"
#include "cad/cmd/command_parser.h"

namespace cad::wasm {

struct JsPrompt {
    std::string message;
    cad::cmd::PromptInputKind expected = cad::cmd::PromptInputKind::AnyText;
    std::vector<std::string> options;  // the choices of FromList
};

class WasmCommandParser {
public:
    static constexpr std::size_t kHistoryLimit = 200;

    WasmCommandParser();

    cad::cmd::JsParseResult parse(const std::string& input) const;
    std::vector<cad::cmd::JsCompletion> get_completions(const std::string& prefix) const;
    std::optional<std::string> get_common_completion_prefix(const std::string& prefix) const;

    // `expected` is a PromptInputKind name; an unknown name means AnyText.
    void set_prompt(const std::string& message, const std::string& expected);
    // A prompt that offers a list of choices (FromList).
    void set_prompt_with_options(const std::string& message, std::vector<std::string> options);
    void clear_prompt();
    bool has_active_prompt() const { return prompt_.has_value(); }
    const std::optional<JsPrompt>& get_current_prompt() const { return prompt_; }

    // Newest first; an input equal to the newest entry is not added again.
    void add_history(const std::string& input);
    std::vector<std::string> get_history() const;
    std::optional<std::string> get_history_entry(std::size_t index) const;

    const cad::cmd::CommandCatalog& catalog() const { return catalog_; }

private:
    cad::cmd::CommandCatalog catalog_;
    std::optional<JsPrompt> prompt_;
    std::deque<std::string> history_;
};

}  // namespace cad::wasm
