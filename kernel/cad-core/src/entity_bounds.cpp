// The coarse box of each entity kind, from its stored points and sizes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>

#include "cad/core/entity_geometry.h"
#include "cad/core/object_plane.h"
#include "cad/core/text_metrics.h"

namespace cad::core {

namespace {

// Extends a box point by point; std::fmin/fmax let a NaN coordinate yield to the other operand.
struct BoxBuilder {
    // Holds usable values only once any is set. Read it through result() unless a point is known
    // to have been added.
    Bounds box;
    bool any = false;

    void add(double x, double y, double z) {
        // The first point becomes both corners. Growing from a zero box instead would pull the
        // origin into every result. A NaN in this first point does not stick, since fmin(NaN, 5)
        // gives 5 when the next point arrives.
        if (!any) {
            box = {x, y, z, x, y, z};
            any = true;
            return;
        }
        box.min_x = std::fmin(box.min_x, x);
        box.min_y = std::fmin(box.min_y, y);
        box.min_z = std::fmin(box.min_z, z);
        box.max_x = std::fmax(box.max_x, x);
        box.max_y = std::fmax(box.max_y, y);
        box.max_z = std::fmax(box.max_z, z);
    }
    void add(const Point3D& p) { add(p.x, p.y, p.z); }
    void add_all(const std::vector<Point3D>& pts) {
        for (const auto& p : pts) add(p);
    }
    // The zero box when nothing was added.
    Bounds result() const { return any ? box : Bounds{}; }
};

// The reach of a dimension's picture: its measured points, the feet of its extension lines on the
// dimension line, its arcs and its text point, widened by the standard text height so that the
// arrowheads and the text lie inside.
Bounds dimension_box(const DimensionEntity& e) {
    constexpr double kReach = 2.5;
    const Point3D& d = e.definition_point;
    BoxBuilder b;
    // Every point takes the definition point's z, so the box of a dimension is flat whatever the z
    // of its measured points.
    auto add = [&](double x, double y) { b.add(x, y, d.z); };
    auto arc = [&](const Point3D& c, double r, double a0, double a1) {
        // Brings the sweep into the range above zero up to one full turn, counter-clockwise. From
        // 350 to 10 degrees the difference is -340, which becomes 20. Equal angles mean a whole
        // circle, not an empty arc.
        double sweep = std::fmod(a1 - a0, 2 * std::numbers::pi);
        if (sweep < 0) sweep += 2 * std::numbers::pi;
        if (sweep == 0) sweep = 2 * std::numbers::pi;
        constexpr int kPieces = 16;
        // Seventeen samples stand in for the arc. On a full circle they lie 22.5 degrees apart, so
        // an extreme point can be missed by at most 11.25 degrees, or just under 2 percent of the
        // radius.
        for (int i = 0; i <= kPieces; ++i) {
            const double a = a0 + sweep * i / kPieces;
            add(c.x + r * std::cos(a), c.y + r * std::sin(a));
        }
    };
    add(d.x, d.y);
    add(e.text_position.x, e.text_position.y);
    // The kind is chosen at compile time. The last branch takes every kind not named before it and
    // reads center and radius, so a new kind without those members fails to compile until it gets
    // a branch of its own.
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DimLinear> || std::is_same_v<T, DimAligned>) {
                double ux = std::cos(e.rotation), uy = std::sin(e.rotation);
                if constexpr (std::is_same_v<T, DimAligned>) {
                    const double l = std::hypot(t.end.x - t.start.x, t.end.y - t.start.y);
                    // An aligned dimension runs along its measured points. If the two coincide
                    // there is no direction to take, and the one from the rotation stays.
                    if (l > 0) ux = (t.end.x - t.start.x) / l, uy = (t.end.y - t.start.y) / l;
                }
                for (const Point3D* p : {&t.start, &t.end}) {
                    // Distance from the measured point to the dimension line, along the normal
                    // (-uy, ux). With direction (1,0), definition point (5,3) and measured point
                    // (10,0) it is 3, and the foot below lands on (10,3).
                    const double along = (d.x - p->x) * -uy + (d.y - p->y) * ux;
                    add(p->x, p->y);
                    add(p->x - uy * along, p->y + ux * along);
                }
            } else if constexpr (std::is_same_v<T, DimAngular>) {
                // The dimension arc passes through the definition point, so its radius is that
                // point's distance from the centre.
                double r = std::hypot(d.x - t.center.x, d.y - t.center.y);
                add(t.center.x, t.center.y);
                arc(t.center, r, t.start_angle, t.end_angle);
            } else if constexpr (std::is_same_v<T, DimOrdinate>) {
                add(t.feature.x, t.feature.y);
                add(t.leader_end.x, t.leader_end.y);
            } else if constexpr (std::is_same_v<T, DimArcLength>) {
                // Two arcs count here: the measured one with its own radius, and the dimension arc
                // through the definition point over the same angles.
                arc(t.center, t.radius, t.start_angle, t.end_angle);
                arc(t.center, std::hypot(d.x - t.center.x, d.y - t.center.y), t.start_angle,
                    t.end_angle);
            } else {
                // Radii, diameters and jogged radii run from the centre towards the text.
                const Point3D& c = t.center;
                double ux = e.text_position.x - c.x, uy = e.text_position.y - c.y;
                const double l = std::hypot(ux, uy);
                // Text lying exactly on the centre gives no direction, and dividing by its zero
                // length would yield NaN. The x axis is used instead.
                if (l > 0)
                    ux /= l, uy /= l;
                else
                    ux = 1, uy = 0;
                add(c.x, c.y);
                add(c.x + ux * t.radius, c.y + uy * t.radius);
                if constexpr (std::is_same_v<T, DimDiametric>) {
                    add(c.x - ux * t.radius, c.y - uy * t.radius);
                }
            }
        },
        e.dimension_type);
    Bounds box = b.result();
    box.min_x -= kReach, box.min_y -= kReach, box.max_x += kReach, box.max_y += kReach;
    return box;
}

