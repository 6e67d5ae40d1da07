// Entity boxes, transforms and block-reference matrices.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "cad/core/entity_geometry.h"
#include "cad/core/object_plane.h"
#include "cad/core/text_metrics.h"

using namespace cad::core;

namespace {

// Builds entities with the new_ factories and checks box, transform, matrix and edge functions
// against results worked out by hand. The box tests pass an entity to entity_bounds and give the
// answer to expect_box. The transform tests change an Entity in place with transform_entity, then
// read the concrete record back with entity_get. The block tests check the matrix itself or points
// sent through it, and the last test compares lists of face edges. The tests share only the
// constant and the small helpers here, so they can run in any order.
constexpr double kPi = 3.141592653589793;

// The checks are non-fatal, so one failing box reports all its wrong sides at once. At 1e10, the
// size of the xline box, neighbouring doubles lie about 2e-6 apart, so the default tolerance
// demands an exact match there.
void expect_box(const Bounds& b, const Bounds& want, double tol = 1e-9) {
    EXPECT_NEAR(b.min_x, want.min_x, tol);
    EXPECT_NEAR(b.min_y, want.min_y, tol);
    EXPECT_NEAR(b.min_z, want.min_z, tol);
    EXPECT_NEAR(b.max_x, want.max_x, tol);
    EXPECT_NEAR(b.max_y, want.max_y, tol);
    EXPECT_NEAR(b.max_z, want.max_z, tol);
}

double deg(double d) { return d * kPi / 180.0; }

// Negates x, so (3, 0, 0) goes to (-3, 0, 0) and a direction at angle t goes to pi - t. Its
// determinant is negative, which reverses the sense of rotation: arcs, bulges, text and block
// references all have to make up for that.
Matrix4 mirror_y_axis() { return Matrix4::scaling(-1, 1, 1); }

}  // namespace

