// The keyword matching of declared command steps and the undo keyword every command that takes
// back its last step shares.
#include "cad/cmd/steps.h"

namespace cad::cmd {

bool StepKeyword::matches(std::string_view typed) const {
    if (typed.empty()) return false;
    if (typed == letter || typed == word) return true;
    return chinese != MsgId::kNone && typed == chinese_text(chinese);
}

bool is_undo_keyword(std::string_view typed) { return undo_keyword().matches(typed); }

}  // namespace cad::cmd
