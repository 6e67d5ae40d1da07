// The R2000 drawings of the fill, annotation and layout kinds against what an independent reader
// read back from them: every entity by handle with its kind, layout, layer and geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "cad/core/layout.h"
#include "cad/dwg/reader.h"
#include "dwg_patch_util.h"
#include "dwg_test_util.h"
#include "object_context.h"

using namespace cad;
using json = nlohmann::json;

namespace {

using Pairs = std::vector<std::pair<std::int16_t, std::string>>;

// The points of the codes x_code / x_code + 10 (/ + 20) of a kept record, in order.
std::vector<core::Point3D> points_of(const Pairs& pairs, int x_code) {
    std::vector<core::Point3D> out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Scanning one pair at a time is enough, because the y and z codes differ from x_code and
        // are skipped here. For x_code 10, the pairs 10, 20, 30, 10, 20 give two points, the
        // second with z left at 0.
        if (pairs[i].first != x_code) continue;
        core::Point3D p{std::stod(pairs[i].second), 0.0, 0.0};
        // A coordinate counts only when its pair directly follows the x pair, at one step for y
        // and two for z. The bounds checks cover a record that ends right after its x, where y and
        // z stay 0.
        if (i + 1 < pairs.size() && pairs[i + 1].first == x_code + 10)
            p.y = std::stod(pairs[i + 1].second);
        if (i + 2 < pairs.size() && pairs[i + 2].first == x_code + 20)
            p.z = std::stod(pairs[i + 2].second);
        out.push_back(p);
    }
    return out;
}

// Compares one document with its ground truth, entry by entry. check() looks up an entry by handle
// and passes it to entity() when the document models it, or to kept() when only its code and value
// pairs were stored. The checks return void because a gtest ASSERT leaves the current function
// with a bare return. A fatal failure therefore ends only the innermost check, and the caller goes
// on with the next entry.
class KindsChecker {
public:
    KindsChecker(const core::Document& doc) : doc_(doc) {}

    std::string layout_name(const core::Space& space) const {
        // Anything that is not paper space counts as "Model". A paper space whose layout cannot be
        // found gives "?", so the comparison fails with a readable name and no null pointer is
        // followed.
        if (space.kind != core::Space::Kind::Paper) return "Model";
        const core::Layout* l = core::find_layout(doc_.layouts, space.layout);
        return l ? l->name : "?";
    }

