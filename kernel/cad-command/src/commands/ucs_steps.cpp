// Applying a coordinate system to the document and resolving PLAN's choice.
#include "cad/cmd/ucs_steps.h"

#include "cad/cmd/command_text.h"

namespace cad::cmd {

// Makes a given coordinate system current and carries out the choice step of PLAN. plan_prompt
// asks while the state is unfinished; plan_on_text turns the answer into a choice, marks the state
// finished and leaves the coordinate system found in state.resolved. PLAN only reads the document
// here, while apply_ucs_operation changes its table and variables.
CommandResult apply_ucs_operation(cad::core::Document& document, const cad::core::Ucs& record) {
    cad::core::make_ucs_current(document.ucs, document.sys_vars, record);
    return CommandResult::created(cad::core::EntityId::random());
}

CommandResult plan_on_text(PlanState& state, std::string_view text,
                           const cad::core::Document& document) {
    if (state.finished) return CommandResult::unhandled();
    std::string_view typed = trim(text);
    std::string word = upper(typed);
    if (word == "C" || word == "CURRENT") {
        state.choice.reset();
    } else if (word == "W" || word == "WORLD") {
        state.choice = "World";
    } else if (word == "N" || word == "NAMED") {
        // Returns before finished is set, so the step stays open and the next text can be the name
        // itself.
        return CommandResult::error("请直接输入 UCS 名称");
    } else if (!typed.empty()) {
        // A name keeps the case it was typed in; empty text leaves the choice the state already
        // held.
        state.choice = std::string(typed);
    }
    state.finished = true;
    state.status = CommandStatus::Completed;

    const cad::core::UcsTable& table = document.ucs;
    if (!state.choice) {
        auto it = table.records.find(table.current);
        // A current name with no record in the table falls back to the world system.
        state.resolved = it != table.records.end() ? it->second : cad::core::new_world_ucs();
    } else if (*state.choice == "World") {
        state.resolved = cad::core::new_world_ucs();
    } else {
        auto it = table.records.find(*state.choice);
        if (it == table.records.end()) return CommandResult::error("未找到 UCS: " + *state.choice);
        state.resolved = it->second;
    }
    return CommandResult::continued();
}

std::optional<CommandPrompt> plan_prompt(const PlanState& state) {
    if (state.finished) return std::nullopt;
    CommandPrompt prompt;
    prompt.message =
        "输入选项 [当前 UCS(C)/世界坐标系(W)/命名 UCS(N)] <当前: " + state.shown_name + ">:";
    prompt.options = {"Current", "World", "Named"};
    return prompt;
}

}  // namespace cad::cmd