TEST(EntityBounds, RulesPerKind) {
    TextEntity abc = new_text({0, 0, 0}, "ABC", 2.5);
    TextEntity chinese = new_text({0, 0, 0}, "中文字", 2.5);
    // The insertion point is the middle of the text, so a width of 10 about x = 5 must give a box
    // from 0 to 10.
    TextEntity centred = new_text({5, 0, 0}, "", 2.5);
    centred.alignment_h = 1;
    centred.width_factor =
        10.0 / (2.5 * text_advance("x"));  // width 10 from the one character below
    centred.text = "x";
    // The expected box is as wide as the reference width, 20, and hangs below the insertion point.
    // Its depth is one height of 2.5 plus one line step of 2.5 x 5 / 3, about 6.667.
    TextEntity para = new_text({0, 0, 0}, std::string(20, 'a'), 2.5);
    para.reference_width = 20;
    TableEntity table = new_table(0, 0, 3, 2);
    // A multileader with no leaders has a zero box, but one holding a leader without points keeps
    // an inverted box, minimum above maximum. The store tests rely on that difference: such a
    // record is stored but not indexed.
    MLeaderEntity empty_leaders = new_mleader(MLeaderContentNone{});
    empty_leaders.leaders.push_back(MLeader{});

    struct Case {
        const char* what;
        Entity entity;
        Bounds want;
    };
    // The arc from 350 to 10 degrees passes angle 0, so its right side is 1 although its ends
    // reach only 0.985. Equal arc angles mean a full circle. The ellipse row expects the major
    // length, 5, on every side of the centre, whatever the ratio. Dimensions are padded by 2.5:
    // the aligned one measures (0, 0) to (10, 10) with its line through (0, 10), so that line runs
    // from (-5, 5) to (5, 15), and the padded box spans -7.5 to 12.5 by -2.5 to 17.5. The region
    // takes z from its first point.
    const Case cases[] = {
        {"line", new_line({3, -1, 2}, {1, 4, 0}), {1, -1, 0, 3, 4, 2}},
        {"circle", new_circle({1, 2, 3}, 2), {-1, 0, 3, 3, 4, 3}},
        {"zero circle", new_circle({1, 2, 3}, 0), {1, 2, 3, 1, 2, 3}},
        {"arc 350..10",
         new_arc({0, 0, 0}, 1, deg(350), deg(10)),
         {std::cos(deg(350)), std::sin(deg(350)), 0, 1, std::sin(deg(10)), 0}},
        {"arc equal angles", new_arc({0, 0, 0}, 2, 1, 1), {-2, -2, 0, 2, 2, 0}},
        {"arc first quadrant", new_arc({0, 0, 0}, 1, 0, kPi / 2), {0, 0, 0, 1, 1, 0}},
        {"empty polyline", new_polyline({}, false), {}},
        {"point", new_point({1, 2, 3}), {1, 2, 3, 1, 2, 3}},
        // Proportional advances: A and B are 0.9695 capital heights, C 1.0497; a CJK character
        // is a full em of the face (2048 / 1409 capital heights), not three bytes' worth.
        {"text ABC", abc, {0, 0, 0, 2.5 * 2.9887, 2.5, 0}},
        {"text in Chinese", chinese, {0, 0, 0, 2.5 * 3 * 2048 / 1409, 2.5, 0}},
        {"centred text", centred, {0, -0, 0, 10, 2.5, 0}},
        {"paragraph", para, {0, -2.5 - 2.5 * 5 / 3, 0, 20, 0, 0}},
        {"block reference", new_block_entity("B", {4, 5, 6}, {}), {4, 5, 6, 4, 5, 6}},
        {"ellipse", new_ellipse({1, 1, 1}, {3, 4, 0}, 0.5), {-4, -4, 1, 6, 6, 1}},
        {"xline", new_xline({1, 2, 3}, {1, 0, 0}), {1 - 1e10, 2 - 1e10, 3, 1 + 1e10, 2 + 1e10, 3}},
        {"ray",
         new_ray({1, 2, 3}, {1, 0, 0}),
         {1 - 1e6, 2 - 1e6, 3 - 1e6, 1 + 1e6, 2 + 1e6, 3 + 1e6}},
        // A dimension reaches from its measured points to its line, widened for text and arrows.
        {"dimension of one point",
         new_dimension(DimLinear{}, {5, 5, 1}),
         {-2.5, -2.5, 1, 7.5, 7.5, 1}},
        {"linear dimension",
         new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {3, 5, 0}),
         {-2.5, -2.5, 0, 12.5, 7.5, 0}},
        {"aligned dimension",
         new_dimension(DimAligned{{0, 0, 0}, {10, 10, 0}}, {0, 10, 0}),
         {-7.5, -2.5, 0, 12.5, 17.5, 0}},
        {"diameter",
         new_dimension(DimDiametric{{0, 0, 0}, 5}, {10, 0, 0}),
         {-7.5, -2.5, 0, 12.5, 2.5, 0}},
        {"tolerance", new_tolerance({1, 2, 3}, ""), {1, 2, 3, 21, 12, 3}},
        {"region", new_region({{0, 0, 5}, {2, 3, 9}}), {0, 0, 5, 2, 3, 5}},
        {"viewport", new_viewport({10, 10, 0}, 4, 2), {8, 9, 0, 12, 11, 0}},
        {"underlay", new_underlay("a.pdf", UnderlayType::Pdf, {1, 1, 1}), {1, 1, 1, 1, 1, 1}},
        {"triangle", new_solid_triangle({0, 0, 0}, {2, 0, 0}, {1, 3, 0}), {0, 0, 0, 2, 3, 0}},
        {"table", table, {0, -20, 0, 40, 0, 0}},
        {"mleader without leaders", new_mleader(MLeaderContentNone{}), {}},
        {"mleader with empty leaders",
         empty_leaders,
         {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX}},
    };
    for (const auto& c : cases) {
        // A failure inside expect_box would otherwise show only the helper's own line, not which
        // row of the table was being checked.
        SCOPED_TRACE(c.what);
        expect_box(entity_bounds(c.entity), c.want);
    }
}