    // Checks an entity that was stored as raw pairs, so each property is looked up by its DXF
    // group code. The kind, layout and layer are checked for all of them, the geometry only for
    // the kinds that have a branch below.
    void kept(const json& e, const core::ForeignEntity& f, const std::string& at) {
        const json& rb = e["read_back"];
        EXPECT_EQ(f.kind, e["kind"].get<std::string>()) << at;
        // In DXF, group 67 with value 1 marks paper space. Only then is f.layout looked up;
        // without that pair the entity is expected in "Model".
        const bool paper =
            std::find(f.pairs.begin(), f.pairs.end(),
                      std::pair<std::int16_t, std::string>{67, "1"}) != f.pairs.end();
        const core::Layout* l = paper ? core::find_layout(doc_.layouts, f.layout) : nullptr;
        EXPECT_EQ(paper ? (l ? l->name : "?") : "Model", e["layout"].get<std::string>()) << at;
        auto layer = std::find_if(f.pairs.begin(), f.pairs.end(),
                                  [](const auto& p) { return p.first == 8; });
        ASSERT_NE(layer, f.pairs.end()) << at;
        EXPECT_EQ(layer->second, "0") << at;
        if (f.kind == "TRACE") {
            // Corner k has x code 10 + k and is compared with the key "corner" plus k + 1: for k =
            // 2 the codes are 12, 22 and 32 and the key is corner3. Exactly one point per code is
            // required, so a missing or repeated corner fails before pts[0] is used.
            for (int k = 0; k < 4; ++k) {
                const auto pts = points_of(f.pairs, 10 + k);
                ASSERT_EQ(pts.size(), 1u) << at << " corner " << k;
                dwg_test::near_point(pts[0], rb["corner" + std::to_string(k + 1)], at);
            }
        } else if (f.kind == "LEADER") {
            // A leader repeats code 10 for each vertex, so one call collects the whole path in
            // order. The counts must agree before the loop indexes both lists.
            const auto pts = points_of(f.pairs, 10);
            ASSERT_EQ(pts.size(), rb["points"].size()) << at;
            for (std::size_t k = 0; k < pts.size(); ++k)
                dwg_test::near_point(pts[k], rb["points"][k], at);
            // The record stores the annotation type before the path type: a leader made without
            // an annotation (3) on straight segments (0) was read with a path type of 3.
            const auto code = [&](std::int16_t c) {
                auto p = std::find_if(f.pairs.begin(), f.pairs.end(),
                                      [&](const auto& q) { return q.first == c; });
                // A missing code yields "?", which equals no number, so the comparison fails and
                // the end iterator is not dereferenced.
                return p == f.pairs.end() ? std::string("?") : p->second;
            };
            EXPECT_EQ(code(72), std::to_string(rb["path_type"].get<int>())) << at;
            EXPECT_EQ(code(73), std::to_string(rb["annot_type"].get<int>())) << at;
            EXPECT_EQ(code(73), "3") << at;
        } else if (f.kind == "IMAGE") {
            // at(0) throws when the code is absent, so a record without its insertion point, u
            // vector or size fails the test and does not read past an empty vector.
            dwg_test::near_point(points_of(f.pairs, 10).at(0), rb["pt0"], at + " insertion");
            dwg_test::near_point(points_of(f.pairs, 11).at(0), rb["uvec"], at + " u");
            dwg_test::near_point(points_of(f.pairs, 13).at(0), rb["image_size"], at + " size");
            // Its picture file is kept beside it.
            auto def = std::find_if(doc_.foreign_objects.begin(), doc_.foreign_objects.end(),
                                    [](const auto& o) { return o.kind == "IMAGEDEF"; });
            ASSERT_NE(def, doc_.foreign_objects.end()) << at;
            EXPECT_NE(std::find_if(def->pairs.begin(), def->pairs.end(),
                                   [](const auto& p) {
                                       // Only the end of the path is compared, so any folder
                                       // stored in front of plan.png is accepted.
                                       return p.first == 1 && p.second.ends_with("plan.png");
                                   }),
                      def->pairs.end())
                << at;
        }
    }

    // Compares the first boundary loop with the first path, then the pattern. A polyline path must
    // match vertex by vertex; a path of edges is compared through its edge starts and the reach of
    // its arc, since flattening adds vertices that the truth does not list.
    void hatch(const core::Hatch& h, const json& rb, const std::string& at) {
        EXPECT_EQ(h.pattern_name, rb["name"].get<std::string>()) << at;
        const json& path = rb["paths"][0];
        ASSERT_FALSE(h.boundaries.empty()) << at;
        const auto& loop = h.boundaries[0];
        if (path.contains("polyline_paths")) {
            ASSERT_EQ(loop.size(), path["polyline_paths"].size()) << at;
            for (std::size_t k = 0; k < loop.size(); ++k)
                dwg_test::near_point(loop[k], path["polyline_paths"][k]["point"], at + " vertex");
        } else {
            // Edges joined head to tail, each arc flattened: every end point lies on the loop.
            for (const json& seg : path["segs"]) {
                const json& p =
                    seg.contains("first_endpoint") ? seg["first_endpoint"] : seg["center"];
                // A segment without first_endpoint is described by its centre, which is not a
                // point of the outline, so it is skipped here. The arc is covered by the reach
                // check after the loop.
                if (!seg.contains("first_endpoint")) continue;
                // The whole loop is searched because flattened arcs shift the vertex indices, so
                // segment k need not start at vertex k.
                const bool found = std::any_of(loop.begin(), loop.end(), [&](const auto& q) {
                    return std::hypot(q.x - p[0].get<double>(), q.y - p[1].get<double>()) < 1e-9;
                });
                EXPECT_TRUE(found) << at << " edge start " << p;
            }
            // The start value lies below any drawing coordinate, so the first vertex replaces it.
            // The rightmost vertex must lie at the arc's centre x plus its radius: centre x 5 and
            // radius 2 require 7. This relies on the arc being segment 1, bulging to the right,
            // and on the flattening placing a vertex at its extreme.
            double right = -1e300;
            for (const auto& q : loop) right = std::max(right, q.x);
            const json& arc = path["segs"][1];
            dwg_test::near(right, arc["center"][0].get<double>() + arc["radius"].get<double>(),
                           at + " arc reach");
        }
        // A solid fill must carry no pattern lines. Returning here keeps the angle, scale and line
        // comparisons to patterned hatches.
        if (rb["is_solid_fill"] == 1) {
            EXPECT_TRUE(h.pattern_defs.empty()) << at;
            return;
        }
        dwg_test::near(h.pattern_angle, rb["angle"], at + " angle");
        dwg_test::near(h.pattern_scale, rb["scale_spacing"], at + " scale");
        ASSERT_EQ(h.pattern_defs.size(), rb["deflines"].size()) << at;
        // The definition lines are matched by index, so their order counts too. The dashes are
        // compared by number, not by length.
        for (std::size_t k = 0; k < h.pattern_defs.size(); ++k) {
            const json& d = rb["deflines"][k];
            const core::PatternLineDef& p = h.pattern_defs[k];
            EXPECT_NEAR(p.angle, d["angle"].get<double>(), 1e-12) << at;
            EXPECT_NEAR(p.offset_x, d["offset"][0].get<double>(), 1e-9) << at;
            EXPECT_NEAR(p.offset_y, d["offset"][1].get<double>(), 1e-9) << at;
            dwg_test::near(p.base_x, d["pt0"][0], at + " base");
            EXPECT_EQ(p.dash_offsets.size(), d["dashes"].size()) << at;
        }
    }

