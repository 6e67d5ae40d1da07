// Built-in hatch patterns and pattern-line cutting. Every family's lines are found edge by edge:
// an edge meets exactly the lines whose offsets fall within its own span across the family, so
// the cost grows with the crossings rather than with lines times edges.
#include "cad/geom/hatch_pattern.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace cad::geom {

namespace {

// Starting value for the minimum and maximum search in span_across, so that loops without a usable
// point leave lo above hi.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

using core::PatternLineDef;

// One family as pattern files write it: angle in degrees, base point, then the step to the
// next line in the family's own frame (along the line, across it) and the dashes.
struct FamilyRow {
    double angle_deg;
    double base_x, base_y;
    double shift, spacing;
    // A positive value is a mark, a negative one a gap and zero a dot, as push_dashes reads them.
    // An empty list means an unbroken line.
    std::vector<double> dashes;
};

// A row without families, such as SOLID, is still a known pattern: it yields an empty list, while
// an unknown name yields nullopt.
struct PatternRow {
    // Must be stored in upper case, because find_pattern converts only the requested name before
    // comparing.
    std::string name;
    std::vector<FamilyRow> families;
};

// The table is built on the first call and lives until the program ends, so the row pointers given
// out by find_pattern stay valid.
const std::vector<PatternRow>& pattern_table() {
    static const std::vector<PatternRow> table = {
        {"SOLID", {}},
        {"ANSI31", {{45, 0, 0, 0, 0.125, {}}}},
        {"ANSI32", {{45, 0, 0, 0, 0.0625, {}}}},
        {"ANSI33", {{45, 0, 0, 0, 0.25, {}}}},
        {"ANSI34", {{45, 0, 0, 0, 0.125, {0.25, -0.125}}}},
        {"ANSI37", {{45, 0, 0, 0, 0.25, {}}, {135, 0, 0, 0, 0.25, {}}}},
        {"ANSI38", {{0, 0, 0, 0, 0.25, {}}, {90, 0, 0, 0, 0.25, {}}}},
        {"LINE", {{0, 0, 0, 0, 0.125, {}}}},
        {"NET", {{0, 0, 0, 0, 0.125, {}}, {90, 0, 0, 0, 0.125, {}}}},
        {"DASH", {{0, 0, 0, 0.125, 0.125, {0.125, -0.125}}}},
        {"DOTS", {{0, 0, 0, 0.03125, 0.0625, {0, -0.0625}}}},
    };
    return table;
}

std::string upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because toupper has undefined behaviour for negative
    // char values.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Case-insensitive lookup by linear search; null when no row has the name.
const PatternRow* find_pattern(std::string_view name) {
    const std::string key = upper(name);
    for (const PatternRow& row : pattern_table()) {
        if (row.name == key) return &row;
    }
    return nullptr;
}

Point2D turned(double x, double y, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {x * c - y * s, x * s + y * c};
}

// Scales and turns one table row. The base point turns only by `turn`, while the step is given in
// the family's own frame and so turns by the full line angle. ANSI31 at scale 2 and turn 0 has
// spacing 0.25 and the offset (-0.177, 0.177).
PatternLineDef family_def(const FamilyRow& f, double scale, double turn) {
    PatternLineDef d;
    d.angle = f.angle_deg * kPi / 180.0 + turn;
    const Point2D base = turned(f.base_x * scale, f.base_y * scale, turn);
    const Point2D offset = turned(f.shift * scale, f.spacing * scale, d.angle);
    d.base_x = base.x;
    d.base_y = base.y;
    d.offset_x = offset.x;
    d.offset_y = offset.y;
    d.spacing = f.spacing * scale;
    for (double v : f.dashes) d.dash_offsets.push_back(v * scale);
    return d;
}

// A family in the form the cutter uses: unit direction and normal, the step between lines
// across them (positive) and along them, and the base point.
struct Family {
    Point2D u, n;
    double gap = 0.0, shift = 0.0;
    Point2D base;
    // Borrowed from the PatternLineDef given to family_of, which must outlive this Family.
    const std::vector<double>* dashes = nullptr;
};

// Turns a stored definition back into steps across and along the lines. Returns nullopt for
// non-finite numbers and for a gap too small to divide by; callers then skip the family.
std::optional<Family> family_of(const PatternLineDef& d) {
    if (!std::isfinite(d.angle) || !std::isfinite(d.base_x) || !std::isfinite(d.base_y))
        return std::nullopt;
    Family f;
    f.u = {std::cos(d.angle), std::sin(d.angle)};
    f.n = {-f.u.y, f.u.x};
    f.base = {d.base_x, d.base_y};
    f.dashes = &d.dash_offsets;
    // Dot products with the normal and the direction undo the turn made in family_def: at 45
    // degrees the offset (-0.177, 0.177) gives a gap of 0.25 and a shift of 0.
    double gap = f.n.x * d.offset_x + f.n.y * d.offset_y;
    double shift = f.u.x * d.offset_x + f.u.y * d.offset_y;
    // A family stored with a spacing but no offset steps straight across.
    if (!(std::fabs(gap) >= 1e-12) && d.spacing > 1e-12) gap = d.spacing, shift = 0.0;
    if (!std::isfinite(gap) || !std::isfinite(shift) || std::fabs(gap) < 1e-12) return std::nullopt;
    // Negating both numbers the same set of lines the other way round. Negating the gap alone
    // would slide the dashes of staggered patterns.
    if (gap < 0) gap = -gap, shift = -shift;
    f.gap = gap;
    f.shift = shift;
    return f;
}

// The span of the loops across a family, measured from its base line.
bool span_across(const std::vector<std::vector<Point2D>>& loops, const Family& f, double& lo,
                 double& hi) {
    lo = kInfinity;
    hi = -kInfinity;
    for (const auto& loop : loops) {
        // Loops of fewer than three points enclose nothing. pattern_fill and inside_loop skip them
        // too, so the span and the cutting agree.
        if (loop.size() < 3) continue;
        for (const Point2D& p : loop) {
            const double e = f.n.x * (p.x - f.base.x) + f.n.y * (p.y - f.base.y);
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
    }
    // Fails when no loop had enough points or a coordinate was infinite, so callers may divide and
    // round the bounds.
    return lo <= hi && std::isfinite(lo) && std::isfinite(hi);
}

// Appends the dashes of the piece [t0, t1] of a line starting at `origin`, the pattern's phase
// starting at the origin.
void push_dashes(std::vector<Segment>& out, Point2D origin, Point2D u, double t0, double t1,
                 const std::vector<double>& dashes, std::size_t max_pieces, bool& overflow) {
    auto at = [&](double t) { return Point2D{origin.x + u.x * t, origin.y + u.y * t}; };
    double period = 0.0;
    bool any_mark = false;
    // The period is the sum of the absolute lengths: {0.25, -0.125} repeats every 0.375. A dot
    // counts as a mark although it adds no length.
    for (double v : dashes) {
        period += std::fabs(v);
        if (v >= 0) any_mark = true;
    }
    // Very short pieces, lists of gaps only and vanishing periods are drawn as one unbroken
    // segment. A period near zero would leave the division below without a usable divisor and the
    // loop without progress.
    if (t1 - t0 < 1e-6 || !any_mark || !(period > 1e-9)) {
        out.push_back({at(t0), at(t1)});
        return;
    }
    // Starting at a whole period at or before t0 ties the phase to the origin, so separate pieces
    // of one line keep their dashes aligned. With a period of 0.375 and t0 = 0.9 the walk starts
    // at 0.75, and the mark from 0.75 to 1.0 is clipped to 0.9 to 1.0.
    double start = std::floor(t0 / period) * period;
    while (start < t1) {
        for (double v : dashes) {
            const double end = start + std::fabs(v);
            if (v > 0) {
                const double a = std::max(start, t0), b = std::min(end, t1);
                if (b > a) out.push_back({at(a), at(b)});
            } else if (v == 0 && start >= t0 && start <= t1) {
                // A dot is stored as a segment of zero length.
                out.push_back({at(start), at(start)});
            }
            start = end;
            if (start >= t1) break;
        }
        // `out` holds the pieces of the whole fill, not just of this line. The check runs once per
        // period, so the list can pass the limit by a few marks before the caller clears it.
        if (out.size() > max_pieces) {
            overflow = true;
            return;
        }
    }
}

}  // namespace

std::optional<std::vector<PatternLineDef>> hatch_pattern_lines(std::string_view name) {
    // Scale 1 and no turn give the families as the table lists them.
    return scaled_pattern_lines(name, 1.0, 0.0, false);
}

const std::vector<std::string>& hatch_pattern_names() {
    // Built once from the table, in table order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const PatternRow& row : pattern_table()) out.push_back(row.name);
        return out;
    }();
    return names;
}