// A ring of two half circles once got the flat box of its two vertices, so ZOOM E and window
// selection missed it.
// A circle standing in a plane of its own is boxed as seen from above: edge-on a segment, tilted
// an ellipse, both about its world centre.
TEST(EntityBounds, TiltedCirclesAreBoxedAsSeenFromAbove) {
    struct Case {
        const char* name;
        Point3D normal;
        Bounds want;
    };
    // With cos 60 = 0.5 and sin 60 = 0.866, the tilted circle of radius 10 reaches 5 either way in
    // y and 8.66 in z, about the world centre (0, -150, 259.8).
    const double c60 = std::cos(deg(60)), s60 = std::sin(deg(60));
    // Centre (0, 300, 0) in the plane's own coordinates; for the upright normals the plane's
    // y axis is world Z, so its world centre is the plane's x axis times the first coordinate.
    const Case cases[] = {
        {"upright along y", {0, 1, 0}, {-10, -0, 290, 10, 0, 310}},
        {"upright along x", {1, 0, 0}, {0, -10, 290, 0, 10, 310}},
        {"tilted 60 degrees about x",
         {0, s60, c60},
         {-10, -300 * c60 - 5, 300 * s60 - 10 * s60, 10, -300 * c60 + 5, 300 * s60 + 10 * s60}},
    };
    for (const Case& c : cases) {
        Circle circle = new_circle({0, 300, 0}, 10);
        // The extrusion decides where the same stored centre lies in the world: (0, 0, 300) for
        // both upright normals, but (0, -150, 259.8) for the tilted one.
        circle.extrusion = c.normal;
        SCOPED_TRACE(c.name);
        expect_box(entity_bounds(circle), c.want);
    }
}

TEST(EntityBounds, PolylinesTakeInTheirBulgesAndWidth) {
    Polyline ring = new_polyline({{-1, 0, 0}, {1, 0, 0}}, true);
    // A bulge is the tangent of a quarter of the segment's angle, so 1 is a half circle (tan 45
    // degrees). The second bulge belongs to the closing segment, and together they form the full
    // unit circle.
    ring.bulges = {1, 1};
    expect_box(entity_bounds(ring), {-1, -1, 0, 1, 1, 0});
    // The width of 0.5 lies half on each side of the path, so every side of the box moves out by
    // 0.25, from 1 to 1.25.
    ring.vertex_widths = {PolylineVertex{{}, 1, 0.5, 0.5}, PolylineVertex{{}, 1, 0.5, 0.5}};
    expect_box(entity_bounds(ring), {-1.25, -1.25, 0, 1.25, 1.25, 0});
    Polyline open = new_polyline({{-1, 0, 0}, {1, 0, 0}}, false);
    open.bulges = {-1, 1};  // clockwise: the half circle above; the last bulge has no segment
    expect_box(entity_bounds(open), {-1, 0, 0, 1, 1, 0});
    Polyline quarter = new_polyline({{1, 0, 0}, {0, 1, 0}}, false);
    // A quarter of 90 degrees is 22.5, hence tan(pi / 8). The arc stays between its two end points
    // in x and y, so boxing the whole circle would wrongly give -1 as the minimum.
    quarter.bulges = {std::tan(kPi / 8)};  // a quarter circle about the origin
    expect_box(entity_bounds(quarter), {0, 0, 0, 1, 1, 0});
}

TEST(EntityBounds, TextAlignmentAndMirrorVariants) {
    TextEntity t = new_text({0, 0, 0}, "AB", 1.0);  // w = 2 x 0.9695 = 1.939
    // Right and top alignment put the insertion point at the upper right corner, so the box
    // extends 1.939 to the left and 1 down.
    t.alignment_h = 2;
    t.alignment_v = 3;
    expect_box(entity_bounds(t), {-1.939, -1, 0, 0, 0, 0});
    // The flip is about the baseline, which top alignment has put at y = -1, not about the
    // insertion point. The span -1 to 0 therefore becomes -2 to -1.
    t.mirror_y = true;
    expect_box(entity_bounds(t), {-1.939, -2, 0, 0, -1, 0});
    // A slanted text widens on the slant's side.
    TextEntity s = new_text({0, 0, 0}, "AB", 1.0);
    // The top edge shifts by height times tan 45 degrees, here 1, which widens 1.939 to 2.939.
    s.edit_rare().oblique_angle = kPi / 4;
    expect_box(entity_bounds(s), {0, 0, 0, 2.939, 1, 0});
    // A mirrored text (negative width factor) still gets an upright box.
    TextEntity m = new_text({0, 0, 0}, "AB", 1.0);
    // The text now runs left from its insertion point, so the x ends must be put in order again
    // before they become minimum and maximum.
    m.width_factor = -1;
    expect_box(entity_bounds(m), {-1.939, 0, 0, 0, 1, 0});
}