    // Checks an entity the document models. The layout and layer hold for every kind and are
    // resolved through the document's tables; the branch for the kind then compares the geometry.
    // A kind without a branch ends in a failure, so a new fixture kind needs one here.
    void entity(const json& e, const core::Entity& ent, const std::string& at) {
        const json& rb = e["read_back"];
        const std::string kind = e["kind"];
        const core::EntityProperties& p = core::entity_props(ent);
        EXPECT_EQ(layout_name(p.space), e["layout"].get<std::string>()) << at;
        const core::Layer* layer = core::find_layer_by_id(doc_.layers, p.layer);
        ASSERT_NE(layer, nullptr) << at;
        EXPECT_EQ(layer->name, "0") << at;
        // The key is tested first because operator[] on a const json requires it to exist. 256 is
        // ByLayer in DXF colour numbering and does not fit the 8-bit index: the conversion would
        // turn it into 0.
        if (rb.contains("color") && rb["color"] != 256) {
            EXPECT_EQ(p.color, core::Color::aci(rb["color"].get<std::uint8_t>())) << at;
        }
        if (kind == "HATCH") {
            hatch(core::entity_get<core::Hatch>(ent), rb, at);
        } else if (kind == "3DFACE" || kind == "SOLID") {
            const auto& s = core::entity_get<core::SolidEntity>(ent);
            // Both kinds share SolidEntity and are told apart only by this flag.
            EXPECT_EQ(s.is_3dface, kind == "3DFACE") << at;
            dwg_test::near_point(s.pt1, rb["corner1"], at);
            dwg_test::near_point(s.pt2, rb["corner2"], at);
            dwg_test::near_point(s.pt3, rb["corner3"], at);
            ASSERT_TRUE(s.pt4.has_value()) << at;
            dwg_test::near_point(*s.pt4, rb["corner4"], at);
        } else if (kind == "VIEWPORT") {
            const auto& v = core::entity_get<core::ViewportEntity>(ent);
            dwg_test::near_point(v.center, rb["center"], at + " center");
            dwg_test::near(v.width, rb["width"], at + " width");
            dwg_test::near(v.height, rb["height"], at + " height");
            dwg_test::near_point(v.view_center, rb["VIEWCTR"], at + " view centre");
            dwg_test::near(v.view_height, rb["VIEWSIZE"], at + " view height");
            EXPECT_TRUE(v.viewport_on) << at;
            const core::Layout* l = core::find_layout(doc_.layouts, p.space.layout);
            ASSERT_NE(l, nullptr) << at;
            // The link has to hold in both directions: the viewport names its layout, and that
            // layout lists the viewport's id.
            EXPECT_NE(std::find(l->viewport_ids.begin(), l->viewport_ids.end(), p.id),
                      l->viewport_ids.end())
                << at;
        } else if (kind == "TOLERANCE") {
            const auto& t = core::entity_get<core::ToleranceEntity>(ent);
            dwg_test::near_point(t.insertion, rb["ins_pt"], at);
            EXPECT_EQ(t.geom_char, rb["text_value"].get<std::string>()) << at;
            dwg_test::near(t.rotation, 0.0, at + " rotation");
        } else if (kind == "MLINE") {
            const auto& m = core::entity_get<core::MlineEntity>(ent);
            ASSERT_EQ(m.vertices.size(), rb["verts"].size()) << at;
            for (std::size_t k = 0; k < m.vertices.size(); ++k)
                dwg_test::near_point(m.vertices[k], rb["verts"][k]["vertex"], at);
            dwg_test::near(m.scale, rb["scale"], at + " scale");
            EXPECT_EQ(m.justification, rb["justification"].get<int>()) << at;
            // The style name comes from what the writer was given, not from the independent
            // reader's values. The style itself must also be in the document, so that the name
            // resolves.
            EXPECT_EQ(m.style_name, e["written"]["style_name"].get<std::string>()) << at;
            EXPECT_TRUE(doc_.mline_styles.contains(m.style_name)) << at;
        } else if (kind == "WIPEOUT") {
            const auto& w = core::entity_get<core::WipeoutEntity>(ent);
            const core::Point3D at0{rb["pt0"][0], rb["pt0"][1], 0.0};
            const double du = rb["uvec"][0], dv = rb["vvec"][1];
            // The expected outline is an axis-aligned rectangle, built from the x part of the u
            // vector and the y part of the v vector. With pt0 at 2,3, du 4 and dv 5 the corners
            // are 2,3, then 6,3, then 6,8, then 2,8. They are compared by index, so the starting
            // corner and the direction matter as well.
            const std::vector<core::Point3D> want = {
                at0, {at0.x + du, at0.y, 0}, {at0.x + du, at0.y + dv, 0}, {at0.x, at0.y + dv, 0}};
            ASSERT_EQ(w.boundary.size(), want.size()) << at;
            for (std::size_t k = 0; k < want.size(); ++k) {
                dwg_test::near(w.boundary[k].x, want[k].x, at + " x");
                dwg_test::near(w.boundary[k].y, want[k].y, at + " y");
            }
        } else if (kind == "DIMENSION") {
            // A dimension as its DXF record reads, drawn by its own picture block.
            const auto* d = core::entity_if<core::DimensionEntity>(&ent);
            ASSERT_NE(d, nullptr) << at << " was not read as a dimension";
            const json& w = e["written"];
            EXPECT_EQ(std::string(d->block_name), w["geometry"].get<std::string>()) << at;
            EXPECT_NE(core::find_block_definition(doc_, d->block_name), nullptr) << at;
            EXPECT_EQ(std::string(d->style_name), w["dimstyle"].get<std::string>()) << at;
            EXPECT_TRUE(doc_.dim_styles.contains(d->style_name)) << at;
            EXPECT_EQ(d->text_override, rb["user_text"].get<std::string>()) << at;
            dwg_test::near_point(d->text_position, rb["text_midpt"], at + " text");
            // The values as read are kept beside the entity, in a map keyed by the entity's id.
            // Block name and type code are checked there too, so both copies must agree with the
            // file.
            auto kept = doc_.dimensions_as_read.find(d->props.id);
            ASSERT_NE(kept, doc_.dimensions_as_read.end()) << at;
            EXPECT_EQ(kept->second.type_code, rb["flag"].get<int>()) << at;
            EXPECT_EQ(kept->second.block, w["geometry"].get<std::string>()) << at;
            // Extension line points are what separates the linear dimensions from the radial ones.
            // std::get throws if the document holds the other type, which fails the test.
            if (rb.contains("xline1_pt")) {
                const auto& l = std::get<core::DimLinear>(d->dimension_type);
                dwg_test::near_point(l.start, rb["xline1_pt"], at + " first point");
                dwg_test::near_point(l.end, rb["xline2_pt"], at + " second point");
                dwg_test::near_point(d->definition_point, rb["def_pt"], at + " line");
                // The straight distance between the two points is the right measurement only when
                // the dimension line runs parallel to them: 0,0 to 3,4 gives 5. A linear dimension
                // at another angle would measure less and needs a different expectation.
                dwg_test::near(d->actual_measurement,
                               std::hypot(l.end.x - l.start.x, l.end.y - l.start.y),
                               at + " measurement");
            } else {
                const auto& r = std::get<core::DimRadial>(d->dimension_type);
                dwg_test::near_point(r.center, rb["def_pt"], at + " centre");
                dwg_test::near(r.radius, 10.0, at + " radius");
            }
        } else if (kind == "LINE") {
            const auto& l = core::entity_get<core::Line>(ent);
            dwg_test::near_point(l.start, rb["start"], at);
            dwg_test::near_point(l.end, rb["end"], at);
        } else if (kind == "CIRCLE") {
            const auto& c = core::entity_get<core::Circle>(ent);
            dwg_test::near_point(c.center, rb["center"], at);
            dwg_test::near(c.radius, rb["radius"], at + " radius");
        } else {
            ADD_FAILURE() << at << ": no check for " << kind;
        }
    }

