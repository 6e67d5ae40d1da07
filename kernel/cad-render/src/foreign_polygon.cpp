// Reads a kept MPOLYGON record's boundary paths (polylines with bulges, or edges of lines, arcs
// and elliptic arcs), its fill and its pattern, as a hatch and outlines the lists can show.
#include "foreign_polygon.h"
#include "cad/geom/primitives.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string_view>

#include <fast_float/fast_float.h>

namespace cad::render {

using namespace cad::core;

namespace {

using Pairs = std::vector<std::pair<std::int16_t, std::string>>;

using geom::kPi;
constexpr double kDeg = kPi / 180.0;
constexpr int kPolygonArcPieces = 24;
constexpr int kPolygonBulgePieces = 16;

// Walks the pairs in order; values that do not read as numbers count as 0.
class Walk {
public:
    // Keeps a reference, so the pairs must outlive the walk.
    explicit Walk(const Pairs& p) : p_(p) {}
    bool done() const { return i_ >= p_.size(); }
    // Gives -1 past the end, which matches none of the codes compared here, so loops testing for
    // one code stop by themselves. real(), integer() and text() have no such check and need a
    // current pair.
    int code() const { return done() ? -1 : p_[i_].first; }
    double real() const {
        double v = 0;
        const std::string& s = p_[i_].second;
        const char* b = s.data();
        while (b < s.data() + s.size() && *b == ' ') ++b;
        auto [ptr, ec] = fast_float::from_chars(b, s.data() + s.size(), v);
        // Text that fails to parse, or parses to an infinity or NaN, becomes 0, so non-finite
        // coordinates never enter a loop.
        return ec == std::errc() && std::isfinite(v) ? v : 0.0;
    }
    long integer() const { return std::lround(real()); }
    const std::string& text() const { return p_[i_].second; }
    void next() { ++i_; }
    // Upper bound for counts stated in the record: each counted item takes at least one pair, so
    // clamping to this keeps a damaged count from driving a huge loop.
    std::size_t left() const { return done() ? 0 : p_.size() - i_; }
    // The value of `c` when it is the current pair (then passed), else the fallback.
    double take(int c, double fallback) {
        // A missing group leaves the position where it is, so optional groups can be read in
        // sequence without losing the next one. At the end code() is -1 and the fallback is
        // returned.
        if (code() != c) return fallback;
        const double v = real();
        next();
        return v;
    }

private:
    const Pairs& p_;
    std::size_t i_ = 0;
};

void push(std::vector<Point3D>& loop, double x, double y) {
    // Skips a point exactly equal to the one before it, as where one edge ends and the next
    // begins. Only neighbours are compared, so a loop may still end on its first point.
    if (!loop.empty() && loop.back().x == x && loop.back().y == y) return;
    loop.push_back({x, y, 0.0});
}

// Adds `a` and the points between, but not `b`: the next segment starts there and adds it itself.
void push_bulge(std::vector<Point3D>& loop, const Point3D& a, const Point3D& b, double bulge) {
    push(loop, a.x, a.y);
    const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
    // A flat segment is complete with its start point. Leaving here also avoids dividing by a zero
    // bulge or chord below.
    if (std::fabs(bulge) < 1e-10 || chord < 1e-12) return;
    // The bulge is the tangent of a quarter of the swept angle, positive for counterclockwise.
    // From (0,0) to (2,0) with bulge 1 the sweep is pi, `off` is 0 and the centre is (1,0); the
    // start angle is pi, so the arc passes through (1,-1).
    const double sweep = 4 * std::atan(bulge);
    // Signed distance from the chord's middle to the centre, measured to the left of a→b; it turns
    // negative when a positive bulge exceeds 1, as the arc is then more than a half circle.
    const double off = chord * (1 - bulge * bulge) / (4 * bulge);
    const double cx = (a.x + b.x) / 2 - dy / chord * off, cy = (a.y + b.y) / 2 + dx / chord * off;
    const double r = std::hypot(a.x - cx, a.y - cy), start = std::atan2(a.y - cy, a.x - cx);
    for (int k = 1; k < kPolygonBulgePieces; ++k) {
        const double t = start + sweep * k / kPolygonBulgePieces;
        push(loop, cx + r * std::cos(t), cy + r * std::sin(t));
    }
}

// Reads the header up to the first vertex, then the vertices, and joins them with push_bulge.
// Stopping at 92 as well keeps a path without vertices from running into the next one.
std::vector<Point3D> polyline_path(Walk& w) {
    bool bulges = false;
    long count = 0;
    while (!w.done() && w.code() != 10 && w.code() != 92) {
        if (w.code() == 72) bulges = w.integer() != 0;
        if (w.code() == 93) count = w.integer();
        w.next();
    }
    count = std::clamp<long>(count, 0, static_cast<long>(w.left()));
    std::vector<Point3D> pts;
    std::vector<double> bulge;
    for (long k = 0; k < count && w.code() == 10; ++k) {
        const double x = w.take(10, 0), y = w.take(20, 0);
        pts.push_back({x, y, 0});
        // The 42 group is read only when the header's 72 announced bulges; a vertex without one is
        // followed by a straight segment.
        bulge.push_back(bulges ? w.take(42, 0) : 0.0);
    }
    std::vector<Point3D> loop;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        // The modulo joins the last vertex to the first, so the path is closed whatever its header
        // says. If the file repeats the first vertex at the end, that chord is 0 and adds no arc.
        push_bulge(loop, pts[k], pts[(k + 1) % pts.size()], bulge[k]);
    }
    return loop;
}

// A circular or elliptic arc edge; clockwise edges keep their angles mirrored.
void arc_edge(std::vector<Point3D>& loop, double cx, double cy, double mx, double my, double ratio,
              double start_deg, double end_deg, bool ccw) {
    // Brings the sweep into one positive turn: 350 to 10 degrees gives -340, then 20. Equal
    // angles, or 0 to 360, give about 0 and become a full turn.
    double sweep = std::fmod((end_deg - start_deg) * kDeg, 2 * kPi);
    if (sweep <= 1e-12) sweep += 2 * kPi;
    // The second axis is the major axis turned a quarter turn left and scaled by the ratio. A
    // circle passes (r, 0) with ratio 1, so both axes have length r.
    const double nx = -my * ratio, ny = mx * ratio;
    for (int k = 0; k <= kPolygonArcPieces; ++k) {
        const double t = sweep * k / kPolygonArcPieces;
        // For a clockwise edge both the start and the direction change sign: 0 to 90 degrees runs
        // from 0 down to -90.
        const double a = ccw ? start_deg * kDeg + t : -start_deg * kDeg - t;
        push(loop, cx + mx * std::cos(a) + nx * std::sin(a),
             cy + my * std::cos(a) + ny * std::sin(a));
    }
}

// Reads the edges in file order and strings their points into one loop. It assumes that each edge
// starts where the one before it ended; nothing is reordered or reversed.
std::vector<Point3D> edge_path(Walk& w) {
    const long edges =
        std::clamp<long>(static_cast<long>(w.take(93, 0)), 0, static_cast<long>(w.left()));
    std::vector<Point3D> loop;
    for (long e = 0; e < edges && w.code() == 72; ++e) {
        const long type = w.integer();
        w.next();
        if (type == 1) {
            // The takes must run in the file's order. Declarators are evaluated left to right,
            // whereas function arguments have no fixed order, so the values are named before they
            // are used.
            const double x1 = w.take(10, 0), y1 = w.take(20, 0);
            const double x2 = w.take(11, 0), y2 = w.take(21, 0);
            push(loop, x1, y1);
            push(loop, x2, y2);
        } else if (type == 2) {
            const double cx = w.take(10, 0), cy = w.take(20, 0), r = w.take(40, 0);
            const double s = w.take(50, 0), en = w.take(51, 360);
            arc_edge(loop, cx, cy, r, 0, 1, s, en, w.take(73, 1) != 0);
        } else if (type == 3) {
            const double cx = w.take(10, 0), cy = w.take(20, 0);
            const double mx = w.take(11, 1), my = w.take(21, 0);
            // The lower limit keeps a zero or negative ratio from collapsing or flipping the
            // ellipse.
            const double ratio = std::max(w.take(40, 1), 1e-6);
            const double s = w.take(50, 0), en = w.take(51, 360);
            arc_edge(loop, cx, cy, mx, my, ratio, s, en, w.take(73, 1) != 0);
        } else if (type == 4) {
            // A spline edge goes through its control points: close enough for an outline.
            while (!w.done() && w.code() != 10 && w.code() != 72 && w.code() != 92) w.next();
            while (w.code() == 10) {
                const double x = w.take(10, 0), y = w.take(20, 0);
                // Passes an optional weight so that the next control point becomes current; its
                // value is not used.
                w.take(42, 1);
                push(loop, x, y);
            }
        }
        // Drops what is left of this edge, or all of an unknown type, up to the next edge (72),
        // the next path (92), the handle list (97) or the groups after the paths (76, 63).
        while (!w.done() && w.code() != 72 && w.code() != 92 && w.code() != 97 && w.code() != 76 &&
               w.code() != 63) {
            w.next();
        }
    }
    return loop;
}

std::optional<Color> aci_color(long v) {
    if (v == 0) return Color::by_block();
    if (v >= 1 && v <= 255) return Color::aci(static_cast<std::uint8_t>(v));
    if (v == 256) return Color::by_layer();
    // Other numbers give no colour, and the caller then keeps the fill colour it had.
    return std::nullopt;
}

}  // namespace

