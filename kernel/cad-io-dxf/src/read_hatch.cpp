// Reader of HATCH: boundary paths (polylines with bulges, and edge paths of lines, arcs,
// elliptic arcs and splines) flattened into loops of points, and the pattern lines.
#include <algorithm>
#include <cmath>
#include <utility>

#include "cad/core/change_journal.h"
#include "cad/core/text_case.h"
#include "cad/geom/boundary.h"
#include "cad/geom/boundary_path.h"
#include "cad/geom/hatch_pattern.h"
#include "entity_fields.h"
#include "reader_entities.h"

namespace cad::dxf::detail {

using core::Point3D;

namespace {

// Walks the record's pairs in order.
class PairWalk {
public:
    explicit PairWalk(PairSpan pairs) : p_(pairs) {}

    bool done() const { return i_ >= p_.size(); }
    std::int32_t code() const { return done() ? 0 : p_[i_].code; }
    std::int32_t next_code() const { return i_ + 1 < p_.size() ? p_[i_ + 1].code : 0; }
    std::string_view value() const { return p_[i_].value; }
    double real() const { return real_value_or(p_[i_].value, 0.0); }
    std::int32_t integer() const { return to_int(p_[i_].value).value_or(0); }
    void advance() { ++i_; }
    std::size_t remaining() const { return done() ? 0 : p_.size() - i_; }
    std::size_t position() const { return i_; }

    // Reads the value of `code` when it is the current pair.
    bool take_real(std::int32_t c, double& out) {
        if (done() || code() != c) return false;
        out = real();
        ++i_;
        return true;
    }

private:
    PairSpan p_;
    std::size_t i_ = 0;
};

// `whole`: every vertex the path declares was read.
std::vector<Point3D> read_polyline_path(PairWalk& w, bool& whole) {
    bool has_bulge = false, closed = true, seen_count = false;
    std::int64_t count = 0;
    while (!w.done()) {
        const std::int32_t c = w.code();
        // An older form of our own files counts the vertices in a 97 right before them; any
        // other 97 starts the path's source objects, which end the path (a path without
        // vertices too), so that the writer gives them back once.
        if (c == 97 && !seen_count && w.next_code() == 10) {
            count = w.integer();
            w.advance();
            continue;
        }
        if (c == 10 || c == 41 || c == 52 || c == 75 || c == 76 || c == 0 || c == 92 || c == 97)
            break;
        if (c == 72) has_bulge = w.integer() != 0;
        if (c == 73) closed = w.integer() != 0;
        if (c == 93) {
            count = w.integer();
            seen_count = true;
        }
        w.advance();
    }
    // Never more vertices than pairs left: a corrupt count cannot make the loop run away.
    const std::int64_t declared = count;
    count = std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(w.remaining()));
    // Sized from the declared count, which the pairs left bound: a hatch being read would
    // otherwise grow both step by step.
    std::vector<Point3D> vertices;
    std::vector<double> bulges;
    vertices.reserve(static_cast<std::size_t>(count));
    bulges.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count && w.code() == 10; ++k) {
        Point3D p{w.real(), 0.0, 0.0};
        w.advance();
        w.take_real(20, p.y);
        double bulge = 0.0;
        if (has_bulge) w.take_real(42, bulge);
        vertices.push_back(p);
        bulges.push_back(bulge);
    }
    whole = static_cast<std::int64_t>(vertices.size()) == declared;
    return geom::bulge_path_loop(vertices, bulges, closed);
}

// Reads the value of code `c` at the walk position, if there.
double take_or(PairWalk& w, std::int32_t c, double fallback) {
    double v = fallback;
    w.take_real(c, v);
    return v;
}

