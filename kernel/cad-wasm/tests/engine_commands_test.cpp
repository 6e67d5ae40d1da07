// The engine's interaction layer: starting commands, routing clicks, typed text, right clicks and
// pointer moves, the step replies, LINE chaining, whole command lines and undo of every step.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cad/cmd/command.h"
#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"

using cad::wasm::CadEngine;
using engine_test::j;
using nlohmann::json;
using namespace cad::core;

namespace {

// Finds the entity from its id text on each call and returns a reference to the line found. The id
// must parse and must name a line, since both lookup results are dereferenced as they come. The
// tests call this again after undo or redo rather than keep the reference across a change of the
// document.
const Line& line_of(const CadEngine& e, const std::string& id) {
    return entity_get<Line>(*get_entity(e.document(), *parse_entity_id(id)));
}

}  // namespace

// Covers words that start nothing and words that start a command. LINE, MLEADER and POLYGON are
// begun one after another with no cancel between them, so the test also relies on a new command
// taking over from one that still waits for its first point.
TEST(EngineCommands, StartReplies) {
    CadEngine e;
    struct Case {
        const char* text;
        const char* status;
        const char* message;
    };
    // An unknown word is echoed in upper case without its arguments, so "frob 1 2" is reported as
    // FROB. A known word that needs the page gets its own status, ui_only, so that the caller can
    // tell it from a typing error.
    const Case cases[] = {
        {"FOO", "error", "Unknown command: FOO"},
        {"frob 1 2", "error", "Unknown command: FROB"},
        {"zoom", "ui_only", "Command ZOOM requires UI interface (no command-line factory)"},
        {"3do", "ui_only", "Command 3DO requires UI interface (no command-line factory)"},
    };
    for (const auto& c : cases) {
        auto r = j(e.commands().begin_command(c.text));
        EXPECT_EQ(r["status"], c.status) << c.text;
        EXPECT_EQ(r["message"], c.message) << c.text;
    }
    // Blanks around the word and its letter case do not matter. The reply already holds the first
    // prompt and says which kind of input is expected, a point here and not a value.
    auto line = j(e.commands().begin_command("  line  "));
    EXPECT_EQ(line["status"], "ok");
    EXPECT_EQ(line["state"], "Active");
    EXPECT_EQ(line["prompt"], "指定起点");
    EXPECT_EQ(line["requiresPoint"], true);
    EXPECT_EQ(line["expectsValue"], false);
    auto state = j(e.commands().command_state());
    EXPECT_EQ(state["status"], "active");
    EXPECT_EQ(state["command"], "LINE");

    // The reply names the command that the word resolves to, so callers see MLEADER although
    // "leader" was typed.
    auto leader = j(e.commands().begin_command("leader"));
    EXPECT_EQ(leader["status"], "ok");
    EXPECT_EQ(leader["command"], "MLEADER");
    EXPECT_EQ(leader["prompt"], "指定引线箭头位置");

    // The text after the word is applied before the first prompt is made, which is why the prompt
    // already speaks of 8 sides.
    auto polygon = j(e.commands().begin_command("POLYGON 8"));
    EXPECT_EQ(polygon["prompt"], "指定中心点（8 边形）");
    EXPECT_EQ(j(e.commands().cancel_command())["status"], "cancelled");
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    // A cancelled command still counts as the last one, so a later repeat would start POLYGON.
    EXPECT_EQ(e.commands().last_command_name(), "POLYGON");
}

TEST(EngineCommands, LineChainsOnClicksAndUndoes) {
    CadEngine e;
    // Taken before LINE starts, so the comparison after the second click shows that storing a
    // segment raises the data version.
    const auto version = e.history().data_version();
    e.commands().begin_command("LINE");
    auto first = j(e.commands().click(0, 0, false));
    EXPECT_EQ(first["action"], "redraw");
    EXPECT_EQ(first["prompt"], "指定终点");
    EXPECT_TRUE(first.contains("snap"));

    // Moving the pointer adds no point. The preview runs from the last point given, x 0, to the
    // pointer at x 4, and the next click still decides the real end.
    auto moved = j(e.commands().pointer_move(4, 1));
    EXPECT_EQ(moved["rubberBand"]["previewType"], "line");
    EXPECT_EQ(moved["rubberBand"]["x1"], 0);
    EXPECT_EQ(moved["rubberBand"]["x2"], 4);

    // The reply reports a finished segment and a running command at once: "completed" goes with
    // the stored entity, while "continued" says that LINE waits for the next point.
    auto second = j(e.commands().click(10, 0, false));
    EXPECT_EQ(second["status"], "ok");
    EXPECT_EQ(second["action"], "completed");
    EXPECT_EQ(second["continued"], true);
    EXPECT_EQ(second["prompt"], "指定下一点");
    EXPECT_GT(e.history().data_version(), version);
    const std::string first_id = second["entityId"];
    EXPECT_EQ(line_of(e, first_id).end, (Point3D{10, 0, 0}));
    EXPECT_EQ(j(e.commands().command_state())["state"], "Running");

    // The third click needs no new start point: the end of the stored segment, 10,0, serves as the
    // start of the next one.
    auto third = j(e.commands().click(10, 10, false));
    EXPECT_EQ(line_of(e, third["entityId"]).start, (Point3D{10, 0, 0}));
    // Cancelling ends the run but keeps what it has drawn, so both segments are still counted
    // below.
    EXPECT_EQ(j(e.commands().cancel_command())["status"], "cancelled");
    EXPECT_EQ(e.commands().last_command_name(), "LINE");
    EXPECT_EQ(e.drawing().entity_count(), 2u);

    // The chained segments are one run, so one undo step.
    e.history().undo();
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.history().can_undo());
    e.history().redo();
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    // Redo restores the segments under their old ids, so an id held from before the undo still
    // finds its line.
    EXPECT_EQ(line_of(e, first_id).end, (Point3D{10, 0, 0}));
}

