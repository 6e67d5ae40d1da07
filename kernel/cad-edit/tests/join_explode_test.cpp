// Join (chains at both ends, closing, bulges without tan(π/2), widths) and explode (polylines,
// block references with their transform and inheritance, dimensions, multilines).
#include <cmath>

#include "cad/core/block_operations.h"
#include "cad/edit/curve_edit.h"
#include "cad/edit/explode.h"
#include "edit_fixture.h"

namespace cad::edit {
namespace {

using namespace testing;

// The first id, a, seeds the chain and gives the result its header. The chain runs (-1,0), (0,0),
// (1,0), (2,0): c is put in front of a, and b is turned round and put behind it. Listing b before
// c shows that growth at one end does not stop growth at the other.
TEST(Join, ChainsLinesArcsAndPolylines) {
    Drawing d;
    const EntityId a = d.line(0, 0, 1, 0);
    const EntityId b = d.line(2, 0, 1, 0);   // meets the chain's end with its own end: reversed
    const EntityId c = d.line(-1, 0, 0, 0);  // meets only the chain's start
    const EntityId circle = d.add(core::new_circle(P(9, 9), 1));
    // The circle has no ends to meet, so it is left out and stays in the drawing, while the other
    // three still join.
    const auto id = join_entities(d.doc, {a, b, c, circle});
    ASSERT_TRUE(id);
    d.expect_header_kept(*id, a);
    const auto& pl = d.as<core::Polyline>(*id);
    ASSERT_EQ(pl.vertices.size(), 4u);
    expect_point(pl.vertices[0], -1, 0);
    expect_point(pl.vertices[3], 2, 0);
    EXPECT_FALSE(pl.closed);
    // The joined sources are consumed, and the polyline is a new entity with its own id rather
    // than a changed in place.
    EXPECT_FALSE(d.has(a) || d.has(b) || d.has(c));
    EXPECT_TRUE(d.has(circle));
}

TEST(Join, ArcsGiveTheirBulgesAndAWholeTurnSplitsInTwo) {
    Drawing d;
    // A quarter turn from (1,0) to (0,1), where the line starts.
    const EntityId arc = d.add(core::new_arc(P(0, 0), 1, 0.0, kPi / 2.0));
    const EntityId l = d.line(0, 1, -1, 1);
    const auto& pl = d.as<core::Polyline>(*join_entities(d.doc, {arc, l}));
    ASSERT_EQ(pl.vertices.size(), 3u);
    // A bulge is the tangent of a quarter of the sweep: π/2 / 4 = π/8, about 0.4142. The straight
    // piece after it has bulge 0.
    EXPECT_NEAR(pl.bulges[0], std::tan(kPi / 8.0), 1e-15);
    EXPECT_EQ(pl.bulges[1], 0.0);
    // Reversed into the chain, an arc's bulge changes sign.
    const EntityId l2 = d.line(0, -5, 5, -5);
    // The arc runs counter-clockwise from (5,-3) to (5,-5). The chain arrives at (5,-5), so it
    // travels the arc backwards, clockwise, which makes the bulge -1.
    const EntityId half =
        d.add(core::new_arc(P(5, -4), 1, kPi / 2.0, 3.0 * kPi / 2.0));  // ends at (5, -5)
    const auto& p2 = d.as<core::Polyline>(*join_entities(d.doc, {l2, half}));
    // Compared exactly: the rounded tangent of π/4 usually comes out just below 1 in doubles, so a
    // half turn has to give the exact value.
    EXPECT_EQ(p2.bulges[1], -1.0);
    // Equal start and end angles: a whole turn, two half turns of bulge exactly 1, closed.
    const EntityId full = d.add(core::new_arc(P(20, 0), 2, 0.5, 0.5));
    // A single entity is enough here because it closes on itself. One bulge cannot describe a full
    // turn, as tan(2π/4) has no finite value, so the circle is cut into two vertices on opposite
    // sides.
    const auto& p3 = d.as<core::Polyline>(*join_entities(d.doc, {full}));
    EXPECT_TRUE(p3.closed);
    ASSERT_EQ(p3.vertices.size(), 2u);
    EXPECT_EQ(p3.bulges[0], 1.0);
    EXPECT_EQ(p3.bulges[1], 1.0);
}

TEST(Join, ClosedShapesKeepTheirClosingPiece) {
    Drawing d;
    // Four lines round a square close the chain.
    const auto sq = join_entities(
        d.doc, {d.line(0, 0, 4, 0), d.line(4, 0, 4, 4), d.line(4, 4, 0, 4), d.line(0, 4, 0, 0)});
    const auto& s = d.as<core::Polyline>(*sq);
    EXPECT_TRUE(s.closed);
    // The last line's end falls on the first vertex and is not stored again; the closed flag
    // stands for it.
    EXPECT_EQ(s.vertices.size(), 4u);
    // A closed polyline with a bulged closing piece and widths, alone: unchanged in shape.
    core::Polyline pl = core::new_polyline({P(0, 0), P(4, 0), P(4, 4)}, true);
    // Entry i belongs to the piece leaving vertex i, so 0.4 bends the closing piece from (4,4)
    // back to (0,0). Losing that last entry would flatten it. The width records repeat the same
    // bulge.
    pl.bulges = {0.0, 0.0, 0.4};
    pl.vertex_widths = {{P(0, 0), 0, 1, 1}, {P(4, 0), 0, 2, 2}, {P(4, 4), 0.4, 3, 3}};
    const auto id = join_entities(d.doc, {d.add(pl)});
    const auto& out = d.as<core::Polyline>(*id);
    EXPECT_TRUE(out.closed);
    EXPECT_EQ(out.vertices, pl.vertices);
    EXPECT_EQ(out.bulges, pl.bulges);
    ASSERT_EQ(out.vertex_widths.size(), 3u);
    EXPECT_EQ(out.vertex_widths[2].start_width, 3.0);
    // Ends 1e-6 apart do not meet; 9.9e-7 apart they do.
    const EntityId apart = d.line(-1, 9, 0, 9);
    // A join that finds nothing to connect returns no id and must leave its sources in the
    // drawing, hence the check on the first line. The gap here is exactly 1e-6, so the limit
    // itself does not count as meeting.
    EXPECT_FALSE(join_entities(d.doc, {apart, d.line(1e-6, 9, 1, 9)}));
    EXPECT_TRUE(d.has(apart));
    // Two lines have four ends; the two that nearly touch become one vertex, which leaves three.
    EXPECT_EQ(
        d.as<core::Polyline>(*join_entities(d.doc, {d.line(-1, 8, 0, 8), d.line(9.9e-7, 8, 1, 8)}))
            .vertices.size(),
        3u);
    // A circle alone offers nothing to chain, so there is no result.
    EXPECT_FALSE(join_entities(d.doc, {d.add(core::new_circle(P(0, 0), 1))}));
}

TEST(Explode, PolylinesIntoLinesAndArcs) {
    Drawing d;
    core::Polyline pl = core::new_polyline({P(0, 0), P(2, 0), P(4, 0), P(4, 4)}, false);
    // The sweep is four times the arctangent of the bulge: 180° for 1, -180° for -1 and about
    // 253.74° for 2.
    pl.bulges = {1.0, -1.0, 2.0};
    const EntityId open = d.add(pl);
    const auto ids = std::get<std::vector<EntityId>>(explode_entities(d.doc, open));
    ASSERT_EQ(ids.size(), 3u);
    // Bulge 1 is a half circle right of the direction of travel, -1 left of it.
    const auto& right = d.as<core::Arc>(ids[0]);
    // The sine of the middle angle tells which side the arc bows to. From (0,0) to (2,0) the arc
    // runs from π to 2π, with its middle at 3π/2 and sine -1. This needs an end angle that is not
    // wrapped below the start angle.
    EXPECT_LT(std::sin((right.start_angle + right.end_angle) / 2.0), 0.0);
    const auto& left = d.as<core::Arc>(ids[1]);
    EXPECT_GT(std::sin((left.start_angle + left.end_angle) / 2.0), 0.0);
    EXPECT_NEAR(
        (d.as<core::Arc>(ids[2]).end_angle - d.as<core::Arc>(ids[2]).start_angle) * 180.0 / kPi,
        253.74, 0.01);
    for (std::size_t i = 0; i < 3; ++i) d.expect_header_kept(ids[i], open);
    pl.closed = true;
    // Closing adds a fourth piece from (4,4) to (0,0), although the bulge list still has only
    // three entries.
    EXPECT_EQ(std::get<std::vector<EntityId>>(explode_entities(d.doc, d.add(pl))).size(), 4u);
    // One vertex makes no segment. That counts as success with an empty list, not as an error.
    EXPECT_TRUE(std::get<std::vector<EntityId>>(
                    explode_entities(d.doc, d.add(core::new_polyline({P(0, 0)}, false))))
                    .empty());
    EXPECT_EQ(std::get<ExplodeError>(explode_entities(d.doc, d.line(0, 0, 1, 1))).message(),
              "UnsupportedEntityType(\"Line\")");
}

TEST(Explode, BlockReferencesFlattenWithTheirTransform) {
    Drawing d;
    core::Document& doc = d.doc;
    const core::LayerId zero = doc.layers.get("0")->id;
    core::Layer frozen = core::new_layer("Frozen");
    frozen.frozen = true;
    doc.layers.insert(frozen);
    core::Line member = core::new_line(P(2, 0), P(3, 0));
    member.props.layer = zero;
    member.props.color = core::Color::by_block();
    // Members go straight to the store, because Drawing::add would overwrite the layer and colour
    // that the test depends on.
    const EntityId m1 = core::add_entity(doc, member);
    core::Line hidden = core::new_line(P(0, 0), P(1, 1));
    hidden.props.layer = frozen.id;
    // The member on the frozen layer yields no piece, which is why three ids are expected further
    // down and not four.
    const EntityId m2 = core::add_entity(doc, hidden);
    const EntityId m3 = core::add_entity(doc, core::new_circle(P(1, 0), 1));
    core::put_block_definition(doc, "Inner", {m1, m2, m3}, P(1, 0));
    // The insertion point equals Inner's base point (1,0), so the two cancel and the nested
    // reference moves nothing.
    core::BlockEntity nested = core::new_block_entity("Inner", P(1, 0), {});
    nested.props.layer =
        zero;  // on layer "0" and ByBlock: it takes the outer reference's layer and colour
    nested.props.color = core::Color::by_block();
    const EntityId nested_ref = core::add_entity(doc, nested);
    core::put_block_definition(doc, "Outer", {nested_ref}, P(0, 0));
    core::BlockEntity ref = core::new_block_entity("Outer", P(10, 10), {});
    ref.rotation = kPi / 2.0;
    ref.scale_x = 2.0;
    ref.scale_y = 2.0;
    // The third field decides visibility: the attribute with 0 becomes a text, the one with 1 is
    // dropped.
    ref.attributes = {{"TAG", "shown", 0, P(50, 50), 2.0}, {"HID", "hidden", 1, P(60, 60), 2.0}};
    const EntityId rid = d.add(ref);
    const auto ids = std::get<std::vector<EntityId>>(explode_entities(doc, rid));
    ASSERT_EQ(ids.size(), 3u);  // the line, the circle, the visible attribute
    // Inner maps (2, 0) to (2, 0); outer turns by 90° and scales by 2 about (10, 10).
    const auto& l = d.as<core::Line>(ids[0]);
    // (2,0) scales to (4,0), turns to (0,4) and moves to (10,14).
    expect_point(l.start, 10, 14, 1e-12);
    // Layer "0" and ByBlock are resolved through both levels: the line takes them from the nested
    // reference, which takes them from the outer one.
    EXPECT_EQ(core::entity_props(d.get(ids[0])).layer, d.red_layer);
    EXPECT_EQ(core::entity_props(d.get(ids[0])).color, core::Color::aci(1));
    EXPECT_NEAR(d.as<core::Circle>(ids[1]).radius, 2.0, 1e-12);
    EXPECT_EQ(d.as<core::TextEntity>(ids[2]).text, "shown");
    // An attribute's position is already in drawing coordinates, so the reference's scale, turn
    // and shift must not be applied to it again.
    expect_point(d.as<core::TextEntity>(ids[2]).position, 50, 50);
    EXPECT_FALSE(d.has(rid));
    // Uneven scaling turns a circle into an ellipse that runs where the scaled circle runs.
    core::BlockEntity squash = core::new_block_entity("Inner", P(0, 0), {});
    squash.scale_x = 3.0;
    // Inner is used again after the first explode, so exploding must leave the definition and its
    // members intact.
    const auto sq = std::get<std::vector<EntityId>>(explode_entities(doc, d.add(squash)));
    const auto& el = d.as<core::Ellipse>(sq[1]);
    // The centre (1,0) is also the base point, so it lands on the insertion point (0,0). Radius 1
    // becomes 3 along x and stays 1 along y, giving the ratio 1/3.
    expect_point(el.center, 0, 0, 1e-12);
    EXPECT_NEAR(std::hypot(el.major_axis.x, el.major_axis.y), 3.0, 1e-12);
    EXPECT_NEAR(el.radius_ratio, 1.0 / 3.0, 1e-12);
    core::put_block_definition(doc, "X", {}, P(0, 0));
    doc.block_definitions.get("X")->is_xref = true;
    EXPECT_EQ(std::get<ExplodeError>(
                  explode_entities(doc, d.add(core::new_block_entity("X", P(0, 0), {}))))
                  .message(),
              "ExternalReference");
    EXPECT_EQ(std::get<ExplodeError>(
                  explode_entities(doc, d.add(core::new_block_entity("None", P(0, 0), {}))))
                  .message(),
              "BlockNotFound");
}

TEST(Explode, DimensionsAndMultilines) {
    Drawing d;
    core::DimensionEntity dim = core::new_dimension(core::DimLinear{P(0, 0), P(10, 0)}, P(5, 3));
    dim.text_position = P(5, 4);
    // Deliberately different from the 10 units between the points: the text must show the stored
    // measurement, rounded to two decimals.
    dim.actual_measurement = 12.3456;
    const auto ids = std::get<std::vector<EntityId>>(explode_entities(d.doc, d.add(dim)));
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(d.as<core::TextEntity>(ids[0]).text, "12.35");
    EXPECT_EQ(d.as<core::TextEntity>(ids[0]).height, 2.5);
    const auto ml = std::get<std::vector<EntityId>>(
        explode_entities(d.doc, d.add(core::new_mline({P(0, 0), P(1, 0), P(1, 1)}))));
    EXPECT_EQ(ml.size(), 2u);
}

// A reference in paper space exploded into model space (its pieces kept the members' space), and
// its attribute texts and a dimension's pieces came out on no layer.
TEST(Explode, PiecesKeepTheSpaceAndLayerOfWhatWasExploded) {
    Drawing d;
    core::Document& doc = d.doc;
    core::Line member = core::new_line(P(0, 0), P(1, 0));
    // Layer, linetype and colour are all left to the reference, while the space stays at its
    // default and so differs from the reference's paper space.
    member.props.layer = doc.layers.get("0")->id;
    member.props.linetype = core::LineType::ByBlock;
    member.props.color = core::Color::by_block();
    const EntityId m = core::add_entity(doc, member);
    core::put_block_definition(doc, "B", {m}, P(0, 0));
    core::BlockEntity ref = core::new_block_entity("B", P(5, 5), {});
    ref.attributes = {{"TAG", "shown", 0, P(6, 6), 2.0, false, 0.5}};
    ref.props.space = core::Space::paper(1);
    ref.props.linetype = core::LineType::Dashed;
    ref.props.color = core::Color::aci(1);
    // Drawing::add sets layer, colour and linetype scale but leaves space and linetype alone, so
    // the values given above survive.
    const EntityId rid = d.add(ref);
    const auto ids = std::get<std::vector<EntityId>>(explode_entities(doc, rid));
    ASSERT_EQ(ids.size(), 2u);
    // Runs over both the member line and the attribute text, as each must take these properties
    // from the reference.
    for (const EntityId& id : ids) {
        const auto& p = core::entity_props(d.get(id));
        EXPECT_EQ(p.space, core::Space::paper(1));
        EXPECT_EQ(p.layer, d.red_layer);
        EXPECT_EQ(p.color, core::Color::aci(1));
    }
    EXPECT_EQ(core::entity_props(d.get(ids[0])).linetype, core::LineType::Dashed);
    EXPECT_EQ(d.as<core::TextEntity>(ids[1]).rotation, 0.5);

    core::DimensionEntity dim = core::new_dimension(core::DimLinear{P(0, 0), P(10, 0)}, P(5, 3));
    dim.props.space = core::Space::paper(1);
    const EntityId did = d.add(dim);
    const auto pieces = std::get<std::vector<EntityId>>(explode_entities(doc, did));
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(pieces.empty());
    for (const EntityId& id : pieces) {
        const auto& p = core::entity_props(d.get(id));
        EXPECT_EQ(p.layer, d.red_layer);
        EXPECT_EQ(p.space, core::Space::paper(1));
        EXPECT_EQ(p.linetype_scale, 2.5);
    }
}

}  // namespace
}  // namespace cad::edit