// An empty list gives the zero box, which looks the same as a single point at the origin. Callers
// that must tell the two apart have to test the list first.
Bounds points_box(const std::vector<Point3D>& pts) {
    BoxBuilder b;
    b.add_all(pts);
    return b.result();
}

// A box spanning [a0, a1] x [b0, b1] x z, whichever way round the ends were given.
Bounds span_box(double x0, double x1, double y0, double y1, double z) {
    // The arguments come as an x pair and a y pair, while Bounds lists all its minima first. If
    // one end of a pair is NaN, both sides take the other end.
    return {std::fmin(x0, x1), std::fmin(y0, y1), z, std::fmax(x0, x1), std::fmax(y0, y1), z};
}

// An arc reaches its extremes at its two ends or where it crosses a multiple of a quarter turn, so
// only those points are added. For 350 to 10 degrees the end becomes 370, q0 and q1 are both 4,
// and the rightmost point at 360 degrees is added.
Bounds arc_box(const Arc& a) {
    constexpr double kHalfPi = 1.5707963267948966;
    double a0 = std::fmod(a.start_angle, kTwoPi);
    if (a0 < 0) a0 += kTwoPi;
    double a1 = std::fmod(a.end_angle, kTwoPi);
    if (a1 < 0) a1 += kTwoPi;
    // Puts the end after the start. Because equality counts too, equal angles give a whole circle.
    if (a1 <= a0) a1 += kTwoPi;
    BoxBuilder b;
    const double cx = a.center.x, cy = a.center.y, r = a.radius, z = a.center.z;
    b.add(cx + r * std::cos(a0), cy + r * std::sin(a0), z);
    b.add(cx + r * std::cos(a1), cy + r * std::sin(a1), z);
    // Converting NaN or infinity to int is undefined, so the quarter points are left out unless
    // both angles are finite.
    if (std::isfinite(a0) && std::isfinite(a1)) {
        const int q0 = static_cast<int>(std::ceil(a0 / kHalfPi));
        const int q1 = static_cast<int>(std::floor(a1 / kHalfPi));
        for (int q = q0; q <= q1; ++q) {
            const double ang = q * kHalfPi;
            b.add(cx + r * std::cos(ang), cy + r * std::sin(ang), z);
        }
    }
    return b.result();
}