TEST(EngineCommands, OrthoChainStaysConnected) {
    CadEngine e;
    // With ORTHOMODE on, the larger offset from the last point wins and the other is dropped. From
    // 0,0 the click 3,4 has offsets 3 and 4 and lands on 0,4. From there the click 5,5 has offsets
    // 5 and 1 and lands on 5,4. The chain must go on from the adjusted end, not from the raw
    // click, or the segments would come apart.
    e.sysvars().set_sysvar("ORTHOMODE", "1");
    e.sysvars().set_sysvar("OSMODE",
                           "0");  // the clicks lie within the snap aperture of the line ends
    e.commands().begin_command("LINE");
    e.commands().click(0, 0, false);
    auto r = j(e.commands().click(3, 4, false));
    EXPECT_EQ(line_of(e, r["entityId"]).end, (Point3D{0, 4, 0}));
    auto next = j(e.commands().click(5, 5, false));
    EXPECT_EQ(line_of(e, next["entityId"]).start, (Point3D{0, 4, 0}));
    EXPECT_EQ(line_of(e, next["entityId"]).end, (Point3D{5, 4, 0}));
}

TEST(EngineCommands, TypedTextRouting) {
    CadEngine e;
    e.sysvars().set_sysvar("OSMODE", "0");  // the pointer stays where it is put, off the line ends
    // Coordinates typed while no command runs do not start one; the reply is idle.
    EXPECT_EQ(j(e.commands().enter_text("10,10"))["status"], "idle");

    e.commands().begin_command("LINE");
    // A blank line is Enter: at the first point it ends LINE.
    EXPECT_EQ(j(e.commands().enter_text("   "))["status"], "cancelled");
    EXPECT_EQ(j(e.commands().enter_text("hello"))["status"], "idle");
    e.commands().begin_command("LINE");
    // Refused input adds no words: the page says once that it was refused.
    const json refused = j(e.commands().enter_text("hello"));
    EXPECT_EQ(refused["status"], "ignored");
    EXPECT_FALSE(refused.contains("message")) << refused;
    EXPECT_EQ(j(e.commands().enter_text("@1,1"))["status"], "ignored");  // no last point yet
    // This absolute point becomes the base for the relative one: @3,4 from 1,1 gives 4,5. The
    // refused texts before it left LINE waiting for its first point.
    e.commands().enter_text("1,1");
    auto relative = j(e.commands().enter_text("@3,4"));
    EXPECT_EQ(line_of(e, relative["entityId"]).end, (Point3D{4, 5, 0}));
    // Typed points chain as clicks do; the next relative point starts from the last end.
    EXPECT_EQ(relative["continued"], true);
    EXPECT_EQ(relative["prompt"], "指定下一点");
    // Measured from the last end, 4,5, the offset 0,-5 gives 4,0.
    auto next = j(e.commands().enter_text("@0,-5"));
    EXPECT_EQ(line_of(e, next["entityId"]).start, (Point3D{4, 5, 0}));
    EXPECT_EQ(line_of(e, next["entityId"]).end, (Point3D{4, 0, 0}));
    EXPECT_EQ(j(e.commands().cancel_command())["status"], "cancelled");
    EXPECT_EQ(e.drawing().entity_count(), 2u);

    e.commands().begin_command("LINE");
    e.commands().enter_text("0,0");
    // Polar form, a distance and an angle in degrees from the last point: length 2 at 90 degrees
    // ends at y 2. The result comes from trigonometry, so it is compared with a tolerance.
    auto polar = j(e.commands().enter_text("@2<90"));
    EXPECT_NEAR(line_of(e, polar["entityId"]).end.y, 2, 1e-12);

    e.commands().begin_command("LINE");
    e.commands().enter_text("0,0");
    // The pointer supplies the direction for the bare number typed next. It stands straight below
    // the start, so 3 means three units downwards and the end is at y -3; the pointer's own
    // distance of 7 plays no part.
    e.commands().pointer_move(0, -7);
    auto distance = j(e.commands().enter_text("3"));
    EXPECT_NEAR(line_of(e, distance["entityId"]).end.y, -3, 1e-12);

    e.commands().begin_command("CIRCLE");
    // Two numbers parted by a blank are read as a point, just as with a comma. The D before the
    // next number marks a diameter, so D10 gives radius 5.
    e.commands().enter_text("5 5");
    auto circle = j(e.commands().enter_text("D10"));
    EXPECT_EQ(circle["action"], "completed");
    EXPECT_EQ(
        entity_get<Circle>(
            *get_entity(e.document(), *parse_entity_id(circle["entityId"].get<std::string>())))
            .radius,
        5);

    e.commands().begin_command("XLINE");
    e.commands().enter_text("1,1");
    // A second point equal to the first gives no direction. The reply is an error, yet XLINE keeps
    // running, so another point can be given without starting over.
    auto same_point = j(e.commands().enter_text("1,1"));
    EXPECT_EQ(same_point["status"], "error");
    EXPECT_EQ(same_point["message"], "方向点不能与起点重合");
    EXPECT_EQ(j(e.commands().command_state())["command"], "XLINE");
}