TEST(EntityBounds, AttDefAndColumns) {
    AttDefEntity a = new_attdef("TAG", "", "", {1, 1, 0}, 2);  // w = 2 x 2.988 = 5.976
    expect_box(entity_bounds(a), {1, 1, 0, 6.976, 3, 0});
    // The two flags turn the box about the insertion point (1, 1) in x and in y: 1 - 5.976 =
    // -4.976 and 1 - 2 = -1.
    a.generation_flags = 2 | 4;
    expect_box(entity_bounds(a), {-4.976, -1, 0, 1, 1, 0});
    a.mirror_x = true;  // mirror and bit 1 cancel
    expect_box(entity_bounds(a), {1, -1, 0, 6.976, 1, 0});

    TextEntity t = new_text({0, 0, 0}, "x", 2.0);
    // With columns on, this width must not count: two columns of 10 and one gutter of 2 make 22,
    // not 50. The depth is that of the tallest column, 9.
    t.reference_width = 50;
    t.edit_rare().column_type = 1;
    t.edit_rare().column_count = 2;
    t.edit_rare().column_width = 10;
    t.edit_rare().column_gutter = 2;
    t.edit_rare().column_heights = {7.0, 9.0};
    expect_box(entity_bounds(t), {0, -9, 0, 22, 0, 0});
    // With the list of separate heights empty, the common column height of 12 gives the depth.
    t.edit_rare().column_heights.clear();
    t.edit_rare().column_height = 12;
    expect_box(entity_bounds(t), {0, -12, 0, 22, 0, 0});
}

TEST(EntityBounds, NanCoordinatesYieldToTheOtherOperand) {
    // A comparison with NaN is false, so a plain std::min or std::max would give NaN or 2
    // depending on the order of its arguments. Both x sides must come from the end point instead.
    Line l = new_line({NAN, 1, 0}, {2, 3, 0});
    Bounds b = entity_bounds(l);
    EXPECT_EQ(b.min_x, 2);
    EXPECT_EQ(b.max_x, 2);
}

TEST(TransformEntity, ArcsCirclesAndPolylines) {
    Entity arc = new_arc({1, 0, 0}, 1, 0, kPi / 2);
    // The mirror sends the angles 0 and pi / 2 to pi and pi / 2. Start and end must then change
    // places, or the counterclockwise arc would cover the other three quarters of the circle.
    transform_entity(arc, mirror_y_axis());
    const Arc& a = entity_get<Arc>(arc);
    EXPECT_NEAR(a.start_angle, kPi / 2, 1e-12);
    EXPECT_NEAR(a.end_angle, kPi, 1e-12);
    EXPECT_NEAR(a.center.x, -1, 1e-12);

    Entity c = new_circle({1, 1, 0}, 2);
    // The right-hand matrix acts first: the centre (1, 1) is scaled to (3, 3), then moved to (4,
    // 3).
    transform_entity(c, mat4_multiply(Matrix4::translation(1, 0, 0), Matrix4::scaling(3, 3, 1)));
    EXPECT_EQ(entity_get<Circle>(c).radius, 6);
    EXPECT_EQ(entity_get<Circle>(c).center, (Point3D{4, 3, 0}));

    Polyline pl = new_polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
    pl.bulges = {0.5};
    // The bulge is held here as well as in the bulges list, so a transform has to keep both copies
    // in step.
    pl.vertex_widths = {PolylineVertex{{0, 0, 0}, 0.5, 1, 2}};
    Entity p = pl;
    // A mirror turns each bulge's sign but not its size, because the segment's angle is unchanged.
    // Widths are lengths and grow by 2 without taking a sign.
    transform_entity(p, mat4_multiply(Matrix4::scaling(-2, 2, 1), Matrix4::identity()));
    const Polyline& q = entity_get<Polyline>(p);
    EXPECT_EQ(q.vertices[1], (Point3D{-2, 0, 0}));
    EXPECT_EQ(q.bulges[0], -0.5);
    EXPECT_EQ(q.vertex_widths[0].bulge, -0.5);
    EXPECT_EQ(q.vertex_widths[0].start_width, 2);
    EXPECT_EQ(q.vertex_widths[0].end_width, 4);
}