// Replaces NaN only. Infinity passes through unchanged.
double or_one(double v) { return std::isnan(v) ? 1.0 : v; }

// A polyline's box takes in its bulge arcs (a ring of two half circles is round, not a flat
// chord) and half its widest segment on every side.
Bounds polyline_box(const Polyline& e) {
    BoxBuilder b;
    b.add_all(e.vertices);
    const std::size_t n = e.vertices.size();
    // A closed polyline has one more segment, from the last vertex back to the first, which the
    // modulo below reaches. Fewer than two vertices make no segment.
    const std::size_t segments = n < 2 ? 0 : (e.closed ? n : n - 1);
    for (std::size_t i = 0; i < segments && i < e.bulges.size(); ++i) {
        const double bulge = e.bulges[i];
        // A zero bulge is a straight segment whose ends are already in the box, and it would
        // divide by zero in the centre formula.
        if (bulge == 0 || !std::isfinite(bulge)) continue;
        const Point3D& p = e.vertices[i];
        const Point3D& q = e.vertices[(i + 1) % n];
        const double dx = q.x - p.x, dy = q.y - p.y, d = std::hypot(dx, dy);
        // Written as a negation so that a NaN length is skipped along with a zero one.
        if (!(d > 0)) continue;
        // The centre lies off the chord's middle by d(1 - b^2)/(4b) along its left normal.
        const double h = (1 - bulge * bulge) / (4 * bulge);
        const double cx = (p.x + q.x) / 2 - h * dy, cy = (p.y + q.y) / 2 + h * dx;
        // The bulge is the tangent of a quarter of the sweep. From (0,0) to (2,0) with bulge 1,
        // the centre is (1,0) and the sweep is pi, starting at angle pi. The arc dips to (1,-1),
        // so a positive bulge lies to the right of the direction of travel.
        const double sweep = 4 * std::atan(bulge);
        const double from = std::atan2(p.y - cy, p.x - cx);
        Arc arc;
        arc.center = {cx, cy, p.z};
        arc.radius = std::hypot(p.x - cx, p.y - cy);
        // arc_box runs counter-clockwise from start to end, so the ends are exchanged for a
        // negative sweep. Otherwise the box would cover the rest of the circle.
        arc.start_angle = sweep > 0 ? from : from + sweep;
        arc.end_angle = sweep > 0 ? from + sweep : from;
        const Bounds a = arc_box(arc);
        b.add(a.min_x, a.min_y, a.min_z);
        b.add(a.max_x, a.max_y, a.max_z);
    }
    Bounds box = b.result();
    double half = 0;
    for (const auto& v : e.vertex_widths)
        half = std::fmax(half, std::fmax(v.start_width, v.end_width) / 2);
    // Without vertices the zero box must not grow, and an infinite width must not spread it
    // without limit. Widths of 2 and 4 add 2 on each side in x and y.
    if (b.any && half > 0 && std::isfinite(half)) {
        box.min_x -= half, box.min_y -= half, box.max_x += half, box.max_y += half;
    }
    return box;
}

