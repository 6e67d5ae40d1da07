// A block reference's clip saved to DXF and read back: boundary, on/off and inverted state
// survive, ezdxf finds the filter where other programs look for it, and a reference moved since
// its clip was written takes its clip along.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../support/test_temp_dir.h"
#include "cad/core/block_definition.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "reference_clip.h"
#include "support/ezdxf_check.h"
#include "writer_test_util.h"

using namespace cad::core;
using namespace cad::dxf;
using cad::dxf::testing::write;

namespace {

struct ClipCase {
    const char* name;
    Point3D insert;
    double rotation;
    double scale;
    std::vector<Point3D> boundary;
    bool enabled;
    bool inverted;
};

const std::vector<ClipCase>& clip_cases() {
    static const std::vector<ClipCase> cases = {
        {"rectangle",
         {10, 20, 0},
         0.0,
         1.0,
         {{8, 18, 0}, {13.5, 18, 0}, {13.5, 22.25, 0}, {8, 22.25, 0}},
         true,
         false},
        {"pentagon",
         {-40.5, 7, 0},
         0.7,
         2.5,
         {{-45, 0, 0}, {-35, 1, 0}, {-33, 9, 0}, {-40, 14.1, 0}, {-47, 8, 0}},
         true,
         false},
        {"off",
         {100, 100, 0},
         1.2,
         0.5,
         {{99, 99, 0}, {102, 99, 0}, {102, 101, 0}, {99, 101, 0}},
         false,
         false},
        {"inverted",
         {3.125, -8, 0},
         0.0,
         3.0,
         {{0, -10, 0}, {6, -10, 0}, {7, -5, 0}, {3, -2, 0}, {-1, -5, 0}},
         true,
         true},
        {"corners, off and inverted",
         {1e6, 2e6, 0},
         0.25,
         1.0,
         {{1e6 - 2, 2e6 - 3, 0}, {1e6 + 4.1, 2e6 + 5, 0}},
         false,
         true},
    };
    return cases;
}

// A drawing with one block and one clipped reference per case (unclipped without
// `with_clips`); the base point is off the origin so that a wrong transform shows.
Document clipped_drawing(bool with_clips = true) {
    Document doc = new_document();
    const EntityId edge = add_entity(doc, new_line({0, 0, 0}, {4, 3, 0}));
    insert_block_definition(doc.block_definitions,
                            make_block_definition("PART", {edge}, {1, 2, 0}));
    for (const ClipCase& c : clip_cases()) {
        BlockEntity ref = new_block_entity("PART", c.insert, {});
        ref.rotation = c.rotation;
        ref.scale_x = ref.scale_y = c.scale;
        if (!with_clips) {
            add_entity(doc, ref);
            continue;
        }
        RareBlockFields& clip = ref.edit_rare();
        clip.clip_boundary = c.boundary;
        clip.clip_enabled = c.enabled;
        clip.clip_inverted = c.inverted;
        add_entity(doc, ref);
    }
    add_entity(doc, new_block_entity("PART", {50, 50, 0}, {}));  // not clipped
    return doc;
}

Document read_clip_text(const std::string& text) {
    auto r = read_dxf_document(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? std::move(r.value().document) : Document{};
}

std::vector<const BlockEntity*> clip_references(const Document& doc) {
    std::vector<const BlockEntity*> out;
    for (const Entity* e : collect_entities_in_order(doc)) {
        if (const auto* b = entity_if<BlockEntity>(e)) out.push_back(b);
    }
    return out;
}

}  // namespace

TEST(ReferenceClip, SaveAndReadKeepBoundaryAndState) {
    const Document doc = clipped_drawing();
    const std::string first = write(doc);
    const Document back = read_clip_text(first);
    const auto refs = clip_references(back);
    ASSERT_EQ(refs.size(), clip_cases().size() + 1);
    for (std::size_t i = 0; i < clip_cases().size(); ++i) {
        const ClipCase& c = clip_cases()[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refs[i]->rare().clip_boundary, c.boundary);
        EXPECT_EQ(refs[i]->rare().clip_enabled, c.enabled);
        EXPECT_EQ(refs[i]->rare().clip_inverted, c.inverted);
    }
    EXPECT_TRUE(refs.back()->rare().clip_boundary.empty());
    // The filter's dictionaries are the references' own: none is left over in the drawing.
    EXPECT_EQ(*back.dictionaries, *read_clip_text(write(clipped_drawing(false))).dictionaries);
    const std::string second = write(back);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second, write(read_clip_text(second)));
}