TEST(EngineCommands, RightClickRepeatsAndEnds) {
    CadEngine e;
    // With no command running and none to repeat, a right click answers idle, while an explicit
    // repeat request says in words that there is no last command.
    EXPECT_EQ(j(e.commands().right_click(0, 0))["status"], "idle");
    EXPECT_EQ(j(e.commands().repeat_last_command())["message"], "没有上一个命令");
    // PL is an alias; the last command is remembered under its full name, POLYLINE.
    e.commands().begin_command("PL");
    e.commands().click(0, 0, false);
    e.commands().click(1, 0, false);
    auto done = j(e.commands().right_click(5, 5));
    EXPECT_EQ(done["action"], "completed");
    EXPECT_EQ(e.commands().last_command_name(), "POLYLINE");
    // The same gesture now has the other meaning: no command runs, so it starts the last one again
    // at its first prompt.
    auto again = j(e.commands().right_click(0, 0));
    EXPECT_EQ(again["status"], "ok");
    EXPECT_EQ(again["prompt"], "指定起点");
    auto nothing = j(e.commands().right_click(0, 0));  // with no point, a right click ends POLYLINE
    EXPECT_EQ(nothing["status"], "cancelled");
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
}

TEST(EngineCommands, TheRingsOfADonutRunUndoTogether) {
    CadEngine e;
    e.commands().begin_command("DONUT");
    // Two typed values come before the first click; after them each click places one ring. The
    // empty text is Enter and ends the run, and the two rings then form a single undo step.
    e.commands().enter_text("2");
    e.commands().enter_text("4");
    e.commands().click(0, 0, false);
    e.commands().click(10, 0, false);
    auto done = j(e.commands().enter_text(""));
    EXPECT_EQ(done["action"], "completed");
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    e.history().undo();
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    e.history().redo();
    EXPECT_EQ(e.drawing().entity_count(), 2u);
}

// A command that changes an entity in place and reports nothing: the engine records it anyway.
class SilentMover final : public cad::cmd::StatusCommand {
public:
    std::string name() const override { return "SILENT"; }
    std::optional<cad::cmd::CommandPrompt> prompt() const override {
        return cad::cmd::CommandPrompt::point("?");
    }
    cad::cmd::CommandResult on_input(const cad::cmd::CommandInput& in, Document& doc) override {
        // Input other than a point is handed back as unhandled and leaves the status alone, so the
        // command goes on waiting.
        if (in.kind != cad::cmd::CommandInput::Kind::Point)
            return cad::cmd::CommandResult::unhandled();
        // Walks a copy of the drawing order, so the loop does not depend on what reindexing does
        // to the document's own list.
        for (const EntityId& id : std::vector<EntityId>(doc.draw_order)) {
            // Writes straight into the stored line instead of replacing the entity, and the result
            // returned below mentions no entity. The engine has to find this change by itself for
            // undo to work.
            if (auto* line = entity_if<Line>(get_entity(doc, id))) line->end.x += 100;
            // The geometry was changed in place, so the entity has to be indexed again to keep
            // lookups in step with its new extent.
            reindex_entity(doc, id);
        }
        // The status ends the command; the result carries just a message.
        status_ = cad::cmd::CommandStatus::Completed;
        return cad::cmd::CommandResult::message("moved");
    }
};

TEST(EngineCommands, UnreportedChangesAreRecorded) {
    CadEngine e;
    auto id = e.commands().execute_command_string("LINE 0 0 1 0");
    ASSERT_TRUE(id.ok) << id.text;
    // On success the text of a whole command line is a JSON reply, from which the id of the drawn
    // entity is read.
    const std::string line_id = j(id.text)["entityId"];
    // Adds the command to this engine's own catalogue, so that it starts by name like a built-in
    // one and its change passes through the usual click handling.
    e.commands().command_catalog().add(
        {"SILENT",
         "",
         cad::cmd::CommandCategory::Modify,
         "",
         [] { return std::unique_ptr<cad::cmd::Command>(new SilentMover); },
         {}});
    e.commands().begin_command("SILENT");
    auto r = j(e.commands().click(0, 0, false));
    EXPECT_EQ(r["message"], "moved");
    // The end moves from 1 to 101; undo must give 1 and redo 101 again, though the command
    // reported nothing.
    EXPECT_EQ(line_of(e, line_id).end.x, 101);
    e.history().undo();
    EXPECT_EQ(line_of(e, line_id).end.x, 1);
    e.history().redo();
    EXPECT_EQ(line_of(e, line_id).end.x, 101);
}

