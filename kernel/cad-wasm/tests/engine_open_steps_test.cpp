// Opening a DXF text in steps: the same drawing and reply as opening it at once, nothing made or
// changed before the last step, and an opening that fails or is abandoned leaves no trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// Reads the fixture in binary mode so its bytes, line endings included, reach the engine
// unchanged. A file that can't be opened gives an empty string, not an error here, so it shows up
// as a failed status in the test that uses it.
std::string steps_fixture_text(const char* name) {
    std::ifstream in(std::filesystem::path(VEXLORA_FIXTURES_DIR) / "dxf" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds a minimal DXF of `count` LINE entities spread over five layers, L0 to L4. Entity 7, for
// instance, lies on L2 and runs from (7, 0) to (8, 5). The exact count lets tests tell drawings
// apart by their number of entities.
std::string steps_lines_dxf(int count) {
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i)
        text += fmt::format("0\nLINE\n8\nL{}\n10\n{}\n20\n0\n11\n{}\n21\n5\n", i % 5, i, i + 1);
    return text + "0\nENDSEC\n0\nEOF\n";
}

// Writes the text into the engine's own buffer, the way a caller outside would. The copy has no
// bounds check of its own, so the buffer must be requested with the full text size first.
void steps_hand_over(CadEngine& e, const std::string& text) {
    const std::span<std::uint8_t> buffer =
        e.files().dxf_text_buffer(static_cast<std::uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), buffer.begin());
}

// The length passed here must match the one the buffer was requested with. An "ok" only means the
// opening has begun: bad content is reported by a later step, even for a text as short as "0\n".
json steps_begin(CadEngine& e, const std::string& text) {
    steps_hand_over(e, text);
    return j(e.documents().open_dxf_begin(static_cast<std::uint32_t>(text.size())));
}

// Steps of the shortest budget until the opening answers; `between` runs after every step that
// leaves more to read.
template <typename Between>
json steps_to_the_end(CadEngine& e, Between between) {
    // The bound turns an opening that never finishes into a failed status check instead of a hung
    // test run.
    for (int i = 0; i < 1'000'000; ++i) {
        json reply = j(e.documents().open_dxf_step(1));
        if (reply["status"] != "reading") return reply;
        between();
    }
    return json{{"status", "endless"}};
}

json steps_documents(const CadEngine& e) { return j(e.documents().documents_json()); }

}  // namespace

TEST(EngineOpenSteps, SameDrawingAndReplyAsOpeningAtOnce) {
    const std::string damaged = [] {
        std::string text = steps_fixture_text("r2010_floor_plan.dxf");
        // Keeps the first two thirds, 600 bytes of 900 for example, wherever that cut falls. The
        // result must still open with "ok", which the check on the one-go reply confirms before
        // the two ways are compared.
        text.resize(text.size() * 2 / 3);
        return text;
    }();
    const std::pair<const char*, std::string> cases[] = {
        {"every kind", steps_fixture_text("r2018_all_entities.dxf")},
        {"thirty thousand entities", steps_fixture_text("r2018_large_30k.dxf")},
        {"blocks with attributes", steps_fixture_text("r2004_blocks_attributes.dxf")},
        {"layouts", steps_fixture_text("r2004_layouts_viewports.dxf")},
        {"cut off, with warnings", damaged},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        CadEngine at_once;
        json expected = j(at_once.documents().open_dxf_document(text));
        ASSERT_EQ(expected["status"], "ok") << expected.dump();

        CadEngine stepped;
        // Taken before the opening begins, so that beginning it is covered by the comparison too,
        // not just the steps.
        const json before = steps_documents(stepped);
        ASSERT_EQ(steps_begin(stepped, text)["status"], "ok");
        json reply = steps_to_the_end(stepped, [&] {
            // Nothing is made until the last step.
            EXPECT_EQ(steps_documents(stepped), before);
            EXPECT_EQ(stepped.drawing().entity_count(), 0u);
        });
        ASSERT_EQ(reply["status"], "ok") << reply.dump();
        EXPECT_EQ(stepped.documents().active_document(), reply["document"]);
        // The whole reply is compared, document id included. That works because both engines are
        // new for each case and have handed out the same ids.
        EXPECT_EQ(reply, expected);
        EXPECT_EQ(stepped.files().save_dxf_to_string(), at_once.files().save_dxf_to_string());
        EXPECT_EQ(stepped.drawing().is_modified(), at_once.drawing().is_modified());
        // An opened drawing starts with an empty history; the opening is not something undo can
        // take back.
        EXPECT_FALSE(stepped.history().can_undo());
    }
}