// A tilted circle stays the same circle in the image of its plane: a move moves its world centre
// by the displacement, a turn about Z turns its plane, and a mirror back onto the drawing plane
// never happens for planar maps; a quarter turn about X lays it flat.
TEST(TransformEntity, TiltedCirclesFollowTheirPlane) {
    Circle upright = new_circle({2, 3, 4}, 5);
    upright.extrusion = {0, 1, 0};
    // In the plane with normal (0, 1, 0), the stored centre (2, 3, 4) lies at (-2, 4, 3) in the
    // world. The checks below compare world centres, since the stored numbers mean something else
    // once the plane turns.
    const Point3D centre = circle_world_center(upright);
    // Each call transforms a fresh copy of the upright circle, so the maps below do not add up.
    const auto world_after = [&](const Matrix4& m) {
        Entity e = upright;
        transform_entity(e, m);
        return entity_get<Circle>(e);
    };
    const auto expect_point = [](const Point3D& a, const Point3D& b) {
        EXPECT_NEAR(a.x, b.x, 1e-9);
        EXPECT_NEAR(a.y, b.y, 1e-9);
        EXPECT_NEAR(a.z, b.z, 1e-9);
    };

    const Circle moved = world_after(Matrix4::translation(10, -20, 0));
    expect_point(moved.extrusion, {0, 1, 0});
    expect_point(circle_world_center(moved), {centre.x + 10, centre.y - 20, centre.z});
    EXPECT_EQ(moved.radius, 5);

    const Circle turned = world_after(Matrix4::rotation_z(kPi / 2));
    expect_point(turned.extrusion, {-1, 0, 0});
    expect_point(circle_world_center(turned), {-centre.y, centre.x, centre.z});

    // The mirror in x leaves the normal (0, 1, 0) as it is. Only the world centre changes sides,
    // from x = -2 to x = 2.
    const Circle mirrored = world_after(mirror_y_axis());
    expect_point(mirrored.extrusion, {0, 1, 0});
    expect_point(circle_world_center(mirrored), {-centre.x, centre.y, centre.z});

    const Circle scaled = world_after(Matrix4::scaling(2, 2, 2));
    EXPECT_EQ(scaled.radius, 10);
    expect_point(circle_world_center(scaled), {2 * centre.x, 2 * centre.y, 2 * centre.z});

    Matrix4 about_x = Matrix4::identity();
    // This turn sends (x, y, z) to (x, -z, y), so the normal (0, 1, 0) becomes (0, 0, 1).
    about_x.m[1][1] = 0, about_x.m[1][2] = -1, about_x.m[2][1] = 1, about_x.m[2][2] = 0;
    const Circle flat = world_after(about_x);
    EXPECT_FALSE(circle_is_tilted(flat));
    // Once the circle is flat, its stored centre is already in world coordinates and can be
    // compared directly, at (-2, -3, 4).
    expect_point(flat.center, {centre.x, -centre.z, centre.y});
}

TEST(TransformEntity, TextRotationHeightAndMirrorRoundTrip) {
    Entity t = new_text({1, 0, 0}, "T", 2);
    // Equal scales in x and y go wholly into the height, so the width factor has to stay 1.
    transform_entity(t, Matrix4::scaling(2, 2, 1));
    EXPECT_EQ(entity_get<TextEntity>(t).height, 4);
    EXPECT_EQ(entity_get<TextEntity>(t).width_factor, 1);
    EXPECT_EQ(entity_get<TextEntity>(t).position, (Point3D{2, 0, 0}));

    transform_entity(t, Matrix4::rotation_z(kPi / 2));
    EXPECT_NEAR(entity_get<TextEntity>(t).rotation, kPi / 2, 1e-12);

    Entity m = new_text({0, 0, 0}, "T", 2);
    transform_entity(m, mirror_y_axis());
    EXPECT_EQ(entity_get<TextEntity>(m).width_factor, -1);
    transform_entity(m, mirror_y_axis());
    EXPECT_EQ(entity_get<TextEntity>(m).width_factor, 1) << "mirroring twice restores the text";
    // Two mirrors may leave the rotation at a whole turn instead of zero. The remainder accepts
    // either, as both draw the same text.
    EXPECT_NEAR(std::remainder(entity_get<TextEntity>(m).rotation, 2 * kPi), 0, 1e-12);
}