TEST(EngineCommands, WholeCommandLines) {
    CadEngine e;
    auto line = e.commands().execute_command_string("LINE 0 0 10 10");
    ASSERT_TRUE(line.ok) << line.text;
    EXPECT_EQ(line_of(e, j(line.text)["entityId"]).end, (Point3D{10, 10, 0}));
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");

    // Six numbers make three points and so two segments. The reply holds the id of the last one,
    // which starts at 10,0, and with the line drawn above the drawing now has three entities. LINE
    // is ended as well, although it would chain on after clicks.
    auto chain = e.commands().execute_command_string("LINE 0 0 10 0 10 10");
    ASSERT_TRUE(chain.ok) << chain.text;
    EXPECT_EQ(line_of(e, j(chain.text)["entityId"]).start, (Point3D{10, 0, 0}));
    EXPECT_EQ(e.drawing().entity_count(), 3u);
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");

    // Lower case and a comma pair work in a whole command line too, and a plain number after the
    // centre is the radius.
    auto circle = e.commands().execute_command_string("circle 0,0 5");
    ASSERT_TRUE(circle.ok) << circle.text;
    EXPECT_TRUE(j(circle.text).contains("entityId"));

    auto pline = e.commands().execute_command_string("PLINE 0,0 5,0 5,5");
    EXPECT_FALSE(pline.ok);  // PLINE is no command word here
    auto polyline = e.commands().execute_command_string("PL 0,0 5,0 5,5");
    ASSERT_TRUE(polyline.ok) << polyline.text;  // finished by a right click, as the page's Enter
    const auto& pl = entity_get<Polyline>(*get_entity(
        e.document(), *parse_entity_id(j(polyline.text)["entityId"].get<std::string>())));
    EXPECT_EQ(pl.vertices.size(), 3u);
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    auto spline = e.commands().execute_command_string("SPLINE 0,0 1,1 2,0");
    EXPECT_FALSE(spline.ok);  // three points are too few
    EXPECT_EQ(spline.text, "至少需要 4 个控制点（3 阶样条）");
    // A command line that fails part way must not leave its command running, or the next input
    // would go to it.
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");

    EXPECT_EQ(e.commands().execute_command_string("FOO 1").text, "Unknown command: FOO");
    // In a whole line the coinciding point fails the line with the same text that interactive
    // input gets. Failures come back as plain text, not as a JSON reply.
    EXPECT_EQ(e.commands().execute_command_string("XLINE 1 1 1 1").text, "方向点不能与起点重合");
    EXPECT_EQ(e.commands().execute_command_string("ZOOM E").ok, false);
}

TEST(EngineCommands, ClickWithoutCommandPicks) {
    CadEngine e;
    // The two lines lie 20 units apart, so a click close to one cannot reach the other, and y 50
    // is empty space for both.
    const std::string a = j(e.commands().execute_command_string("LINE 0 0 10 0").text)["entityId"];
    const std::string b =
        j(e.commands().execute_command_string("LINE 0 20 10 20").text)["entityId"];
    // The click is half a unit off the line and still picks it, since picking works with an
    // aperture around the pointer.
    auto picked = j(e.commands().click(5, 0.5, false));
    EXPECT_EQ(picked["status"], "ok");
    EXPECT_EQ(picked["picked"], a);
    EXPECT_EQ(picked["selection"], json::array({a}));
    EXPECT_EQ(j(e.commands().click(5, 20, false))["selection"],
              json::array({a, b}));                                                // PICKADD 1 adds
    EXPECT_EQ(j(e.commands().click(5, 20, true))["selection"], json::array({a}));  // Shift toggles
    EXPECT_EQ(j(e.commands().click(5, 50, true))["selection"], json::array({a}));  // empty + Shift
    // Without Shift, a click on empty space clears the selection; the same click with Shift just
    // before left it alone.
    EXPECT_EQ(j(e.commands().click(5, 50, false))["selection"], json::array());
    // With PICKFIRST off, a click right on the first line selects nothing, and the reply carries a
    // flag that tells this from a miss.
    e.sysvars().set_sysvar("PICKFIRST", "0");
    auto disabled = j(e.commands().click(5, 0, false));
    EXPECT_EQ(disabled["pickfirst_disabled"], true);
    EXPECT_EQ(disabled["selection"], json::array());
}

TEST(EngineCommands, CancelWithoutCommandClearsSelection) {
    CadEngine e;
    e.commands().execute_command_string("LINE 0 0 10 0");
    // Picks the line first, so there is a selection to clear. With no command to stop, the cancel
    // answers "ok" rather than "cancelled" and returns the emptied selection.
    e.commands().click(5, 0, false);
    auto r = j(e.commands().cancel_command());
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(r["selection"], json::array());
    EXPECT_TRUE(e.selection().selection().empty());
}