// The angle is in radians and is added to each family's own angle. Unknown names return nullopt;
// SOLID returns an empty list.
std::optional<std::vector<PatternLineDef>> scaled_pattern_lines(std::string_view name, double scale,
                                                                double angle, bool cross) {
    const PatternRow* row = find_pattern(name);
    if (!row) return std::nullopt;
    std::vector<PatternLineDef> out;
    for (const FamilyRow& f : row->families) out.push_back(family_def(f, scale, angle));
    // Repeats each family a quarter turn further on, base point included: ANSI31 crossed has lines
    // at 45 and 135 degrees.
    if (cross) {
        for (const FamilyRow& f : row->families)
            out.push_back(family_def(f, scale, angle + kPi / 2));
    }
    return out;
}

// Adds up how many lines can fall in each family's span. The sum stays a double, so an extreme
// density cannot overflow an integer before it is compared with a limit.
double estimated_pattern_lines(const std::vector<std::vector<Point2D>>& loops,
                               const std::vector<PatternLineDef>& defs) {
    double total = 0.0;
    for (const PatternLineDef& d : defs) {
        const auto f = family_of(d);
        double lo = 0, hi = 0;
        if (!f || !span_across(loops, *f, lo, hi)) continue;
        // The extra one covers lines on both ends: a span from 0 to 1 with a gap of 0.125 holds
        // the nine lines k = 0 to 8.
        total += (hi - lo) / f->gap + 1.0;
    }
    return total;
}

