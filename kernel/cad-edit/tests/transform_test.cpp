// Transforms of records and selections: rotate, scale (negative factors too), mirror (arcs,
// ellipses, bulged polylines, blocks, texts after MIRRTEXT, dimensions), align, stretch and
// arrays.
#include <cmath>
#include <limits>
#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/hatch_as_read.h"

#include "cad/edit/transform.h"
#include "edit_fixture.h"

namespace cad::edit {
namespace {

using namespace testing;
using core::Point2D;

// Every sampled point of the source, mapped, lies on the result: the record was transformed as
// a whole curve, whatever its fields look like.
void expect_curve_mapped(const Entity& before, const Entity& after, const PlaneMap& m) {
    // Both records are turned into curves first, so a map is free to change how a curve is written
    // down: a mirrored arc may swap its two ends and still pass. The assert stops the check before
    // either curve is dereferenced if a record yields none.
    const auto a = geom::Curve::of(before), b = geom::Curve::of(after);
    ASSERT_TRUE(a && b);
    for (int i = 0; i <= 24; ++i) {
        // The range is walked in 24 equal steps, 25 samples with both ends included, so it has to
        // be finite. A mapped point is judged by its distance to the result, not against the same
        // parameter, because a mirror can reverse the direction of travel. The check runs one way,
        // source onto result; a result that is too long would pass it, hence the length comparison
        // below.
        const Point2D p = m.apply(a->point(a->lo() + (a->hi() - a->lo()) * i / 24.0));
        EXPECT_LT(b->distance(p), 1e-9) << core::entity_kind_name(before) << " sample " << i;
    }
    // Same extent: the length is scaled, not cut or doubled.
    EXPECT_NEAR(b->length(), a->length() * m.factor, 1e-8 * (1.0 + b->length()));
}

std::vector<Entity> curves() {
    // The two segments bend opposite ways, so a mirror has to flip the sign of both bulges. The
    // third value belongs to the last vertex, where no segment starts while the polyline is open.
    core::Polyline pl = core::new_polyline({P(0, 0), P(4, 0), P(6, 3)}, false);
    pl.bulges = {0.7, -0.4, 0.0};
    core::Ellipse el = core::new_ellipse(P(1, 2), P(3, 1), 0.4);
    // Only part of the ellipse is used: on a whole one, wrongly mapped start and end parameters
    // would trace the same points and go unnoticed.
    el.start_param = 0.5;
    el.end_param = 4.0;
    return {core::new_line(P(1, 1), P(4, 3)),
            core::new_arc(P(1, 1), 2, 0.3, 2.2),
            core::new_circle(P(2, 2), 1.5),
            pl,
            el,
            core::new_spline({P(0, 0), P(2, 5), P(5, -3), P(8, 2)}, 3)};
}

TEST(TransformRecord, EveryCurveKindFollowsEveryMap) {
    // Scaling, mirroring and alignment can refuse their input, so their results are dereferenced
    // here, with values they accept. The alignment takes a segment of length 1 along x onto one of
    // length 2 along y, which makes it a quarter turn, a factor of 2 and a move in one map.
    const std::vector<std::pair<const char*, PlaneMap>> maps = {
        {"rotate", PlaneMap::rotation({3, -1}, 1.1)},
        {"scale", *PlaneMap::scaling({3, -1}, 2.5)},
        {"scale negative", *PlaneMap::scaling({3, -1}, -2.0)},
        {"mirror", *PlaneMap::mirroring({0, 5}, {3, 9})},
        {"align", *PlaneMap::alignment({0, 0}, {1, 0}, {5, 5}, {5, 7})},
    };
    for (const auto& [name, m] : maps) {
        for (const Entity& e : curves()) {
            SCOPED_TRACE(name);
            // The map works in place, so it gets a copy; the source is still needed for the
            // comparison.
            Entity out = e;
            transform_record(out, m);
            expect_curve_mapped(e, out, m);
        }
    }
}

TEST(TransformRecord, NegativeScaleIsAHalfTurnNotSwappedAngles) {
    // The arc runs from (2, 0) to (1, 1) about (1, 0). Times -2 these become (-4, 0) and (-2, -2)
    // about (-2, 0), so the angles are pi and 1.5 pi: both grow by pi and keep their order. The
    // radius takes the factor's absolute value.
    Entity arc = core::new_arc(P(1, 0), 1, 0.0, kPi / 2.0);
    transform_record(arc, *PlaneMap::scaling({0, 0}, -2.0));
    const auto& a = core::entity_get<core::Arc>(arc);
    expect_point(a.center, -2, 0);
    EXPECT_DOUBLE_EQ(a.radius, 2.0);
    EXPECT_NEAR(a.start_angle, kPi, 1e-12);
    EXPECT_NEAR(a.end_angle, 1.5 * kPi, 1e-12);
    // A factor this close to zero would collapse the record, so no map is made and the result
    // tests false. Callers have to check it before dereferencing.
    EXPECT_FALSE(PlaneMap::scaling({0, 0}, 1e-13));
}

TEST(TransformRecord, MirrorArcAboutAVerticalLineThroughItsCentre) {
    Entity arc = core::new_arc(P(0, 0), 3, 0.0, kPi / 2.0);
    // The quarter from (3, 0) to (0, 3) lands on the one between (-3, 0) and (0, 3). Arcs run
    // counter-clockwise, so the image has to start at (0, 3) and end at (-3, 0): the images of the
    // two ends change places. Comparing cosines leaves the angles free to differ by whole turns.
    transform_record(arc, *PlaneMap::mirroring({0, 0}, {0, 1}));
    const auto& a = core::entity_get<core::Arc>(arc);
    EXPECT_DOUBLE_EQ(a.radius, 3.0);
    EXPECT_NEAR(std::cos(a.start_angle), 0.0, 1e-12);  // starts at the top
    EXPECT_NEAR(std::cos(a.end_angle), -1.0, 1e-12);   // ends on the left
}

TEST(TransformRecord, MirroredBlockKeepsARightHandedFrame) {
    core::BlockEntity b = core::new_block_entity("B", P(2, 1), {});
    b.rotation = 0.3;
    b.scale_x = 2.0;
    b.scale_y = 3.0;
    Entity e = b;
    const PlaneMap m = *PlaneMap::mirroring({0, 0}, {0, 1});
    // A mirror reverses handedness, which a rotation alone can't express, so one scale has to turn
    // negative. Rotation pi - 0.3 with scales 2 and -3 describes the same image as rotation -0.3
    // with scales -2 and 3. The checks below therefore compare the scaled axes, not the separate
    // fields, and accept either form.
    transform_record(e, m);
    const auto& r = core::entity_get<core::BlockEntity>(e);
    expect_point(r.insert_point, -2, 1);
    // The block's own x axis, scaled, maps onto the image of the old one.
    const Point2D ex{std::cos(r.rotation) * r.scale_x, std::sin(r.rotation) * r.scale_x};
    const Point2D want_x = m.apply_vector({std::cos(0.3) * 2.0, std::sin(0.3) * 2.0});
    expect_point(ex, want_x.x, want_x.y, 1e-12);
    const Point2D ey{-std::sin(r.rotation) * r.scale_y, std::cos(r.rotation) * r.scale_y};
    const Point2D want_y = m.apply_vector({-std::sin(0.3) * 3.0, std::cos(0.3) * 3.0});
    expect_point(ey, want_y.x, want_y.y, 1e-12);
}

// The points p1 and p2 span the mirror line; the fields after the mode are the values expected
// afterwards. The width sign is compared with the whole width factor, which works because the text
// starts with a factor of size 1.
struct TextCase {
    const char* name;
    Point2D p1, p2;
    TextMirror mode;
    double rotation;
    double width_sign;
    int align_h, align_v;
};

TEST(TransformRecord, MirroredTextFollowsMirrtext) {
    // In mirrored mode a flip about a horizontal line is stored as a negative width plus a half
    // turn: (x, y) goes to (-x, y), then to (x, -y). In readable mode the letters stay as they are
    // and the alignment changes instead: text running right from x = 2 has an image running left
    // from x = -2, which is right-aligned text there.
    const std::vector<TextCase> cases = {
        {"mirrored, vertical line", {0, 0}, {0, 1}, TextMirror::Mirrored, 0.0, -1.0, 0, 0},
        {"mirrored, horizontal line", {0, 0}, {1, 0}, TextMirror::Mirrored, kPi, -1.0, 0, 0},
        {"readable, vertical line: reads on, right-aligned",
         {0, 0},
         {0, 1},
         TextMirror::Readable,
         0.0,
         1.0,
         2,
         0},
        {"readable, horizontal line: upright, hangs from its top",
         {0, 0},
         {1, 0},
         TextMirror::Readable,
         0.0,
         1.0,
         0,
         3},
    };
    for (const auto& c : cases) {
        Entity e = core::new_text(P(2, 3), "ABC", 2.0);
        transform_record(e, *PlaneMap::mirroring(c.p1, c.p2), c.mode);
        const auto& t = core::entity_get<core::TextEntity>(e);
        // The remainder folds the difference into -pi to pi, so a rotation stored as -pi counts as
        // the expected pi.
        EXPECT_NEAR(std::remainder(t.rotation - c.rotation, 2.0 * kPi), 0.0, 1e-12) << c.name;
        EXPECT_EQ(t.width_factor, c.width_sign) << c.name;
        EXPECT_EQ(t.alignment_h, c.align_h) << c.name;
        EXPECT_EQ(t.alignment_v, c.align_v) << c.name;
        EXPECT_EQ(t.height, 2.0) << c.name;
    }
}

TEST(TransformRecord, DimensionPointsAndMeasurementFollow) {
    core::DimensionEntity d = core::new_dimension(core::DimAligned{P(0, 0), P(4, 0)}, P(2, 2));
    d.text_position = P(2, 3);
    // The measurement is stored beside the points and not derived from them on reading, so a map
    // has to scale it too: 4 becomes 8 under a factor of 2.
    d.actual_measurement = 4.0;
    Entity e = d;
    transform_record(e, *PlaneMap::scaling({0, 0}, 2.0));
    const auto& r = core::entity_get<core::DimensionEntity>(e);
    expect_point(std::get<core::DimAligned>(r.dimension_type).end, 8, 0);
    expect_point(r.text_position, 4, 6);
    EXPECT_DOUBLE_EQ(r.actual_measurement, 8.0);
    // The mirror acts on the dimension already scaled, so its end goes from (8, 0) to (-8, 0).
    // Reading it back through the same alternative also shows that the dimension keeps its type.
    transform_record(e, *PlaneMap::mirroring({0, 0}, {0, 1}));
    expect_point(
        std::get<core::DimAligned>(core::entity_get<core::DimensionEntity>(e).dimension_type).end,
        -8, 0);
}

TEST(TransformOps, RotateCopyMirrorAndLockedLayers) {
    Drawing d;
    const EntityId l = d.line(0, 0, 10, 0);
    const EntityId locked = d.line(0, 1, 10, 1);
    core::Layer frozen = core::new_layer("Locked");
    // Only the locked flag is set, whatever the variable is called. The line refers to the layer
    // by id, so the layer has to be in the document before the first edit for the lock to be
    // found.
    frozen.locked = true;
    core::entity_props(*core::get_entity(d.doc, locked)).layer = frozen.id;
    d.doc.layers.insert(frozen);
    // The result lists the records changed, not those asked for: the locked line is left out
    // without the call failing for the other one.
    EXPECT_EQ(rotate_entities(d.doc, {l, locked}, {0, 0}, kPi / 2.0), std::vector<EntityId>{l});
    expect_point(d.as<core::Line>(l).end, 0, 10, 1e-12);
    expect_point(d.as<core::Line>(locked).end, 10, 1);
    // The steps build on each other. The line now ends at (0, 10), so its copy ends at (5, 15),
    // while the source stays put and is mirrored about x = 3 to end at (6, 10).
    const auto copies = copy_entities(d.doc, {l}, {0, 0}, {5, 5});
    ASSERT_EQ(copies.size(), 1u);
    d.expect_header_kept(copies[0], l);
    expect_point(d.as<core::Line>(copies[0]).end, 5, 15, 1e-12);
    const auto mirrored = mirror_entities(d.doc, {l}, {3, 0}, {3, 1}, false);
    ASSERT_EQ(mirrored.size(), 1u);
    // Without a copy the line itself is mirrored: a change of it, not a new line.
    EXPECT_EQ(mirrored[0], l);
    expect_point(d.as<core::Line>(mirrored[0]).end, 6, 10, 1e-12);
    // Two equal points give no mirror line, so nothing is changed or copied and the list comes
    // back empty.
    EXPECT_TRUE(mirror_entities(d.doc, {mirrored[0]}, {1, 1}, {1, 1}, true).empty());
}

// A selection is refused when a map carries a record past the finite numbers, wherever it lies:
// far-out records (filed with boxes past a float's range) and block references are judged
// record by record, also under an ordinary offset or factor.
TEST(TransformOps, RangeIsJudgedForFarRecordsUnderOrdinaryMaps) {
    constexpr double kTop = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        double x;  // where the line starts and ends along x
        PlaneMap map;
        bool leaves;
    };
    // Neighbouring doubles near the top lie about 2e292 apart, so adding 1e299 there overflows,
    // while 1e300 + 1e10 rounds back to 1e300. Doubling 1e308 passes the limit of about 1.8e308.
    // The turn multiplies the large x by a sine and a cosine, both below 1, so it stays finite.
    // The size of the offset or of the coordinate alone thus decides nothing.
    const std::vector<Case> cases = {
        {"near, moved", 5, PlaneMap::translation({1e299, 0}), false},
        {"far, moved a little", 1e300, PlaneMap::translation({1e10, 0}), false},
        {"at the top, moved on", kTop, PlaneMap::translation({1e299, 0}), true},
        {"at the top, moved back", kTop, PlaneMap::translation({-1e299, 0}), false},
        {"far, doubled", 1e308, *PlaneMap::scaling({0, 0}, 2.0), true},
        {"far, turned", kTop, PlaneMap::rotation({0, 0}, 0.5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        const EntityId l = d.line(c.x, 0, c.x, 1);
        EXPECT_EQ(transform_leaves_range(d.doc, {l}, c.map), c.leaves);
    }
    // A block reference's scales under a factor, which its box does not show: an upright
    // member keeps the box narrow however wide the reference's x scale.
    Drawing d;
    // The member lies on x = 0, so the reference's box has no width even at an x scale of 1e300. A
    // move leaves the scales alone, but a factor of 1e10 would take that scale to 1e310, past the
    // largest double. The insertion point is the origin and stays there, so only the scale can
    // reveal the overflow.
    core::put_block_definition(d.doc, "B", {d.line(0, 0, 0, 1)}, P(0, 0));
    core::BlockEntity ref = core::new_block_entity("B", P(0, 0), {});
    ref.scale_x = 1e300;
    const EntityId r = d.add(ref);
    EXPECT_FALSE(transform_leaves_range(d.doc, {r}, PlaneMap::translation({5, 5})));
    EXPECT_TRUE(transform_leaves_range(d.doc, {r}, *PlaneMap::scaling({0, 0}, 1e10)));
}

// Hatches read with their boundary paths hand them on to their copies, each copy its own hatch's
// paths, while the copies of other kinds get none; every copy is found by its id at once.
TEST(TransformOps, CopiedHatchesTakeTheirOwnReadPathsAlong) {
    Drawing d;
    const auto square = [](double x) {
        return std::vector<std::vector<core::Point3D>>{
            {P(x, 0), P(x + 1, 0), P(x + 1, 1), P(x, 1)}};
    };
    // Lines sit at the even positions and hatches at the odd ones; the checks below rely on the
    // copies coming back in this order.
    const std::vector<EntityId> sources = {
        d.line(0, 0, 1, 1), d.add(core::new_hatch("SOLID", square(0))), d.line(2, 0, 3, 1),
        d.add(core::new_hatch("SOLID", square(5)))};
    for (const std::size_t k : {1u, 3u}) {
        core::HatchAsRead kept;
        // Each entry carries the fingerprint of its own hatch's loops. The squares start at x = 0
        // and x = 5, so entries swapped between the two copies would show.
        kept.boundaries_fingerprint = core::loops_fingerprint(square(k == 1 ? 0 : 5));
        core::edit_member<&core::Document::hatches_as_read>(d.doc)[sources[k]] = kept;
    }
    const auto copies = copy_entities(d.doc, sources, {0, 0}, {0, 10});
    ASSERT_EQ(copies.size(), sources.size());
    for (std::size_t k = 0; k < copies.size(); ++k) {
        ASSERT_TRUE(d.has(copies[k])) << k;
        const auto it = d.doc.hatches_as_read.find(copies[k]);
        if (k % 2 == 0) {
            EXPECT_EQ(it, d.doc.hatches_as_read.end()) << k;
            continue;
        }
        ASSERT_NE(it, d.doc.hatches_as_read.end()) << k;
        const auto& moved = d.as<core::Hatch>(copies[k]).boundaries;
        EXPECT_DOUBLE_EQ(moved[0][0].x, k == 1 ? 0.0 : 5.0);
        EXPECT_DOUBLE_EQ(moved[0][0].y, 10.0);
        // The entry has to match the moved loops. A fingerprint carried over unchanged would still
        // describe the source's square, 10 units lower.
        EXPECT_EQ(it->second.boundaries_fingerprint, core::loops_fingerprint(moved)) << k;
    }
}

// A move, turn, scale or mirror in place keeps, for each record of the kinds it changes only in
// their reals, those reals alone; undo writes them back into the record the map made and gives
// each record bit for bit, redo the mapped record again. Texts with rare fields, texts under a
// mirror (which may flip their alignment) and other kinds keep their whole record.
TEST(TransformOps, MappedRecordsUndoAndRedoBitForBit) {
    core::Polyline wide = core::new_polyline({P(0, 0), P(4, 0), P(6, 3)}, true);
    // The polyline is closed and has three segments but only two bulges, so the lists differ in
    // length and undo has to bring each back as it was.
    wide.bulges = {0.7, -0.4};
    wide.vertex_widths = {{P(0, 0), 0.2, 0.5, 0.25}, {P(4, 0), 0.0, 1.0, 2.0}};
    core::Circle tilted = core::new_circle(P(2, 2), 1.5);
    // A unit vector, since 0.36 + 0.64 = 1, tilted away from the z axis.
    tilted.extrusion = {0.0, 0.6, 0.8};
    core::TextEntity aligned = core::new_text(P(2, 3), "Room 123456789", 2.0);
    aligned.rotation = 0.3;
    aligned.alignment_h = 2;
    core::TextEntity rare = core::new_text(P(2, 3), "oblique", 2.0);
    rare.edit_rare().first_alignment_point = P(9, 3);
    rare.edit_rare().oblique_angle = 0.2;
    const struct {
        const char* what;
        Entity record;
        bool reals_alone;  // under a map that is not a mirror
    } records[] = {
        {"line", core::new_line(P(1.1, 1.3), P(4.7, 3.9)), true},
        {"circle", core::new_circle(P(2.3, 2.1), 1.5), true},
        {"tilted circle", tilted, true},
        {"arc", core::new_arc(P(1, 1), 2, 0.3, 2.2), true},
        {"point", core::new_point(P(0.1, 0.7)), true},
        {"polyline", wide, true},
        {"text", aligned, true},
        {"text with rare fields", rare, false},
        {"ellipse", core::new_ellipse(P(1, 2), P(3, 1), 0.4), false},
    };
    // The offset 1e7 / 3 has no exact double. Adding it to 0.7 drops low bits that subtracting it
    // can't restore, so undo by the inverse map would fail the exact comparisons below; the old
    // values have to be kept.
    const std::pair<const char*, PlaneMap> maps[] = {
        {"move", PlaneMap::translation({0.1, 1e7 / 3.0})},
        {"rotate", PlaneMap::rotation({3, -1}, 1.1)},
        {"scale negative", *PlaneMap::scaling({3, -1}, -2.7)},
        {"mirror", *PlaneMap::mirroring({0, 5}, {3, 9})},
    };
    for (const auto& [name, map] : maps) {
        for (const auto& r : records) {
            SCOPED_TRACE(std::string(name) + " " + r.what);
            Drawing d;
            const EntityId id = d.add(r.record);
            const Entity before = d.get(id);
            const core::UndoStep step = core::record_changes(d.doc, [&](core::Document& doc) {
                EXPECT_EQ(transform_entities(doc, {id}, map), std::vector<EntityId>{id});
            });
            const Entity after = d.get(id);
            ASSERT_EQ(step.size(), 1u);
            const auto* mapped = std::get_if<core::Mapped>(&step[0]);
            ASSERT_NE(mapped, nullptr);
            const bool text = core::entity_is<core::TextEntity>(before);
            // Two conditions decide what the step keeps. The plain text keeps its reals alone
            // under the move, turn and scale but its whole record under the mirror, while a circle
            // keeps its reals under all four maps.
            EXPECT_EQ(mapped->reals() != nullptr, r.reals_alone && !(map.mirror && text));
            // The second round shows that undo and redo leave the step usable: the same one is
            // applied again and must give equally exact results.
            for (int round = 0; round < 2; ++round) {
                core::undo_step(d.doc, step);
                EXPECT_TRUE(d.get(id) == before) << "undo " << round;
                core::redo_step(d.doc, step);
                EXPECT_TRUE(d.get(id) == after) << "redo " << round;
            }
        }
    }
}

TEST(TransformOps, MirrorReadsMirrtextFromTheDrawing) {
    Drawing d;
    const EntityId t = d.add(core::new_text(P(2, 3), "ABC", 2.0));
    // The variable has to be set before the call, because the mirror takes no text mode as an
    // argument and reads it from the document.
    core::edit_member<&core::Document::sys_vars>(d.doc).set_sysvar_int("MIRRTEXT", 0);
    const auto out = mirror_entities(d.doc, {t}, {0, 0}, {0, 1}, true);
    EXPECT_GT(d.as<core::TextEntity>(out[0]).width_factor, 0.0);
}

TEST(Align, MovesTurnsAndScalesEveryKind) {
    Drawing d;
    const EntityId l = d.line(0, 0, 1, 0);
    const EntityId c = d.add(core::new_circle(P(1, 0), 1));
    const EntityId t = d.add(core::new_text(P(1, 0), "T", 1.0));
    // The source segment has length 1 and its destination length 2 pointing up, so the map
    // doubles, turns by 90 degrees and takes the origin to (5, 5). The point (1, 0), shared by the
    // line's end, the circle's centre and the text, lands on (5, 7).
    const auto got = align_entities(d.doc, {l, c, t}, {0, 0}, {1, 0}, {5, 5}, {5, 7});
    ASSERT_TRUE(std::holds_alternative<std::vector<EntityId>>(got));
    expect_point(d.as<core::Line>(l).start, 5, 5, 1e-12);
    expect_point(d.as<core::Line>(l).end, 5, 7, 1e-12);
    EXPECT_NEAR(d.as<core::Circle>(c).radius, 2.0, 1e-12);
    expect_point(d.as<core::Circle>(c).center, 5, 7, 1e-12);
    EXPECT_NEAR(d.as<core::TextEntity>(t).height, 2.0, 1e-12);
    EXPECT_NEAR(d.as<core::TextEntity>(t).rotation, kPi / 2.0, 1e-12);
    // Both pairs coincide here, yet the message names the source points: they are judged first.
    // The next call has a valid source pair and so reaches the destination check.
    const auto bad = align_entities(d.doc, {l}, {3, 3}, {3, 3}, {1, 1}, {1, 1});
    EXPECT_EQ(std::get<core::DocumentError>(bad).message(),
              "Invalid input: Source points are degenerate (coincident)");
    const auto bad2 = align_entities(d.doc, {l}, {0, 0}, {3, 3}, {1, 1}, {1, 1});
    EXPECT_EQ(std::get<core::DocumentError>(bad2).message(),
              "Invalid input: Destination points are degenerate (coincident)");
}

TEST(Stretch, MovesExactlyThePointsInsideTheWindow) {
    Drawing d;
    const EntityId pl = d.add(core::new_polyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, true));
    const EntityId l = d.line(0, 5, 9, 5);
    const EntityId c = d.add(core::new_circle(P(20, 20), 1));
    const EntityId a = d.add(core::new_arc(P(0, 0), 5, 0.0, kPi / 2.0));  // ends (5,0) and (0,5)
    // The window spans x from 8 to 12 and y from -1 to 11. It holds two polyline vertices and the
    // line's end at (9, 5). The circle and both arc ends lie outside, so they are missing from the
    // result.
    const auto changed = stretch_entities(d.doc, {pl, l, c, a}, {8, -1}, {12, 11}, {3, 1});
    EXPECT_EQ(changed, (std::vector<EntityId>{pl, l}));
    const auto& v = d.as<core::Polyline>(pl).vertices;
    expect_point(v[0], 0, 0);
    expect_point(v[1], 13, 1);
    expect_point(v[2], 13, 11);
    expect_point(v[3], 0, 10);
    expect_point(d.as<core::Line>(l).end, 12, 6);
    expect_point(d.as<core::Line>(l).start, 0, 5);
    // One arc end inside: that end moves, the other and the included angle stay.
    stretch_entities(d.doc, {a}, {4, -1}, {6, 1}, {1, 0});
    const auto cv = geom::Curve::of(d.get(a));
    expect_point(cv->point(cv->lo()), 6, 0, 1e-9);
    expect_point(cv->point(cv->hi()), 0, 5, 1e-9);
    EXPECT_NEAR(cv->hi() - cv->lo(), kPi / 2.0, 1e-12);
}

TEST(Stretch, ARecordInsideTheWindowMovesWholeAndComesBackOnUndo) {
    // Moved whole: the record is what the displacement's translation makes of it. A polyline
    // whose width point stands off its vertex is stretched point by point instead: the width
    // point goes onto the moved vertex.
    core::Polyline wide = core::new_polyline({P(1, 1), P(3, 1), P(3, 2)}, false);
    wide.bulges = {0.4, 0.0, 0.0};
    wide.vertex_widths = {{P(1, 1), 0.4, 0.1, 0.2}, {P(3, 1), 0.0, 0.2, 0.3}};
    core::Polyline off = wide;
    // The copy needs an id of its own, because both polylines go into the same drawing and are
    // looked up by id.
    off.props.id = EntityId::random();
    off.vertex_widths[1].point = P(3.5, 1);
    const struct {
        const char* what;
        Entity record;
        bool whole;  // lies inside the window
    } records[] = {
        {"line", core::new_line(P(1, 1), P(4, 3)), true},
        {"arc", core::new_arc(P(3, 3), 1, 0.3, 2.2), true},
        {"circle", core::new_circle(P(2, 2), 1.5), true},
        {"text", core::new_text(P(2, 3), "A", 1.0), true},
        {"polyline with widths", wide, true},
        {"polyline with a width point off its vertex", off, false},
        {"line with one end outside", core::new_line(P(1, 1), P(40, 3)), false},
    };
    Drawing d;
    std::vector<EntityId> ids;
    for (const auto& r : records) ids.push_back(d.add(r.record));
    std::vector<Entity> before;
    // The snapshots come from the drawing, not from the table, so undo is compared with what was
    // really stored.
    for (const EntityId& id : ids) before.push_back(d.get(id));
    const Point2D shift{0.1, 1e7 / 3.0};
    const core::UndoStep step = core::record_changes(d.doc, [&](core::Document& doc) {
        // All ids come back in the order given, including those of the two records that are not
        // moved whole.
        EXPECT_EQ(stretch_entities(doc, ids, {0, 0}, {10, 10}, shift), ids);
    });
    std::vector<Entity> after;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(records[k].what);
        after.push_back(d.get(ids[k]));
        if (!records[k].whole) continue;
        // The expected record is built with the same translation and compared for equality,
        // without a tolerance, so even a rounding difference between the two routes would show.
        Entity moved = before[k];
        transform_record(moved, PlaneMap::translation(shift));
        EXPECT_TRUE(after[k] == moved);
    }
    // The width point stood at (3.5, 1) beside the vertex (3, 1). A plain move would put it at x =
    // 3.6; 3.1 shows that it was set onto the moved vertex.
    expect_point(entity_get<core::Polyline>(after[5]).vertex_widths[1].point, 3.1, 1 + 1e7 / 3.0);
    expect_point(entity_get<core::Line>(after[6]).start, 1.1, 1 + 1e7 / 3.0);
    expect_point(entity_get<core::Line>(after[6]).end, 40, 3);
    for (int round = 0; round < 2; ++round) {
        core::undo_step(d.doc, step);
        for (std::size_t k = 0; k < ids.size(); ++k)
            EXPECT_TRUE(d.get(ids[k]) == before[k]) << records[k].what << " undo " << round;
        core::redo_step(d.doc, step);
        for (std::size_t k = 0; k < ids.size(); ++k)
            EXPECT_TRUE(d.get(ids[k]) == after[k]) << records[k].what << " redo " << round;
    }
}

TEST(Arrays, RectangularAndPolarWithAndWithoutTurning) {
    Drawing d;
    const EntityId src = d.add(core::new_text(P(10, 0), "A", 1.0));
    // Three rows 10 apart and four columns 20 apart make 12 places, and the source fills one,
    // leaving 11 copies. They run along a row first: the first three fill the source's row, so
    // index 3 opens the second row at (10, 10).
    const auto grid = std::get<std::vector<EntityId>>(array_rectangular(d.doc, src, 3, 4, 10, 20));
    ASSERT_EQ(grid.size(), 11u);
    expect_point(d.as<core::TextEntity>(grid[0]).position, 30, 0);
    expect_point(d.as<core::TextEntity>(grid[3]).position, 10, 10);
    EXPECT_EQ(std::get<std::string>(array_rectangular(d.doc, src, 0, 3, 5, 5)),
              "Array dimensions must be at least 1x1");
    // A 1 by 1 array is valid and holds just the source, so it gives an empty list and not an
    // error.
    EXPECT_TRUE(std::get<std::vector<EntityId>>(array_rectangular(d.doc, src, 1, 1, 5, 5)).empty());
    // The item count includes the source, so four items over a full turn give three copies 90
    // degrees apart, the first at (0, 10). In the run without turning, index 1 stands at 180
    // degrees and its rotation is still exactly zero: only its position went round.
    const auto turned =
        std::get<std::vector<EntityId>>(array_polar(d.doc, src, 4, 2.0 * kPi, {0, 0}, true));
    ASSERT_EQ(turned.size(), 3u);
    expect_point(d.as<core::TextEntity>(turned[0]).position, 0, 10, 1e-12);
    EXPECT_NEAR(d.as<core::TextEntity>(turned[0]).rotation, kPi / 2.0, 1e-12);
    const auto kept =
        std::get<std::vector<EntityId>>(array_polar(d.doc, src, 4, 2.0 * kPi, {0, 0}, false));
    expect_point(d.as<core::TextEntity>(kept[1]).position, -10, 0, 1e-12);
    EXPECT_EQ(d.as<core::TextEntity>(kept[1]).rotation, 0.0);
    EXPECT_EQ(std::get<std::string>(array_polar(d.doc, src, 1, kPi, {0, 0}, true)),
              "Polar array must have at least 2 items");
    EXPECT_EQ(std::get<std::string>(array_polar(d.doc, EntityId::random(), 3, kPi, {0, 0}, true)),
              "Source entity not found");
}

}  // namespace
}  // namespace cad::edit