TEST(EngineCommands, WindowsSelectWhileACommandRuns) {
    CadEngine e;
    ASSERT_TRUE(e.commands().execute_command_string("LINE 0 0 1 0").ok);
    e.commands().begin_command("CIRCLE");
    // The window from -1,-1 to 2,2 encloses the whole line from 0,0 to 1,0. It goes to the
    // selection directly, not through the command input, so CIRCLE keeps waiting for its centre.
    e.selection().select_window(-1, -1, 2, 2, false);
    EXPECT_EQ(e.selection().selection().size(), 1u);
    EXPECT_EQ(j(e.commands().command_state())["command"], "CIRCLE");
}

// A right click is the page's Enter, and both end LINE: after a chained segment the segments
// stay; before any segment nothing was drawn and nothing is recorded.
TEST(EngineCommands, RightClickAndEmptyEnterEndLine) {
    for (const bool by_right : {true, false}) {
        SCOPED_TRACE(by_right ? "right click" : "Enter");
        CadEngine e;
        e.sysvars().set_sysvar("OSMODE", "0");
        // Both ways of ending go through this one helper, so the same steps and expectations hold
        // for each. The engine is new in each round, and so no history is carried over.
        auto end = [&] {
            return j(by_right ? e.commands().right_click(3, 3) : e.commands().enter_text(""));
        };
        e.commands().begin_command("LINE");
        e.commands().click(0, 0, false);
        // A start point alone draws nothing, so the run counts as cancelled and must not leave an
        // empty undo step.
        EXPECT_EQ(end()["status"], "cancelled");
        EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
        EXPECT_FALSE(e.history().can_undo());

        e.commands().begin_command("LINE");
        e.commands().click(0, 0, false);
        e.commands().click(10, 0, false);
        e.commands().click(10, 10, false);
        // With segments drawn, ending the run counts as completed. This differs from
        // cancel_command, which answers "cancelled" even when segments stay.
        EXPECT_EQ(end()["status"], "completed");
        EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
        EXPECT_EQ(e.drawing().entity_count(), 2u);
        EXPECT_EQ(e.commands().last_command_name(), "LINE");
    }
}

