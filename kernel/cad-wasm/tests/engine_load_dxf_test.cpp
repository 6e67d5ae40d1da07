// load_dxf on the engine: the replies, the reset after a load, and a failed load that changes
// nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.h"

using namespace engine_test;

namespace {

const char* kTwoLines =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nWalls\n0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nWalls\n11\n1\n0\nLINE\n10\n2\n0\nIMAGE\n0\nENDSEC\n"
    "0\nEOF\n";

}  // namespace

TEST(EngineLoadDxf, Replies) {
    CadEngine e;
    EXPECT_EQ(e.files().load_dxf(kTwoLines), R"({"entities":2,"layers":2,"status":"ok"})");
    EXPECT_EQ(e.files().load_dxf("0\nSECTION\n2\nENTITIES\n0\nPOINT\n0\nENDSEC\n0\nEOF\n"),
              R"({"entities":1,"layers":1,"status":"ok"})");
    EXPECT_EQ(e.files().load_dxf(""),
              R"({"message":"Parse error: File too short","status":"error"})");
    EXPECT_EQ(e.files().load_dxf("A\n0\n"),
              R"({"line":1,"message":"Parse error: Invalid group code: 'A'","status":"error"})");
}

// A bad code line is named by its line in the file; a binary DXF is recognised for what it is,
// and a file whose lines end in CR alone reads as one with LF.
TEST(EngineLoadDxf, ErrorsNameTheLineAndOtherLineFormsAreRecognised) {
    CadEngine e;
    const json bad = j(e.files().load_dxf("0\nSECTION\n2\nENTITIES\n0\nPOINT\nabc\n1\n"));
    EXPECT_EQ(bad["message"], "Parse error: Invalid group code: 'abc'");
    EXPECT_EQ(bad["line"], 7);
    std::string sentinel = "Drawing Binary DXF\r\n\x1a";
    sentinel += '\0';
    const json binary = j(e.files().load_dxf(sentinel + std::string(2, '\0') + "SECTION"));
    EXPECT_EQ(binary["status"], "error");
    EXPECT_NE(binary["message"].get<std::string>().find("Binary DXF"), std::string::npos);
    std::string cr_only(kTwoLines);
    std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
    EXPECT_EQ(e.files().load_dxf(cr_only), R"({"entities":2,"layers":2,"status":"ok"})");
}

// A damaged file opens with what could be read, and the reply names what was lost; junk bytes
// give one short error line.
TEST(EngineLoadDxf, DamagedFilesSayWhatWasLost) {
    const std::string whole(kTwoLines);
    const std::string cut_in_entities = whole.substr(0, whole.find("0\nIMAGE"));
    struct Case {
        std::string text;
        std::size_t entities;
        const char* warning;  // a part of the one warning
    };
    const Case cases[] = {
        {cut_in_entities, 2, "ENTITIES 段在文件末尾中断"},
        {whole.substr(0, whole.find("0\nEOF")), 2, "缺少 EOF"},
        {"0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\nab\xFF\xFE\n0\nENDSEC\n0\nEOF\n", 1, "无效字节"},
        {"0\nJUNK\n", 0, "没有 DXF 段"},
        // NaN, infinities and an overflowing exponent where reals belong; a plain exponent and a
        // text that merely reads "nan" are no fault.
        {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnan\n20\n-inf\n11\n1e999\n21\n2.5E3\n"
         "0\nTEXT\n1\nnan\n0\nENDSEC\n0\nEOF\n",
         2, "3 个数值不是有限数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        CadEngine e;
        const json r = j(e.files().load_dxf(c.text));
        EXPECT_EQ(r["status"], "ok");
        EXPECT_EQ(r["entities"], c.entities);
        ASSERT_EQ(r["warnings"].size(), 1u) << r.dump();
        EXPECT_NE(r["warnings"][0].get<std::string>().find(c.warning), std::string::npos)
            << r.dump();
    }

    std::string junk(4000, '\x9F');
    junk += "\n\x01\x02\n";
    CadEngine e;
    const json r = j(e.files().load_dxf(junk));
    EXPECT_EQ(r["status"], "error");
    EXPECT_LT(r["message"].get<std::string>().size(), 80u);
}

TEST(EngineLoadDxf, SuccessResetsTheEngine) {
    CadEngine e;
    add(e, new_circle({0, 0, 0}, 1));
    ASSERT_TRUE(e.history().can_undo());
    const auto version = e.history().data_version();
    ASSERT_EQ(j(e.files().load_dxf(kTwoLines))["status"], "ok");
    EXPECT_FALSE(e.history().can_undo());
    EXPECT_FALSE(e.history().can_redo());
    EXPECT_TRUE(e.selection().selection().empty());
    EXPECT_FALSE(e.drawing().is_modified());
    EXPECT_GT(e.history().data_version(), version);
    EXPECT_EQ(e.drawing().entity_count(), 2u) << "nothing of the old drawing is left";
    ASSERT_EQ(j(e.files().load_dxf(kTwoLines))["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 2u) << "loading twice leaves no entity of the first load";
}

TEST(EngineLoadDxf, FailureChangesNothing) {
    CadEngine e;
    const EntityId id = add(e, new_circle({0, 0, 0}, 1));
    e.selection().select_by_ids(json::array({id.to_string()}).dump());
    const auto version = e.history().data_version();
    const std::string layers = e.layers().layers_json();
    for (const char* bad : {"", "0\n", "0\nSECTION\nx\nENTITIES\n"}) {
        EXPECT_EQ(j(e.files().load_dxf(bad))["status"], "error") << bad;
    }
    EXPECT_EQ(e.history().data_version(), version);
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    EXPECT_TRUE(e.history().can_undo());
    EXPECT_EQ(e.selection().selection().size(), 1u);
    EXPECT_EQ(e.layers().layers_json(), layers);
}

TEST(EngineLoadDxf, ReferencesPastTheExpansionBudgetAreNoticed) {
    CadEngine e;
    const auto reply = j(e.files().load_dxf(
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nP\n70\n0\n10\n0\n20\n0\n0\nPOINT\n8\n0\n10\n0\n20\n0\n"
        "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nP\n10\n0\n20\n0\n"
        "70\n100000\n71\n100000\n44\n1\n45\n1\n0\nENDSEC\n0\nEOF\n"));
    EXPECT_EQ(reply["status"], "ok");
    ASSERT_TRUE(reply.contains("notice"));
    // In the interface's language, as every refusal and notice.
    EXPECT_NE(reply["notice"].get<std::string>().find("只绘制了能容纳的部分"), std::string::npos);
    EXPECT_NE(reply["notice"].get<std::string>().find("500000"), std::string::npos);
}
