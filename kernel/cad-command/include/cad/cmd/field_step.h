// The FIELD command's keyword step: choosing a field code by keyword and previewing its value.
#pragma once

#include <string>
#include <string_view>

#include "cad/cmd/command.h"
#include "cad/core/document.h"
#include "cad/core/field.h"

namespace cad::cmd {

struct FieldCommandState {
    std::string field_code;
    std::string preview;
    bool chosen = false;  // a field was chosen; the command waits for the insertion point
};

// D/DATE/日期, T/TIME/时间, F/FILENAME/文件名, FILENAMEFULL, P/FILEPATH/路径 choose a code and
// answer a Message with its preview; anything else is refused and changes nothing.
CommandResult field_on_text(FieldCommandState& state, std::string_view text,
                            const cad::core::Document& document,
                            const cad::core::Clock& clock = cad::core::system_clock());

}  // namespace cad::cmd