// Collects everything in one pass and builds the parts afterwards, since groups such as the offset
// and the mirroring may follow the paths they apply to.
PolygonParts mpolygon_parts(const ForeignEntity& f, const EntityProperties& props) {
    Walk w(f.pairs);
    std::string pattern;
    bool solid = false, mirrored = false, in_polygon = false, gradient = false;
    double offset_x = 0, offset_y = 0, angle = 0, scale = 1;
    Color fill_color = Color::by_layer();
    std::optional<Color> gradient_color;
    std::vector<PatternLineDef> defs;
    std::vector<std::vector<Point3D>> loops;
    while (!w.done()) {
        const int c = w.code();
        // The common groups come first; the polygon's own follow its subclass marker.
        if (c == 100) in_polygon = w.text() == "AcDbMPolygon";
        if (!in_polygon) {
            w.next();
            continue;
        }
        switch (c) {
            case 2:
                pattern = w.text();
                break;
            case 71:
                solid = w.integer() != 0;
                break;
            case 230:
                mirrored = w.real() < 0;
                break;
            case 91: {
                w.next();
                while (w.code() == 92) {
                    const long flags = w.integer();
                    w.next();
                    // Bit 2 of the flags marks a polyline path; the others are lists of edges.
                    // Both readers leave the walk on the first pair they do not use.
                    auto loop = (flags & 2) ? polyline_path(w) : edge_path(w);
                    // Each path ends with the handles of the objects it came from.
                    if (w.code() == 97) {
                        // Takes n + 1 steps, one for the 97 itself and one for each handle, and
                        // ends early at a pair that is not a 330.
                        for (long n = std::max(0L, w.integer()); n >= 0 && !w.done(); --n) {
                            w.next();
                            if (w.code() != 330) break;
                        }
                    }
                    // Fewer than three points enclose no area, so such a path gives neither fill
                    // nor outline.
                    if (loop.size() >= 3) loops.push_back(std::move(loop));
                }
                // The walk already stands on the next unread pair; falling through to the next()
                // below would skip it.
                continue;
            }
            case 52:
                angle = w.real() * kDeg;
                break;
            case 41:
                scale = w.real();
                break;
            case 53: {
                PatternLineDef d;
                d.angle = w.take(53, 0) * kDeg;
                d.base_x = w.take(43, 0), d.base_y = w.take(44, 0);
                d.offset_x = w.take(45, 0), d.offset_y = w.take(46, 0);
                const long dashes = std::clamp<long>(static_cast<long>(w.take(79, 0)), 0,
                                                     static_cast<long>(w.left()));
                for (long k = 0; k < dashes && w.code() == 49; ++k) {
                    d.dash_offsets.push_back(w.take(49, 0));
                }
                // Distance between neighbouring lines of the family, measured across them: with
                // angle 90 degrees and offset (3,0) it is 3. A family with almost no spacing would
                // repeat on top of itself and is dropped.
                d.spacing =
                    std::fabs(d.offset_y * std::cos(d.angle) - d.offset_x * std::sin(d.angle));
                if (d.spacing > 1e-12) defs.push_back(std::move(d));
                continue;
            }
            case 63:
                // After 450 has announced a gradient, later 63 groups no longer change the fill
                // colour.
                if (!gradient) {
                    if (auto col = aci_color(w.integer())) fill_color = *col;
                }
                break;
            // Line edges use 11 and 21 for their end points too, but edge_path consumes those.
            case 11:
                offset_x = w.real();
                break;
            case 21:
                offset_y = w.real();
                break;
            case 450:
                gradient = w.integer() != 0;
                break;
            case 421:
                if (gradient && !gradient_color) {
                    // The colour is packed as 0xRRGGBB: 16711680 is 0xFF0000, pure red. Only the
                    // first one counts.
                    const auto v = static_cast<std::uint32_t>(w.integer());
                    gradient_color =
                        Color::rgb(static_cast<std::uint8_t>(v >> 16),
                                   static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
                }
                break;
            default:
                break;
        }
        w.next();
    }
    for (auto& loop : loops) {
        for (Point3D& p : loop) {
            // The shift comes before the mirroring, so x = 3 with an offset of 2 ends at -5; the
            // other order would give -1.
            p.x += offset_x, p.y += offset_y;
            if (mirrored) p.x = -p.x;  // seen from below: the object's x runs the other way
        }
    }
    PolygonParts out;
    if (loops.empty()) return out;
    for (const auto& loop : loops) {
        Polyline outline = new_polyline(loop, true);
        outline.props = props;
        out.outlines.push_back(std::move(outline));
    }
    std::string upper = pattern;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The solid flag wins over a pattern name. With neither the flag nor a name other than SOLID,
    // only the outlines are returned.
    if (solid || (!upper.empty() && upper != "SOLID")) {
        Hatch h = new_hatch(solid ? "SOLID" : upper, loops);
        h.props = props;
        // Only a solid area takes the fill colour; a pattern keeps the colour from `props`.
        if (solid) h.props.color = gradient_color.value_or(fill_color);
        h.pattern_defs = solid ? std::vector<PatternLineDef>{} : std::move(defs);
        h.pattern_angle = angle;
        h.pattern_scale = scale > 0 ? scale : 1.0;
        out.fill = std::move(h);
    }
    return out;
}

}  // namespace cad::render