TEST(TransformEntity, BlockReferencesFollowRotationScaleAndMirror) {
    BlockEntity b = new_block_entity("B", {1, 0, 0}, {});
    b.attributes.push_back(AttributeRef{"T", "v", 0, {2, 0, 0}, 1.0});
    // The attribute positions and the clip boundary must turn along with the insertion point. The
    // corner (1, 1) ends at (-1, 1).
    b.edit_rare().clip_boundary = {{0, 0, 0}, {1, 1, 0}};
    Entity e = b;
    transform_entity(e, Matrix4::rotation_z(kPi / 2));
    const BlockEntity& r = entity_get<BlockEntity>(e);
    EXPECT_NEAR(r.insert_point.y, 1, 1e-12);
    EXPECT_NEAR(r.rotation, kPi / 2, 1e-12) << "a rotated reference is rotated";
    EXPECT_NEAR(r.attributes[0].position.y, 2, 1e-12);
    EXPECT_NEAR(r.attributes[0].rotation, kPi / 2, 1e-12);
    EXPECT_NEAR(r.rare().clip_boundary[1].x, -1, 1e-12);

    Entity s = new_block_entity("B", {0, 0, 0}, {});
    transform_entity(s, Matrix4::scaling(2, 2, 1));
    EXPECT_EQ(entity_get<BlockEntity>(s).scale_x, 2);
    EXPECT_EQ(entity_get<BlockEntity>(s).scale_y, 2);

    Entity m = new_block_entity("B", {3, 0, 0}, {});
    transform_entity(m, mirror_y_axis());
    const BlockEntity& mb = entity_get<BlockEntity>(m);
    // Mirrored about the y axis: the reference's own matrix must be the mirror of the original.
    Matrix4 got = block_reference_matrix(mb, std::nullopt);
    // The same mirror can be stored as a negative x scale, or as a negative y scale with a half
    // turn. Comparing whole matrices tests where the block is drawn, not how the reference stores
    // it.
    Matrix4 want = mat4_multiply(mirror_y_axis(), Matrix4::translation(3, 0, 0));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-12) << i << j;
    transform_entity(m, mirror_y_axis());
    EXPECT_EQ(entity_get<BlockEntity>(m).scale_y, 1);
    EXPECT_NEAR(std::remainder(entity_get<BlockEntity>(m).rotation, 2 * kPi), 0, 1e-12);
}