// U inside LINE takes back the last segment and the next one starts where it started; C closes
// the run back to its first point and ends LINE.
TEST(EngineCommands, LineUndoAndCloseInsideTheCommand) {
    CadEngine e;
    e.sysvars().set_sysvar("OSMODE", "0");
    e.commands().begin_command("LINE");
    // Four points make three segments; the U typed below takes back the one from 10,10 to 20,20.
    for (const char* p : {"0,0", "10,0", "10,10", "20,20"}) e.commands().enter_text(p);
    EXPECT_EQ(e.drawing().entity_count(), 3u);
    const json undone = j(e.commands().enter_text("u"));
    EXPECT_EQ(undone["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    EXPECT_EQ(undone["options"], json({"闭合(C)", "放弃(U)"}));
    // The relative point shows where the run stands after U: from 10,10 the offset -10,0 gives
    // 0,10. Measured from the removed end 20,20 it would give 10,20.
    const json next = j(e.commands().enter_text("@-10,0"));
    EXPECT_EQ(line_of(e, next["entityId"]).start, (Point3D{10, 10, 0}));
    EXPECT_EQ(line_of(e, next["entityId"]).end, (Point3D{0, 10, 0}));
    // C adds a real segment from 0,10 back to 0,0. The count is the two that stayed, the one typed
    // after U and this one, four in all.
    const json closed = j(e.commands().enter_text("C"));
    EXPECT_EQ(line_of(e, closed["entityId"]).start, (Point3D{0, 10, 0}));
    EXPECT_EQ(line_of(e, closed["entityId"]).end, (Point3D{0, 0, 0}));
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    EXPECT_EQ(e.drawing().entity_count(), 4u);

    // Back to the first segment, then past it: the run has nothing more to take back.
    e.commands().begin_command("LINE");
    e.commands().enter_text("0,0");
    e.commands().enter_text("5,0");
    // Removes the single segment of this run and leaves its start point 0,0 in place. The four
    // lines of the earlier run are not touched.
    e.commands().enter_text("U");
    EXPECT_EQ(e.drawing().entity_count(), 4u);
    // With no segment left in this run, another U is refused rather than reaching into the
    // finished run before it.
    EXPECT_EQ(j(e.commands().enter_text("U"))["status"], "ignored");
    const json close = j(e.commands().enter_text("C"));
    EXPECT_EQ(close["status"], "ignored");
    EXPECT_FALSE(close.contains("message")) << close;
    // The refused U and C changed nothing: the first point is still 0,0 and the next segment
    // starts there.
    const json again = j(e.commands().enter_text("3,3"));
    EXPECT_EQ(line_of(e, again["entityId"]).start, (Point3D{0, 0, 0}));
}

// A segment taken back with U is gone from the history too: UNDO after the run removes the
// segments that stay and REDO never brings the taken-back one back.
TEST(EngineCommands, LineUndoInsideTheCommandLeavesNoStep) {
    CadEngine e;
    e.sysvars().set_sysvar("OSMODE", "0");
    e.commands().begin_command("LINE");
    // U removes the segment from 10,0 to 10,10, so 20,0 is joined to 10,0 and the run ends with
    // two segments.
    for (const char* p : {"0,0", "10,0", "10,10", "U", "20,0"}) e.commands().enter_text(p);
    e.commands().enter_text("");
    ASSERT_EQ(e.drawing().entity_count(), 2u);
    e.history().undo();
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.history().can_undo());
    // Redo brings back the two segments that stayed, and nothing is left to redo afterwards; a
    // leftover step for the removed segment would show here.
    e.history().redo();
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    EXPECT_FALSE(e.history().can_redo());
}

// While LINE runs, a word that starts nothing here leaves it running, and the history words step
// its own inputs (as Ctrl+Z does) instead of ending it first.
TEST(EngineCommands, HistoryAndPageWordsKeepTheRunningCommand) {
    CadEngine e;
    e.sysvars().set_sysvar("OSMODE", "0");
    e.commands().begin_command("LINE");
    for (const char* p : {"0,0", "10,0", "10,10"}) e.commands().enter_text(p);
    ASSERT_EQ(e.drawing().entity_count(), 2u);
    struct Case {
        const char* word;
        const char* status;
        std::size_t entities;
    };
    // The rows depend on their order, as each starts from the drawing the one before left. U goes
    // from two segments to one, MREDO returns to two, and UNDO 2 takes both away in one word.
    const Case cases[] = {
        {"ZOOM", "ui_only", 2}, {"foo", "error", 2}, {"U", "ok", 1},
        {"MREDO", "ok", 2},     {"UNDO 2", "ok", 0},
    };
    for (const auto& c : cases) {
        // The words come in as new commands, not as typed text, which is the way that would
        // otherwise end a running LINE. LINE must still run after the last row, with all its
        // segments gone.
        EXPECT_EQ(j(e.commands().begin_command(c.word))["status"], c.status) << c.word;
        EXPECT_EQ(e.drawing().entity_count(), c.entities) << c.word;
        EXPECT_EQ(j(e.commands().command_state())["command"], "LINE") << c.word;
    }
}

TEST(EngineCommands, RegenDimensionsIsOneUndoStep) {
    CadEngine e;
    auto line = e.commands().execute_command_string("LINE 0 0 10 0");
    const auto line_id = *parse_entity_id(j(line.text)["entityId"].get<std::string>());
    DimensionEntity dim = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {5, 0, 0});
    // Ties the dimension to the line, so regenerating can measure the line anew instead of
    // trusting the stored points.
    dim.association = DimensionAssociation{{line_id}, AssociationKind::Linear, {}};
    const EntityId dim_id = add_entity(e.document(), dim);
    // Lengthens the line directly in the document, past the command layer, so the dimension still
    // measures 10 until it is regenerated.
    replace_entity(e.document(), line_id, new_line({0, 0, 0}, {20, 0, 0}));

    const auto version = e.history().data_version();
    const json r = j(e.commands().regen_dimensions());
    EXPECT_EQ(r["status"], "ok");
    // The count is the number of dimensions brought up to date, and the measurement follows the
    // line from 10 to 20.
    EXPECT_EQ(r["count"], 1);
    EXPECT_GT(e.history().data_version(), version);
    const auto& after = entity_get<DimensionEntity>(*get_entity(e.document(), dim_id));
    EXPECT_DOUBLE_EQ(after.actual_measurement, 20);
    // Takes back the regeneration alone: the dimension ends at 10,0 again.
    e.history().undo();
    const auto& back = entity_get<DimensionEntity>(*get_entity(e.document(), dim_id));
    EXPECT_EQ(std::get<DimLinear>(back.dimension_type).end, (Point3D{10, 0, 0}));

    // With no dimensions the call still succeeds with count 0, and it must not record a step that
    // would undo nothing.
    CadEngine empty;
    EXPECT_EQ(j(empty.commands().regen_dimensions())["count"], 0);
    EXPECT_FALSE(empty.history().can_undo());
}