// A spline edge is drawn along its curve: the control points with their degree, knots and
// weights make the B-spline, sampled like a spline record. Only an edge without control
// points is drawn through its fit points.
void read_spline_edge(PairWalk& w, std::vector<Point3D>& loop) {
    core::Spline spline;
    while (!w.done() && (w.code() == 94 || w.code() == 73 || w.code() == 74 || w.code() == 95 ||
                         w.code() == 96 || w.code() == 40)) {
        if (w.code() == 94)
            spline.degree = static_cast<std::uint32_t>(std::clamp(w.integer(), 1, 25));
        if (w.code() == 40) spline.knots.push_back(w.real());
        w.advance();
    }
    bool weighted = false;
    while (!w.done() && w.code() == 10) {
        double x = w.real();
        w.advance();
        spline.control_points.push_back({x, take_or(w, 20, 0.0), 0.0});
        if (w.code() == 42) {
            spline.weights.push_back(w.real());
            weighted = true;
            w.advance();
        } else {
            spline.weights.push_back(1.0);
        }
    }
    // Weights may also follow the points as a block of their own.
    for (std::size_t k = 0; !w.done() && w.code() == 42; ++k) {
        if (!weighted && k < spline.weights.size()) spline.weights[k] = w.real();
        w.advance();
    }
    // The fit data's count (97) is the spline's only when fit data follows it: fit points, the
    // tangents, or the path's own count of source objects (files from 2010 on write a fit count,
    // 0 when there are none). Older files leave it out without fit points, and the 97 there
    // counts the path's source objects, whose handles follow.
    const auto fit_follows = [&] {
        const std::int32_t next = w.next_code();
        return next == 11 || next == 12 || next == 13 || next == 97;
    };
    if (w.code() == 97 && fit_follows()) {
        w.advance();
        while (!w.done() && w.code() == 11) {
            double x = w.real();
            w.advance();
            spline.fit_points.push_back({x, take_or(w, 21, 0.0), 0.0});
        }
        double tangent = 0.0;
        if (w.take_real(12, tangent)) w.take_real(22, tangent);
        if (w.take_real(13, tangent)) w.take_real(23, tangent);
    }
    if (spline.control_points.size() >= 2) {
        if (spline.degree == 0) spline.degree = 3;
        for (const auto& p : geom::curve_points(core::Entity{spline}))
            geom::push_loop_point(loop, p.x, p.y);
        return;
    }
    for (const Point3D& p : spline.fit_points) geom::push_loop_point(loop, p.x, p.y);
}

// `whole`: every edge the path declares was read, each of a known type.
std::vector<Point3D> read_edge_path(PairWalk& w, bool& whole) {
    std::int64_t edges = 0;
    if (w.code() == 93) {
        edges = w.integer();
        w.advance();
    }
    const std::int64_t declared = edges;
    edges = std::clamp<std::int64_t>(edges, 0, static_cast<std::int64_t>(w.remaining()));
    std::vector<Point3D> loop, piece;
    std::int64_t read = 0;
    whole = true;
    for (std::int64_t e = 0; e < edges && w.code() == 72; ++e, ++read) {
        const std::int32_t type = w.integer();
        if (type < 1 || type > 4) whole = false;
        w.advance();
        piece.clear();
        switch (type) {
            case 1: {
                double x1 = take_or(w, 10, 0), y1 = take_or(w, 20, 0);
                double x2 = take_or(w, 11, 0), y2 = take_or(w, 21, 0);
                geom::push_loop_point(piece, x1, y1);
                geom::push_loop_point(piece, x2, y2);
                break;
            }
            case 2: {
                double cx = take_or(w, 10, 0), cy = take_or(w, 20, 0), r = take_or(w, 40, 0);
                double s = take_or(w, 50, 0), en = take_or(w, 51, 360);
                bool ccw = take_or(w, 73, 1) != 0;
                geom::push_arc_edge(piece, cx, cy, r, 0.0, 1.0, s * kDegToRad, (en - s) * kDegToRad,
                                    ccw);
                break;
            }
            case 3: {
                double cx = take_or(w, 10, 0), cy = take_or(w, 20, 0);
                double mx = take_or(w, 11, 1), my = take_or(w, 21, 0);
                double ratio = std::max(take_or(w, 40, 1), 1e-6);
                double s = take_or(w, 50, 0), en = take_or(w, 51, 360);
                bool ccw = take_or(w, 73, 1) != 0;
                geom::push_arc_edge(piece, cx, cy, mx, my, ratio, s * kDegToRad,
                                    (en - s) * kDegToRad, ccw);
                break;
            }
            case 4:
                read_spline_edge(w, piece);
                break;
            default:
                break;
        }
        // Anything the edge carries beyond what was read up to the next edge or path end.
        while (!w.done() && w.code() != 72 && w.code() != 92 && w.code() != 97 && w.code() != 75 &&
               w.code() != 76 && w.code() != 0) {
            w.advance();
        }
        geom::join_edge(loop, piece, e == 1);
    }
    whole = whole && read == declared;
    return loop;
}