TEST(TransformEntity, DirectionsDimensionsAndLeadersMoveWhole) {
    Entity x = new_xline({0, 0, 0}, {1, 0, 0});
    transform_entity(x, Matrix4::rotation_z(kPi / 2));
    EXPECT_NEAR(entity_get<XLine>(x).direction.y, 1, 1e-12);
    Entity ray = new_ray({0, 0, 0}, {1, 0, 0});
    // The scale would stretch the unit direction to 3, so it has to be brought back to length 1.
    transform_entity(ray, Matrix4::scaling(3, 3, 1));
    EXPECT_NEAR(entity_get<Ray>(ray).direction.x, 1, 1e-12) << "a direction keeps its length";

    // The radius, jog distance and measurement are lengths and must double, while the angle must
    // only turn. The jog angle counts in degrees beside a rotation in radians, so a quarter turn
    // adds 90 to one and pi / 2 to the other.
    DimensionEntity d = new_dimension(DimJogged{{0, 0, 0}, 2, 0, 1}, {1, 1, 0});
    d.actual_measurement = 2;
    Entity de = d;
    transform_entity(de, mat4_multiply(Matrix4::rotation_z(kPi / 2), Matrix4::scaling(2, 2, 1)));
    const auto& dj = std::get<DimJogged>(entity_get<DimensionEntity>(de).dimension_type);
    EXPECT_EQ(dj.radius, 4);
    EXPECT_NEAR(dj.jog_angle, 90, 1e-9) << "the jog angle turns in degrees";
    EXPECT_EQ(dj.jog_distance, 2);
    EXPECT_EQ(entity_get<DimensionEntity>(de).actual_measurement, 4);
    EXPECT_NEAR(entity_get<DimensionEntity>(de).rotation, kPi / 2, 1e-12);

    Entity ang = new_dimension(DimAngular{{0, 0, 0}, 0, kPi / 2}, {1, 1, 0});
    // As with the mirrored arc, the angles become pi and pi / 2 and must change places to stay
    // counterclockwise.
    transform_entity(ang, mirror_y_axis());
    const auto& da = std::get<DimAngular>(entity_get<DimensionEntity>(ang).dimension_type);
    EXPECT_NEAR(da.start_angle, kPi / 2, 1e-12);
    EXPECT_NEAR(da.end_angle, kPi, 1e-12);

    MLeaderEntity ml = new_mleader(new_text({5, 5, 0}, "n", 2.5));
    ml.leaders.push_back(MLeader{{0, 0, 0}, {{0, 0, 0}, {4, 4, 0}}, true, {1, 0}});
    Entity me = ml;
    transform_entity(me, Matrix4::translation(10, 20, 0));
    const MLeaderEntity& mm = entity_get<MLeaderEntity>(me);
    EXPECT_EQ(mm.leaders[0].arrow_head_position, (Point3D{10, 20, 0}));
    EXPECT_EQ(mm.leaders[0].vertices[1], (Point3D{14, 24, 0}));
    // The dogleg is a direction, not a place, so a move leaves it alone. Only the half turn
    // further down reverses it.
    EXPECT_EQ(mm.leaders[0].dogleg_vector, (Point2D{1, 0}));
    EXPECT_EQ(std::get<Boxed<TextEntity>>(mm.content)->position, (Point3D{15, 25, 0}));
    transform_entity(me, Matrix4::rotation_z(kPi));
    EXPECT_NEAR(entity_get<MLeaderEntity>(me).leaders[0].dogleg_vector.x, -1, 1e-12);
}

TEST(TransformEntity, EveryKindMovesUnderATranslation) {
    const Matrix4 t = Matrix4::translation(10, 20, 0);
    MLeaderEntity ml = new_mleader(MLeaderContentBlock{"B", {1, 1, 0}, 1, 0});
    // The one vertex matters. A leader without points would have sides at DBL_MAX, where adding 10
    // changes nothing, and the check below would pass without any movement.
    ml.leaders.push_back(MLeader{{0, 0, 0}, {{0, 0, 0}}, false, {}});
    Hatch h = new_hatch("SOLID", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
    std::vector<Entity> all = {new_line({}, {1, 1, 0}),
                               new_circle({}, 1),
                               new_arc({}, 1, 0, 1),
                               new_polyline({{0, 0, 0}, {1, 0, 0}}, false),
                               new_point({}),
                               new_text({}, "a", 1),
                               new_block_entity("B", {}, {}),
                               new_ellipse({}, {1, 0, 0}, 0.5),
                               new_spline({{}, {1, 1, 0}}, 1),
                               new_xline({}, {1, 0, 0}),
                               h,
                               new_ray({}, {1, 0, 0}),
                               new_dimension(DimLinear{}, {}),
                               new_mline({{}, {1, 0, 0}}),
                               new_region({{}, {1, 0, 0}, {0, 1, 0}}),
                               new_wipeout({{}, {1, 1, 0}}),
                               new_tolerance({}, ""),
                               new_underlay("u", UnderlayType::Dwf, {}),
                               new_viewport({}, 1, 1),
                               new_attdef("T", "", "", {}, 1),
                               new_polyface({{}, {1, 1, 0}}, {}),
                               new_polymesh(1, 2, {{}, {1, 1, 0}}, false, false),
                               new_solid({}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}),
                               ml,
                               new_table(0, 0, 1, 1)};
    // Stops the test when a kind is added to the library but not to this list.
    ASSERT_EQ(all.size(), kEntityKindCount);
    for (auto& e : all) {
        SCOPED_TRACE(entity_kind_name(e));
        Bounds before = entity_bounds(e);
        // The untouched original is kept so that the id can be compared, since a transform must
        // not give the record a new identity.
        Entity copy = e;
        transform_entity(copy, t);
        Bounds after = entity_bounds(copy);
        EXPECT_NEAR(after.min_x, before.min_x + 10, 1e-6);
        EXPECT_NEAR(after.max_y, before.max_y + 20, 1e-6);
        EXPECT_EQ(entity_id(copy), entity_id(e));
    }
}