// A line moved through the command road carries its associated dimension along, and undo and
// redo take both back and bring both back.
TEST(EngineCommands, AMovedLineCarriesItsDimensionThroughUndoAndRedo) {
    CadEngine e;
    auto line = e.commands().execute_command_string("LINE 0 0 10 0");
    const auto line_id = *parse_entity_id(j(line.text)["entityId"].get<std::string>());
    DimensionEntity dim = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {5, 2, 0});
    dim.association = DimensionAssociation{{line_id}, AssociationKind::Linear, {}};
    const EntityId dim_id = add_entity(e.document(), dim);
    // A copy of the whole document, to be compared after undo. An empty list of differences means
    // that the line, its dimension and the rest of what is compared are back as they were.
    const Document before = e.document();

    // Selects the line alone before MOVE starts, so the first typed point is already the base
    // point. The dimension is not selected and can follow only through its association.
    json ids = json::array({line_id.to_string()});
    ASSERT_EQ(j(e.selection().select_by_ids(ids.dump())).size(), 1u);
    e.commands().begin_command("MOVE");
    e.commands().enter_text("0,0");
    // The shift is 0,5, so the dimension's start goes from 0,0 to 0,5 and its definition point
    // from 5,2 to 5,7.
    e.commands().enter_text("0,5");
    ASSERT_EQ(j(e.commands().command_state())["status"], "idle");
    const auto& moved = entity_get<DimensionEntity>(*get_entity(e.document(), dim_id));
    EXPECT_EQ(std::get<DimLinear>(moved.dimension_type).start, (Point3D{0, 5, 0}));
    EXPECT_EQ(moved.definition_point, (Point3D{5, 7, 0}));
    const Document after = e.document();

    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(undo_differences(e.document(), before), std::vector<std::string>{});
    EXPECT_EQ(j(e.history().redo())["status"], "ok");
    EXPECT_EQ(undo_differences(e.document(), after), std::vector<std::string>{});
    // A second undo checks that the redo left the step usable in both directions.
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(undo_differences(e.document(), before), std::vector<std::string>{});
}

// A command that takes the pre-selection and erases what it got on Enter.
class PreselectEraser final : public cad::cmd::StatusCommand {
public:
    // Every argument text any eraser was given, oldest first.
    static std::vector<std::string>& arguments() {
        // One list for all instances, because the engine makes the command itself and the test has
        // no hold on it. It outlives each command, so the test clears it before each new check.
        static std::vector<std::string> texts;
        return texts;
    }
    // Also the name when the command is made for the JOIN row; that part of the test looks at the
    // reply status and the recorded arguments, not at the name.
    std::string name() const override { return "MOVE"; }
    std::optional<cad::cmd::CommandPrompt> prompt() const override {
        return cad::cmd::CommandPrompt::point("?");
    }
    cad::cmd::CommandResult on_input(const cad::cmd::CommandInput&, Document&) override {
        return cad::cmd::CommandResult::unhandled();
    }
    // Can be called more than once for one start, first with the typed arguments and then with the
    // selection. Each text is recorded, but ids are taken only from one that begins with "sel:".
    // Returning true accepts the text in either case.
    bool apply_arguments(std::string_view text) override {
        arguments().emplace_back(text);
        if (text.starts_with("sel:")) {
            std::string_view rest = text.substr(4);
            // Takes one id per pass. For "a,b" the first pass reads a and leaves b; the second
            // finds no comma, reads all that is left and empties the rest, which ends the loop.
            while (!rest.empty()) {
                const auto comma = rest.find(',');
                ids_.push_back(*parse_entity_id(rest.substr(0, comma)));
                rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
            }
        }
        return true;
    }
    // Enter arrives here as empty text. The text is not looked at, and the ids erased are those
    // gathered earlier from the arguments.
    cad::cmd::CommandResult on_text(std::string_view, Document& doc) override {
        for (const auto& id : ids_) remove_entity(doc, id);
        status_ = cad::cmd::CommandStatus::Completed;
        return cad::cmd::CommandResult::message("erased");
    }

private:
    std::vector<EntityId> ids_;
};

TEST(EngineCommands, PreselectionReachesCommandsByNameOrAlias) {
    CadEngine e;
    auto& arguments = PreselectEraser::arguments();
    arguments.clear();
    // The real rows of MOVE and JOIN, facts included, with a maker that records its arguments.
    for (const char* word : {"MOVE", "JOIN"}) {
        // Copies the row, changes just its maker and adds it again under the same name, so its
        // aliases and its rule for taking a pre-selection remain those of the real command.
        cad::cmd::CommandRow row = *e.commands().command_catalog().row(word);
        row.make = [] { return std::unique_ptr<cad::cmd::Command>(new PreselectEraser); };
        e.commands().command_catalog().add(row);
    }
    const std::string a = j(e.commands().execute_command_string("LINE 0 0 1 0").text)["entityId"];
    const std::string b = j(e.commands().execute_command_string("LINE 0 1 1 1").text)["entityId"];

    // No selection: arguments only.
    EXPECT_EQ(j(e.commands().begin_command("MOVE 1,2"))["status"], "ok");
    EXPECT_EQ(arguments, std::vector<std::string>{"1,2"});
    e.commands().cancel_command();

    // JOIN takes it too (it answered "至少选择 2 个对象" to a pre-selection).
    e.selection().set_selection({*parse_entity_id(a), *parse_entity_id(b)});
    arguments.clear();
    EXPECT_EQ(j(e.commands().begin_command("JOIN"))["status"], "ok");
    // The selection is passed as one argument text, with the ids in selection order. There were no
    // typed arguments, so no other text comes before it.
    EXPECT_EQ(arguments, std::vector<std::string>{"sel:" + a + "," + b});
    e.commands().cancel_command();

    // The alias M takes it as MOVE does, after its own arguments; Enter erases as one step.
    arguments.clear();
    // Drawing order and handle are noted before the erase, because bringing back the right number
    // of entities would not show that these were restored.
    const std::vector<EntityId> order(e.document().draw_order);
    const auto handle_a = entity_handle(e.document(), *parse_entity_id(a));
    EXPECT_EQ(j(e.commands().begin_command("m 3"))["status"], "ok");
    EXPECT_EQ(arguments, (std::vector<std::string>{"3", "sel:" + a + "," + b}));
    const json r = j(e.commands().enter_text(""));
    EXPECT_EQ(r["action"], "status");
    EXPECT_EQ(r["message"], "erased");
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    EXPECT_EQ(e.commands().last_command_name(), "MOVE");
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    e.history().undo();
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    // The erase inside the command step comes back with its handles and drawing order.
    EXPECT_EQ(e.document().draw_order, order);
    EXPECT_EQ(entity_handle(e.document(), *parse_entity_id(a)), handle_a);
    e.history().redo();
    EXPECT_EQ(e.drawing().entity_count(), 0u);
}