    void check(const json& e, const std::string& file) {
        const std::string at =
            file + " " + e["kind"].get<std::string>() + " " + e["handle"].get<std::string>();
        // Handles are written in hexadecimal, so base 16 is required: "3B" is 59, while base 10
        // would stop at the B and give 3.
        const auto handle = std::stoull(e["handle"].get<std::string>(), nullptr, 16);
        // Modelled entities are tried first, then the kept ones. A handle found in neither place
        // is reported as not read.
        if (auto id = core::entity_id_for_handle(doc_, handle)) {
            const core::Entity* ent = core::get_entity(doc_, *id);
            ASSERT_NE(ent, nullptr) << at;
            entity(e, *ent, at);
            return;
        }
        auto f = std::find_if(doc_.foreign_entities.begin(), doc_.foreign_entities.end(),
                              [&](const core::ForeignEntity& x) { return x.handle == handle; });
        ASSERT_NE(f, doc_.foreign_entities.end()) << at << " was not read";
        kept(e, *f, at);
    }

private:
    // Held by reference, so the document must outlive the checker.
    const core::Document& doc_;
};

}  // namespace

TEST(DwgKinds, EveryEntityMatchesItsGroundTruth) {
    const char* files[] = {"hatch", "faces_traces", "paper_viewports", "leader",
                           "mline", "tolerance",    "image_wipeout",   "dimensions"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const auto dir = dwg_test::fixtures_dir() / "dwg" / "r2000-kinds";
        auto r = dwg::read_dwg(dwg_test::read_bytes(dir / (std::string(name) + ".dwg")));
        // The message after << is evaluated only when the assertion fails, so std::get asks for
        // the error only when the result holds one.
        ASSERT_TRUE(std::holds_alternative<dwg::DwgRead>(r)) << std::get<dwg::DwgError>(r).text();
        const auto& read = std::get<dwg::DwgRead>(r);
        // The reader's own summary must agree that nothing was left out, independently of the
        // entries compared below.
        EXPECT_TRUE(read.summary.dropped.empty());
        EXPECT_EQ(read.summary.skipped, 0u);
        std::ifstream truth_file(dir / (std::string(name) + ".json"));
        const json truth = json::parse(truth_file);
        KindsChecker checker(read.document);
        // The truth list drives the loop, so an entity that the reader lost shows up as a failed
        // lookup in check().
        for (const json& e : truth["entities"]) checker.check(e, name);
    }
}

