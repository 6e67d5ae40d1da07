// load_dwg_bytes on the engine: the reply, the load that replaces the drawing, the merge into
// it, and failures that change nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../support/test_temp_dir.h"
#include "cad/core/block_operations.h"
#include "engine_fixture.h"

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

fs::path dwg_fixture(const std::string& name) {
    return fs::path(VEXLORA_FIXTURES_DIR) / "dwg" / name;
}

// A file that cannot be opened gives an empty vector and no error, so a missing fixture shows up
// only in what the caller checks. Binary mode keeps the bytes from being translated as line ends.
std::vector<std::uint8_t> bytes_of(const std::string& name) {
    std::ifstream f(dwg_fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(EngineLoadDwg, LoadReplacesTheDrawing) {
    CadEngine e;
    // This circle gives the load something to replace: with it left in place the count below would
    // be 11 and its undo step would still be there.
    add(e, new_circle({0, 0, 0}, 1));
    const auto version = e.history().data_version();
    const auto bytes = bytes_of("r2000/insert_attribs.dwg");
    ASSERT_FALSE(bytes.empty());
    const json reply = j(e.files().load_dwg_bytes(bytes, false));
    EXPECT_EQ(reply, json::parse(R"({"entities":10,"entities_ok":10,"handles_mapped":13,"layers":3,
        "layers_ok":3,"merge":false,"skipped":0,"status":"ok","succeeded":true,"version":"AC1015"})"));
    EXPECT_EQ(e.drawing().entity_count(), 10u);
    EXPECT_FALSE(e.history().can_undo());
    // A load counts as one change of the data, however many entities it brings.
    EXPECT_EQ(e.history().data_version(), version + 1);
    // The file's handles are kept.
    EXPECT_TRUE(entity_id_for_handle(e.document(), 0x44).has_value());
    EXPECT_NE(find_block_definition(e.document(), "CROSS"), nullptr);
}

TEST(EngineLoadDwg, ADamagedObjectIsNamedInTheReply) {
    CadEngine e;
    // The copy is changed in memory and the fixture stays as it is. The xor with 0x10 turns a
    // single bit of byte 4694, and at() throws if the file is shorter than that.
    std::vector<std::uint8_t> bytes = bytes_of("r2000/line.dwg");
    // The record of LINE 3D starts at byte 4686; with a byte of it flipped it fails its CRC.
    bytes.at(4686 + 8) ^= 0x10;
    // Losing one object does not fail the load: the status stays ok, the other five entities
    // arrive, and the loss is told twice, as a record in dropped and as a sentence in warnings.
    const json reply = j(e.files().load_dwg_bytes(bytes, false));
    EXPECT_EQ(reply["status"], "ok");
    EXPECT_EQ(reply["entities_ok"], 5);
    EXPECT_EQ(reply["dropped"],
              json::parse(R"([{"handle":"3D","kind":"LINE","reason":"CRC 校验失败"}])"));
    EXPECT_EQ(reply["warnings"], json::parse(R"(["已丢弃损坏的对象 3D（LINE）：CRC 校验失败"])"));
}

TEST(EngineLoadDwg, MergeAddsEntitiesWithNewHandlesAndKeepsTheRest) {
    CadEngine e;
    add(e, new_circle({0, 0, 0}, 1));
    ASSERT_TRUE(e.history().can_undo());
    // Sets a known starting point for new handles, well above the file's 0x44, which is 68. Below,
    // 500 must have been given out while 0x44 must not have been taken over from the file.
    e.document().next_handle = 500;
    const auto version = e.history().data_version();
    const json reply = j(e.files().load_dwg_bytes(bytes_of("r2000/insert_attribs.dwg"), true));
    EXPECT_EQ(reply["merge"], true);
    EXPECT_EQ(reply["entities"], 10);
    // The circle that was there plus the ten entities of the file.
    EXPECT_EQ(e.drawing().entity_count(), 11u);
    EXPECT_TRUE(e.history().can_undo()) << "a merge keeps the history";
    EXPECT_EQ(e.history().data_version(), version + 1);
    EXPECT_FALSE(entity_id_for_handle(e.document(), 0x44).has_value());
    EXPECT_TRUE(entity_id_for_handle(e.document(), 500).has_value());
    // Merged entities keep their layer and their block references find their definitions.
    const Layer* symbols = e.document().layers.get("SYMBOLS");
    ASSERT_NE(symbols, nullptr);
    const BlockDefinition* tag = find_block_definition(e.document(), "TAG");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->entity_ids.size(), 2u);
    int inserts = 0;
    for (const Entity* ent : collect_entities_in_order(e.document())) {
        if (const auto* b = entity_if<BlockEntity>(ent)) {
            ++inserts;
            // A reference has to be tied to a definition in this document; carrying the block's
            // name alone is not enough.
            EXPECT_TRUE(b->rare().definition_ref.has_value());
            if (b->name == "TAG") {
                // The layer is compared by its id in the receiving document, so an id carried over
                // unmapped from the file would fail here.
                EXPECT_EQ(entity_props(*ent).layer, symbols->id);
            }
        }
    }
    // Guards the loop above, which would pass without checking anything if the merge brought no
    // block references.
    EXPECT_EQ(inserts, 6);
}

TEST(EngineLoadDwg, FailuresChangeNothing) {
    CadEngine e;
    add(e, new_circle({0, 0, 0}, 1));
    const auto version = e.history().data_version();
    // The three inputs fail for different reasons: two bytes are no DWG at all, the next names a
    // version that is not supported, and the last is a supported file cut in half.
    EXPECT_EQ(e.files().load_dwg_bytes({'A', 'C'}, false),
              R"({"message":"Invalid file format","status":"error"})");
    EXPECT_EQ(
        e.files().load_dwg_bytes(
            bytes_of("other-versions/synthetic_AC1018_version_string_only.dwg"), false),
        R"({"message":"Unsupported DWG version: AC1018","recommendation":"ConvertToDxf","status":"error"})");
    // This one is a merge, so entities read before the cut would show as a count above 1 if they
    // had been added before the failure was known.
    const json cut = j(e.files().load_dwg_bytes(
        bytes_of("other-versions/broken_r2000_truncated_at_half.dwg"), true));
    EXPECT_EQ(cut["status"], "error");
    // The status and one more field: a failed load reports no counts of what it had read.
    EXPECT_EQ(cut.size(), 2u);
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    EXPECT_TRUE(e.history().can_undo());
    EXPECT_EQ(e.history().data_version(), version);
}

// A drawing read from DWG, with its own linetype table, saves to a file other programs read:
// each linetype once, whatever its spelling, the layers naming theirs, the patterns kept.
TEST(EngineLoadDwg, SavedLinetypesReadCleanInEzdxf) {
    // The check needs a Python with ezdxf; where the import fails the test is skipped, not failed.
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ezdxf";
    CadEngine e;
    ASSERT_EQ(j(e.files().load_dwg_bytes(bytes_of("r2000/layers_colors.dwg"), false))["status"],
              "ok");
    const std::string path = vexlora_test::temp_path("dwg_linetypes.dxf");
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before Python opens it. The script below is written the same way.
    std::ofstream(path, std::ios::binary) << e.files().save_dxf_to_string();
    // Each assert that fails ends Python with a non-zero exit status, which is all the test sees.
    // Group code 49 holds one element of a linetype pattern, positive for a dash and negative for
    // a gap, so CENTER must keep four elements that begin with a dash and a gap.
    const std::string script =
        "import ezdxf,sys\n"
        "d=ezdxf.readfile(sys.argv[1])\n"
        "a=d.audit()\n"
        "assert not a.has_errors, a.errors\n"
        "names=[l.dxf.name.upper() for l in d.linetypes]\n"
        "assert len(names)==len(set(names)), names\n"
        "assert d.layers.get('AXES').dxf.linetype.upper()=='CENTER'\n"
        "c=d.linetypes.get('CENTER')\n"
        "dashes=[t.value for t in c.pattern_tags.tags if t.code==49]\n"
        "assert len(dashes)==4 and dashes[0]>0 and dashes[1]<0, dashes\n";
    const std::string script_path = vexlora_test::temp_path("dwg_linetypes_check.py");
    std::ofstream(script_path) << script;
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script_path + " " + path).c_str()), 0);
}

// The dimensions of a DWG came in as three references to *D1–*D3 and were saved as such.
TEST(EngineLoadDwg, DimensionsLoadAndSaveAsDimensions) {
    CadEngine e;
    ASSERT_EQ(j(e.files().load_dwg_bytes(bytes_of("r2000-kinds/dimensions.dwg"), false))["status"],
              "ok");
    EXPECT_EQ(j(e.drawing().entities_by_type("DIMENSION")).size(), 3u);
    // A dimension that came in as a reference to its block would be counted here.
    EXPECT_TRUE(j(e.drawing().entities_by_type("INSERT")).empty());
    const std::string saved = e.files().save_dxf_to_string();
    // A second engine reads the saved text, so its three dimensions can only come from what was
    // written.
    CadEngine back;
    ASSERT_EQ(j(back.files().load_dxf(saved))["status"], "ok");
    EXPECT_EQ(j(back.drawing().entities_by_type("DIMENSION")).size(), 3u);
}
