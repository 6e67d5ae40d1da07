// Readers of the reference and annotation kinds: INSERT and MINSERT with their ATTRIB records,
// DIMENSION, MULTILEADER, TABLE, VIEWPORT and the underlays.
#include <algorithm>
#include <cmath>
#include "cad/core/change_journal.h"
#include "cad/dxf/dimension_record.h"

#include "entity_fields.h"
#include "reader_entities.h"

namespace cad::dxf::detail {

using core::Point3D;

namespace {

// Builds one attribute from its own record, with a default for each missing code. It does not look
// at the INSERT that owns it, so the flip for a reversed extrusion is decided here from the
// ATTRIB's own data.
core::AttributeRef read_attrib(const Record& r) {
    core::AttributeRef a;
    a.tag = r.text_or(2, "TAG");
    a.value = r.text_or(1, "");
    a.flags = r.int_or(70, 0);
    a.position = point_at(r, 10);
    a.height = r.real_or(40, 2.5);
    a.rotation = r.angle_or(50, 0.0);
    a.generation_flags = r.int_or(71, 0);
    // A reversed extrusion mirrors the X axis: x 10 with rotation 0.5 becomes x -10 with rotation
    // -0.5, and mirror_x records that the text itself is mirrored.
    if (is_flipped_extrusion(r)) {
        a.mirror_x = true;
        a.position.x = -a.position.x;
        a.rotation = -a.rotation;
    }
    return a;
}

// The tolerance is absolute, whatever the size of the coordinates.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-10; }

// Z is left out, so points at different heights over the same spot have distance 0.
double planar_distance(const Point3D& a, const Point3D& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Two equal points give atan2(0, 0), which is 0, so callers get a usable angle but not a
// meaningful one.
double direction(const Point3D& from, const Point3D& to) {
    return normalize_angle(std::atan2(to.y - from.y, to.x - from.x));
}

// Where the lines a1-a2 and b1-b2 cross; the midpoint of a2 and b2 when they are parallel.
Point3D crossing(const Point3D& a1, const Point3D& a2, const Point3D& b1, const Point3D& b2) {
    const double dax = a2.x - a1.x, day = a2.y - a1.y, dbx = b2.x - b1.x, dby = b2.y - b1.y;
    const double den = dax * dby - day * dbx;
    // The denominator is the cross product of the two directions. It is also zero when either pair
    // of points coincides, so this test guards the division below in that case too.
    if (std::fabs(den) < 1e-12) return {(a2.x + b2.x) / 2, (a2.y + b2.y) / 2, 0.0};
    // t counts in lengths of a1-a2 and is not limited to 0..1, so the crossing may lie beyond both
    // pairs. For (0,0)-(1,0) and (4,-1)-(4,1), t is 8 / 2 = 4 and the crossing is (4,0).
    const double t = ((b1.x - a1.x) * dby - (b1.y - a1.y) * dbx) / den;
    return {a1.x + t * dax, a1.y + t * day, 0.0};
}

// The standard angular, diameter and radius dimensions (types 2 to 5), or none.
std::optional<core::DimensionType> standard_round_dimension(const Record& r, std::int32_t type,
                                                            const Point3D& d, double& measurement) {
    // Both coordinates have to be readable numbers, not merely present, before 15 is used as a
    // point.
    const bool has15 = r.real_value(15) && r.real_value(25);
    const Point3D p15 = point_at(r, 15);
    // Here 10 and 15 are opposite ends of the diameter. With (0,0) and (10,0) the centre is (5,0),
    // the radius 5 and the measurement 10, unless 42 gives one.
    if (type == 3 && has15) {
        const Point3D c{(d.x + p15.x) / 2, (d.y + p15.y) / 2, 0.0};
        const double radius = planar_distance(d, p15) / 2;
        measurement = r.real_or(42, 2 * radius);
        return core::DimDiametric{c, radius};
    }
    // For a radius 10 is the centre and 15 a point on the arc, so the distance is not halved as it
    // is for the diameter.
    if (type == 4 && has15) {
        const double radius = planar_distance(d, p15);
        measurement = r.real_or(42, radius);
        return core::DimRadial{{d.x, d.y, 0.0}, radius};
    }
    const bool has13 = r.has(13) && r.has(23), has14 = r.has(14) && r.has(24);
    // Returning none is no failure of the whole record: read_dimension then goes on to its linear
    // reading. A diameter or radius without a usable 15 also ends up returning none.
    if (!has13 || !has14) return std::nullopt;
    const Point3D p13 = point_at(r, 13), p14 = point_at(r, 14);
    Point3D center;
    double start = 0.0, end = 0.0;
    if (type == 5 && has15) {
        center = {p15.x, p15.y, 0.0};
        start = direction(center, p13);
        end = direction(center, p14);
    } else if (type == 2 && has15) {
        center = crossing(p13, p14, p15, d);
        // The end farther from the crossing gives the direction, because the nearer one may lie on
        // the crossing itself, where no direction exists. On a tie the first point is taken.
        auto far = [&](const Point3D& a, const Point3D& b) {
            return planar_distance(center, a) >= planar_distance(center, b) ? a : b;
        };
        start = direction(center, far(p13, p14));
        end = direction(center, far(d, p15));
    } else {
        return std::nullopt;
    }
    // The arc point tells which of the two angles between the lines is meant: 16, else 10 for
    // the three-point form (there 10 places the arc), else the text.
    Point3D arc = r.has(16) ? point_at(r, 16) : type == 5 ? d : point_at(r, 11, d);
    const double a = direction(center, arc);
    // The sweep runs from start to end, so swapping the two selects the rest of the circle. With
    // start 0, end 1.5 and the arc point at 3, 3 lies past 1.5 and the pair becomes start 1.5, end
    // 0.
    if (normalize_angle(a - start) > normalize_angle(end - start)) std::swap(start, end);
    // This has to follow the swap, since the fallback measures the sweep that was finally chosen.
    measurement = r.real_or(42, normalize_angle(end - start));
    return core::DimAngular{center, start, end};
}

}  // namespace

// Reads the block's own fields first, then the array, then applies the flip, and last takes the
// attribute records that follow the INSERT in the stream. The flip negates values already read, so
// it cannot move ahead of read_schema_fields.
std::optional<core::Entity> read_insert(EntityInput& in) {
    const Record& r = in.record;
    core::BlockEntity b = core::new_block_entity("*UNNAMED", {}, {});
    read_schema_fields(r, b);
    // 70 counts columns and 71 rows. Both are bounded so that an array cannot explode.
    std::int32_t cols = std::clamp(r.int_or(70, 1), 1, kMaxArrayCount);
    // Clamping to at least 1 turns a count of 0 or below into a single row, which also keeps the
    // division below from dividing by zero.
    std::int32_t rows = std::clamp(r.int_or(71, 1), 1, kMaxArrayCount);
    // Two counts within their own limits may still multiply to too many cells. The product is
    // taken in 64 bits so that it cannot overflow; rows are kept and columns cut, but not below 1.
    if (static_cast<std::int64_t>(rows) * cols > kMaxArrayCells) {
        cols = static_cast<std::int32_t>(std::max<std::int64_t>(1, kMaxArrayCells / rows));
    }
    // The array values go into a copy first, so that edit_rare is called just when they differ
    // from what the block already holds.
    core::RareBlockFields array = b.rare();
    array.row_count = rows;
    array.column_count = cols;
    array.column_spacing = r.real_or(44, 0.0);
    array.row_spacing = r.real_or(45, 0.0);
    if (array != b.rare()) b.edit_rare() = std::move(array);  // a MINSERT
    // The insert point, the rotation and the X scale are negated together; changing one without
    // the others would place or turn the block wrongly.
    if (is_flipped_extrusion(r)) {
        b.insert_point.x = -b.insert_point.x;
        b.rotation = -b.rotation;
        b.scale_x = -b.scale_x;
    }
    // The name is peeked at before the record is taken, so the first record that is not an ATTRIB
    // stays in the stream for the next reader.
    while (in.following.peek_name() == "ATTRIB") {
        in.following.next(in.scratch);
        b.attributes.push_back(read_attrib(Record(in.scratch)));
    }
    // The end record is skipped if present but not demanded; an INSERT without one is still
    // accepted.
    if (in.following.peek_name() == "SEQEND") in.following.skip();
    return b;
}

// The forms are tried from the most specific to the most general: own data, the records with names
// of their own, two special values of 70, the standard round kinds, and last ordinate, aligned and
// linear. Missing points fall back in a chain: 11 and 13 on 10, 14 on 11. None comes back just for
// a record with nothing to measure.
std::optional<core::Entity> read_dimension(EntityInput& in) {
    const Record& r = in.record;
    const Point3D d = point_at(r, 10);
    const Point3D t = point_at(r, 11, d);
    const Point3D p13 = point_at(r, 13, d);
    const Point3D p14 = point_at(r, 14, t);
    const std::int32_t v = r.int_or(70, 0);
    // The low three bits hold the type and the higher ones are flags: 70 is 64 + 6, an ordinate
    // along X. Some tests below use the whole value v on purpose.
    const std::int32_t type = v & 7;
    const bool standard = has_subclass_markers(r);
    const bool has15 = r.real_value(15) && r.real_value(25);

    // Every branch ends here, so the shared fields are filled alike. A missing style or block name
    // keeps the default of the new entity, and with_block = false leaves code 2 unread.
    auto finish = [&](core::DimensionType kind, double measurement, bool with_block = true) {
        core::DimensionEntity e = core::new_dimension(std::move(kind), d);
        e.text_position = t;
        e.actual_measurement = measurement;
        e.style_name = r.text_or(3, e.style_name);
        if (with_block) e.block_name = r.text_or(2, e.block_name);
        return e;
    };

    // Own values are read one after another, so the order of these calls is the format. The values
    // that depend on the kind come first, then the tolerances and the rotation; a read added or
    // left out in one case would shift all that follow.
    if (auto own = OwnData::of(r)) {
        // Our own record: the kind and what standard codes cannot hold, exactly.
        const std::int64_t kind = own->integer(0);
        // Kind 0 and unknown kinds stay linear, using the points from 13 and 14.
        core::DimensionType type_value = core::DimLinear{p13, p14};
        switch (kind) {
            case 1:
                type_value = core::DimAligned{p13, p14};
                break;
            case 2: {
                core::DimAngular a;
                a.center = own->point();
                a.start_angle = own->real();
                a.end_angle = own->real();
                type_value = a;
                break;
            }
            case 3:
            case 4: {
                const core::Point3D c = own->point();
                const double radius = own->real();
                if (kind == 3)
                    type_value = core::DimRadial{c, radius};
                else
                    type_value = core::DimDiametric{c, radius};
                break;
            }
            case 5:
                // The own data adds nothing for this kind: the points come from 13 and 14 and the
                // axis from bit 64 of 70.
                type_value = core::DimOrdinate{
                    p13, p14, (v & 64) != 0 ? core::OrdinateAxis::X : core::OrdinateAxis::Y};
                break;
            case 6: {
                core::DimArcLength a;
                a.center = own->point();
                a.start_angle = own->real();
                a.end_angle = own->real();
                a.radius = own->real();
                type_value = a;
                break;
            }
            case 7: {
                core::DimJogged j;
                j.center = own->point();
                j.radius = own->real();
                j.jog_angle = own->real();
                j.jog_distance = own->real();
                type_value = j;
                break;
            }
            default:
                break;
        }
        core::DimensionEntity e = finish(type_value, r.real_or(42, 0.0));
        e.tolerance_upper = own->real();
        e.tolerance_lower = own->real();
        e.rotation = own->real();
        // Files of earlier versions end here and keep the definition point in 10.
        if (!own->done()) {
            // These two replace what finish took from codes 10 and 2.
            e.definition_point = own->point();
            e.block_name = own->text();
        }
        if (auto o = r.first(1)) e.text_override = decode_text(*o);
        return e;
    }
    if (r.name() == "ARC_DIMENSION") {
        // 15 is the arc's centre, 13 and 14 its ends; 40 and 41 their angles in radians.
        const Point3D c{r.real_or(15, 0), r.real_or(25, 0), 0.0};
        core::DimArcLength a{c, r.real_value(40).value_or(direction(c, p13)),
                             r.real_value(41).value_or(direction(c, p14)), planar_distance(c, p13)};
        // Some programs leave both angles 0: the arc's ends then say where it runs.
        if (near(a.start_angle, a.end_angle)) {
            // Both angles are replaced together, and the span below is computed from the new ones.
            a.start_angle = direction(c, p13);
            a.end_angle = direction(c, p14);
        }
        // Taking the span round the circle keeps it right across angle 0. Without 42, radius 10
        // from angle 0 to 1.5 measures 15.
        const double span = normalize_angle(a.end_angle - a.start_angle);
        return finish(a, r.real_value(42).value_or(a.radius * span));
    }
    if (r.name() == "LARGE_RADIAL_DIMENSION") {
        // 10 is the centre, 13 the point on the arc, 15 the jog point, 40 the jog angle.
        const Point3D chord = point_at(r, 13, d);
        core::DimJogged j{{d.x, d.y, 0.0},
                          planar_distance(d, chord),
                          r.real_or(40, 0.0),
                          r.has(15) ? planar_distance(chord, point_at(r, 15)) : 0.0};
        return finish(j, r.real_value(42).value_or(j.radius));
    }
    // The whole of 70 has to be 5, with no flag set: 37, which is 32 + 5, goes on to the standard
    // angular reading. A record with both 13 and 14 is likewise left to it.
    if (v == 5 && has15 && !(r.has(13) && r.has(14))) {
        // The radius prefers 40 and the measurement below prefers 42, each falling back on the
        // other, so a record with one of the two fills both.
        double radius = r.real_value(40).value_or(r.real_or(42, 0.0));
        core::DimJogged j{{r.real_or(15, 0), r.real_or(25, 0), 0.0},
                          radius,
                          r.real_or(52, 0.0),
                          r.real_or(41, 0.0)};
        double m = r.real_value(42).value_or(r.real_or(40, 0.0));
        // Code 2 is not read as a block name for this form.
        return finish(j, m, false);
    }
    // This has to precede the type tests: 8 & 7 is 0, so the record would otherwise be read as
    // linear.
    if (v == 8 && has15) {
        core::DimArcLength a{{r.real_or(15, 0), r.real_or(25, 0), 0.0},
                             r.angle_or(50, 0.0),
                             r.angle_or(51, 0.0),
                             r.real_or(40, 0.0)};
        double m = r.real_value(42).value_or(a.radius * std::fabs(a.end_angle - a.start_angle));
        return finish(a, m);
    }
    // When the points needed for a round kind are missing, control falls through and the record is
    // read as linear instead of being lost.
    if (type >= 2 && type <= 5) {
        double m = 0.0;
        if (auto kind = standard_round_dimension(r, type, d, m)) {
            core::DimensionEntity e = finish(*kind, m);
            if (auto o = r.first(1)) e.text_override = decode_text(*o);
            return e;
        }
    }
    // The text sits on the definition point and the two measured points coincide, so nothing is
    // left to draw. A record without any of these points also ends here, because the fallbacks
    // make all four equal.
    if (near(t.x, d.x) && near(t.y, d.y) && near(p13.x, p14.x) && near(p13.y, p14.y) &&
        near(p13.z, p14.z)) {
        return std::nullopt;
    }
    if (type == 6) {
        // Bit 64 marks an ordinate along X; 128 only says the text was moved.
        const bool x_axis = (v & 64) != 0;
        core::DimOrdinate o{p13, p14, x_axis ? core::OrdinateAxis::X : core::OrdinateAxis::Y};
        return finish(o, x_axis ? p13.x : p13.y);
    }
    // A stored measurement wins; the planar distance from 13 to 14 is the fallback.
    double m = r.real_value(42).value_or(planar_distance(p13, p14));
    // Everything but type 1 becomes linear here, including type 7 and the round kinds that lacked
    // points.
    core::DimensionEntity e =
        type == 1 ? finish(core::DimAligned{p13, p14}, m) : finish(core::DimLinear{p13, p14}, m);
    e.rotation = r.angle_or(50, 0.0);
    if (auto o = r.first(1)) e.text_override = decode_text(*o);
    // Our own records carry tolerances in 53 and 54; in the standard record 53 is the text angle.
    if (!standard) {
        if (auto up = r.real_value(53)) e.tolerance_upper = *up;
        if (auto low = r.real_value(54)) e.tolerance_lower = *low;
    }
    return e;
}

namespace {

// The record's head and the pairs after its context data.
PairList mleader_after_context(const Record& r) {
    const PairSpan pairs = r.pairs();
    // The first pair, the record's head, is copied so that the result can be read as a record
    // again. At least one pair has to exist.
    PairList tail(pairs.begin(), pairs.begin() + 1);
    bool past = false;
    for (const GroupPair& p : r.body()) {
        if (past) tail.push_back(p);
        // The flag is set after the copy, so the 301 that closes the context is itself left out
        // and the tail starts with the pair behind it.
        past = past || p.code == 301;
    }
    return tail;
}

}  // namespace

// Three forms are tried in turn: own data, the standard context block and the older flat record.
// Each branch returns its own result, so they share no state beyond the prototype m and
// new_leader.
std::optional<core::Entity> read_mleader(EntityInput& in) {
    const Record& r = in.record;
    core::MLeaderEntity m = core::entity_schema<core::MLeaderEntity>().prototype();

    // Gives the leader a dogleg along +X as a starting value. The standard branch replaces it when
    // the leader closes; the flat record keeps it.
    auto new_leader = [](Point3D arrow) {
        core::MLeader l;
        l.arrow_head_position = arrow;
        l.has_dogleg = true;
        l.dogleg_vector = {1.0, 0.0};
        return l;
    };
    PairSpan body = r.body();

    if (auto own = OwnData::of(r)) {
        m.style.name = own->text();
        m.style.text_style = own->text();
        m.style.text_height = own->real();
        m.style.arrow_size = own->real();
        m.style.landing_gap = own->real();
        m.style.dogleg_length = own->real();
        // The style's content type and the content actually stored are two separate numbers with
        // different codings: 0 is text and 1 a block for the content below, while here 1 is a
        // block and 2 none.
        const std::int64_t content_type = own->integer();
        m.style.content_type = content_type == 1   ? core::MLeaderContentType::Block
                               : content_type == 2 ? core::MLeaderContentType::None
                                                   : core::MLeaderContentType::MText;
        const std::int64_t content = own->integer(2);
        if (content == 0) {
            // Text and position are read in statements of their own because C++ does not fix the
            // order in which function arguments are evaluated, and these reads depend on order.
            std::string text = own->text();
            const core::Point3D at = own->point();
            core::TextEntity t = core::new_text(at, std::move(text), own->real());
            t.rotation = own->real();
            t.reference_width = own->real();
            t.style_name = own->text();
            m.content = std::move(t);
        } else if (content == 1) {
            core::MLeaderContentBlock b;
            b.block_name = own->text();
            b.insertion_point = own->point();
            b.scale = own->real();
            b.rotation = own->real();
            m.content = std::move(b);
        }
        // The count comes from the file, so it is limited, and the loop also stops once the data
        // is used up. A count of 100000 over three stored leaders ends after those three, and a
        // negative count reads none.
        const std::int64_t leaders = std::clamp<std::int64_t>(own->integer(), 0, 100000);
        for (std::int64_t k = 0; k < leaders && !own->done(); ++k) {
            core::MLeader l;
            l.arrow_head_position = own->point();
            l.has_dogleg = own->integer() != 0;
            l.dogleg_vector.x = own->real();
            l.dogleg_vector.y = own->real();
            const std::int64_t n = std::clamp<std::int64_t>(own->integer(), 0, 1000000);
            for (std::int64_t i = 0; i < n && !own->done(); ++i) l.vertices.push_back(own->point());
            m.leaders.push_back(std::move(l));
        }
        // The attributes come after the leaders, though they belong to the block content read
        // earlier. Data that ends before them still gives a valid block, just without values.
        if (auto* b = std::get_if<core::MLeaderContentBlock>(&m.content); b && !own->done()) {
            const std::int64_t n = std::clamp<std::int64_t>(own->integer(), 0, 100000);
            for (std::int64_t i = 0; i < n && !own->done(); ++i) {
                // The tag has to be taken before the value; two reads inside one emplace_back call
                // would have no fixed order.
                std::string tag = own->text();
                b->attributes.emplace_back(std::move(tag), own->text());
            }
        }
        return m;
    }

    if (r.first(300) == std::string_view("CONTEXT_DATA{")) {
        // The plain fields follow the context data, which uses their codes for other values.
        read_schema_fields(Record(mleader_after_context(r)), m);
        // The standard record: a context block with the content, and per leader its lines. Each
        // line's first point is its arrowhead; its vertices run on to the leader's landing point
        // and from there along the dogleg, as the leader is drawn.
        std::optional<std::string> text;
        Point3D text_at;
        // Starts from the style as read_schema_fields left it, so a context without 41 keeps that
        // height.
        double text_height = m.style.text_height;
        bool has_block = false;
        core::MLeaderContentBlock block;
        block.scale = 1.0;
        int depth = 0;  // 1 context, 2 leader, 3 leader line
        Point3D landing, dogleg{1.0, 0.0, 0.0};
        bool has_landing = false, has_dogleg = false;
        double dogleg_length = 0.0;
        std::vector<core::MLeader> leaders;
        // Marks the first entry of leaders that belongs to the open leader, so that closing it
        // touches its own lines and not those of earlier leaders.
        std::size_t leader_start = 0;
        std::vector<Point3D> line;
        // Turns the gathered points into a leader: of three points the first is the arrowhead and
        // two are vertices. A line without points gives no leader, and clearing the list makes a
        // second call harmless.
        auto close_line = [&] {
            if (line.empty()) return;
            core::MLeader l = new_leader(line.front());
            l.vertices.assign(line.begin() + 1, line.end());
            leaders.push_back(std::move(l));
            line.clear();
        };
        for (std::size_t i = 0; i < body.size(); ++i) {
            const GroupPair& p = body[i];
            // Takes Y and Z just when they follow directly, and moves i past them so that the main
            // loop does not meet them again. With code 10 it looks for 20 and then 30; a
            // coordinate not found is 0.
            auto point = [&](std::int32_t code) {
                Point3D q{real_value_or(p.value, 0.0), 0.0, 0.0};
                if (i + 1 < body.size() && body[i + 1].code == code + 10)
                    q.y = real_value_or(body[++i].value, 0.0);
                if (i + 1 < body.size() && body[i + 1].code == code + 20)
                    q.z = real_value_or(body[++i].value, 0.0);
                return q;
            };
            // The structural codes are tested first because numbers are reused: 304 opens a leader
            // line or holds the text, depending on its value and the depth.
            if (p.code == 300)
                depth = 1;
            else if (p.code == 301)
                depth = 0;
            else if (p.code == 302 && depth == 1) {
                depth = 2;
                // The landing and dogleg are cleared for each leader, or one without them would
                // inherit those of the leader before.
                has_landing = has_dogleg = false;
                dogleg = {1.0, 0.0, 0.0};
                dogleg_length = 0.0;
                leader_start = leaders.size();
            } else if (p.code == 303 && depth == 2) {
                // Landing and dogleg are applied when the leader closes, so it does not matter
                // whether they stood before or after its lines. All lines of one leader get the
                // same ones.
                for (std::size_t k = leader_start; k < leaders.size(); ++k) {
                    core::MLeader& l = leaders[k];
                    // This reference may point into l.vertices and is no longer valid once
                    // something is pushed, so it may be used in the comparison below but not
                    // later.
                    const Point3D& last =
                        l.vertices.empty() ? l.arrow_head_position : l.vertices.back();
                    // The landing is added unless the line already ends there, which avoids a
                    // segment of length zero.
                    if (has_landing && !(last == landing)) l.vertices.push_back(landing);
                    const double len = std::hypot(dogleg.x, dogleg.y);
                    // The length test also guards the division below: a dogleg vector of zero
                    // length switches the dogleg off.
                    l.has_dogleg = has_dogleg && has_landing && len > 1e-12;
                    if (!l.has_dogleg) continue;
                    l.dogleg_vector = {dogleg.x / len, dogleg.y / len};
                    // The dogleg's far end becomes a further vertex. Landing (10,5), vector (2,0)
                    // and length 8 give the unit vector (1,0) and the vertex (18,5).
                    if (dogleg_length > 0) {
                        l.vertices.push_back({landing.x + l.dogleg_vector.x * dogleg_length,
                                              landing.y + l.dogleg_vector.y * dogleg_length,
                                              landing.z});
                    }
                }
                depth = 1;
            } else if (p.code == 304 && p.value == "LEADER_LINE{")
                depth = 3;
            else if (p.code == 305) {
                close_line();
                depth = 2;
            } else if (depth == 1 && p.code == 304 && !text)
                text = decode_text(p.value);
            else if (depth == 1 && p.code == 41)
                text_height = real_value_or(p.value, text_height);
            else if (depth == 1 && p.code == 140)
                m.style.arrow_size = real_value_or(p.value, m.style.arrow_size);
            else if (depth == 1 && p.code == 145)
                m.style.landing_gap = real_value_or(p.value, m.style.landing_gap);
            else if (depth == 1 && p.code == 12)
                text_at = point(12);
            else if (depth == 1 && p.code == 296)
                has_block = real_value_or(p.value, 0.0) != 0.0;
            else if (depth == 1 && p.code == 15)
                block.insertion_point = point(15);
            else if (depth == 1 && p.code == 16)
                block.scale = real_value_or(p.value, 1.0);
            else if (depth == 1 && p.code == 46)
                block.rotation = real_value_or(p.value, 0.0);
            else if (depth == 2 && p.code == 10) {
                landing = point(10);
                has_landing = true;
            } else if (depth == 2 && p.code == 11)
                dogleg = point(11);
            else if (depth == 2 && p.code == 40)
                dogleg_length = real_value_or(p.value, 0.0);
            else if (depth == 2 && p.code == 291)
                has_dogleg = real_value_or(p.value, 0.0) != 0.0;
            else if (depth == 3 && p.code == 10)
                line.push_back(point(10));
        }
        // Keeps the points of a last line that no 305 closed.
        close_line();
        m.leaders = std::move(leaders);
        m.style.text_height = text_height;
        // The length is reset at each leader, so the style takes that of the last one, and keeps
        // its own value when that is 0 or missing.
        if (dogleg_length > 0) m.style.dogleg_length = dogleg_length;
        // Text wins when the context holds both text and a block.
        if (text) {
            m.content = core::new_text(text_at, *text, text_height);
        } else if (has_block) {
            // The block's name and the attribute values are found by handle once the file is
            // read (mleader_block_refs).
            m.content = std::move(block);
            m.style.content_type = core::MLeaderContentType::Block;
        }
        return m;
    }

    // The older record of this system: the style's name and sizes, leaders as 10/20 arrowheads
    // each followed by its 11/21 vertices, and the text under 1.
    m.style.name = r.text_or(2, "Standard");
    m.style.text_height = r.real_or(40, 2.5);
    m.style.arrow_size = r.real_or(41, 2.5);
    // The last Z seen is remembered, because a point is stored as soon as its X and Y are read and
    // its Z comes later. A following point without a Z of its own takes over the remembered one.
    double z30 = 0.0, z31 = 0.0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const GroupPair& p = body[i];
        const bool y_follows = i + 1 < body.size() && body[i + 1].code == p.code + 10;
        if (p.code == 10 && y_follows) {
            if (auto x = to_real(p.value)) {
                m.leaders.push_back(new_leader({*x, real_value_or(body[++i].value, 0.0), z30}));
                continue;
            }
        } else if (p.code == 11 && y_follows && !m.leaders.empty()) {
            if (auto x = to_real(p.value)) {
                m.leaders.back().vertices.push_back({*x, real_value_or(body[++i].value, 0.0), z31});
                continue;
            }
        } else if (p.code == 30) {
            z30 = real_value_or(p.value, 0.0);
            // A 30 corrects the newest arrowhead as long as that leader has no vertices; after
            // that it just sets the Z for the next arrowhead.
            if (!m.leaders.empty() && m.leaders.back().vertices.empty()) {
                m.leaders.back().arrow_head_position.z = z30;
            }
        } else if (p.code == 31) {
            z31 = real_value_or(p.value, 0.0);
            // The same for vertices: 31 corrects the newest vertex of the newest leader, if there
            // is one.
            if (!m.leaders.empty() && !m.leaders.back().vertices.empty()) {
                m.leaders.back().vertices.back().z = z31;
            }
        }
    }
    // Without code 1 the content stays as the prototype has it.
    if (auto text = r.first(1)) {
        Point3D at{r.real_or(12, 0.0), r.real_or(22, 0.0), r.real_or(32, 0.0)};
        m.content = core::new_text(at, decode_text(*text), r.real_or(42, m.style.text_height));
    }
    return m;
}

// Walks the same record as read_mleader but gathers handles, which can be resolved once the whole
// file is known. depth is 1 directly in the context, higher inside leaders and -1 behind it; it
// keeps apart the meanings of 302, which opens a leader inside the context and carries an
// attribute value after it.
MLeaderBlockRefs mleader_block_refs(const Record& r) {
    MLeaderBlockRefs refs;
    int depth = 0;
    std::optional<std::uint64_t> attdef;
    for (const GroupPair& p : r.body()) {
        if (p.code == 300) {
            depth = 1;
        } else if (p.code == 301) {
            depth = -1;  // past the context: the attribute values follow
        } else if (p.code == 302 && depth > 0) {
            ++depth;
        } else if (p.code == 303 && depth > 1) {
            --depth;
        } else if (depth == 1 && p.code == 341) {
            refs.block_record = to_handle(p.value);
        } else if (depth == -1 && p.code == 330) {
            // The handle waits for the 302 that brings its value; a second 330 before that
            // replaces the first.
            attdef = to_handle(p.value);
        } else if (depth == -1 && p.code == 302 && attdef) {
            refs.attributes.emplace_back(*attdef, decode_text(p.value));
            // Clearing the handle keeps a later 302 without a 330 of its own from being tied to
            // the same attribute.
            attdef.reset();
        }
    }
    return refs;
}

// Keeps the reading next to the record's raw codes, so that both can be compared later. None is
// returned when the kernel kind is not the one the type code stands for, as with a diameter
// without 15 that was read as linear.
std::optional<core::DimensionAsRead> dimension_as_read(const core::Entity& entity,
                                                       const Record& r) {
    const auto* dim = core::entity_if<core::DimensionEntity>(&entity);
    if (!dim) return std::nullopt;
    // The kernel kind each standard type code is read as: linear, aligned, two-line angular,
    // diameter, radius, three-point angular, ordinate; an ARC_DIMENSION is an arc length.
    static constexpr std::size_t kKindOfType[] = {0, 1, 2, 4, 3, 2, 5};
    // Type 7 has no entry in the table above, so the test for it below has to stay ahead of the
    // lookup.
    const std::int32_t code = r.int_or(70, 0);
    if (r.name() == "ARC_DIMENSION") {
        if (!std::holds_alternative<core::DimArcLength>(dim->dimension_type)) return std::nullopt;
    } else if (r.name() != "DIMENSION" || (code & 7) > 6 ||
               dim->dimension_type.index() != kKindOfType[code & 7]) {
        return std::nullopt;
    }
    core::DimensionAsRead kept;
    kept.reading = *dim;
    // A dimension holding a value that is not a number never reads as unchanged.
    if (kept.reading.value == 0) return std::nullopt;
    // The whole value is kept, flags included, not just the type bits.
    kept.type_code = code;
    // The points the reading always takes (10, 11, 13, 14) are kept as it took them, a missing
    // coordinate filled as it filled it: written back without it, the next reading would fill
    // it differently and the dimension would change on every save.
    const Point3D p10 = point_at(r, 10), p11 = point_at(r, 11, p10);
    for (std::int32_t c = 10; c <= 17; ++c) {
        const bool always_read = c == 10 || c == 11 || c == 13 || c == 14;
        // These fallbacks repeat the chain in read_dimension, 11 and 13 on 10 and 14 on 11, and
        // have to change together with it.
        const Point3D fallback = c == 11 || c == 13 ? p10 : c == 14 ? p11 : Point3D{};
        // A coordinate present but unreadable is filled like a missing one.
        if (always_read && (r.has(c) || r.has(c + 10) || r.has(c + 20)))
            kept.set_point(c, point_at(r, c, fallback));
        else if (r.has(c) && r.has(c + 10))
            kept.set_point(c, point_at(r, c));
    }
    // Values that are missing, unreadable or not finite are left out instead of being kept as 0.
    for (std::int32_t c : {40, 41, 50, 52, 53}) {
        if (auto v = r.real_value(c); v && std::isfinite(*v)) kept.set_real(c, *v);
    }
    kept.block = r.text_or(2, "");
    return kept;
}

}  // namespace cad::dxf::detail

namespace cad::dxf {

// Runs the file reader on loose pairs. The head is added here, so the pairs should not bring their
// own, and the branches for records with other names are not reached.
std::optional<DimensionFromRecord> read_dimension_record(
    std::span<const std::pair<std::int16_t, std::string>> pairs) {
    PairList list;
    list.reserve(pairs.size() + 1);
    list.push_back({0, "DIMENSION"});
    for (const auto& [code, value] : pairs) list.push_back({code, value});
    const Record r(list);
    // read_dimension uses neither the following records nor the scratch list; an empty reader and
    // an empty list just complete its input.
    RecordReader none({});
    PairList scratch;
    detail::EntityInput in{r, none, scratch};
    std::optional<core::Entity> e = detail::read_dimension(in);
    if (!e) return std::nullopt;
    // This has to come before the return, which moves the entity out of e.
    std::optional<core::DimensionAsRead> kept = detail::dimension_as_read(*e, r);
    return DimensionFromRecord{std::move(*e), std::move(kept)};
}

}  // namespace cad::dxf