TEST(EngineOpenSteps, ProgressRisesAndTheDrawingShownKeepsWorking) {
    CadEngine e;
    add(e, line(0, 0, 1, 1));
    // Large enough that steps of the shortest budget give more than three "reading" replies;
    // otherwise the edit made at the third one would never happen.
    ASSERT_EQ(steps_begin(e, steps_lines_dxf(60'000))["status"], "ok");
    double last = 0;
    int steps = 0;
    json reply;
    while ((reply = j(e.documents().open_dxf_step(1)))["status"] == "reading") {
        const double now = reply["progress"].get<double>();
        EXPECT_GE(now, last);
        // Progress stays below 1 while there is more to read, so a full bar can't appear before
        // the final reply.
        EXPECT_LT(now, 1.0);
        last = now;
        // An edit of the drawing shown meanwhile stays in it, with its own undo step.
        if (++steps == 3) add(e, line(0, 0, 2, 2));
    }
    ASSERT_EQ(reply["status"], "ok") << reply.dump();
    EXPECT_GT(steps, 3);
    // A progress stuck at 0 would pass the checks in the loop; this one demands that it really
    // moved.
    EXPECT_GT(last, 0.3);
    // The opened drawing is now the active one and holds just its own lines: neither edit of the
    // first drawing went into it.
    EXPECT_EQ(e.drawing().entity_count(), 60'000u);
    ASSERT_EQ(j(e.documents().switch_document(1))["status"], "ok");
    // One line from before the opening began and one added during it.
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    EXPECT_TRUE(e.history().can_undo());
}

TEST(EngineOpenSteps, AnErrorMidFileLeavesTheDrawingAndItsHistory) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    std::string bad_code = steps_lines_dxf(40'000);
    // The search starts at the middle and its result is relative to that half, so the half is
    // added back to get a position in the whole text. Two lines are inserted, keeping the code and
    // value pairs aligned, so "abc" is read where a group code belongs.
    bad_code.insert(bad_code.size() / 2 + bad_code.substr(bad_code.size() / 2).find("0\nLINE"),
                    "abc\nLINE\n");
    const Case cases[] = {
        {"a bad code line half way", bad_code, "Invalid group code"},
        {"too short", "0\n", "File too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CadEngine e;
        const std::uint32_t first = e.documents().active_document();
        const EntityId id = add(e, line(0, 0, 1, 1));
        // Gives the drawing a selection, so the test can show that a failed opening keeps it as
        // well.
        e.selection().select_by_ids(json::array({id.to_string()}).dump());
        const json before = steps_documents(e);
        const std::string saved = e.files().save_dxf_to_string();
        ASSERT_EQ(steps_begin(e, c.text)["status"], "ok");
        const json reply = steps_to_the_end(e, [] {});
        EXPECT_EQ(reply["status"], "error");
        EXPECT_NE(reply.value("message", "").find(c.message), std::string::npos) << reply.dump();
        // A new engine opening the same text at once must give the identical error reply, not just
        // a similar message.
        EXPECT_EQ(reply, j(CadEngine().documents().open_dxf_document(c.text)));
        EXPECT_EQ(e.documents().active_document(), first);
        EXPECT_EQ(steps_documents(e), before);
        EXPECT_EQ(e.files().save_dxf_to_string(), saved);
        EXPECT_EQ(j(e.selection().selection_ids()), json::array({id.to_string()}));
        ASSERT_TRUE(e.history().can_undo());
        // Undoing the single line must empty the drawing, which shows the history still holds that
        // very step.
        e.history().undo();
        EXPECT_EQ(e.drawing().entity_count(), 0u);
    }
}

TEST(EngineOpenSteps, AnotherOpenOrClosingAbandonsIt) {
    const std::string small = steps_lines_dxf(10);
    const std::string big = steps_lines_dxf(60'000);
    struct Case {
        const char* what;
        // What abandons the opening of `big` after a few steps; answers the reply it gave.
        json (*abandon)(CadEngine&, const std::string& small);
        std::size_t documents_after;
    };
    // The lambdas capture nothing, since they must convert to plain function pointers; the engine
    // and small text come as arguments. Two documents remain when the small drawing was opened
    // beside the first, one when nothing new stays.
    const Case cases[] = {
        {"opening another in steps",
         [](CadEngine& e, const std::string& s) {
             EXPECT_EQ(steps_begin(e, s)["status"], "ok");
             return steps_to_the_end(e, [] {});
         },
         2},
        {"opening another at once",
         [](CadEngine& e, const std::string& s) { return j(e.documents().open_dxf_document(s)); },
         2},
        {"closing a document",
         [](CadEngine& e, const std::string&) {
             const std::uint32_t other = e.documents().create_document();
             return j(e.documents().close_document(other));
         },
         1},
        {"cancelling it",
         [](CadEngine& e, const std::string&) {
             // Cancelling gives no reply to check here, so an "ok" is made up to satisfy the
             // assertion shared by all cases.
             e.documents().open_dxf_cancel();
             return json{{"status", "ok"}};
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CadEngine e;
        add(e, line(0, 0, 1, 1));
        const std::uint64_t in_use_before = cad::wasm::DocumentsService::memory_in_use();
        ASSERT_EQ(steps_begin(e, big)["status"], "ok");
        // Each of these steps must still be reading, so the opening is truly under way when it is
        // abandoned.
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(j(e.documents().open_dxf_step(1))["status"], "reading");
        EXPECT_TRUE(e.documents().opening());
        ASSERT_EQ(c.abandon(e, small)["status"], "ok");
        EXPECT_FALSE(e.documents().opening());
        // With no opening left, a further step must answer an error rather than resume the big
        // text.
        const json after = j(e.documents().open_dxf_step(1));
        EXPECT_EQ(after["status"], "error");
        EXPECT_NE(after.value("message", "").find("没有正在打开的 DXF 文字"), std::string::npos);
        EXPECT_EQ(steps_documents(e)["documents"].size(), c.documents_after);
        // Nothing of the big drawing is left: no entity of it anywhere, its memory freed.
        const json listed = steps_documents(e);
        for (const json& d : listed["documents"]) {
            ASSERT_EQ(j(e.documents().switch_document(d["id"]))["status"], "ok");
            // The first drawing has 1 line and the small one 10, so anything above 10 would come
            // from the big one.
            EXPECT_LE(e.drawing().entity_count(), 10u);
        }
        // A reading of zero gives no baseline, so the check is skipped. The margin of 1,048,576
        // leaves room for the small drawing, which stays open in two cases.
        if (in_use_before > 0) {
            EXPECT_LT(cad::wasm::DocumentsService::memory_in_use(), in_use_before + (1u << 20));
        }
    }
}