// An ALIGNED or FIT text fills the baseline between its two points, one height above it (an
// ALIGNED text's height follows its length, but never to more than the line between them allows).
std::optional<Bounds> two_point_text_box(const TextEntity& t) {
    // An empty result sends text_box on to its ordinary layout. That happens for the other
    // alignments, for a missing first point and for two points that coincide.
    if (!t.rare().first_alignment_point || (t.alignment_h != 3 && t.alignment_h != 5))
        return std::nullopt;
    const Point3D& a = *t.rare().first_alignment_point;
    const Point3D& b = t.position;
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len > 1e-12) || !std::isfinite(len)) return std::nullopt;
    double h = t.height;
    if (t.alignment_h == 3) {
        const double natural = std::fabs(t.width_factor) * t.height * text_advance(t.text);
        if (natural > 1e-12) h = t.height * len / natural;
    }
    // A vector of length h at a right angle to the baseline, on its left. Added to both ends it
    // gives the upper corners, so a sloping baseline is boxed from all four corners.
    const double ux = -(b.y - a.y) / len * h, uy = (b.x - a.x) / len * h;
    const double xs[] = {a.x, b.x, a.x + ux, b.x + ux};
    const double ys[] = {a.y, b.y, a.y + uy, b.y + uy};
    return span_box(*std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4),
                    *std::min_element(ys, ys + 4), *std::max_element(ys, ys + 4), b.z);
}

Bounds text_box(const TextEntity& t) {
    if (auto box = two_point_text_box(t)) return *box;
    const double h = t.height;
    const Point3D& p = t.position;
    // The negation makes a NaN reference width count as a single line.
    const bool single = !(t.reference_width > 0.0);
    double w, H;
    if (single) {
        w = t.width_factor * (h * text_advance(t.text));
        H = h;
    } else {
        const RareTextFields& col = t.rare();
        const double pitch = h * 5.0 / 3.0;
        if (col.column_width > 0 && col.column_type > 0 && col.column_count > 0) {
            // There is one gutter fewer than there are columns: three columns of 10 with gutters
            // of 2 are 34 wide.
            w = col.column_width * col.column_count + col.column_gutter * (col.column_count - 1);
        } else {
            w = t.reference_width;
        }
        // The height comes from the best source present: the tallest listed column, then the
        // common column height, then an estimate from the length of the text.
        if (col.column_type > 0 && !col.column_heights.empty()) {
            H = h;
            for (double ch : col.column_heights) H = std::fmax(H, ch);
        } else if (col.column_type > 0 && col.column_height > 0) {
            H = col.column_height;
        } else {
            const double c = (col.column_type > 0 && col.column_width > 0) ? col.column_width
                                                                           : t.reference_width;
            // The estimate takes a character as half a text height wide, so a width of 20 at
            // height 2 holds 20 characters. The lower limit avoids dividing by a zero height.
            const double per_line = or_one(std::floor(c / std::fmax(h * 0.5, 1e-9)));
            // Every paragraph starts a line of its own.
            double lines = 0.0;
            std::string_view rest = t.text;
            for (;;) {
                const auto cut = rest.find("\\P");
                // In the last paragraph cut is npos, and the minimum turns it into the remaining
                // length. The count is in bytes, so a character stored in several bytes counts
                // more than once.
                const double chars = static_cast<double>(std::min(cut, rest.size()));
                // An empty paragraph still takes one line.
                lines += std::fmax(1.0, std::ceil(chars / std::fmax(per_line, 1.0)));
                if (cut == std::string_view::npos) break;
                rest.remove_prefix(cut + 2);
            }
            lines = or_one(lines);
            const double d = col.column_type > 0 ? std::fmax(col.column_count, 1) : 1.0;
            // The lines are shared among the columns and rounded up, so 7 lines in 3 columns make
            // 3 lines each. At height 3 the pitch is 5 and the box is 3 + 2 * 5 = 13 high.
            lines = or_one(std::ceil(std::fmax(lines, 1.0) / d));
            H = h + pitch * (std::fmax(lines, 1.0) - 1.0);
        }
    }
    const double oblique = t.rare().oblique_angle;
    // How far the slant moves the top of one line sideways: 2 for 45 degrees at height 2. A
    // positive shift widens the box to the right, a negative one to the left.
    double s = std::fabs(oblique) > 1e-10 ? h * std::tan(oblique) : 0.0;
    if (std::isnan(s)) s = 0.0;
    double dx = 0.0;
    // Codes 3 and 5 arrive here only when two_point_text_box found no usable baseline. They are
    // then centred like 1 and 4.
    switch (t.alignment_h) {
        case 1:
        case 3:
        case 4:
        case 5:
            dx = -w / 2;
            break;
        case 2:
            dx = -w;
            break;
        default:
            break;
    }
    double dy = 0.0;
    if (!single) {
        // A paragraph text hangs from its insertion point (top), is centred on it (middle) or
        // stands on it (bottom); its first capitals rise a fifth of a height above a top point.
        if (t.alignment_v == 3)
            dy = 0.2 * h;
        else if (t.alignment_v == 2)
            dy = H / 2;
        else if (t.alignment_v == 1)
            dy = H;
    } else if (t.alignment_v == 2) {
        // A single line is boxed upwards from y0, so middle alignment lowers it by half a height
        // and top alignment by a whole one. Other codes leave it standing on its point.
        dy = -h / 2;
    } else if (t.alignment_v == 3) {
        dy = -h;
    }
    const double y0 = p.y + dy;
    double ylo, yhi;
    // A single line grows up from y0 and a paragraph hangs down from it; mirroring in y reverses
    // either. A paragraph with y0 = 10 and height 4 covers 6 to 10, or 10 to 14 when mirrored.
    if (single != t.mirror_y) {
        ylo = y0;
        yhi = y0 + H;
    } else {
        ylo = y0 - H;
        yhi = y0;
    }
    // A mirrored text has a negative width factor; its box still spans from left to right.
    return span_box(p.x + dx + std::fmin(s, 0.0), p.x + dx + w + std::fmax(s, 0.0), ylo, yhi, p.z);
}

