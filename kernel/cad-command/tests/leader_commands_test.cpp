// MLEADER (and LEADER) and TOLERANCE driven through the command interface.
#include <gtest/gtest.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "support/command_steps.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;
using Kind = CommandResult::Kind;

// Walks the leader and tolerance commands through their steps and reads the finished entity back
// from the document. A leader takes an arrow point, further path points and a right click that
// ends the path; then typed text or one more click creates it. A tolerance takes an optional frame
// text, split into symbol, values and datums, and is created by the click that places it. Input
// that arrives at the wrong step must come back unhandled.
TEST(MleaderCommand, PathLandingAndText) {
    struct Case {
        const char* word;
        std::vector<CommandInput> inputs;  // after the arrow at (0, 0) and a right click
        const char* text;                  // typed instead of a last click when not null
        std::vector<Point3D> path;
        Point2D dogleg;
        Point3D text_at;
    };
    // With no point after the arrow, the path gets one 10 units to the right, whatever the
    // pointer's last position, and then the landing of 5, ending at (15,0). A text click to the
    // left of the last point turns the landing round: from (4,4) to (-1,4). Typed text has no
    // click to go by, so the landing runs right to (9,4) and the text sits 2 units right of (4,4).
    const Case cases[] = {
        {"MLEADER", {}, nullptr, {{0, 0, 0}, {10, 0, 0}, {15, 0, 0}}, {1, 0}, {20, 5, 0}},
        {"LEADER",
         {CommandInput::point(4, 4)},
         nullptr,
         {{0, 0, 0}, {4, 4, 0}, {-1, 4, 0}},
         {-1, 0},
         {-3, 4, 0}},
        {"LEADER",
         {CommandInput::point(4, 4)},
         "A-A",
         {{0, 0, 0}, {4, 4, 0}, {9, 4, 0}},
         {1, 0},
         {6, 4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Document doc = new_document();
        auto m = make(c.word);
        EXPECT_EQ(m->name(), "MLEADER");
        EXPECT_EQ(m->prompt()->message, "指定引线箭头位置");
        EXPECT_EQ(m->on_input(CommandInput::move(1, 1), doc), CommandResult::unhandled());
        EXPECT_EQ(m->on_input(CommandInput::right_click(0, 0), doc), CommandResult::unhandled());
        m->on_input(CommandInput::point(0, 0), doc);
        EXPECT_EQ(m->prompt()->message, "指定引线下一点或 [右键结束引线]");
        // Text is accepted once the right click has ended the path; before that it must not create
        // a leader.
        EXPECT_EQ(m->on_text("early", doc), CommandResult::unhandled());
        for (const auto& in : c.inputs) m->on_input(in, doc);
        m->on_input(CommandInput::move(7, 7), doc);
        EXPECT_EQ(m->preview()->preview_type, PreviewType::Polyline);
        EXPECT_EQ(m->on_input(CommandInput::right_click(0, 0), doc).kind, Kind::Continue);
        EXPECT_EQ(m->prompt()->message, "键入文字内容或点击文字落点");
        EXPECT_TRUE(m->prompt()->requires_input && m->prompt()->requires_point);
        EXPECT_EQ(m->preview()->preview_type, PreviewType::Line);
        EXPECT_EQ(m->status(), CommandStatus::Active);

        const CommandResult r =
            c.text ? m->on_text(c.text, doc)
                   : m->on_input(CommandInput::point(c.text_at.x, c.text_at.y), doc);
        const MLeaderEntity& ml = created<MLeaderEntity>(doc, r);
        ASSERT_EQ(ml.leaders.size(), 1u);
        EXPECT_EQ(ml.leaders[0].vertices, c.path);
        EXPECT_EQ(ml.leaders[0].arrow_head_position, (Point3D{0, 0, 0}));
        EXPECT_TRUE(ml.leaders[0].has_dogleg);
        EXPECT_EQ(ml.leaders[0].dogleg_vector, c.dogleg);
        EXPECT_EQ(ml.style.name, "Standard");
        EXPECT_EQ(ml.style.dogleg_length, 5);
        const TextEntity* text = mleader_text_content(ml.content);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->position, c.text_at);
        EXPECT_EQ(text->text, c.text ? c.text : "");
        EXPECT_EQ(m->status(), CommandStatus::Completed);
    }
}

TEST(MleaderCommand, CancelVariantNeedsAnArrow) {
    Document doc = new_document();
    auto m = make("MLEADER");
    EXPECT_EQ(m->on_input(CommandInput::cancel(), doc), CommandResult::unhandled());
    EXPECT_EQ(m->status(), CommandStatus::Active);
    m->on_input(CommandInput::point(0, 0), doc);
    // Both cancels return unhandled, so the result does not show whether the command ended. The
    // status does: it changes to Cancelled only once an arrow point exists.
    EXPECT_EQ(m->on_input(CommandInput::cancel(), doc), CommandResult::unhandled());
    EXPECT_EQ(m->status(), CommandStatus::Cancelled);
}

TEST(ToleranceCommand, FrameTextPieces) {
    struct Case {
        std::optional<const char*> typed;  // none: no text before the click
        const char* geom;
        std::vector<std::string> values;
        std::vector<std::string> datums;
    };
    // Semicolons part symbol, values and datums, and a fourth part is ignored. Commas split within
    // a part, where blanks are trimmed and empty pieces dropped, so "0.1, 0.2 ," gives two values.
    // With nothing typed, or an empty text, the symbol falls back to ⏥, but an empty first part
    // before a semicolon stays empty.
    const Case cases[] = {
        {"⊥;0.05;A", "⊥", {"0.05"}, {"A"}},
        {";0.1, 0.2 ,;", "", {"0.1", "0.2"}, {}},
        {"", "⏥", {}, {}},
        {std::nullopt, "⏥", {}, {}},
        {" ◎ ", "◎", {}, {}},
        {"//;0.1;A,B;extra", "//", {"0.1"}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        Document doc = new_document();
        auto t = make("TOL");
        EXPECT_TRUE(t->prompt()->requires_input);
        EXPECT_FALSE(t->prompt()->requires_point);
        if (c.typed) {
            EXPECT_EQ(t->on_text(*c.typed, doc).kind, Kind::Continue);
            EXPECT_EQ(t->prompt()->message, "指定插入点");
            EXPECT_EQ(t->on_text("", doc), CommandResult::unhandled());  // keeps the frame text
        }
        const ToleranceEntity& tol =
            created<ToleranceEntity>(doc, t->on_input(CommandInput::point(3, 4), doc));
        EXPECT_EQ(tol.insertion, (Point3D{3, 4, 0}));
        EXPECT_EQ(tol.geom_char, c.geom);
        EXPECT_EQ(tol.tolerance_values, c.values);
        EXPECT_EQ(tol.datum_refs, c.datums);
    }
}
