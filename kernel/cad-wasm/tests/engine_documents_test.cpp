// Several open drawings in one engine: each keeps its entities, undo history, selection, running
// command, view and name apart from the others; closing one frees it; a failed open makes none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/dxf/reader.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"
#include "engine_warm_up.h"

using namespace engine_test;

namespace {

// A drawing of `count` lines on layer 0, only an ENTITIES section.
std::string documents_lines_dxf(int count) {
    // Group code 8 is the layer, 10 and 20 the start point, 11 and 21 the end point. Line i runs
    // from (i, 0) to (i + 1, 5), so a count of 3 gives lines starting at x = 0, 1 and 2.
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i) {
        text += fmt::format("0\nLINE\n8\n0\n10\n{}\n20\n0\n11\n{}\n21\n5\n", i, i + 1);
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

json documents_list(const CadEngine& e) { return j(e.documents().documents_json())["documents"]; }

}  // namespace

// Two drawings are given different contents, names and views, then visited in turn; after each
// switch the state must be what that drawing had when it was left, even though the other one was
// edited or undone in between.
TEST(EngineDocuments, SwitchingKeepsEachDrawingWithItsHistorySelectionViewAndName) {
    CadEngine e;
    e.view().set_canvas_size(1000, 800);
    const std::uint32_t first = e.documents().active_document();
    const EntityId kept = add(e, line(0, 0, 10, 0));
    add(e, line(0, 5, 10, 5));
    e.selection().select_by_ids(json::array({kept.to_string()}).dump());
    e.drawing().set_filename("first.dxf");
    // The arguments are the scale and the two offsets, read back below as scale 2 and offsetX 10.
    e.view().set_view(2, 10, 20);

    const std::uint32_t second = e.documents().create_document();
    EXPECT_NE(second, first);
    EXPECT_EQ(e.documents().active_document(), second);
    // The new drawing starts with nothing of the first: no entities, no steps to undo, no name and
    // no selection, although the first has all of these.
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.history().can_undo());
    EXPECT_FALSE(e.drawing().is_modified());
    EXPECT_FALSE(e.drawing().filename());
    EXPECT_EQ(j(e.selection().selection_ids()), json::array());
    const EntityId circle = add(e, new_circle({5, 5, 0}, 2));
    e.drawing().set_filename("second.dxf");
    e.view().set_view(4, 0, 0);

    // Taken while the second drawing is active, so it stands for the version the page last saw
    // before the switch.
    const std::uint64_t before = e.history().data_version();
    ASSERT_EQ(j(e.documents().switch_document(first))["status"], "ok");
    // The page's display list is of the other drawing: the next delta tells it to read anew.
    EXPECT_GT(e.history().data_version(), before);
    EXPECT_EQ(j(e.display().display_list_delta(before))["fullResync"], true);
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    EXPECT_EQ(*e.drawing().filename(), "first.dxf");
    EXPECT_EQ(j(e.selection().selection_ids()), json::array({kept.to_string()}));
    const json view = j(e.view().view_json());
    EXPECT_EQ(view["scale"], 2);
    EXPECT_EQ(view["offsetX"], 10);
    EXPECT_EQ(view["width"], 1000);  // the canvas stays the page's
    EXPECT_EQ(view["height"], 800);

    // Each history takes back its own drawing's steps only.
    ASSERT_EQ(j(e.history().undo())["status"], "ok");
    // The two lines were added as two steps, so one undo leaves one line.
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    ASSERT_EQ(j(e.documents().switch_document(second))["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    EXPECT_NE(get_entity(e.document(), circle), nullptr);
    // The first drawing now has a step to redo; it must not be offered here.
    EXPECT_FALSE(e.history().can_redo());
    EXPECT_EQ(j(e.view().view_json())["scale"], 4);
    EXPECT_EQ(*e.drawing().filename(), "second.dxf");
    ASSERT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.history().can_undo());

    ASSERT_EQ(j(e.documents().switch_document(first))["status"], "ok");
    // The step undone before the two switches can still be redone, so switching does not drop the
    // redo side of a history.
    EXPECT_TRUE(e.history().can_redo());
    ASSERT_EQ(j(e.history().redo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 2u);

    // The list is in the order the drawings were made, not with the active one first by rule. The
    // second still counts as modified although its only step was undone.
    const json list = documents_list(e);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0],
              (json{{"active", true}, {"id", first}, {"modified", true}, {"name", "first.dxf"}}));
    EXPECT_EQ(
        list[1],
        (json{{"active", false}, {"id", second}, {"modified", true}, {"name", "second.dxf"}}));
}