// The width is measured from the tag, not from the prompt or the default value.
Bounds attdef_box(const AttDefEntity& a) {
    const double h = a.height;
    const double w = h * text_advance(a.tag);
    const Point3D& p = a.position;
    // The mirror flag and bit 2 of the generation flags cancel each other when both are set. Bit 4
    // flips in y on its own.
    const bool flip_x = a.mirror_x != ((a.generation_flags & 2) != 0);
    const bool flip_y = (a.generation_flags & 4) != 0;
    const double x0 = flip_x ? p.x - w : p.x, x1 = flip_x ? p.x : p.x + w;
    const double y0 = flip_y ? p.y - h : p.y, y1 = flip_y ? p.y : p.y + h;
    return span_box(x0, x1, y0, y1, p.z);
}

Bounds table_box(const TableEntity& t) {
    const double x = t.position.x, y = t.position.y;
    // Besides giving a box for an empty table, this keeps rows - 1 below from being taken of zero.
    if (t.rows == 0 || t.cols == 0) return Bounds{x, y, 0.0, x, y, 0.0};
    // Extra widths beyond the column count are ignored, and columns without one count 20.0. Three
    // columns with the single width 30 make 70.
    const std::size_t listed = std::min<std::size_t>(t.cols, t.style.column_widths.size());
    double width = 0.0;
    for (std::size_t i = 0; i < listed; ++i) width += t.style.column_widths[i];
    width += 20.0 * static_cast<double>(t.cols - listed);
    const double height =
        t.style.header_row_height + t.style.data_row_height * static_cast<double>(t.rows - 1);
    // The position is the top left corner, so the table extends right and down from it.
    return span_box(x, x + width, y - height, y, 0.0);
}

