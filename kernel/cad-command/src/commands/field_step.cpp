// The FIELD command's choice of field code, previewed against the drawing's file name.
#include "cad/cmd/field_step.h"

#include <fmt/format.h>

#include "cad/cmd/command_text.h"

namespace cad::cmd {

// Turns a typed word into a field code, evaluates it once for a preview, and keeps both in the
// state for the insertion step. An unknown word returns an error before the state is touched, so
// another can be typed.
CommandResult field_on_text(FieldCommandState& state, std::string_view text,
                            const cad::core::Document& document, const cad::core::Clock& clock) {
    // Once a code is chosen, further text is refused, so the code and its preview stay as they
    // were.
    if (state.chosen) return CommandResult::error("请指定插入点");
    std::string word = keyword(text);
    static const std::pair<const char*, const char*> codes[] = {
        {"D", "%<Date \\YYYY-MM-DD%>"}, {"DATE", "%<Date \\YYYY-MM-DD%>"},
        {"日期", "%<Date \\YYYY-MM-DD%>"}, {"T", "%<Time \\HH:MM:SS%>"},
        {"TIME", "%<Time \\HH:MM:SS%>"}, {"时间", "%<Time \\HH:MM:SS%>"},
        {"F", "%<FileName%>"},          {"FILENAME", "%<FileName%>"},
        {"文件名", "%<FileName%>"},      {"FILENAMEFULL", "%<FileNameFull%>"},
        {"P", "%<FilePath%>"},          {"FILEPATH", "%<FilePath%>"},
        {"路径", "%<FilePath%>"},
    };
    const char* code = nullptr;
    for (const auto& [typed, field] : codes) {
        // The match is exact on what keyword() returns; several words may lead to the same code.
        if (word == typed) code = field;
    }
    if (code == nullptr) {
        return CommandResult::error("未知字段。可用: DATE / TIME / FILENAME / FILEPATH");
    }

    cad::core::FieldContext context;
    // A drawing without a file name is previewed as "Untitled".
    context.file_name_full = document.file_name.value_or("Untitled");
    state.field_code = code;
    state.preview = cad::core::evaluate_fields(state.field_code, context, clock);
    state.chosen = true;
    return CommandResult::message(fmt::format("字段代码 {}；求值预览「{}」。指定插入点。",
                                              state.field_code, state.preview));
}

}  // namespace cad::cmd
