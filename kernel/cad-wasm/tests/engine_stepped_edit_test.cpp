// Edits of a large selection worked through in steps: each command ends with the drawing, the
// reply and the undo and redo of the same edit made in one call; Escape half way puts the
// drawing and the history back as they were; another engine method finishes the edit first.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/stepped_edit.h"
#include "engine_fixture.h"

using namespace engine_test;
using cad::wasm::CommandsService;

namespace {

constexpr std::size_t kSteppedCount = 240;

// Lines, circles, arcs and closed bulged polylines over two layers, on a grid.
std::string stepped_drawing_dxf() {
    std::string out = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
    for (int k = 0; k < 2; ++k) out += fmt::format("0\nLAYER\n2\nS{}\n70\n0\n62\n{}\n", k, k + 1);
    out += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (std::size_t i = 0; i < kSteppedCount; ++i) {
        const double x = static_cast<double>(i % 20) * 6, y = static_cast<double>(i / 20) * 6;
        const std::string layer = fmt::format("8\nS{}\n", i % 2);
        switch (i % 4) {
            case 0:
                out += fmt::format("0\nLINE\n{}10\n{}\n20\n{}\n11\n{}\n21\n{}\n", layer, x, y,
                                   x + 3, y + 1);
                break;
            case 1:
                out += fmt::format("0\nCIRCLE\n{}10\n{}\n20\n{}\n40\n1.5\n", layer, x, y);
                break;
            case 2:
                out +=
                    fmt::format("0\nARC\n{}10\n{}\n20\n{}\n40\n2\n50\n15\n51\n200\n", layer, x, y);
                break;
            default:
                out += fmt::format(
                    "0\nLWPOLYLINE\n{}90\n3\n70\n1\n10\n{}\n20\n{}\n10\n{}\n20\n{}\n42\n0.5\n10\n{}"
                    "\n20\n{}\n",
                    layer, x, y, x + 3, y, x + 3, y + 2);
                break;
        }
    }
    return out + "0\nENDSEC\n0\nEOF\n";
}

// Limits that put the drawing past the threshold in slices of 16, one slice per step; the usual
// limits come back when the test ends.
struct SteppedLimits {
    explicit SteppedLimits(std::size_t threshold) {
        cad::cmd::stepped_edit_limits() = {threshold, 16, 1};
    }
    ~SteppedLimits() { cad::cmd::stepped_edit_limits() = {}; }
};

struct SteppedDrawing {
    CadEngine e;
    SteppedDrawing() {
        EXPECT_EQ(j(e.files().load_dxf(stepped_drawing_dxf()))["status"], "ok");
        e.selection().select_window(-10, -10, 200, 100, true);
        EXPECT_EQ(e.selection().selection().size(), kSteppedCount);
    }
    // The saved drawing without the next handle, which undo never hands back.
    std::string dxf() {
        std::string text = e.files().save_dxf_to_string();
        const auto seed = text.find("$HANDSEED\n");
        if (seed != std::string::npos) {
            const auto value = text.find('\n', text.find('\n', seed + 10) + 1);
            text.erase(seed, value - seed);
        }
        return text;
    }
    // Starts the command on the selection and types all but the last input; answers the reply
    // to the last one.
    json run(const std::string& word, const std::vector<std::string>& inputs) {
        json reply = j(e.commands().begin_command(word));
        for (const std::string& in : inputs) reply = j(e.commands().enter_text(in));
        return reply;
    }
    // Steps the working edit to its end; answers the last reply and how many steps it took.
    std::pair<json, int> step_to_end() {
        json reply;
        int steps = 0;
        do {
            reply = j(e.commands().command_step(1));
            ++steps;
        } while (reply["status"] == "working");
        return {reply, steps};
    }
};

struct SteppedCase {
    const char* word;
    std::vector<std::string> inputs;
};

const SteppedCase kSteppedCases[] = {
    {"MOVE", {"0,0", "7,3"}}, {"COPY", {"0,0", "7,3"}},     {"ROTATE", {"10,10", "30"}},
    {"SCALE", {"0,0", "2"}},  {"MIRROR", {"0,0", "10,10"}}, {"ERASE", {}},
    {"EXPLODE", {""}},
};

TEST(SteppedEdit, EndsAsTheOneCallEditWithTheSameUndoAndRedo) {
    for (const SteppedCase& c : kSteppedCases) {
        SCOPED_TRACE(c.word);
        SteppedDrawing once;
        const std::string before = once.dxf();
        const json once_reply = once.run(c.word, c.inputs);
        ASSERT_NE(once_reply["status"], "working");

        const SteppedLimits limits(100);
        SteppedDrawing stepped;
        const json first = stepped.run(c.word, c.inputs);
        ASSERT_EQ(first["status"], "working") << first.dump();
        EXPECT_EQ(first["progress"], 0.0);
        EXPECT_EQ(first["command"], c.word);
        const auto data_version = stepped.e.history().data_version();
        // Half way, the state says so and nothing was published yet.
        const json half = j(stepped.e.commands().command_step(1));
        ASSERT_EQ(half["status"], "working");
        EXPECT_GT(half["progress"].get<double>(), 0.0);
        EXPECT_LT(half["progress"].get<double>(), 1.0);
        EXPECT_EQ(j(stepped.e.commands().command_state())["status"], "working");
        EXPECT_EQ(stepped.e.history().data_version(), data_version);

        const auto [last, steps] = stepped.step_to_end();
        EXPECT_GT(steps, 5);
        EXPECT_EQ(last, once_reply);
        EXPECT_EQ(j(stepped.e.commands().command_state())["status"], "idle");
        EXPECT_EQ(j(stepped.e.commands().command_step(1))["status"], "idle");
        const std::string after = once.dxf();
        EXPECT_NE(after, before);
        EXPECT_TRUE(stepped.dxf() == after);
        EXPECT_GT(stepped.e.history().data_version(), data_version);

        // One undo step, whole.
        for (SteppedDrawing* d : {&once, &stepped}) {
            EXPECT_EQ(j(d->e.history().undo())["status"], "ok");
            EXPECT_TRUE(d->dxf() == before);
            EXPECT_FALSE(d->e.history().can_undo());
            EXPECT_EQ(j(d->e.history().redo())["status"], "ok");
            EXPECT_TRUE(d->dxf() == after);
        }
    }
}

TEST(SteppedEdit, EscapeHalfWayLeavesTheDrawingAndTheHistoryAsBefore) {
    for (const SteppedCase& c : kSteppedCases) {
        SCOPED_TRACE(c.word);
        const SteppedLimits limits(100);
        SteppedDrawing d;
        // An edit before it, which undo must take back after the cancelled one.
        const std::string untouched = d.dxf();
        add(d.e, line(500, 500, 510, 510));
        d.e.selection().select_window(-10, -10, 200, 100, true);
        const std::string before = d.dxf();
        const auto undo_count = d.e.state().undo_steps.size();

        ASSERT_EQ(d.run(c.word, c.inputs)["status"], "working");
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(j(d.e.commands().command_step(1))["status"], "working");
        EXPECT_EQ(j(d.e.commands().cancel_command())["status"], "cancelled");
        EXPECT_FALSE(d.e.commands().edit_working());
        EXPECT_EQ(j(d.e.commands().command_state())["status"], "idle");
        EXPECT_TRUE(d.dxf() == before);
        EXPECT_EQ(d.e.state().undo_steps.size(), undo_count);
        EXPECT_FALSE(d.e.history().can_redo());
        // The drawing's boxes are back too: a window finds every object where it was.
        d.e.selection().clear_selection();
        d.e.selection().select_window(-10, -10, 200, 100, false);
        EXPECT_EQ(d.e.selection().selection().size(), kSteppedCount);

        EXPECT_EQ(j(d.e.history().undo())["status"], "ok");
        EXPECT_TRUE(d.dxf() == untouched);
    }
}

TEST(SteppedEdit, AnotherMethodFinishesTheEditFirstAndTheViewLeavesItWorking) {
    SteppedDrawing once;
    const json once_reply = once.run("MOVE", {"0,0", "7,3"});

    const SteppedLimits limits(100);
    SteppedDrawing d;
    ASSERT_EQ(d.run("MOVE", {"0,0", "7,3"})["status"], "working");
    for (const std::string_view name : CommandsService::methods_leaving_edit_working()) {
        d.e.commands().before_method(name);
        EXPECT_TRUE(d.e.commands().edit_working()) << name;
    }
    d.e.commands().before_method("entity_json");
    EXPECT_FALSE(d.e.commands().edit_working());
    EXPECT_EQ(j(d.e.commands().command_state())["status"], "idle");
    EXPECT_TRUE(d.dxf() == once.dxf());
    EXPECT_EQ(j(d.e.history().undo())["status"], "ok");
    EXPECT_FALSE(d.e.history().can_undo());
}

TEST(SteppedEdit, InputTypedWhileTheEditWorksFinishesItAndIsAnsweredIdle) {
    // COPY ends with its last point; the Enter typed after it reaches an engine with no command.
    SteppedDrawing once;
    once.run("COPY", {"0,0", "7,3"});

    const SteppedLimits limits(100);
    SteppedDrawing d;
    ASSERT_EQ(d.run("COPY", {"0,0", "7,3"})["status"], "working");
    EXPECT_EQ(j(d.e.commands().enter_text(""))["status"], "idle");
    EXPECT_FALSE(d.e.commands().edit_working());
    EXPECT_TRUE(d.dxf() == once.dxf());
}

TEST(SteppedEdit, MethodsLeavingAnEditWorkingAreEngineMethods) {
    std::ifstream in(VEXLORA_SOURCE_DIR "/kernel/cad-wasm/bindings/engine_methods.inc");
    std::stringstream text;
    text << in.rdbuf();
    for (const std::string_view name : CommandsService::methods_leaving_edit_working()) {
        EXPECT_NE(text.str().find(fmt::format(", {},", name)), std::string::npos) << name;
    }
}

TEST(SteppedEdit, ProgramsAndCommandLinesGetTheWholeEditInOneCall) {
    const SteppedLimits limits(100);
    SteppedDrawing d;
    const auto result = d.e.commands().execute_command_string("MOVE 0,0 7,3");
    ASSERT_TRUE(result.ok) << result.text;
    EXPECT_NE(j(result.text)["status"], "working");
    EXPECT_FALSE(d.e.commands().edit_working());

    SteppedDrawing lisp;
    // The pre-selection is erased at once.
    const json evaluated = j(lisp.e.lisp().run_lisp("(command \"ERASE\")"));
    EXPECT_FALSE(lisp.e.commands().edit_working()) << evaluated.dump();
    EXPECT_EQ(lisp.e.document().entities.size(), 0u) << evaluated.dump();
}

}  // namespace