// ezdxf reads the file strictly with a clean audit, and under each clipped INSERT's extension
// dictionary finds ACAD_FILTER / SPATIAL holding a SPATIAL_FILTER with the same boundary.
TEST(ReferenceClip, EzdxfFindsTheFilterUnderTheReference) {
    const Document doc = clipped_drawing();
    const std::string text = write(doc);
    EXPECT_EQ(ezdxf::run_ezdxf_check(text, doc, "reference_clip"), 0);

    nlohmann::json expected = nlohmann::json::object();
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* b = entity_if<BlockEntity>(e);
        if (!b) continue;
        nlohmann::json clip = nullptr;
        if (!b->rare().clip_boundary.empty()) {
            clip = {{"points", nlohmann::json::array()}, {"enabled", b->rare().clip_enabled}};
            for (const Point3D& p : b->rare().clip_boundary) clip["points"].push_back({p.x, p.y});
        }
        expected[format_dxf_handle(doc.entities.handle_of(b->props.id))] = clip;
    }
    const std::string base = vexlora_test::temp_path("vexlora_reference_clip_filters");
    std::ofstream(base + ".dxf", std::ios::binary) << text;
    std::ofstream(base + ".json", std::ios::binary) << expected.dump();
    const std::string cmd = "/usr/bin/python3 " VEXLORA_SOURCE_DIR
                            "/kernel/cad-io-dxf/tests/ezdxf_reference_clip.py '" +
                            base + ".dxf' '" + base + ".json'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// A file whose reference was moved, turned or scaled after its clip was made (the filter keeps
// the transform of that time): the boundary follows the reference as it now stands.
TEST(ReferenceClip, BoundaryFollowsAReferenceMovedSinceTheClip) {
    const std::optional<Point3D> base = Point3D{1, 2, 0};
    BlockEntity then = new_block_entity("PART", {10, 20, 0}, {});
    then.rotation = 0.4;
    then.scale_x = then.scale_y = 2;
    then.edit_rare().clip_boundary = {{8, 18, 0}, {14, 18, 0}, {14, 23, 0}, {8, 23, 0}};
    std::string text;
    DxfOutput out(text);
    cad::dxf::detail::write_reference_clip(out, then, base, 0x30, {0x31, 0x32, 0x33});
    PairList pairs;
    RecordReader records(text);
    cad::dxf::detail::SpatialFilterRecord filter;
    while (records.next(pairs)) {
        if (Record(pairs).name() == "SPATIAL_FILTER")
            filter = cad::dxf::detail::read_spatial_filter(Record(pairs));
    }
    ASSERT_EQ(filter.boundary.size(), 4u);

    struct Change {
        const char* name;
        Matrix4 map;  // what happened to the reference, in drawing coordinates
    };
    const Matrix4 turn = mat4_multiply(
        Matrix4::translation(10, 20, 0),
        mat4_multiply(Matrix4::rotation_z(M_PI / 2), Matrix4::translation(-10, -20, 0)));
    const Matrix4 grow =
        mat4_multiply(Matrix4::translation(10, 20, 0),
                      mat4_multiply(Matrix4::scaling(3, 3, 1), Matrix4::translation(-10, -20, 0)));
    for (const Change& change : {Change{"moved", Matrix4::translation(100, -7, 0)},
                                 Change{"turned about its insertion point", turn},
                                 Change{"scaled about its insertion point", grow}}) {
        SCOPED_TRACE(change.name);
        Entity moved{then};
        transform_entity(moved, change.map);
        BlockEntity now = *entity_if<BlockEntity>(&moved);
        const std::vector<Point3D> wanted = now.rare().clip_boundary;
        now.edit_rare().clip_boundary.clear();
        cad::dxf::detail::apply_spatial_filter(now, base, filter);
        ASSERT_EQ(now.rare().clip_boundary.size(), wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            EXPECT_NEAR(now.rare().clip_boundary[i].x, wanted[i].x, 1e-9);
            EXPECT_NEAR(now.rare().clip_boundary[i].y, wanted[i].y, 1e-9);
        }
    }
}

// A filter of another program: front and back clipping planes put their distances among the
// matrices' values, and another application's data is not our inverted flag.
TEST(ReferenceClip, FilterWithClippingPlanesAndForeignDataReadsTheMatrices) {
    std::string text =
        "  0\nSPATIAL_FILTER\n  5\n2A\n100\nAcDbFilter\n100\nAcDbSpatialFilter\n"
        " 70\n2\n 10\n1\n 20\n2\n 10\n3\n 20\n4\n 71\n0\n 72\n1\n 40\n5\n 73\n1\n"
        " 41\n-5\n";
    for (double v : {1, 0, 0, 0, 1, 0, 0, 0, 1, -10, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})
        text += " 40\n" + format_dxf_real(v) + "\n";
    text += "1001\nOTHER\n1070\n1\n  0\nEOF\n";
    PairList pairs;
    RecordReader records(text);
    ASSERT_TRUE(records.next(pairs));
    const auto filter = cad::dxf::detail::read_spatial_filter(Record(pairs));
    ASSERT_TRUE(filter.inverse_insert && filter.boundary_transform);
    EXPECT_EQ((*filter.inverse_insert)[9], -10);
    EXPECT_EQ((*filter.boundary_transform)[0], 1);

    // Clipped when the reference stood at x = 10; it now stands at x = 30.
    BlockEntity ref = new_block_entity("PART", {30, 0, 0}, {});
    cad::dxf::detail::apply_spatial_filter(ref, Point3D{0, 0, 0}, filter);
    EXPECT_EQ(ref.rare().clip_boundary, (std::vector<Point3D>{{21, 2, 0}, {23, 4, 0}}));
    EXPECT_FALSE(ref.rare().clip_enabled);
    EXPECT_FALSE(ref.rare().clip_inverted);
}