std::vector<core::PatternLineDef> read_pattern_lines(const Record& r) {
    std::vector<core::PatternLineDef> lines;
    PairSpan body = r.body();
    auto at =
        std::find_if(body.begin(), body.end(), [](const GroupPair& p) { return p.code == 78; });
    if (at == body.end()) return lines;
    PairWalk w(body.subspan(static_cast<std::size_t>(at - body.begin())));
    std::int64_t count =
        std::clamp<std::int64_t>(w.integer(), 0, static_cast<std::int64_t>(w.remaining()));
    w.advance();
    for (std::int64_t k = 0; k < count && w.code() == 53; ++k) {
        core::PatternLineDef def;
        def.angle = take_or(w, 53, 0) * kDegToRad;
        def.base_x = take_or(w, 43, 0);
        def.base_y = take_or(w, 44, 0);
        def.offset_x = take_or(w, 45, 0);
        def.offset_y = take_or(w, 46, 0);
        std::int64_t dashes = 0;
        if (w.code() == 79) {
            dashes =
                std::clamp<std::int64_t>(w.integer(), 0, static_cast<std::int64_t>(w.remaining()));
            w.advance();
        }
        for (std::int64_t d = 0; d < dashes && w.code() == 49; ++d) {
            def.dash_offsets.push_back(w.real());
            w.advance();
        }
        def.spacing =
            std::fabs(def.offset_y * std::cos(def.angle) - def.offset_x * std::sin(def.angle));
        if (def.spacing > 1e-12) lines.push_back(std::move(def));
    }
    return lines;
}

constexpr std::int32_t kPathExternal = 1;
constexpr std::int32_t kPathOutermost = 16;

// The loops a hatch style leaves in play; the hatch record fills the loops it keeps by the
// even-odd rule (the normal style keeps them all). A file marks its outer boundary external and
// the islands directly inside it outermost: the outer style keeps both, the ignore style only
// the external boundary. A file that marks no path at all is judged by how the loops nest.
// Answers the indexes of the loops kept.
std::vector<std::size_t> apply_hatch_style(std::vector<std::vector<Point3D>>& loops,
                                           std::vector<std::int32_t>& flags, std::int32_t style) {
    std::vector<std::size_t> kept_at(loops.size());
    for (std::size_t i = 0; i < kept_at.size(); ++i) kept_at[i] = i;
    if (style != 1 && style != 2) return kept_at;
    kept_at.clear();
    const std::int32_t wanted = style == 1 ? (kPathExternal | kPathOutermost) : kPathExternal;
    const bool marked = std::any_of(flags.begin(), flags.end(), [](std::int32_t f) {
        return (f & (kPathExternal | kPathOutermost)) != 0;
    });
    const auto depths = geom::loop_depths(loops);
    const std::size_t max_depth = style == 1 ? 1 : 0;
    std::vector<std::vector<Point3D>> kept;
    std::vector<std::int32_t> kept_flags;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (marked ? (flags[i] & wanted) != 0 : depths[i] <= max_depth) {
            kept.push_back(std::move(loops[i]));
            kept_flags.push_back(flags[i]);
            kept_at.push_back(i);
        }
    }
    loops = std::move(kept);
    flags = std::move(kept_flags);
    return kept_at;
}