namespace {

// Even-odd test that counts the edges crossed by a ray from p towards larger x.
bool inside_loop(const std::vector<Point2D>& loop, Point2D p) {
    bool inside = false;
    const std::size_t n = loop.size();
    if (n < 3) return false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point2D& a = loop[i];
        const Point2D& b = loop[j];
        // An edge counts only when one end is above p and the other is not, so a shared vertex is
        // not counted twice and level edges drop out before the division.
        if ((a.y > p.y) != (b.y > p.y) &&
            p.x < a.x + (p.y - a.y) * (b.x - a.x) / ((b.y - a.y) + 1e-30)) {
            inside = !inside;
        }
    }
    return inside;
}

}  // namespace

// Each loop containing p flips the answer: a point inside an outer loop and its hole is outside,
// and one on an island within the hole is inside again.
bool inside_loops(const std::vector<std::vector<Point2D>>& loops, Point2D p) {
    bool inside = false;
    for (const auto& loop : loops) inside ^= inside_loop(loop, p);
    return inside;
}

// For each family it gathers the crossings per line, sorts them and fills between pairs. The
// result is all or nothing: once a limit is passed, the pieces are cleared and too_dense is set.
PatternFill pattern_fill(const std::vector<std::vector<Point2D>>& loops,
                         const std::vector<PatternLineDef>& defs, std::size_t max_lines,
                         std::size_t max_pieces) {
    PatternFill fill;
    const double estimate = estimated_pattern_lines(loops, defs);
    // Runs before anything is allocated, since the line count sizes the crossings table below.
    // Written as a negation so that a NaN estimate also counts as too dense.
    if (!(estimate <= static_cast<double>(max_lines))) {
        fill.too_dense = true;
        return fill;
    }
    for (const PatternLineDef& d : defs) {
        const auto f = family_of(d);
        double lo = 0, hi = 0;
        if (!f || !span_across(loops, *f, lo, hi)) continue;
        // Line k lies at k * gap from the base line. For a span from -0.3 to 1.1 and a gap of
        // 0.25, k runs from -1 to 4, six lines.
        const double k_first = std::ceil(lo / f->gap);
        const double k_last = std::floor(hi / f->gap);
        // The loops can fit between two neighbouring lines and meet none.
        if (k_last < k_first) continue;
        const std::size_t count = static_cast<std::size_t>(k_last - k_first) + 1;
        std::vector<std::vector<double>> crossings(count);
        std::size_t total_crossings = 0;
        for (const auto& loop : loops) {
            const std::size_t n = loop.size();
            if (n < 3) continue;
            // j trails i and starts at the last point, so the closing edge is included without a
            // repeated first point.
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const Point2D a = loop[j], b = loop[i];
                const double ea = f->n.x * (a.x - f->base.x) + f->n.y * (a.y - f->base.y);
                const double eb = f->n.x * (b.x - f->base.x) + f->n.y * (b.y - f->base.y);
                // An edge parallel to the family crosses none of its lines, and ea - eb is a
                // divisor below.
                if (!(ea != eb)) continue;
                // Line k counts the edge when exactly one end lies strictly beyond it: the
                // same half-open rule on every edge keeps the crossings of a loop even.
                const double elo = std::min(ea, eb), ehi = std::max(ea, eb);
                // With a gap of 0.25, an edge spanning 0.25 to 0.75 gets k = 1 and 2. The line at
                // 0.75 is left to the edge that continues beyond it.
                const double k0 = std::max(std::ceil(elo / f->gap), k_first);
                const double k1 = std::min(std::ceil(ehi / f->gap) - 1.0, k_last);
                for (double k = k0; k <= k1; k += 1.0) {
                    const double e = k * f->gap;
                    // Tests the rule again on the actual offset, because rounding in the divisions
                    // above can let in a line at either end of the range.
                    if (!((ea > e) != (eb > e))) continue;
                    const double s = (ea - e) / (ea - eb);
                    const Point2D x{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s};
                    // Line k starts k gaps across and k shifts along from the base point. The same
                    // formula must be used when the pieces are built below, as positions are
                    // measured from this origin.
                    const Point2D origin{f->base.x + f->n.x * e + f->u.x * f->shift * k,
                                         f->base.y + f->n.y * e + f->u.y * f->shift * k};
                    crossings[static_cast<std::size_t>(k - k_first)].push_back(
                        f->u.x * (x.x - origin.x) + f->u.y * (x.y - origin.y));
                    // Two crossings make one piece, hence twice the piece limit. Stopping here
                    // bounds the memory before any sorting.
                    if (++total_crossings > 2 * max_pieces) {
                        fill.pieces.clear();
                        fill.too_dense = true;
                        return fill;
                    }
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            auto& ts = crossings[i];
            if (ts.size() < 2) continue;
            // Crossings arrive in edge order and from all loops together. Sorted, they alternate
            // between entering and leaving: an outer loop at 0 and 10 with a hole at 4 and 6 gives
            // 0 to 4 and 6 to 10.
            std::sort(ts.begin(), ts.end());
            const double k = k_first + static_cast<double>(i);
            const double e = k * f->gap;
            const Point2D origin{f->base.x + f->n.x * e + f->u.x * f->shift * k,
                                 f->base.y + f->n.y * e + f->u.y * f->shift * k};
            for (std::size_t p = 0; p + 1 < ts.size(); p += 2) {
                const double t0 = ts[p];
                double t1 = ts[p + 1];
                // A line that only touches a corner of a loop leaves and enters again at the
                // same point: the two pieces are one.
                while (p + 3 < ts.size() && ts[p + 2] - t1 <= 1e-9) {
                    // For crossings 0, 5, 5, 8 this joins the pieces into 0 to 8, and the outer
                    // loop then continues after the last pair used.
                    p += 2;
                    t1 = ts[p + 1];
                }
                // Drops the empty piece left where a line merely grazes a corner.
                if (!(t1 - t0 > 1e-9)) continue;
                bool overflow = false;
                if (f->dashes->empty()) {
                    fill.pieces.push_back({{origin.x + f->u.x * t0, origin.y + f->u.y * t0},
                                           {origin.x + f->u.x * t1, origin.y + f->u.y * t1}});
                } else {
                    push_dashes(fill.pieces, origin, f->u, t0, t1, *f->dashes, max_pieces,
                                overflow);
                }
                if (overflow || fill.pieces.size() > max_pieces) {
                    fill.pieces.clear();
                    fill.too_dense = true;
                    return fill;
                }
            }
        }
    }
    return fill;
}

// Definitions stored in the hatch win and are used as they are, without applying scale or angle
// again. Otherwise the name is looked up in the built-in table.
PatternFill hatch_fill_segments(const core::Hatch& hatch, std::size_t max_lines,
                                std::size_t max_pieces) {
    std::vector<PatternLineDef> defs = hatch.pattern_defs;
    if (defs.empty()) {
        defs = scaled_pattern_lines(hatch.pattern_name, hatch.pattern_scale, hatch.pattern_angle)
                   .value_or(std::vector<PatternLineDef>{});
    }
    // Reached for SOLID and for unknown names; neither has lines to draw.
    if (defs.empty()) return {};
    return pattern_fill(hatch_loops(hatch), defs, max_lines, max_pieces);
}

// Counts, for each loop, how many others contain its first point: 0 for an outer loop, 1 for a
// hole, 2 for an island in it. Only that one point is tested, so the depth is meaningful for loops
// that do not cross.
std::vector<std::size_t> loop_depths(const std::vector<std::vector<core::Point3D>>& loops) {
    std::vector<std::vector<Point2D>> flat;
    for (const auto& loop : loops) {
        auto& l = flat.emplace_back();
        for (const auto& p : loop) l.push_back({p.x, p.y});
    }
    std::vector<std::size_t> depths(loops.size(), 0);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // An empty loop has no point to test and keeps depth 0, so results still line up with the
        // input.
        if (flat[i].empty()) continue;
        for (std::size_t j = 0; j < flat.size(); ++j) {
            if (j != i && inside_loop(flat[j], flat[i].front())) ++depths[i];
        }
    }
    return depths;
}

// Drops z but keeps each loop, even an empty one, so indices match hatch.boundaries.
std::vector<std::vector<Point2D>> hatch_loops(const core::Hatch& hatch) {
    std::vector<std::vector<Point2D>> out;
    for (const auto& loop : hatch.boundaries) {
        auto& l = out.emplace_back();
        for (const auto& p : loop) l.push_back({p.x, p.y});
    }
    return out;
}

// Loops of fewer than three points are left out, so indices may differ from the input. Points get
// z = 0.
std::vector<std::vector<core::Point3D>> hatch_boundaries(
    const std::vector<std::vector<Point2D>>& loops) {
    std::vector<std::vector<core::Point3D>> out;
    for (const auto& loop : loops) {
        if (loop.size() < 3) continue;
        auto& l = out.emplace_back();
        for (const auto& p : loop) l.push_back({p.x, p.y, 0.0});
    }
    return out;
}

}  // namespace cad::geom