Bounds mleader_box(const MLeaderEntity& m) {
    if (m.leaders.empty()) return Bounds{};
    BoxBuilder b;
    for (const auto& leader : m.leaders) b.add_all(leader.vertices);
    // Leaders without vertices give an inverted box, which leaves another box unchanged when the
    // two are merged by minimum and maximum. The test has to come before the arrowheads are added,
    // because they would set any.
    if (!b.any) return Bounds{DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
    // The arrowheads and the text belong to what the user sees and clicks.
    for (const auto& leader : m.leaders) b.add(leader.arrow_head_position);
    if (const TextEntity* text = mleader_text_content(m.content)) {
        const Bounds t = text_box(*text);
        b.add(t.min_x, t.min_y, t.min_z);
        b.add(t.max_x, t.max_y, t.max_z);
    }
    return b.box;
}

// visit_entity picks the overload for the entity's kind. The results are coarse: some overloads
// give a fixed or enlarged box instead of the exact extent, so an overlap with one does not prove
// a hit.
struct BoundsVisitor {
    Bounds operator()(const Line& e) const {
        BoxBuilder b;
        b.add(e.start);
        b.add(e.end);
        return b.result();
    }
    Bounds operator()(const Circle& e) const {
        if (circle_is_tilted(e)) {
            // The box of the circle in its own plane: along each world axis it reaches r times
            // the length of that axis's shadow on the plane's x and y axes.
            const PlaneAxes a = plane_axes(e.extrusion);
            const Point3D c = plane_to_world(a, e.center);
            const double r = std::fabs(e.radius);
            // For a circle standing in the xz plane the axes are (1,0,0) and (0,0,1), up to sign,
            // so it reaches r in x and z and nothing in y.
            const double hx = r * std::hypot(a.x_axis.x, a.y_axis.x);
            const double hy = r * std::hypot(a.x_axis.y, a.y_axis.y);
            const double hz = r * std::hypot(a.x_axis.z, a.y_axis.z);
            return {c.x - hx, c.y - hy, c.z - hz, c.x + hx, c.y + hy, c.z + hz};
        }
        return span_box(e.center.x - e.radius, e.center.x + e.radius, e.center.y - e.radius,
                        e.center.y + e.radius, e.center.z);
    }
    Bounds operator()(const Arc& e) const { return arc_box(e); }
    Bounds operator()(const Polyline& e) const { return polyline_box(e); }
    Bounds operator()(const PointEntity& e) const { return Bounds::point(e.location); }
    Bounds operator()(const TextEntity& e) const { return text_box(e); }
    // A block holds only the ids of its entities, whose geometry is not at hand here, so its box
    // is the insertion point alone.
    Bounds operator()(const BlockEntity& e) const { return Bounds::point(e.insert_point); }
    Bounds operator()(const Ellipse& e) const {
        const Point3D& a = e.major_axis;
        const double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        // The longer half axis is used in both directions, which covers any rotation and any part
        // of the ellipse. The maximum matters when the ratio exceeds one. A major axis of (3,4,0)
        // with ratio 0.5 gives 5.
        const double r = std::fmax(len, e.radius_ratio * len);
        return span_box(e.center.x - r, e.center.x + r, e.center.y - r, e.center.y + r, e.center.z);
    }
    // With positive weights a spline stays inside the hull of its control points, so their box
    // covers the curve without evaluating it.
    Bounds operator()(const Spline& e) const { return points_box(e.control_points); }
    Bounds operator()(const XLine& e) const {
        // An endless line has no true box. This one reaches the same distance both ways in x and y
        // whatever the direction, and stays at the origin's z.
        constexpr double d = 1e10;
        const Point3D& o = e.origin;
        return {o.x - d, o.y - d, o.z, o.x + d, o.y + d, o.z};
    }
    Bounds operator()(const Hatch& e) const {
        BoxBuilder b;
        for (const auto& loop : e.boundaries) b.add_all(loop);
        return b.result();
    }
    Bounds operator()(const Ray& e) const {
        // The direction is not used, so the box also covers the side behind the origin. Unlike the
        // box of an XLine it extends in z as well.
        constexpr double d = 1e6;
        const Point3D& o = e.origin;
        return {o.x - d, o.y - d, o.z - d, o.x + d, o.y + d, o.z + d};
    }
    Bounds operator()(const DimensionEntity& e) const { return dimension_box(e); }
    Bounds operator()(const MlineEntity& e) const { return points_box(e.vertices); }
    Bounds operator()(const RegionEntity& e) const {
        // An empty loop has no front element, so it must return before the z is read below. That z
        // comes from the first point and flattens the box.
        if (e.outer_loop.empty()) return Bounds{};
        Bounds b = points_box(e.outer_loop);
        b.min_z = b.max_z = e.outer_loop.front().z;
        return b;
    }
    Bounds operator()(const WipeoutEntity& e) const { return points_box(e.boundary); }
    Bounds operator()(const ToleranceEntity& e) const {
        const Point3D& p = e.insertion;
        // A fixed box of 20 by 10, right of and above the insertion point. It does not depend on
        // the content of the frame.
        return {p.x, p.y, p.z, p.x + 20.0, p.y + 10.0, p.z};
    }
    Bounds operator()(const UnderlayEntity& e) const {
        // Without a clip boundary the size of the underlay is not known here, so only its
        // insertion point is boxed.
        if (e.clip_boundary.empty()) return Bounds::point(e.insertion);
        Bounds b = points_box(e.clip_boundary);
        b.min_z = b.max_z = e.clip_boundary.front().z;
        return b;
    }
    Bounds operator()(const ViewportEntity& e) const {
        return span_box(e.center.x - e.width / 2, e.center.x + e.width / 2,
                        e.center.y - e.height / 2, e.center.y + e.height / 2, e.center.z);
    }
    Bounds operator()(const AttDefEntity& e) const { return attdef_box(e); }
    Bounds operator()(const PolyFaceMesh& e) const { return points_box(e.vertices); }
    Bounds operator()(const PolyMesh& e) const { return points_box(e.vertices); }
    Bounds operator()(const SolidEntity& e) const {
        BoxBuilder b;
        b.add(e.pt1);
        b.add(e.pt2);
        b.add(e.pt3);
        if (e.pt4) b.add(*e.pt4);
        return b.result();
    }
    Bounds operator()(const MLeaderEntity& e) const { return mleader_box(e); }
    Bounds operator()(const TableEntity& e) const { return table_box(e); }
};

}  // namespace

