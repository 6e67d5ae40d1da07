// LINE, XLINE, RAY and POINT driven through the command interface on a document.
#include <gtest/gtest.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"
#include "cad/core/change_journal.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"
#include "cad/core/new_document.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;

namespace {

// Drives the four basic drawing commands with clicks and pointer moves, and reads the result back
// from the document through the id in the command's answer. LINE, XLINE and RAY keep their first
// point in the command object, show a rubber band on each move after it, and store an entity at
// the second point; POINT is finished by its first click. The remaining tests cover cancelling and
// the current layer, colour and line settings that new entities take from the document.
const Entity& stored(const Document& doc, const CommandResult& r) {
    const Entity* e = get_entity(doc, r.id);
    EXPECT_NE(e, nullptr);
    return *e;
}

}  // namespace

TEST(LineCommand, TwoPointsMakeOneLine) {
    Document doc = new_document();
    auto line = make("LINE");
    EXPECT_EQ(line->prompt()->message, "指定起点");
    EXPECT_TRUE(line->prompt()->requires_point);
    EXPECT_EQ(line->on_input(CommandInput::move(1, 1), doc), CommandResult::unhandled());
    // There is no first point yet, so a move has nothing to stretch a band from.
    EXPECT_FALSE(line->preview());

    EXPECT_EQ(line->on_input(CommandInput::point(1, 2), doc).kind, CommandResult::Kind::Continue);
    EXPECT_EQ(line->status(), CommandStatus::Running);
    EXPECT_EQ(line->prompt()->message, "指定终点");
    EXPECT_EQ(line->on_input(CommandInput::move(5, 6), doc).kind, CommandResult::Kind::Continue);
    EXPECT_EQ(line->preview(), (CommandPreview{{{1, 2}, {5, 6}}, false, PreviewType::Line}));

    // The click differs from the last move at (5,6) on purpose: the end must come from the click,
    // not from the remembered pointer position.
    auto r = line->on_input(CommandInput::point(4, 6), doc);
    ASSERT_EQ(r.kind, CommandResult::Kind::Created);
    const auto& l = entity_get<Line>(stored(doc, r));
    EXPECT_EQ(l.start, (Point3D{1, 2, 0}));
    EXPECT_EQ(l.end, (Point3D{4, 6, 0}));
    EXPECT_EQ(line->created_id(), r.id);
    EXPECT_EQ(line->status(), CommandStatus::Completed);
    EXPECT_FALSE(line->prompt());
    // A finished command takes no new start, so drawing another line needs a new command object.
    EXPECT_FALSE(line->start_at_point(0, 0));
}

// The pointer handler squares clicks before LINE sees them; a point given to LINE (typed, or
// from LISP's command) is drawn where it was given, while the rubber band still follows ORTHOMODE.
TEST(LineCommand, OrthoModeSquaresTheRubberBandButNeverMovesAGivenPoint) {
    struct Case {
        std::optional<std::int64_t> ortho;
        Point2D click;
        Point2D band;
    };
    // With ORTHOMODE on, the band keeps the larger of the two distances and zeroes the other:
    // (4,3) becomes (4,0), and (-1,-7) becomes (0,-7). Off and unset both leave the band at the
    // pointer.
    const Case cases[] = {
        {1, {3, 3}, {0, 3}},  // equal distances give the vertical
        {1, {4, 3}, {4, 0}}, {1, {-1, -7}, {0, -7}},
        {0, {4, 3}, {4, 3}}, {std::nullopt, {4, 3}, {4, 3}},
    };
    for (const auto& c : cases) {
        Document doc = new_document();
        // Removing the variable first makes the case without a value a truly unset one, whatever a
        // new document starts with.
        edit_member<&Document::sys_vars>(doc).values.erase("ORTHOMODE");
        if (c.ortho) edit_member<&Document::sys_vars>(doc).set_sysvar_int("ORTHOMODE", *c.ortho);
        auto line = make("LINE");
        line->on_input(CommandInput::point(0, 0), doc);
        line->on_input(CommandInput::move(c.click.x, c.click.y), doc);
        EXPECT_EQ(line->preview()->points.back(), c.band);
        auto r = line->on_input(CommandInput::point(c.click.x, c.click.y), doc);
        EXPECT_EQ(entity_get<Line>(stored(doc, r)).end, (Point3D{c.click.x, c.click.y, 0}));
    }
}

TEST(LineCommand, StartAtPointOnlyOnce) {
    auto line = make("LINE");
    EXPECT_TRUE(line->start_at_point(2, 3));
    EXPECT_EQ(line->status(), CommandStatus::Running);
    // The second call must be refused without touching the stored point; the line below still
    // starts at (2,3), not (7,7).
    EXPECT_FALSE(line->start_at_point(7, 7));
    Document doc = new_document();
    auto r = line->on_input(CommandInput::point(2, 5), doc);
    EXPECT_EQ(entity_get<Line>(stored(doc, r)).start, (Point3D{2, 3, 0}));
}