TEST(EngineCommands, RepliesSpeakTheChosenLanguageWithTheirIds) {
    CadEngine e;
    EXPECT_EQ(e.commands().language(), "zh-CN");
    // An unknown language is refused and the current one stays in force.
    EXPECT_FALSE(e.commands().set_language("fr"));
    EXPECT_EQ(e.commands().language(), "zh-CN");

    json r = j(e.commands().begin_command("FILLET"));
    EXPECT_EQ(r["prompt"], "选择第一个对象或 [多段线(P)/半径(R)/修剪(T)/多个(M)]:");
    EXPECT_EQ(r["promptId"], "FilletSelectFirstPrompt");
    EXPECT_EQ(r["promptArgs"], json::array());

    // The running command's prompt follows a switch at once; errors carry their id.
    ASSERT_TRUE(e.commands().set_language("en"));
    EXPECT_EQ(j(e.commands().command_state())["prompt"],
              "Select first object or [Polyline/Radius/Trim/mUltiple]:");
    // A number typed at the object prompt is taken as a radius here, so -1 gets the radius error.
    // The id stays the same in any language, so callers can match on it rather than on the words.
    r = j(e.commands().enter_text("-1"));
    EXPECT_EQ(r["status"], "error");
    EXPECT_EQ(r["message"], "Value must be positive or zero.");
    EXPECT_EQ(r["messageId"], "FilletRadiusNegative");
    j(e.commands().cancel_command());

    // Arguments cross as values, nested messages as {id, args}.
    r = j(e.commands().begin_command("CHAMFER"));
    EXPECT_EQ(r["promptId"], "ChamferSelectFirstPrompt");
    // The prompt has one argument, and that is itself a message with an id. It has to be put into
    // words again when the language changes, which a ready-made text would not allow.
    ASSERT_EQ(r["promptArgs"].size(), 1u);
    EXPECT_EQ(r["promptArgs"][0]["id"], "ChamferDistances");
    // A find result of 0 means that the prompt begins with these words; the part with the
    // distances after them is left unchecked.
    EXPECT_EQ(r["prompt"].get<std::string>().find("Select first line"), 0u);
    ASSERT_TRUE(e.commands().set_language("zh-CN"));
    EXPECT_EQ(j(e.commands().command_state())["prompt"].get<std::string>().find("选择第一条直线"),
              0u);
}

// Drawing and editing polylines, splines, clouds and layers in the English interface: the prompt
// after the typed words, or the answer to the last of them, in English with its catalogue id.
TEST(EngineCommands, PolylineAndLayerCommandsSpeakEnglish) {
    // The field names the reply key that holds the text; adding "Id" to it gives the key of the
    // catalogue id, so "prompt" is checked together with "promptId".
    struct Case {
        const char* command;
        std::vector<const char*> typed;
        const char* field;  // "prompt" or "message"
        const char* english;
        const char* id;
    };
    const Case cases[] = {
        {"POLYGON", {}, "prompt", "Specify centre (6 sides)", "PolygonCentrePrompt"},
        {"SPLINEDIT", {}, "prompt", "Select spline: ", "SplineditSelectPrompt"},
        // A nested word follows the language too.
        {"REVISIONCLOUD",
         {"S"},
         "prompt",
         "Select arc style [Normal(N)/Calligraphy(C)] <Normal>:",
         "CloudStylePrompt"},
        {"REVISIONCLOUD",
         {"A", "0"},
         "message",
         "The arc length must be positive",
         "CloudArcLengthPositive"},
        {"-LAYER", {"N", "a|b"}, "message", "The layer cannot be made: a|b", "LayerCannotCreate"},
        {"PURGE", {"Q"}, "message", "Unknown option: Q", "UnknownOption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case leaves its command wherever the typed words took it, so each gets an engine of
        // its own.
        CadEngine e;
        ASSERT_TRUE(e.commands().set_language("en"));
        json r = j(e.commands().begin_command(c.command));
        // Each reply replaces the one before, so the last is checked. With no typed words it is
        // the reply to starting the command; for A and 0 it is the refusal of the zero arc length.
        for (const char* typed : c.typed) r = j(e.commands().enter_text(typed));
        EXPECT_EQ(r[c.field], c.english);
        EXPECT_EQ(r[std::string(c.field) + "Id"], c.id);
    }
}
