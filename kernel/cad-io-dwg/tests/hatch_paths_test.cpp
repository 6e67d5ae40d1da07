// A DWG hatch keeps its boundary edges as the DXF reader keeps them for the same record: its arcs
// reach the display as arcs (cut by the view, not faceted at reading) and a save as DXF writes
// them back as arc edges.
#include <gtest/gtest.h>

#include <cstring>

#include "../../support/ezdxf_resolved.h"
#include "bit_reader.h"
#include "cad/core/entity_store.h"
#include "cad/dwg/reader.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "cad/geom/hatch_edges.h"
#include "dwg_patch_util.h"
#include "dwg_test_util.h"
#include "file_layout.h"

using namespace cad;

namespace {

// These tests compare the hatch a DWG read gives with the one the DXF reader makes of a text
// holding the same record. Most work on hatch.dwg, read once by hatch_drawing and shared; one
// works on a copy whose record 0x94 is rebuilt bit by bit with other paths. In both cases hatch_of
// finds the hatch by handle, edges_of turns it into loops of edges, and expect_same_edges compares
// two such lists. The last test takes the way back as well, writing the drawing as DXF and reading
// it again.
const core::Document& hatch_drawing() {
    static const core::Document doc = [] {
        const auto dir = dwg_test::fixtures_dir() / "dwg" / "r2000-kinds";
        auto r = dwg::read_dwg(dwg_test::read_bytes(dir / "hatch.dwg"));
        EXPECT_TRUE(std::holds_alternative<dwg::DwgRead>(r));
        // A failed read throws here, right after the expectation above has recorded it. A function
        // that returns a value cannot use the ASSERT macros.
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
            // The arc flag decides which fields count: centre, axis, ratio and angles for an arc,
            // the point list for the rest. Like the size checks, it is an ASSERT, because going on
            // after a mismatch would index past the shorter list or compare unused fields.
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

// Writes a DWG bit long: a two-bit code, then as many bits as the value needs. Code 2 stands for
// zero and has no data, code 1 is followed by one byte, code 0 by all 32 bits. So 0 takes 2 bits,
// 16 takes 10, and 300 takes 34.
void put_bl(dwg_test::BitWriter& w, std::uint32_t v) {
    if (v == 0) return w.bits(2, 2);
    if (v < 256) {
        w.bits(1, 2);
        return w.rc(static_cast<std::uint8_t>(v));
    }
    w.bits(0, 2);
    w.rl(v);
}

// Writes two uncompressed doubles, 128 bits in all, lowest byte first. The shifts work on the
// integer value, so the byte order of the host does not matter: 1.0 goes out as six zero bytes,
// then F0 and 3F.
void put_raw_point(dwg_test::BitWriter& w, double x, double y) {
    for (double v : {x, y}) {
        std::uint64_t raw;
        std::memcpy(&raw, &v, 8);
        for (int i = 0; i < 8; ++i) w.rc(static_cast<std::uint8_t>(raw >> (8 * i)));
    }
}

// hatch.dwg with the line-and-arc hatch's one path replaced by three curved ones: a circle of two
// bulges, a whole ellipse edge and a cubic spline edge.
dwg_test::Bytes hatch_with_curved_paths() {
    const auto dir = dwg_test::fixtures_dir() / "dwg" / "r2000-kinds";
    const dwg_test::Bytes b = dwg_test::read_bytes(dir / "hatch.dwg");
    const auto layout = std::get<dwg::detail::FileLayout>(dwg::detail::read_file_layout(b));
    // with_record takes the handle and offset of every object in the file, not just of the one
    // being replaced, so the whole map is gathered while 0x94 is looked for.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> map;
    std::uint64_t offset = 0;
    for (const auto& e : layout.object_map) {
        map.emplace_back(e.handle, e.offset);
        if (e.handle == 0x94) offset = e.offset;
    }
    EXPECT_NE(offset, 0u);
    const auto [data, at] = dwg_test::record_data(b, offset);
    dwg::detail::BitReader head(data);
    head.bs();
    // The record begins with its type, whose length varies, and then its size in bits as a plain
    // 32-bit number. The position between the two is kept because sealed_record takes it along
    // with the new size.
    const std::size_t type_bits = head.bit_pos();
    const std::uint32_t bitsize = head.rl();
    // The paths: one path (flags 1) of four edges, a line from (100, 0) first, no sources.
    std::size_t from = 0, to = 0;
    // Fields are packed without byte alignment, and those ahead of the paths vary in length, so
    // every bit position after the size field is tried until one reads as the whole expected path
    // list.
    for (std::size_t p = type_bits + 32; p + 64 < bitsize && from == 0; ++p) {
        // A fresh reader for each position, so that a failed read at one cannot spoil the next.
        dwg::detail::BitReader r(data);
        r.seek_bit(p);
        if (r.bl() != 1 || r.bl() != 1 || r.bl() != 4 || r.rc() != 1) continue;
        const core::Point2D a = r.rd2(), z = r.rd2();
        if (!r.ok() || a.x != 100.0 || a.y != 0.0 || z.x != 140.0) continue;
        // The second edge is the arc: type, centre, radius, two angles and the direction bit. Its
        // values are not checked, only stepped over, so that the reader ends up at the true end of
        // the list.
        r.rc();
        r.rd2();
        r.bd();
        r.bd();
        r.bd();
        r.b();
        // The two closing lines, each a type byte and two points.
        for (int k = 0; k < 2; ++k) {
            r.rc();
            r.rd2();
            r.rd2();
        }
        if (r.bl() != 0 || !r.ok()) continue;
        from = p;
        // The range from `from` up to `to` now covers the count of paths through the last path's
        // count of sources, which is just what the new bits replace.
        to = r.bit_pos();
    }
    EXPECT_NE(from, 0u);
    dwg_test::BitWriter w;
    w.copy(data, 0, from);
    const std::size_t start = w.bit_count();
    put_bl(w, 3);
    // Flags 3 are 1 + 2. The polyline bit changes the layout of what follows: two marker bits and
    // a list of vertices with bulges, instead of a count of typed edges.
    put_bl(w, 3);  // external, polyline
    w.bit(true);   // bulges
    w.bit(true);   // closed
    put_bl(w, 2);
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means a half circle. Two of
    // them between (0, 0) and (10, 0) close a circle of radius 5 around (5, 0).
    put_raw_point(w, 0, 0);
    w.bd(1.0);
    put_raw_point(w, 10, 0);
    w.bd(1.0);
    put_bl(w, 0);
    put_bl(w, 16);  // outermost, edges
    put_bl(w, 1);
    w.rc(3);
    put_raw_point(w, 30, 0);
    // The end of the major axis is relative to the centre, so the ellipse reaches from x = 25 to x
    // = 35, and the ratio 0.5 gives it a half height of 2.5.
    put_raw_point(w, 5, 0);
    w.bd(0.5);
    w.bd(0.0);
    // The DWG record holds this angle in radians, while the DXF twin writes the same full turn as
    // 360 degrees.
    w.bd(2 * 3.141592653589793);
    w.bit(true);
    put_bl(w, 0);
    put_bl(w, 16);
    put_bl(w, 1);
    w.rc(4);
    put_bl(w, 3);  // degree
    w.bit(false);  // rational
    w.bit(false);  // periodic
    // A spline needs control points + degree + 1 knots: 4 + 3 + 1 = 8. Four equal knots at each
    // end make the curve start and finish on its outer control points.
    put_bl(w, 8);  // knots
    put_bl(w, 4);  // control points
    for (double k : {0, 0, 0, 0, 1, 1, 1, 1}) w.bd(k);
    put_raw_point(w, 50, 0);
    put_raw_point(w, 60, 10);
    put_raw_point(w, 70, -10);
    put_raw_point(w, 80, 0);
    put_bl(w, 0);
    const std::size_t written = w.bit_count() - start;
    w.copy(data, to, data.size() * 8);
    // The size field counts the bits ahead of the record's handles. It must change by exactly the
    // difference between the new and the old paths, or the handles copied after them would be
    // looked for in the wrong place.
    const auto new_bitsize = static_cast<std::uint32_t>(bitsize + written - (to - from));
    return dwg_test::with_record(b, map, 0x94, dwg_test::sealed_record(w, new_bitsize, type_bits));
}

// The same three paths as a DXF file writes them.
constexpr const char* kCurvedHatchTwin = R"(  0
SECTION
  2
ENTITIES
  0
HATCH
  5
94
  8
0
  2
ANSI37
 70
0
 71
0
 91
3
 92
3
 72
1
 73
1
 93
2
 10
0
 20
0
 42
1
 10
10
 20
0
 42
1
 97
0
 92
16
 93
1
 72
3
 10
30
 20
0
 11
5
 21
0
 40
0.5
 50
0
 51
360
 73
1
 97
0
 92
16
 93
1
 72
4
 94
3
 73
0
 74
0
 95
8
 96
4
 40
0
 40
0
 40
0
 40
0
 40
1
 40
1
 40
1
 40
1
 10
50
 20
0
 10
60
 20
10
 10
70
 20
-10
 10
80
 20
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

// Bulges, elliptic and spline edges come through as the DXF reader gives them.
TEST(DwgHatchPaths, CurvedPathsMatchTheDxfTwin) {
    auto r = dwg::read_dwg(hatch_with_curved_paths());
    ASSERT_TRUE(std::holds_alternative<dwg::DwgRead>(r)) << std::get<dwg::DwgError>(r).text();
    const core::Document& doc = std::get<dwg::DwgRead>(r).document;
    // Shows that the rebuilt record was accepted, since a record with a bad checksum or size would
    // be listed here.
    EXPECT_TRUE(std::get<dwg::DwgRead>(r).summary.dropped.empty());
    const core::Hatch* h = hatch_of(doc, 0x94);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->boundaries.size(), 3u);
    const auto edges = edges_of(doc, *h);
    ASSERT_EQ(edges.size(), 3u);
    // Two empty loops would compare as equal below, so each must hold something first.
    for (const auto& loop : edges) EXPECT_FALSE(loop.empty());

    auto twin = dxf::read_dxf_document(kCurvedHatchTwin);
    ASSERT_TRUE(twin.ok());
    const core::Document& twin_doc = twin.value().document;
    const core::Hatch* twin_hatch = nullptr;
    for (const core::Entity* e : core::collect_entities_in_order(twin_doc))
        if (const auto* t = core::entity_if<core::Hatch>(e)) twin_hatch = t;
    ASSERT_NE(twin_hatch, nullptr);
    expect_same_edges(edges, edges_of(twin_doc, *twin_hatch));
    // Entity ids belong to one document, so each side is looked up with its own hatch's id.
    const auto kept = doc.hatches_as_read->find(h->props.id);
    const auto twin_kept = twin_doc.hatches_as_read->find(twin_hatch->props.id);
    ASSERT_NE(kept, doc.hatches_as_read->end());
    ASSERT_NE(twin_kept, twin_doc.hatches_as_read->end());
    EXPECT_EQ(kept->second.codes, twin_kept->second.codes);
}

// The arc is first checked against plain numbers, because two readers that went wrong in the same
// way would still agree with each other. It is the second edge: centre (140, 15), radius 15,
// joining (140, 0) to (140, 30).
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
        // Holds for 0x93 too: it keeps two paths but fills one loop, which agrees with the -1 of
        // its second path.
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
            // The match is by pattern name, so the three hatches must have different patterns;
            // with a shared name the last one would be taken.
            if (t && t->pattern_name == h->pattern_name) saved = t;
        }
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->boundaries, h->boundaries);
        expect_same_edges(edges_of(again, *saved), edges_of(doc, *h));
        const auto kept_again = again.hatches_as_read->find(saved->props.id);
        ASSERT_NE(kept_again, again.hatches_as_read->end());
        // Covers what the boundaries cannot show, such as the path of 0x93 that gives no loop.
        EXPECT_EQ(kept_again->second.paths, doc.hatches_as_read->find(h->props.id)->second.paths);
    }

    const auto seen = vexlora_test::ezdxf_resolved(text, "dwg_hatch_edges");
    ASSERT_FALSE(seen.contains("failed")) << seen;
    // A missing HATCH entry counts as 0 and so fails here.
    EXPECT_EQ(seen["types"].value("HATCH", 0), 3) << seen;
    EXPECT_TRUE(seen["errors"].empty()) << seen;
    // A file that ezdxf can load only after repairing it fails as well.
    EXPECT_TRUE(seen["fixes"].empty()) << seen;
}