// One boundary path of the record: its flags, its loop, and where its pairs after the flags
// begin and end in the record's body.
struct PathRead {
    std::int32_t flags = 0;
    std::vector<Point3D> loop;
    std::size_t begin = 0, end = 0;
    // Every vertex or edge it declares was read, and its source objects or the next path follow.
    bool whole = false;
};

std::vector<PathRead> read_paths(PairSpan body) {
    std::vector<PathRead> paths;
    PairWalk w(body);
    // Boundary paths start at each 92; the pattern data after them has none.
    while (!w.done() && w.code() != 78) {
        if (w.code() != 92) {
            w.advance();
            continue;
        }
        PathRead path;
        path.flags = w.integer();
        w.advance();
        path.begin = w.position();
        path.loop =
            (path.flags & 2) ? read_polyline_path(w, path.whole) : read_edge_path(w, path.whole);
        path.end = w.position();
        const std::int32_t next = w.code();
        path.whole = path.whole && (w.done() || next == 97 || next == 92 || next == 75 ||
                                    next == 76 || next == 78);
        paths.push_back(std::move(path));
    }
    return paths;
}

// The loops the hatch keeps, with the index of the path each came from. The paths' points move
// into the loops: only what the paths were read from is wanted of them after.
std::vector<std::vector<Point3D>> hatch_loops(std::vector<PathRead>& paths, std::int32_t style,
                                              std::vector<std::size_t>& from) {
    std::vector<std::vector<Point3D>> loops;
    std::vector<std::int32_t> flags;
    std::vector<std::size_t> origin;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].loop.size() < 2) continue;
        loops.push_back(std::move(paths[i].loop));
        flags.push_back(paths[i].flags);
        origin.push_back(i);
    }
    from.clear();
    for (std::size_t k : apply_hatch_style(loops, flags, style)) from.push_back(origin[k]);
    return loops;
}

// The gradient group at the end of the record (450 = 1 marks one): angle, shift, one-colour flag
// and tint, then each colour as its value (463) with an index (63) or a true colour (421), and
// the gradient's name.
std::optional<core::HatchGradient> read_gradient(const Record& r) {
    PairSpan body = r.body();
    auto at =
        std::find_if(body.begin(), body.end(), [](const GroupPair& p) { return p.code == 450; });
    if (at == body.end() || to_int(at->value).value_or(0) == 0) return std::nullopt;
    core::HatchGradient g;
    int colour = -1;
    for (auto it = at; it != body.end(); ++it) {
        switch (it->code) {
            case 460:
                g.angle = real_value_or(it->value, 0.0);
                break;
            case 461:
                g.shift = real_value_or(it->value, 0.0);
                break;
            case 452:
                g.one_color = to_int(it->value).value_or(0) != 0;
                break;
            case 462:
                g.tint = real_value_or(it->value, 0.0);
                break;
            case 463:
                ++colour;
                break;
            case 63:
            case 421: {
                core::Color* c = colour == 0 ? &g.color1 : colour == 1 ? &g.color2 : nullptr;
                const auto v = to_int(it->value);
                if (!c || !v) break;
                if (it->code == 63 && *v >= 1 && *v <= 255) {
                    *c = core::Color::aci(static_cast<std::uint8_t>(*v));
                } else if (it->code == 421) {
                    const auto rgb = static_cast<std::uint32_t>(*v);
                    *c = core::Color::rgb(static_cast<std::uint8_t>(rgb >> 16),
                                          static_cast<std::uint8_t>(rgb >> 8),
                                          static_cast<std::uint8_t>(rgb));
                }
                break;
            }
            case 470:
                if (!it->value.empty()) g.name = core::to_upper_unicode(trim_white(it->value));
                break;
            default:
                break;
        }
    }
    return g;
}

}  // namespace

