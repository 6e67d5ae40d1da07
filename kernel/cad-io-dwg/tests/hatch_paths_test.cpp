// A DWG hatch keeps its boundary edges as the DXF reader keeps them for the same record: its arcs
// reach the display as arcs (cut by the view, not faceted at reading) and a save as DXF writes
// them back as arc edges.
#include <gtest/gtest.h>

#include "../../support/ezdxf_resolved.h"
#include "cad/core/entity_store.h"
#include "cad/dwg/reader.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "cad/geom/hatch_edges.h"
#include "dwg_test_util.h"

using namespace cad;

namespace {

const core::Document& hatch_drawing() {
    static const core::Document doc = [] {
        const auto dir = dwg_test::fixtures_dir() / "dwg" / "r2000-kinds";
        auto r = dwg::read_dwg(dwg_test::read_bytes(dir / "hatch.dwg"));
        EXPECT_TRUE(std::holds_alternative<dwg::DwgRead>(r));
        return std::get<dwg::DwgRead>(std::move(r)).document;
    }();
    return doc;
}

// The hatch with the handle, with its id; null when there is none.
const core::Hatch* hatch_of(const core::Document& doc, core::EntityHandle handle) {
    for (const core::Entity* e : core::collect_entities_in_order(doc)) {
        const auto* h = core::entity_if<core::Hatch>(e);
        if (h && doc.entities.handle_of(h->props.id) == handle) return h;
    }
    return nullptr;
}

std::vector<geom::LoopEdges> edges_of(const core::Document& doc, const core::Hatch& h) {
    return geom::hatch_loop_edges(doc, h.props.id, h);
}

void expect_same_edges(const std::vector<geom::LoopEdges>& got,
                       const std::vector<geom::LoopEdges>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t l = 0; l < got.size(); ++l) {
        ASSERT_EQ(got[l].size(), want[l].size()) << "loop " << l;
        for (std::size_t k = 0; k < got[l].size(); ++k) {
            const geom::LoopEdge& a = got[l][k];
            const geom::LoopEdge& b = want[l][k];
            const std::string at = "loop " + std::to_string(l) + " edge " + std::to_string(k);
            ASSERT_EQ(a.arc, b.arc) << at;
            if (a.arc) {
                EXPECT_NEAR(a.center.x, b.center.x, 1e-9) << at;
                EXPECT_NEAR(a.center.y, b.center.y, 1e-9) << at;
                EXPECT_NEAR(a.major.x, b.major.x, 1e-9) << at;
                EXPECT_NEAR(a.major.y, b.major.y, 1e-9) << at;
                EXPECT_NEAR(a.ratio, b.ratio, 1e-12) << at;
                EXPECT_NEAR(a.start, b.start, 1e-12) << at;
                EXPECT_NEAR(a.sweep, b.sweep, 1e-12) << at;
                EXPECT_EQ(a.pieces, b.pieces) << at;
            } else {
                ASSERT_EQ(a.points.size(), b.points.size()) << at;
                for (std::size_t p = 0; p < a.points.size(); ++p) {
                    EXPECT_NEAR(a.points[p].x, b.points[p].x, 1e-9) << at;
                    EXPECT_NEAR(a.points[p].y, b.points[p].y, 1e-9) << at;
                }
            }
        }
    }
}

// The line-and-arc hatch of hatch.dwg as a DXF file writes the same record.
constexpr const char* kEdgeHatchTwin = R"(  0
SECTION
  2
ENTITIES
  0
HATCH
  5
94
  8
0
 10
0
 20
0
 30
0
210
0
220
0
230
1
  2
ANSI37
 70
0
 71
0
 91
1
 92
1
 93
4
 72
1
 10
100
 20
0
 11
140
 21
0
 72
2
 10
140
 20
15
 40
15
 50
-90
 51
90
 73
1
 72
1
 10
140
 20
30
 11
100
 21
30
 72
1
 10
100
 20
30
 11
100
 21
0
 97
0
 75
1
 76
1
 52
45
 41
1
 77
0
 78
0
 98
0
  0
ENDSEC
  0
EOF
)";

}  // namespace