Bounds entity_bounds(const Entity& entity) { return visit_entity(BoundsVisitor{}, entity); }

// Lists the visible edges as a closed ring of corners. A 3D face stores its corners in ring order,
// while the other kind stores the last two crossed, so its fourth is visited before its third.
// Without a fourth corner both give a triangle.
std::vector<std::pair<Point3D, Point3D>> face_edges(const SolidEntity& face) {
    std::vector<Point3D> corners{face.pt1, face.pt2};
    if (face.is_3dface) {
        corners.push_back(face.pt3);
        if (face.pt4) corners.push_back(*face.pt4);
    } else {
        if (face.pt4) corners.push_back(*face.pt4);
        corners.push_back(face.pt3);
    }
    std::vector<std::pair<Point3D, Point3D>> edges;
    const int hidden = face.is_3dface ? face.invisible_edges : 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // A triangle's fourth corner repeats its third: its third edge has no length and the
        // edge back to corner 1 is the fourth.
        const std::size_t bit = face.is_3dface && !face.pt4 && i == 2 ? 3 : i;
        // Bit 0 stands for the edge from corner 1 to corner 2. A value of 5 on a four-cornered 3D
        // face hides the first and third edges. On a triangle the closing edge is hidden by 8.
        if (hidden & (1 << bit)) continue;
        edges.emplace_back(corners[i], corners[(i + 1) % corners.size()]);
    }
    return edges;
}

}  // namespace cad::core