std::vector<std::uint64_t> hatch_source_handles(const Record& r) {
    // Each boundary path ends with the count of its source objects (97) and their handles
    // (330); a spline edge's own 97 counts fit points, which are no 330s.
    std::vector<std::uint64_t> out;
    bool in_paths = false;
    std::int64_t expected = 0;
    for (const GroupPair& p : r.body()) {
        if (p.code == 91) in_paths = true;
        if (!in_paths) continue;
        if (p.code == 75) break;
        if (p.code == 97) {
            expected = std::max<std::int64_t>(0, to_int(p.value).value_or(0));
        } else if (p.code == 330 && expected > 0) {
            --expected;
            if (auto h = to_handle(p.value)) out.push_back(*h);
        } else if (p.code != 330) {
            expected = 0;
        }
    }
    return out;
}

namespace {

// The paths as the record wrote them, beside the loops they gave, when every path reads whole.
std::optional<core::HatchAsRead> hatch_paths_as_read(const std::vector<PathRead>& paths,
                                                     const std::vector<std::size_t>& from,
                                                     const std::vector<std::vector<Point3D>>& loops,
                                                     PairSpan body) {
    if (paths.empty() ||
        !std::all_of(paths.begin(), paths.end(), [](const PathRead& p) { return p.whole; })) {
        return std::nullopt;
    }
    core::HatchAsRead kept;
    bool has_nan = false;
    kept.boundaries_fingerprint = core::loops_fingerprint(loops, &has_nan);
    // Loops that do not compare equal to themselves (a coordinate that is not a number) could
    // never show the hatch unchanged: its paths are not kept.
    if (has_nan) return std::nullopt;
    kept.paths.reserve(paths.size());
    std::size_t pairs = 0, chars = 0;
    for (const PathRead& p : paths) {
        pairs += p.end - p.begin;
        for (std::size_t i = p.begin; i < p.end; ++i) chars += body[i].value.size() + 1;
    }
    kept.codes.reserve(pairs);
    kept.values.reserve(chars);
    for (const PathRead& p : paths) {
        core::HatchPathAsRead path;
        path.flags = p.flags;
        path.pair_count = static_cast<std::uint32_t>(p.end - p.begin);
        for (std::size_t i = p.begin; i < p.end; ++i) {
            kept.codes.push_back(static_cast<std::int16_t>(body[i].code));
            kept.values.append(body[i].value);
            kept.values.push_back('\n');
        }
        kept.paths.push_back(path);
    }
    for (std::size_t k = 0; k < from.size(); ++k)
        kept.paths[from[k]].loop = static_cast<std::int32_t>(k);
    return kept;
}

}  // namespace

std::optional<core::HatchAsRead> hatch_as_read(const core::Entity& entity,
                                               std::optional<core::HatchAsRead>& kept) {
    const auto* h = core::entity_if<core::Hatch>(&entity);
    if (!h || !kept) return std::nullopt;
    if (kept->boundaries_fingerprint != core::loops_fingerprint(h->boundaries)) return std::nullopt;
    return std::exchange(kept, std::nullopt);
}

std::optional<core::Entity> read_hatch(EntityInput& in) {
    const Record& r = in.record;
    const std::int32_t style = r.int_value(75).value_or(0);
    std::vector<std::size_t> from;
    // The paths are walked once: the loops the hatch fills and the paths kept as written both
    // come from this reading.
    std::vector<PathRead> paths = read_paths(r.body());
    std::vector<std::vector<Point3D>> loops = hatch_loops(paths, style, from);
    in.hatch_as_read = hatch_paths_as_read(paths, from, loops, r.body());
    core::Hatch h = core::entity_schema<core::Hatch>().prototype();
    read_schema_fields(r, h);
    h.boundaries = std::move(loops);
    h.pattern_defs = read_pattern_lines(r);
    h.associative = r.int_value(71) == 1;
    h.gradient = read_gradient(r);
    return h;
}

}  // namespace cad::dxf::detail