TEST(DwgHatchPaths, ArcEdgesMatchTheDxfTwin) {
    const core::Document& doc = hatch_drawing();
    const core::Hatch* h = hatch_of(doc, 0x94);
    ASSERT_NE(h, nullptr);
    const auto edges = edges_of(doc, *h);
    ASSERT_EQ(edges.size(), 1u);
    ASSERT_EQ(edges[0].size(), 4u);
    const geom::LoopEdge& arc = edges[0][1];
    ASSERT_TRUE(arc.arc);
    EXPECT_NEAR(arc.center.x, 140.0, 1e-9);
    EXPECT_NEAR(arc.center.y, 15.0, 1e-9);
    EXPECT_NEAR(std::hypot(arc.major.x, arc.major.y), 15.0, 1e-9);

    auto twin = dxf::read_dxf_document(kEdgeHatchTwin);
    ASSERT_TRUE(twin.ok());
    const core::Document& twin_doc = twin.value().document;
    const core::Hatch* twin_hatch = nullptr;
    for (const core::Entity* e : core::collect_entities_in_order(twin_doc))
        if (const auto* t = core::entity_if<core::Hatch>(e)) twin_hatch = t;
    ASSERT_NE(twin_hatch, nullptr);
    expect_same_edges(edges, edges_of(twin_doc, *twin_hatch));
    // The fill itself is what it was before its edges were kept.
    EXPECT_EQ(h->boundaries, twin_hatch->boundaries);
}

// Every path is kept, the ones its hatch style leaves out too, each naming the loop it gave.
TEST(DwgHatchPaths, PathsKeepTheirFlagsAndLoops) {
    const core::Document& doc = hatch_drawing();
    struct Case {
        core::EntityHandle handle;
        std::vector<std::int32_t> flags, loops;
    };
    // 0x93: outer style, the island marked as no outer path, so left out of the fill.
    const Case cases[] = {{0x92, {3}, {0}}, {0x93, {3, 2}, {0, -1}}, {0x94, {1}, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const core::Hatch* h = hatch_of(doc, c.handle);
        ASSERT_NE(h, nullptr);
        const auto kept = doc.hatches_as_read->find(h->props.id);
        ASSERT_NE(kept, doc.hatches_as_read->end());
        std::vector<std::int32_t> flags, loops;
        for (const auto& p : kept->second.paths) {
            flags.push_back(p.flags);
            loops.push_back(p.loop);
        }
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(loops, c.loops);
        EXPECT_EQ(h->boundaries.size(), 1u);
    }
}

// A DWG hatch saved as DXF was written as the polygon its arcs were flattened into.
TEST(DwgHatchPaths, SavedDxfWritesArcEdges) {
    const core::Document& doc = hatch_drawing();
    auto written = dxf::write_dxf_document(doc);
    ASSERT_TRUE(written.ok());
    const std::string& text = written.value();
    // The arc edge, its radius and angles in degrees, counterclockwise.
    EXPECT_NE(text.find("\n 72\n2\n 10\n140\n 20\n15\n 40\n15\n 50\n-90\n 51\n90\n 73\n1\n"),
              std::string::npos);

    auto back = dxf::read_dxf_document(text);
    ASSERT_TRUE(back.ok());
    const core::Document& again = back.value().document;
    for (core::EntityHandle handle : {0x92, 0x93, 0x94}) {
        SCOPED_TRACE(handle);
        const core::Hatch* h = hatch_of(doc, handle);
        ASSERT_NE(h, nullptr);
        const core::Hatch* saved = nullptr;
        for (const core::Entity* e : core::collect_entities_in_order(again)) {
            const auto* t = core::entity_if<core::Hatch>(e);
            if (t && t->pattern_name == h->pattern_name) saved = t;
        }
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->boundaries, h->boundaries);
        expect_same_edges(edges_of(again, *saved), edges_of(doc, *h));
        EXPECT_EQ(again.hatches_as_read->find(saved->props.id)->second.paths.size(),
                  doc.hatches_as_read->find(h->props.id)->second.paths.size());
    }

    const auto seen = vexlora_test::ezdxf_resolved(text, "dwg_hatch_edges");
    ASSERT_FALSE(seen.contains("failed")) << seen;
    EXPECT_EQ(seen["types"].value("HATCH", 0), 3) << seen;
    EXPECT_TRUE(seen["errors"].empty()) << seen;
    EXPECT_TRUE(seen["fixes"].empty()) << seen;
}
