// The failures that the editing and reference libraries report as codes read in both interface
// languages, the Chinese exactly as the command layer has always shown it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cad/cmd/library_messages.h"

using namespace cad::cmd;

TEST(LibraryMessages, SplineEditAndXrefFailuresInBothLanguages) {
    using SE = cad::edit::SplineEditError;
    using XE = cad::core::XrefError;
    struct Case {
        Message message;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {spline_edit_error_message({SE::Kind::InvalidInput, SE::Reason::DegreeTooFew, {4, 5, 4}}),
         "Invalid input: 控制点数量不足：阶数 4 需要至少 5 个控制点（当前 4 个）",
         "Invalid input: too few control points: degree 4 needs at least 5 (there are 4)"},
        {spline_edit_error_message({SE::Kind::InvalidInput, SE::Reason::IndexOutOfRangeOf, {7, 5}}),
         "Invalid input: 控制点索引 7 超出范围 (共 5 个)",
         "Invalid input: control point index 7 is out of range (5 in all)"},
        {spline_edit_error_message({SE::Kind::InvalidInput, SE::Reason::NotSpline, {}}),
         "Invalid input: 不是样条曲线", "Invalid input: not a spline"},
        {spline_edit_error_message({SE::Kind::InvalidSelection, SE::Reason::EntityNotFound, {}}),
         "Invalid selection: Entity not found", "Invalid selection: Entity not found"},
        {xref_error_message(XE{XE::Kind::TooDeep, "", 17}),
         "XREF 嵌套深度超限（当前 17，上限 16）— 见 XREFNEST / XREFMATRIX",
         "XREF nesting too deep (now 17, limit 16) — see XREFNEST / XREFMATRIX"},
        {xref_error_message(XE{XE::Kind::NotFound, "A"}), "XREF 'A' not found",
         "XREF 'A' not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(message_text(c.message, Language::Chinese), c.chinese);
        EXPECT_EQ(message_text(c.message, Language::English), c.english);
    }
}

// Every reason has its own row: a reason that fell through to another's text would show the
// user the wrong refusal.
TEST(LibraryMessages, EverySplineEditReasonHasItsOwnText) {
    using SE = cad::edit::SplineEditError;
    std::set<std::string> texts;
    for (int r = 0; r <= static_cast<int>(SE::Reason::PrecisionOutOfRange); ++r) {
        const SE error{SE::Kind::InvalidInput, static_cast<SE::Reason>(r), {1, 2, 3}};
        texts.insert(message_text(spline_edit_error_message(error), Language::English));
    }
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(SE::Reason::PrecisionOutOfRange) + 1);
}