TEST(DirectedLineCommands, XLineAndRay) {
    struct Case {
        const char* word;
        const char* second_prompt;
        PreviewType preview;
        bool xline;
    };
    const Case cases[] = {{"XLINE", "指定方向点", PreviewType::XLine, true},
                          {"RAY", "指定通过点", PreviewType::Line, false}};
    for (const auto& c : cases) {
        Document doc = new_document();
        auto cmd = make(c.word);
        EXPECT_EQ(cmd->on_input(CommandInput::move(1, 1), doc), CommandResult::unhandled());
        cmd->on_input(CommandInput::point(0, 0), doc);
        EXPECT_EQ(cmd->prompt()->message, c.second_prompt);
        cmd->on_input(CommandInput::move(3, 4), doc);
        EXPECT_EQ(cmd->preview(), (CommandPreview{{{0, 0}, {3, 4}}, false, c.preview}));

        // A second point 1e-11 away counts as the same point, since it gives no usable direction.
        // The refusal keeps the command running with its first point, so the next click can still
        // finish it.
        EXPECT_EQ(cmd->on_input(CommandInput::point(0, 1e-11), doc),
                  CommandResult::error("方向点不能与起点重合"));
        EXPECT_EQ(cmd->status(), CommandStatus::Running);
        EXPECT_EQ(entity_count(doc), 0u);

        auto r = cmd->on_input(CommandInput::point(10, 0), doc);
        ASSERT_EQ(r.kind, CommandResult::Kind::Created);
        if (c.xline) {
            // The direction keeps the full distance of 10 from the first point; it is not reduced
            // to a unit vector.
            EXPECT_EQ(entity_get<XLine>(stored(doc, r)).direction, (Point3D{10, 0, 0}));
        } else {
            EXPECT_EQ(entity_get<Ray>(stored(doc, r)).direction, (Point3D{10, 0, 0}));
        }
        EXPECT_EQ(cmd->status(), CommandStatus::Completed);
    }
}

TEST(PointCommand, OneClickOnePoint) {
    Document doc = new_document();
    auto point = make("POINT");
    EXPECT_EQ(point->prompt()->message, "指定点位置");
    EXPECT_EQ(point->on_input(CommandInput::move(1, 1), doc), CommandResult::unhandled());
    auto r = point->on_input(CommandInput::point(7, 8), doc);
    EXPECT_EQ(entity_get<PointEntity>(stored(doc, r)).location, (Point3D{7, 8, 0}));
    EXPECT_EQ(point->status(), CommandStatus::Completed);
    EXPECT_FALSE(point->prompt());
}

TEST(DrawingCommands, CancelAndCurrentProperties) {
    for (const char* word : {"LINE", "XLINE", "RAY", "POINT"}) {
        Document doc = new_document();
        auto cmd = make(word);
        EXPECT_EQ(cmd->on_input(CommandInput::cancel(), doc), CommandResult::cancelled());
        EXPECT_EQ(cmd->status(), CommandStatus::Cancelled);
        // Cancelling by direct call is tried on a fresh object, as the first one has already been
        // cancelled by input.
        auto other = make(word);
        other->cancel();
        EXPECT_EQ(other->status(), CommandStatus::Cancelled);
    }

    Document doc = new_document();
    Layer walls = new_layer("walls");
    // The layer has to be in the document for CLAYER to find it by name; the entity then carries
    // the layer's id, not the name.
    doc.layers.insert(walls);
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CLAYER", "walls");
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CECOLOR", "1");
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("CELTYPE", "Dashed");
    edit_member<&Document::sys_vars>(doc).set_sysvar_real("CELTSCALE", 2.5);
    // The variable counts in hundredths, so 25 is stored on the entity as 0.25.
    edit_member<&Document::sys_vars>(doc).set_sysvar_int("CELWEIGHT", 25);
    for (const char* word : {"LINE", "XLINE", "RAY", "POINT"}) {
        auto cmd = make(word);
        cmd->on_input(CommandInput::point(0, 0), doc);
        // POINT is already complete after the click at the origin, so its answer is rebuilt from
        // created_id. The other three still wait for a second point and answer with their own
        // result.
        CommandResult r = cmd->status() == CommandStatus::Completed
                              ? CommandResult::created(*cmd->created_id())
                              : cmd->on_input(CommandInput::point(1, 1), doc);
        const auto& props = entity_props(stored(doc, r));
        EXPECT_EQ(props.layer, walls.id) << word;
        EXPECT_EQ(props.color, Color::aci(1)) << word;
        EXPECT_EQ(props.linetype, LineType::Dashed) << word;
        EXPECT_EQ(props.linetype_scale, 2.5) << word;
        EXPECT_EQ(props.lineweight, LineWeight::value(0.25)) << word;
    }
}