TEST(DwgKinds, PaperSpaceLandsInItsLayout) {
    const auto dir = dwg_test::fixtures_dir() / "dwg" / "r2000-kinds";
    auto r = dwg::read_dwg(dwg_test::read_bytes(dir / "paper_viewports.dwg"));
    // doc refers into r, which has to stay alive for the rest of the test. If the read failed,
    // std::get throws and the test fails here.
    const auto& doc = std::get<dwg::DwgRead>(r).document;
    ASSERT_EQ(doc.layouts->layouts.size(), 3u);  // Model, Layout1 and SHEET
    const auto sheet = std::find_if(doc.layouts->layouts.begin(), doc.layouts->layouts.end(),
                                    [](const core::Layout& l) { return l.name == "SHEET"; });
    ASSERT_NE(sheet, doc.layouts->layouts.end());
    // The sheet's own viewport first, then the two onto model space.
    ASSERT_EQ(sheet->viewport_ids.size(), 3u);
    const auto& first =
        core::entity_get<core::ViewportEntity>(*core::get_entity(doc, sheet->viewport_ids[0]));
    EXPECT_EQ(first.id, 1);
    dwg_test::near(first.width, 462.00000000000006, "sheet viewport width");
}

// A leader's own data as each version lays it out: R13 has no end-point projection (R14 added
// it), R13 and R14 carry the dimension gap and the arrowhead's size and colour. A reader that
// takes a field the version lacks reads every later field from the wrong bits.
TEST(DwgKinds, LeaderRecordFieldsFollowTheVersion) {
    struct Case {
        const char* name;
        bool r2000, r13;
    };
    // R14 is the row with both flags false. R13 leaves out the projection, R2000 leaves out the
    // gap and the arrowhead block, and R14 writes all of them.
    const Case cases[] = {{"R13", false, true}, {"R14", false, false}, {"R2000", true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dwg_test::BitWriter w;
        // Writes a bit-coded short: the two bits 10 stand for zero with nothing after them, and 01
        // announces one unsigned byte. So bs(0) takes 2 bits and bs(3) takes 10. Values above 255
        // would be cut by the cast and must not be passed.
        const auto bs = [&](std::uint16_t v) {
            if (v == 0) return w.bits(2, 2);
            w.bits(1, 2);
            w.rc(static_cast<std::uint8_t>(v));
        };
        const auto bd3 = [&](double x, double y, double z) {
            w.bd(x);
            w.bd(y);
            w.bd(z);
        };
        w.bit(false);
        bs(3);  // annotation type: none
        bs(0);  // path type: straight
        // The point count uses the same form by hand: the two bits 01, then the count in one byte.
        // It must match the number of points written next.
        w.bits(1, 2);
        w.rc(2);  // two points
        bd3(1.5, 2.5, 0.0);
        bd3(5.5, 6.5, 0.0);
        bd3(0.0, 0.0, 0.0);  // origin
        bd3(0.0, 0.0, 1.0);  // extrusion
        bd3(1.0, 0.0, 0.0);  // x direction
        bd3(0.0, 0.0, 0.0);  // block offset
        if (!k.r13) bd3(7.25, 8.25, 0.0);
        if (!k.r2000) w.bd(0.09);  // dimension gap
        w.bd(2.5);                 // box height
        w.bd(4.75);                // box width
        w.bit(true);               // hook line on the x direction
        w.bit(true);               // arrowhead
        bs(0);                     // arrowhead type
        if (!k.r2000) {
            w.bd(0.18);
            w.bit(false);
            w.bit(false);
            bs(0);
            bs(0);
        }
        w.bit(true);  // hook line
        w.bit(false);
        // Taken in bits, because the fields do not end on byte boundaries and a skipped flag would
        // shift the position by a single bit.
        const std::size_t written = w.bit_count();
        dwg::detail::BitReader r(w.bytes(), k.r2000);
        const std::vector<std::uint8_t> no_handles;
        // The handle reader runs over an empty buffer, so the values checked below come from the
        // data bits alone.
        dwg::detail::BitReader hr(no_handles, k.r2000);
        dwg::detail::ObjectRecord o;
        dwg::detail::Ctx c{r, hr, o, k.r2000, 0, k.r13};
        dwg::detail::read_leader(c);
        ASSERT_TRUE(r.ok());
        // r.ok() alone would not notice a reader that stops early. Ending exactly at the last
        // written bit shows that it consumed as many bits as this version holds.
        EXPECT_EQ(r.bit_pos(), written);
        ASSERT_TRUE(o.foreign.has_value());
        const auto code = [&](std::int16_t g) {
            for (const auto& [gc, text] : o.foreign->pairs)
                if (gc == g) return text;
            return std::string("?");
        };
        // The box height and width follow the version-dependent projection and gap, so a field
        // wrongly taken or skipped shows up here as a wrong number. If a code is missing,
        // std::stod throws on "?" and the test fails.
        EXPECT_DOUBLE_EQ(std::stod(code(40)), 2.5);
        EXPECT_DOUBLE_EQ(std::stod(code(41)), 4.75);
        EXPECT_EQ(code(74), "1");
        // Code 75 is the hook line flag, written after the arrowhead block of R13 and R14, so it
        // also depends on that block being read in full.
        EXPECT_EQ(code(75), "1");
        EXPECT_EQ(code(71), "1");
        const auto pts = points_of(o.foreign->pairs, 10);
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_DOUBLE_EQ(pts[1].y, 6.5);
    }
}