TEST(BlockMatrix, ComposesBaseScaleRotationAndInsertion) {
    BlockEntity b = new_block_entity("B", {10, 0, 0}, {});
    b.scale_x = 2;
    b.scale_y = 3;
    b.rotation = kPi / 2;
    // The base point is taken off first, then come scale, rotation and insertion. Scaling before
    // removing the base would move the block's own origin by the scaled base.
    Matrix4 m = block_reference_matrix(b, Point3D{1, 1, 0});
    Point3D p = m.apply_point({2, 1, 0});  // (1, 0) from the base, scaled (2, 0), turned (0, 2)
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 2, 1e-12);
    // The parent stands on the left, so a point passes through the child's placement before the
    // parent's.
    Matrix4 nested = mat4_multiply(
        m, block_reference_matrix(new_block_entity("C", {1, 0, 0}, {}), std::nullopt));
    // child: (2, 2); parent: from base (1, 1), scaled (2, 3), turned (-3, 2), moved (7, 2)
    Point3D q = nested.apply_point({1, 2, 0});
    EXPECT_NEAR(q.x, 7, 1e-12);
    EXPECT_NEAR(q.y, 2, 1e-12);
}

TEST(BlockMatrix, MultiplySumsInOrder) {
    Matrix4 a = Matrix4::translation(1, 2, 3);
    Matrix4 b = Matrix4::scaling(2, 2, 2);
    Matrix4 ab = mat4_multiply(a, b);
    // The scale gives (2, 2, 2) and the move then gives (3, 4, 5). The opposite order would give
    // (4, 6, 8).
    EXPECT_EQ(ab.apply_point({1, 1, 1}), (Point3D{3, 4, 5}));
    EXPECT_EQ(mat4_multiply(Matrix4::identity(), a), a);
}

TEST(FaceEdges, InvisibleEdgeFlagsHideTheirEdges) {
    const Point3D a{0, 0, 0}, b{2, 0, 0}, c{2, 2, 0}, d{0, 2, 0};
    // Takes the solid by value, so each row gets its own flagged copy. Bit values 1, 2, 4 and 8
    // stand for the first to fourth edge, so 5 hides edges 1 and 3.
    auto face = [](SolidEntity s, int hidden) {
        s.is_3dface = true;
        s.invisible_edges = hidden;
        return s;
    };
    using Edges = std::vector<std::pair<Point3D, Point3D>>;
    struct Case {
        const char* name;
        SolidEntity face;
        Edges want;
    } cases[] = {
        {"quad, all shown", face(new_solid(a, b, c, d), 0), {{a, b}, {b, c}, {c, d}, {d, a}}},
        {"quad, 1 and 3 hidden", face(new_solid(a, b, c, d), 5), {{b, c}, {d, a}}},
        {"quad, all hidden", face(new_solid(a, b, c, d), 15), {}},
        // A triangle's closing edge is the fourth; the third has no length.
        {"triangle, closing hidden", face(new_solid_triangle(a, b, c), 8), {{a, b}, {b, c}}},
        {"triangle, third flag only",
         face(new_solid_triangle(a, b, c), 4),
         {{a, b}, {b, c}, {c, a}}},
        // A SOLID is filled: flags mean nothing and its outline runs 1, 2, 4, 3.
        {"solid",
         [&] {
             // The corners go in as a, b, d, c. Reading them in the order 1, 2, 4, 3 restores the
             // square's outline a, b, c, d.
             SolidEntity s = new_solid(a, b, d, c);
             s.invisible_edges = 15;
             return s;
         }(),
         {{a, b}, {b, c}, {c, d}, {d, a}}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Order and direction count too, since each pair must run from its start corner to its end
        // corner.
        EXPECT_EQ(face_edges(t.face), t.want);
    }
}
