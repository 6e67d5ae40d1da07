/*
 * Drives the drawing engine through its public calls and checks the DXF text it saves and the JSON
 * it answers. A test builds a small drawing, directly or with typed commands, then saves it or
 * exports part of it. The result is judged by searching the text, by comparing parsed replies, by
 * letting the ezdxf library read it, or by loading it into a second engine and saving again. The
 * last two tests type coordinates near the limit of a double, where a sum can overflow, and expect
 * a refusal instead of an unsaveable entity.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "../../support/test_temp_dir.h"
#include "cad/core/block_definition.h"
#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"

using namespace cad::core;
using cad::wasm::CadEngine;
using nlohmann::json;

TEST(EngineDxfWrite, SaveLeavesTheDrawingAndItsModifiedFlagAlone) {
    CadEngine e;
    add_entity(e.document(), new_line({0, 0, 0}, {10, 10, 0}));
    // Cleared by hand after the entity is added, so that a flag found set below could come from
    // the save alone.
    e.document().modified = false;
    const auto before = e.history().data_version();
    std::string text = e.files().save_dxf_to_string();
    // The exact prefix fixes the padding of the group codes as well as HEADER being the first
    // section.
    EXPECT_TRUE(text.starts_with("  0\nSECTION\n  2\nHEADER\n"));
    // The newlines on both sides make LINE match as a whole line; a bare search would also find it
    // inside LWPOLYLINE or SPLINE.
    EXPECT_NE(text.find("\nLINE\n"), std::string::npos);
    EXPECT_FALSE(e.drawing().is_modified());
    EXPECT_EQ(e.history().data_version(), before);
}

// What Debian's ezdxf reads as the spline's `closed`, for each spline of the text.
std::string ezdxf_spline_closed(const std::string& dxf) {
    const std::string path = vexlora_test::temp_path("vexlora_closed_spline.dxf");
    // The stream is a temporary, destroyed at the semicolon: the file is flushed and closed before
    // Python opens it.
    std::ofstream(path, std::ios::binary) << dxf;
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, ezdxf; "
        "print(*[s.closed for s in ezdxf.readfile(sys.argv[1]).modelspace()"
        ".query('SPLINE')])\" '" +
        path + "'";
    // Just standard output comes through the pipe. A Python error goes to stderr and leaves the
    // result short or empty, so the caller's comparison fails.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 256> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

// The click at (0, 0) takes the first spline, whose start lies there. The second stays open as a
// control: a writer that marked every spline closed would give "True True".
TEST(EngineDxfWrite, SplineClosedBySplineditIsSavedClosed) {
    CadEngine e;
    add_entity(e.document(), new_spline({{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}}, 3));
    add_entity(e.document(), new_spline({{0, 50, 0}, {10, 60, 0}, {20, 50, 0}, {30, 60, 0}}, 3));
    e.commands().begin_command("SPLINEDIT");
    e.commands().click(0, 0, false);
    EXPECT_EQ(json::parse(e.commands().enter_text("C"))["status"], "ok");
    const std::string dxf = e.files().save_dxf_to_string();
    EXPECT_EQ(ezdxf_spline_closed(dxf), "True False\n");
}

TEST(EngineDxfWrite, WblockReplies) {
    CadEngine e;
    EntityId a = add_entity(e.document(), new_line({0, 0, 0}, {1, 0, 0}));
    EntityId b = add_entity(e.document(), new_circle({100, 100, 0}, 2));
    insert_block_definition(e.document().block_definitions,
                            make_block_definition("WHEEL", {b}, {50, 50, 0}));
    insert_block_definition(e.document().block_definitions,
                            make_block_definition("EMPTY", {}, {0, 0, 0}));

    struct Case {
        std::string ids;
        json expected;
    };
    // Text that is no JSON and an array without one readable id get the same answer. Whole replies
    // are compared, so an extra or missing key fails too.
    const Case errors[] = {
        {"not json",
         {{"status", "error"},
          {"message", "未选择对象"},
          {"messageId", "WblockNoSelection"},
          {"messageArgs", json::array()}}},
        {"[\"nope\", 3]",
         {{"status", "error"},
          {"message", "未选择对象"},
          {"messageId", "WblockNoSelection"},
          {"messageArgs", json::array()}}},
    };
    for (const auto& c : errors)
        EXPECT_EQ(json::parse(e.files().wblock_to_dxf_string(c.ids)), c.expected);

    // The unreadable "bad" is dropped and the line still exported, hence a count of 1.
    auto ok = json::parse(e.files().wblock_to_dxf_string(json{a.to_string(), "bad"}.dump()));
    EXPECT_EQ(ok["status"], "ok");
    EXPECT_EQ(ok["count"], 1);
    EXPECT_NE(ok["dxf"].get<std::string>().find("\nLINE\n"), std::string::npos);
    // A well-formed id that names no entity passes the reading of ids, so the reply carries a
    // count of 0, where the unreadable ids above got an error.
    EXPECT_EQ(json::parse(e.files().wblock_to_dxf_string(
                  json{EntityId::random().to_string()}.dump()))["count"],
              0);

    const std::pair<std::string, std::string> block_errors[] = {
        {"  ", "需要块名"}, {"DOOR", "未找到块: DOOR"}, {"EMPTY", "块是空的"}};
    for (const auto& [name, message] : block_errors) {
        const json reply = json::parse(e.files().wblock_block_to_dxf_string(name));
        EXPECT_EQ(reply["status"], "error") << name;
        EXPECT_EQ(reply["message"], message) << name;
    }
    // Spaces round the name are cut before the lookup, and the reply gives the cut name.
    auto block = json::parse(e.files().wblock_block_to_dxf_string(" WHEEL "));
    EXPECT_EQ(block["status"], "ok");
    EXPECT_EQ(block["block"], "WHEEL");
    EXPECT_EQ(block["count"], 1);
}

// LINE drawn to a click at the largest reals, with a distance of -1e308 typed after it, stored an
// end at infinity: saved as "inf", read back as 0, the second save gave another text (found by
// the command-sequence fuzzer). A typed point beyond the doubles is now refused.
TEST(EngineDxfWrite, LinesNearTheLargestRealsSaveTheSameTwice) {
    CadEngine e;
    auto& c = e.commands();
    c.begin_command("LINE");
    c.enter_text("0,2");
    c.click(1e308, 0, false);
    const std::size_t drawn = e.drawing().entity_count();
    // A double ends near 1.8e308. From x = 1e308, "@1e308,0" asks for 2e308, and "@-1e308<180"
    // asks for the same, since a negative distance at 180 degrees points along +x.
    for (const char* typed : {"-1e308", "@1e308,0", "@-1e308<180"}) {
        const json refused = json::parse(c.enter_text(typed));
        EXPECT_EQ(refused["status"], "error") << typed;
        EXPECT_EQ(refused["messageId"], "TransformOutOfRange") << typed;
        EXPECT_EQ(refused["message"], "LINE: 结果超出图形可保存的数值范围，未作更改") << typed;
        EXPECT_EQ(refused["command"], "LINE") << typed << ": the command still runs";
    }
    EXPECT_EQ(e.drawing().entity_count(), drawn);
    const json offered = json::parse(c.enter_text("0"));
    (void)e.view().zoom_extents();
    // Must stop the test when empty, because the next line indexes the first option.
    ASSERT_FALSE(offered.value("options", json::array()).empty()) << offered.dump();
    c.enter_text(offered["options"][0].get<std::string>());
    c.enter_text("-1,0");
    c.click(1e300, -1, false);
    c.enter_text("0");
    c.enter_text("0,0");
    c.cancel_command();
    // Two empty drawings would save alike and prove nothing.
    ASSERT_GT(e.drawing().entity_count(), 0u);

    const std::string saved = e.files().save_dxf_to_string();
    CadEngine reader;
    ASSERT_EQ(json::parse(reader.files().load_dxf(saved))["status"], "ok");
    EXPECT_EQ(reader.drawing().entity_count(), e.drawing().entity_count());
    const std::string again = reader.files().save_dxf_to_string();
    if (again != saved) {
        std::size_t at = 0;
        while (at < saved.size() && at < again.size() && saved[at] == again[at]) ++at;
        // Steps back from the first difference to the nearest "0" group code, which opens a DXF
        // record, so the failure shows the differing record and not the whole file.
        const std::size_t from = saved.rfind("\n  0\n", at);
        FAIL() << "first save:\n"
               << saved.substr(from == std::string::npos ? 0 : from, 400) << "\nsecond save:\n"
               << again.substr(from == std::string::npos ? 0 : from, 400);
    }
}
// ARC from a start near the lowest reals to an end near the highest made an arc whose centre and
// radius were NaN: saved as "NaN", read back as defaults, saved again to another text.
TEST(EngineDxfWrite, ArcThroughPointsNearTheLargestRealsIsRefusedWhole) {
    CadEngine e;
    auto& c = e.commands();
    c.begin_command("ARC");
    c.enter_text("-1e308,-1e308");
    c.click(2, 1e300, false);
    // The third point completes the arc, so the refusal is expected in this reply.
    const json refused = json::parse(c.click(45, 0, false));
    EXPECT_EQ(refused["status"], "error") << refused.dump();
    EXPECT_EQ(refused["messageId"], "TransformOutOfRange");
    EXPECT_EQ(refused["message"], "ARC: 结果超出图形可保存的数值范围，未作更改");
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    // A refused arc must not leave an empty undo step behind either.
    EXPECT_FALSE(e.history().can_undo());
}
