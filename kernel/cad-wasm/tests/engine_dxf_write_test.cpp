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
    e.document().modified = false;
    const auto before = e.history().data_version();
    std::string text = e.files().save_dxf_to_string();
    EXPECT_TRUE(text.starts_with("  0\nSECTION\n  2\nHEADER\n"));
    EXPECT_NE(text.find("\nLINE\n"), std::string::npos);
    EXPECT_FALSE(e.drawing().is_modified());
    EXPECT_EQ(e.history().data_version(), before);
}

// What Debian's ezdxf reads as the spline's `closed`, for each spline of the text.
std::string ezdxf_spline_closed(const std::string& dxf) {
    const std::string path = vexlora_test::temp_path("vexlora_closed_spline.dxf");
    std::ofstream(path, std::ios::binary) << dxf;
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, ezdxf; "
        "print(*[s.closed for s in ezdxf.readfile(sys.argv[1]).modelspace()"
        ".query('SPLINE')])\" '" +
        path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 256> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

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

    auto ok = json::parse(e.files().wblock_to_dxf_string(json{a.to_string(), "bad"}.dump()));
    EXPECT_EQ(ok["status"], "ok");
    EXPECT_EQ(ok["count"], 1);
    EXPECT_NE(ok["dxf"].get<std::string>().find("\nLINE\n"), std::string::npos);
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
    auto block = json::parse(e.files().wblock_block_to_dxf_string(" WHEEL "));
    EXPECT_EQ(block["status"], "ok");
    EXPECT_EQ(block["block"], "WHEEL");
    EXPECT_EQ(block["count"], 1);
}