// A LINE run is interrupted by a switch to another drawing, where a CIRCLE is drawn, and is then
// carried on where it stopped.
TEST(EngineDocuments, CommandsActOnTheActiveDrawingAndARunningOneWaitsInItsOwn) {
    CadEngine e;
    // Turns object snap off, so that clicks near existing ends land on exactly the coordinates
    // given.
    e.sysvars().set_sysvar("OSMODE", "0");
    const std::uint32_t first = e.documents().active_document();
    e.commands().begin_command("LINE");
    e.commands().click(0, 0, false);
    e.commands().click(10, 0, false);
    // The second click already makes a segment while LINE goes on waiting for more points, so the
    // switch below happens in the middle of a command.
    ASSERT_EQ(e.drawing().entity_count(), 1u);

    const std::uint32_t second = e.documents().create_document();
    EXPECT_EQ(j(e.commands().command_state())["status"], "idle");
    ASSERT_TRUE(e.commands().execute_command_string("CIRCLE 5,5 2").ok);
    EXPECT_EQ(e.drawing().entity_count(), 1u);

    ASSERT_EQ(j(e.documents().switch_document(first))["status"], "ok");
    EXPECT_NE(j(e.commands().command_state())["status"], "idle");
    // The run continues from (10, 0), its last point before the switch, and the right click ends
    // it with two segments.
    e.commands().click(10, 10, false);
    e.commands().right_click(0, 0);
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    EXPECT_TRUE(j(e.drawing().entities_by_type("CIRCLE")).empty());
    // The whole LINE run, begun before the switch, is one step of this drawing's history.
    ASSERT_EQ(j(e.history().undo())["status"], "ok");
    // Both segments go with one undo, the one made before the switch and the one made after it.
    EXPECT_EQ(e.drawing().entity_count(), 0u);

    ASSERT_EQ(j(e.documents().switch_document(second))["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    EXPECT_EQ(j(e.drawing().entities_by_type("CIRCLE")).size(), 1u);
}

// The first document is left with an unloaded reference and a program waiting for a point. The
// second attaches a reference of the same name and path, so a store of files or a waiting program
// shared between documents would show.
TEST(EngineDocuments, AWaitingProgramAndTheGivenReferenceFilesStayWithTheirDocument) {
    CadEngine e;
    auto xref = [&](const char* action, const json& args) {
        return j(e.xrefs().xref_command(action, args.dump()));
    };
    const std::uint32_t first = e.documents().active_document();
    // Only this attach hands over the file's content; the later one in the second document gives
    // just the name and path.
    ASSERT_EQ(
        xref("attach",
             {{"name", "p"}, {"path", "p.dxf"}, {"content", documents_lines_dxf(3)}})["status"],
        "ok");
    // Kept to compare with the reload at the end, which must bring in the same number of entities.
    const std::size_t loaded = e.document().xrefs->records.at("p").entity_ids.size();
    ASSERT_GT(loaded, 0u);
    // Unloaded so that the last reload has to read the given content again instead of finding the
    // entities still there.
    ASSERT_EQ(xref("unload", {{"name", "p"}})["status"], "ok");
    // getpoint stops the program until a point is answered, which the reply tells with the status
    // "input".
    ASSERT_EQ(j(e.lisp().run_lisp("(getpoint \"P: \")"))["status"], "input");

    e.documents().create_document();
    EXPECT_FALSE(e.lisp().lisp_waiting());
    ASSERT_EQ(xref("attach", {{"name", "p"}, {"path", "p.dxf"}})["status"], "ok");
    // The reference commands read the files given to the active document only.
    ASSERT_TRUE(e.xrefs().xref_actions().reload(e.document(), "p").ok);
    // The reload succeeds but brings in nothing, since the content under this path was given to
    // the first document.
    EXPECT_TRUE(e.document().xrefs->records.at("p").entity_ids.empty());

    ASSERT_EQ(j(e.documents().switch_document(first))["status"], "ok");
    EXPECT_TRUE(e.lisp().lisp_waiting());
    // The answer resumes the program that was suspended before the switch and lets it finish.
    EXPECT_EQ(j(e.lisp().lisp_answer("1,2"))["status"], "ok");
    ASSERT_TRUE(e.xrefs().xref_actions().reload(e.document(), "p").ok);
    EXPECT_EQ(e.document().xrefs->records.at("p").entity_ids.size(), loaded);
}

// Closes in turn a document that is not active, the active one, and the last one left, and checks
// each time which document is active afterwards.
TEST(EngineDocuments, ClosingFreesTheDrawingAndLeavesOneActive) {
    CadEngine e;
    const std::uint32_t first = e.documents().active_document();
    add(e, line(0, 0, 1, 1));
    // The baseline is taken with the small first drawing already there, so the difference after
    // opening is the cost of the big one.
    const std::uint64_t in_use_before = cad::wasm::DocumentsService::memory_in_use();
    const json opened = j(e.documents().open_dxf_document(documents_lines_dxf(20000)));
    ASSERT_EQ(opened["status"], "ok");
    EXPECT_EQ(opened["entities"], 20000);
    const std::uint32_t big = opened["document"];
    EXPECT_EQ(e.documents().active_document(), big);
    const std::uint64_t in_use_open = cad::wasm::DocumentsService::memory_in_use();
    // Making a third document moves the activity away from the big one, which is then closed while
    // inactive.
    const std::uint32_t third = e.documents().create_document();

    // A document that is not active closes without touching the active one.
    ASSERT_EQ(j(e.documents().close_document(big)), (json{{"active", third}, {"status", "ok"}}));
    // A reading of 0 gives no baseline to compare with, so the memory check is skipped then.
    if (in_use_before > 0) {
        const std::uint64_t in_use_closed = cad::wasm::DocumentsService::memory_in_use();
        // Less than a tenth of the growth may remain: if opening added 10 MB, under 1 MB may be
        // left. The allowance also has to cover the third document, which was made after the open
        // reading.
        EXPECT_LT(in_use_closed, in_use_before + (in_use_open - in_use_before) / 10)
            << "open " << in_use_open << ", closed " << in_use_closed;
    }
    // A closed id stays invalid for both calls, which answer with the same message, "no such
    // document".
    EXPECT_EQ(j(e.documents().switch_document(big))["message"], "没有该文档");
    EXPECT_EQ(j(e.documents().close_document(big))["message"], "没有该文档");

    // Closing the active one brings back the oldest that remains.
    ASSERT_EQ(j(e.documents().close_document(third))["active"], first);
    EXPECT_EQ(e.documents().active_document(), first);
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    EXPECT_TRUE(e.history().can_undo());

    // The last one gives way to a new empty drawing.
    const json last = j(e.documents().close_document(first));
    ASSERT_EQ(last["status"], "ok");
    // The replacement gets a new id above all earlier ones, so an id the page still holds for a
    // closed drawing cannot come to mean this one.
    EXPECT_GT(last["active"].get<std::uint32_t>(), third);
    EXPECT_EQ(e.documents().active_document(), last["active"]);
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.history().can_undo());
    EXPECT_FALSE(e.drawing().is_modified());
    EXPECT_EQ(documents_list(e).size(), 1u);
}

// Every failed open is followed by a look at the active document, the list, the entities, the undo
// history and the selection, none of which may have changed.
TEST(EngineDocuments, AFailedOpenMakesNoDocumentAndKeepsTheActiveOne) {
    CadEngine e;
    const std::uint32_t first = e.documents().active_document();
    const EntityId id = add(e, line(0, 0, 1, 1));
    e.selection().select_by_ids(json::array({id.to_string()}).dump());
    // One text is empty and the other has a letter where a group code, a number, belongs.
    for (const std::string& text : {std::string(), std::string("X\nY\n")}) {
        const json reply = j(e.documents().open_dxf_document(text));
        EXPECT_EQ(reply["status"], "error") << text;
        EXPECT_FALSE(reply.contains("document"));
        EXPECT_EQ(e.documents().active_document(), first);
        EXPECT_EQ(documents_list(e).size(), 1u);
        EXPECT_EQ(e.drawing().entity_count(), 1u);
        EXPECT_TRUE(e.history().can_undo());
        EXPECT_EQ(j(e.selection().selection_ids()), json::array({id.to_string()}));
    }
    // Three bytes are too few to be a DWG file.
    const json dwg = j(e.documents().open_dwg_document({1, 2, 3}));
    EXPECT_EQ(dwg["status"], "error");
    EXPECT_EQ(documents_list(e).size(), 1u);
    // Ids are not handed out again, not even those of documents that failed to open.
    EXPECT_GT(e.documents().create_document(), first + 3);
}

namespace {

// Fills a fresh text buffer as the page does: the text, then bytes past it the page never wrote.
void documents_fill_buffer(CadEngine& e, const std::string& text, std::size_t slack) {
    // The span is a view into memory the engine owns, so it is filled at once and not kept; asking
    // for another buffer gives this one up.
    const std::span<std::uint8_t> buffer =
        e.files().dxf_text_buffer(static_cast<std::uint32_t>(text.size() + slack));
    // A fatal assertion returns only from this helper, which must therefore return void; the
    // calling test goes on.
    ASSERT_EQ(buffer.size(), text.size() + slack);
    std::copy(text.begin(), text.end(), buffer.begin());
    // Invalid UTF-8 and a broken group code: read, either would show in the reply.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(text.size()), buffer.end(), 0xFF);
}

}  // namespace

// The same drawing is opened once from a string and once through the buffer, and the two replies
// must agree in everything but the document id.
TEST(EngineDocuments, ATextHandedOverInKernelMemoryOpensAsTheSameTextWould) {
    CadEngine e;
    const std::string text = documents_lines_dxf(50);
    json by_string = j(e.documents().open_dxf_document(text));
    ASSERT_EQ(by_string["status"], "ok");

    // Only the buffer asked for last is read; an earlier one is given up.
    documents_fill_buffer(e, "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n", 0);
    documents_fill_buffer(e, text, 64);
    // The length is that of the text alone, without the 64 bytes of slack, so the reader has to
    // stop at the given length and not at the buffer's end.
    json by_buffer =
        j(e.documents().open_dxf_document_buffer(static_cast<std::uint32_t>(text.size())));
    ASSERT_EQ(by_buffer["status"], "ok") << by_buffer.dump();
    EXPECT_EQ(e.documents().active_document(), by_buffer["document"]);
    EXPECT_EQ(e.drawing().entity_count(), 50u);
    EXPECT_NE(by_buffer["document"], by_string["document"]);
    // Each open makes its own document, so the ids differ and are taken out before the rest is
    // compared.
    by_buffer.erase("document");
    by_string.erase("document");
    EXPECT_EQ(by_buffer, by_string);

    // The buffer went with the read: handing it over again reads nothing.
    const json again = j(e.documents().open_dxf_document_buffer(1));
    EXPECT_EQ(again["status"], "error");
    // The engine's first empty drawing and the two opened ones; the refused second hand-over added
    // none.
    EXPECT_EQ(documents_list(e).size(), 3u);
}

// Each case fails at a different point: before there is a buffer, at the length check, and while
// the text is read.
TEST(EngineDocuments, AFailedHandOverMakesNoDocumentAndFreesTheBuffer) {
    struct Case {
        const char* what;
        std::string text;  // written into a buffer first, unless `asked` is false
        bool asked;
        std::uint32_t extra;  // bytes claimed past the buffer's end
        const char* message;  // part of the error's text
    };
    // The claimed length is the text's size plus extra, so the second case asks for exactly one
    // byte more than its buffer holds. The empty message in the last case matches any error text,
    // because find of an empty string succeeds at 0.
    const Case cases[] = {
        {"no buffer asked for", "", false, 0, "no DXF text"},
        {"a length past the buffer", documents_lines_dxf(3), true, 1, "overruns"},
        {"a text that is no DXF", "X\nY\n", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CadEngine e;
        const std::uint32_t first = e.documents().active_document();
        add(e, line(0, 0, 1, 1));
        if (c.asked) documents_fill_buffer(e, c.text, 0);
        const auto length = static_cast<std::uint32_t>(c.text.size() + c.extra);
        const json reply = j(e.documents().open_dxf_document_buffer(length));
        EXPECT_EQ(reply["status"], "error");
        EXPECT_NE(reply["message"].get<std::string>().find(c.message), std::string::npos)
            << reply.dump();
        EXPECT_EQ(e.documents().active_document(), first);
        EXPECT_EQ(documents_list(e).size(), 1u);
        EXPECT_EQ(e.drawing().entity_count(), 1u);
        // A second hand-over must now answer as if no buffer had been asked for, which shows that
        // the failure released it, even where the length was refused before reading.
        EXPECT_NE(j(e.documents().open_dxf_document_buffer(0))["message"].get<std::string>().find(
                      "no DXF text"),
                  std::string::npos);
    }
}

// First the warm-up drawing itself is read and counted by kind, then the warm-up runs in an engine
// with two documents and everything that can be observed is compared with its state before.
TEST(EngineDocuments, WarmingUpTheReaderReadsEveryRecordOfItsDrawingAndChangesNothing) {
    // Its own drawing reads whole and clean: a record the reader skipped or warned about would
    // leave its kind's reading cold.
    auto read = cad::dxf::read_dxf_document(cad::wasm::warm_up_drawing());
    ASSERT_TRUE(read.ok()) << read.error().display();
    EXPECT_TRUE(read.value().warnings.empty());
    std::map<std::string, int> kinds;
    for (const cad::core::Entity* entity : cad::core::all_entities(read.value().document))
        ++kinds[cad::core::entity_kind_name(*entity)];
    // TEXT and MTEXT are one kind; the block holds one more line.
    const std::map<std::string, int> expected = {
        {"Line", 1001}, {"Circle", 1000}, {"Arc", 1000},   {"Polyline", 1000},
        {"Text", 2000}, {"Block", 1000},  {"Point", 1000}, {"Ellipse", 1000}};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(read.value().references.size(), 1000u);

    CadEngine e;
    const std::uint32_t first = e.documents().active_document();
    add(e, line(0, 0, 1, 1));
    const json opened = j(e.documents().open_dxf_document(documents_lines_dxf(3)));
    ASSERT_EQ(opened["status"], "ok");
    // Three lines were read from the file and this one is added as an undoable step, so the active
    // drawing has four entities, a change mark and a history that the warm-up could disturb.
    add(e, line(5, 5, 6, 6));
    // Saved before and after, the text shows any change to the active drawing that the counts
    // would miss.
    const std::string saved = e.files().save_dxf_to_string();
    const json documents = documents_list(e);
    const std::uint64_t version = e.history().data_version();

    e.files().warm_up_reader();

    EXPECT_EQ(e.documents().active_document(), opened["document"].get<std::uint32_t>());
    EXPECT_EQ(documents_list(e), documents);
    EXPECT_EQ(e.files().save_dxf_to_string(), saved);
    EXPECT_EQ(e.drawing().entity_count(), 4u);
    EXPECT_EQ(e.history().data_version(), version);
    EXPECT_TRUE(e.drawing().is_modified());
    ASSERT_TRUE(e.history().can_undo());
    // This takes back the line added above, going from four to three, so the warm-up put no step
    // of its own on top of the history.
    e.history().undo();
    EXPECT_EQ(e.drawing().entity_count(), 3u);
    // The inactive document is checked too, since the warm-up could have touched it without any
    // sign in the active one.
    ASSERT_EQ(j(e.documents().switch_document(first))["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 1u);
}
