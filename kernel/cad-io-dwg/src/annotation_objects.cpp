// Decoding of the fill, annotation and layout kinds: HATCH with its boundary paths and pattern
// lines, 3DFACE, TRACE, paper-space VIEWPORT, LEADER, TOLERANCE, MLINE with its style, IMAGE and
// WIPEOUT with the image definition, and the LAYOUT objects. Each yields what the DXF reader
// makes of the same record, so that a drawing loads alike from either file.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cad/dxf/writer_output.h"
#include "cad/geom/boundary.h"
#include "cad/geom/boundary_path.h"
#include "cad/geom/hatch_pattern.h"
#include "object_context.h"

namespace cad::dwg::detail {

namespace {

using core::Point3D;
using Pairs = std::vector<std::pair<std::int16_t, std::string>>;

// Counts read from a file are checked against the bits left, which bounds what they can cost: a
// count the record cannot hold fails the read, and the object is dropped with that reason. A
// count the record does hold is read whole, however large.

std::string real_text(double v) { return fmt::format("{}", v); }

void put(Pairs& p, std::int16_t code, std::string value) { p.emplace_back(code, std::move(value)); }
void put_real(Pairs& p, std::int16_t code, double v) { put(p, code, real_text(v)); }
void put_int(Pairs& p, std::int16_t code, std::int64_t v) { put(p, code, std::to_string(v)); }
void put_point(Pairs& p, std::int16_t code, const Point3D& v, bool with_z = true) {
    put_real(p, code, v.x);
    put_real(p, static_cast<std::int16_t>(code + 10), v.y);
    if (with_z) put_real(p, static_cast<std::int16_t>(code + 20), v.z);
}
void put_handle(Pairs& p, std::int16_t code, std::uint64_t h) {
    put(p, code, fmt::format("{:X}", h));
}

bool is_default_extrusion(const Point3D& e) { return e.x == 0.0 && e.y == 0.0 && e.z == 1.0; }

void keep_foreign(Ctx& c, std::string kind, Pairs pairs) {
    core::ForeignEntity f;
    f.kind = std::move(kind);
    f.handle = c.o.handle;
    f.pairs = std::move(pairs);
    c.o.foreign = std::move(f);
    c.o.role = Role::Foreign;
}

// ---- HATCH ----

// A boundary path's pairs as a DXF file holds them (what follows its flags, up to its source
// objects), kept beside the loop so that the hatch's edges outlive the flattening: a hatch read
// from either file then draws and saves the same arcs, ellipses and splines.
struct PathPairs {
    std::vector<std::int16_t> codes;
    std::string values;  // each ended by a line feed

    void integer(std::int16_t code, std::int64_t v) { add(code, std::to_string(v)); }
    void real(std::int16_t code, double v) { add(code, dxf::format_dxf_real(v)); }
    void degrees(std::int16_t code, double radians) { real(code, radians * 57.29577951308232); }
    void point(std::int16_t code, const core::Point2D& p) {
        real(code, p.x);
        real(static_cast<std::int16_t>(code + 10), p.y);
    }

private:
    void add(std::int16_t code, const std::string& value) {
        codes.push_back(code);
        values += value;
        values.push_back('\n');
    }
};

std::vector<Point3D> read_polyline_path(BitReader& r, PathPairs& kept) {
    const bool has_bulges = r.b();
    const bool closed = r.b();
    const std::uint32_t count = r.bl();
    std::vector<Point3D> vertices;
    std::vector<double> bulges;
    if (!r.can_hold(count, 128)) return {};
    kept.integer(72, has_bulges ? 1 : 0);
    kept.integer(73, closed ? 1 : 0);
    kept.integer(93, count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const core::Point2D p = r.rd2();
        vertices.push_back({p.x, p.y, 0.0});
        bulges.push_back(has_bulges ? r.bd() : 0.0);
        kept.point(10, p);
        if (has_bulges) kept.real(42, bulges.back());
    }
    return geom::bulge_path_loop(vertices, bulges, closed);
}

void read_spline_edge(BitReader& r, std::vector<Point3D>& piece, PathPairs& kept) {
    core::Spline spline;
    const std::uint32_t degree = r.bl();
    spline.degree = std::clamp<std::uint32_t>(degree, 1, 25);
    const bool rational = r.b();
    const bool periodic = r.b();
    const std::uint32_t knots = r.bl();
    const std::uint32_t points = r.bl();
    if (!r.can_hold(knots, 2) || !r.can_hold(points, 128)) return;
    kept.integer(94, degree);
    kept.integer(73, rational ? 1 : 0);
    kept.integer(74, periodic ? 1 : 0);
    kept.integer(95, knots);
    kept.integer(96, points);
    for (std::uint32_t k = 0; k < knots; ++k) {
        spline.knots.push_back(r.bd());
        kept.real(40, spline.knots.back());
    }
    for (std::uint32_t k = 0; k < points; ++k) {
        const core::Point2D p = r.rd2();
        spline.control_points.push_back({p.x, p.y, 0.0});
        spline.weights.push_back(rational ? r.bd() : 1.0);
        kept.point(10, p);
        if (rational) kept.real(42, spline.weights.back());
    }
    if (!r.ok() || spline.control_points.size() < 2) return;
    for (const auto& p : geom::curve_points(core::Entity{spline}))
        geom::push_loop_point(piece, p.x, p.y);
}

std::vector<Point3D> read_edge_path(BitReader& r, PathPairs& kept) {
    const std::uint32_t edges = r.bl();
    if (!r.can_hold(edges, 8)) return {};
    kept.integer(93, edges);
    std::vector<Point3D> loop, piece;
    for (std::uint32_t e = 0; e < edges && r.ok(); ++e) {
        piece.clear();
        const std::uint8_t type = r.rc();
        kept.integer(72, type);
        switch (type) {
            case 1: {
                const core::Point2D a = r.rd2(), b = r.rd2();
                geom::push_loop_point(piece, a.x, a.y);
                geom::push_loop_point(piece, b.x, b.y);
                kept.point(10, a);
                kept.point(11, b);
                break;
            }
            case 2: {
                const core::Point2D ctr = r.rd2();
                const double radius = r.bd(), start = r.bd(), end = r.bd();
                const bool ccw = r.b();
                geom::push_arc_edge(piece, ctr.x, ctr.y, radius, 0.0, 1.0, start, end - start, ccw);
                kept.point(10, ctr);
                kept.real(40, radius);
                kept.degrees(50, start);
                kept.degrees(51, end);
                kept.integer(73, ccw ? 1 : 0);
                break;
            }
            case 3: {
                const core::Point2D ctr = r.rd2(), axis = r.rd2();
                const double read_ratio = r.bd();
                const double ratio = std::max(read_ratio, 1e-6);
                const double start = r.bd(), end = r.bd();
                const bool ccw = r.b();
                geom::push_arc_edge(piece, ctr.x, ctr.y, axis.x, axis.y, ratio, start, end - start,
                                    ccw);
                kept.point(10, ctr);
                kept.point(11, axis);
                kept.real(40, read_ratio);
                kept.degrees(50, start);
                kept.degrees(51, end);
                kept.integer(73, ccw ? 1 : 0);
                break;
            }
            case 4:
                read_spline_edge(r, piece, kept);
                break;
            default:
                r.fail();  // an edge kind the format does not have: the rest cannot be read
                return {};
        }
        geom::join_edge(loop, piece, e == 1);
    }
    return loop;
}

constexpr std::uint32_t kPathExternal = 1;
constexpr std::uint32_t kPathOutermost = 16;

// The loops the outer and ignore styles leave in play, by the paths' marks or, when no path is
// marked, by how the loops nest. Answers the indexes of the loops kept.
std::vector<std::size_t> apply_hatch_style(std::vector<std::vector<Point3D>>& loops,
                                           std::vector<std::uint32_t>& flags, std::uint16_t style) {
    std::vector<std::size_t> kept_at(loops.size());
    for (std::size_t i = 0; i < kept_at.size(); ++i) kept_at[i] = i;
    if (style != 1 && style != 2) return kept_at;
    kept_at.clear();
    const std::uint32_t wanted = style == 1 ? (kPathExternal | kPathOutermost) : kPathExternal;
    const bool marked = std::any_of(flags.begin(), flags.end(), [](std::uint32_t f) {
        return (f & (kPathExternal | kPathOutermost)) != 0;
    });
    const auto depths = geom::loop_depths(loops);
    const std::size_t max_depth = style == 1 ? 1 : 0;
    std::vector<std::vector<Point3D>> kept;
    std::vector<std::uint32_t> kept_flags;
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

// The paths as read, beside the loops they gave; none when a loop holds a coordinate that is
// not a number (such loops never compare equal, so the paths could never stand for them).
std::optional<core::HatchAsRead> paths_as_read(std::vector<PathPairs>& pairs,
                                               const std::vector<std::uint32_t>& flags,
                                               const std::vector<std::size_t>& loop_paths,
                                               const std::vector<std::vector<Point3D>>& loops) {
    if (pairs.empty()) return std::nullopt;
    core::HatchAsRead kept;
    bool has_nan = false;
    kept.boundaries_fingerprint = core::loops_fingerprint(loops, &has_nan);
    if (has_nan) return std::nullopt;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        core::HatchPathAsRead path;
        path.flags = static_cast<std::int32_t>(flags[k]);
        path.pair_count = static_cast<std::uint32_t>(pairs[k].codes.size());
        kept.codes.insert(kept.codes.end(), pairs[k].codes.begin(), pairs[k].codes.end());
        kept.values += pairs[k].values;
        kept.paths.push_back(path);
    }
    for (std::size_t k = 0; k < loop_paths.size(); ++k)
        kept.paths[loop_paths[k]].loop = static_cast<std::int32_t>(k);
    return kept;
}

}  // namespace

void read_hatch(Ctx& c) {
    BitReader& r = c.r;
    r.bd();   // elevation
    r.bd3();  // extrusion
    std::string name = c.text(r.tv());
    const bool solid = r.b();
    const bool associative = r.b();
    const std::uint32_t paths = r.bl();
    if (!r.can_hold(paths, 8)) return;
    std::vector<std::vector<Point3D>> loops;
    std::vector<std::uint32_t> path_flags;
    // Every path as read, and the path each loop came from.
    std::vector<PathPairs> path_pairs;
    std::vector<std::uint32_t> all_flags;
    std::vector<std::size_t> loop_paths;
    std::uint64_t sources = 0;
    bool derived = false;
    for (std::uint32_t k = 0; k < paths && r.ok(); ++k) {
        const std::uint32_t flags = r.bl();
        PathPairs& kept = path_pairs.emplace_back();
        all_flags.push_back(flags);
        std::vector<Point3D> loop =
            (flags & 2) ? read_polyline_path(r, kept) : read_edge_path(r, kept);
        sources += r.bl();
        derived = derived || (flags & 4) != 0;
        if (loop.size() >= 2) {
            loops.push_back(std::move(loop));
            path_flags.push_back(flags);
            loop_paths.push_back(k);
        }
    }
    const std::uint16_t style = r.bs();
    r.bs();  // pattern type
    double angle = 0.0, scale = 1.0;
    std::vector<core::PatternLineDef> lines;
    if (!solid) {
        angle = r.bd();
        scale = r.bd();
        r.b();  // double
        const std::uint16_t count = r.bs();
        for (std::uint16_t k = 0; k < count && r.ok(); ++k) {
            core::PatternLineDef def;
            def.angle = r.bd();
            def.base_x = r.bd();
            def.base_y = r.bd();
            def.offset_x = r.bd();
            def.offset_y = r.bd();
            const std::uint16_t dashes = r.bs();
            if (!r.can_hold(dashes, 2)) break;
            for (std::uint16_t d = 0; d < dashes; ++d) def.dash_offsets.push_back(r.bd());
            def.spacing =
                std::fabs(def.offset_y * std::cos(def.angle) - def.offset_x * std::sin(def.angle));
            if (def.spacing > 1e-12) lines.push_back(std::move(def));
        }
    }
    if (derived) r.bd();  // pixel size
    const std::uint32_t seeds = r.bl();
    if (!r.can_hold(seeds, 128)) return;
    for (std::uint32_t k = 0; k < seeds; ++k) r.rd2();  // seed points: where the fill was picked
    if (!c.hr.can_hold(sources, 8)) return;
    for (std::uint64_t k = 0; k < sources; ++k) c.o.sources.push_back(c.hr.href(c.o.handle));

    std::vector<std::size_t> kept_loop_paths;
    for (std::size_t k : apply_hatch_style(loops, path_flags, style))
        kept_loop_paths.push_back(loop_paths[k]);
    // A record that did not read whole keeps no paths: what was read of them may be cut short.
    if (r.ok()) c.o.hatch_paths = paths_as_read(path_pairs, all_flags, kept_loop_paths, loops);
    core::Hatch h =
        core::new_hatch(name.empty() ? std::string("SOLID") : std::move(name), std::move(loops));
    h.hatch_style = static_cast<std::uint8_t>(style == 1 || style == 2 ? style : 0);
    h.pattern_defs = std::move(lines);
    h.associative = associative;
    h.pattern_angle = angle;
    h.pattern_scale = scale;
    c.o.shape = std::move(h);
}

// ---- Faces, traces and viewports ----

void read_3dface(Ctx& c) {
    BitReader& r = c.r;
    Point3D p[4];
    std::int32_t invisible = 0;
    if (c.r2000) {
        const bool no_flags = r.b();
        const bool flat = r.b();
        p[0].x = r.rd();
        p[0].y = r.rd();
        if (!flat) p[0].z = r.rd();
        for (int k = 1; k < 4; ++k) {
            p[k].x = r.dd(p[k - 1].x);
            p[k].y = r.dd(p[k - 1].y);
            p[k].z = r.dd(p[k - 1].z);
        }
        if (!no_flags) invisible = r.bs();
    } else {
        for (auto& q : p) q = r.bd3();
        invisible = r.bs();
    }
    core::SolidEntity s = core::new_solid(p[0], p[1], p[2], p[3]);
    s.is_3dface = true;
    s.invisible_edges = invisible & 15;
    c.o.shape = std::move(s);
}

void read_trace(Ctx& c) {
    BitReader& r = c.r;
    const double thickness = r.bt();
    const double z = r.bd();
    Pairs pairs;
    put(pairs, 100, "AcDbTrace");
    if (thickness != 0.0) put_real(pairs, 39, thickness);
    for (std::int16_t k = 0; k < 4; ++k) {
        const core::Point2D xy = r.rd2();
        put_point(pairs, static_cast<std::int16_t>(10 + k), {xy.x, xy.y, z});
    }
    const Point3D extrusion = r.be();
    if (!is_default_extrusion(extrusion)) put_point(pairs, 210, extrusion);
    keep_foreign(c, "TRACE", std::move(pairs));
}

void read_viewport(Ctx& c) {
    BitReader& r = c.r;
    const Point3D center = r.bd3();
    const double width = r.bd(), height = r.bd();
    core::ViewportEntity v = core::new_viewport(center, width, height);
    if (c.r2000) {
        r.bd3();  // view target
        r.bd3();  // view direction
        v.twist_angle = r.bd();
        v.view_height = r.bd();
        r.bd();  // lens length
        r.bd();  // front clip
        r.bd();  // back clip
        r.bd();  // snap angle
        const core::Point2D view_center = r.rd2();
        v.view_center = {view_center.x, view_center.y, 0.0};
        r.rd2();  // snap base
        r.rd2();  // snap spacing
        r.rd2();  // grid spacing
        v.circle_sides = r.bs();
        const std::uint32_t frozen = r.bl();
        const std::uint32_t status = r.bl();
        r.tv();  // plot style sheet
        r.rc();  // render mode
        r.b();   // UCS at origin
        r.b();   // UCS per viewport
        r.bd3();
        r.bd3();
        r.bd3();
        r.bd();
        r.bs();
        v.locked = (status & 16384) != 0;
        v.viewport_on = (status & 131072) == 0;
        if (v.view_height > 0) v.scale_factor = v.height / v.view_height;
        if (!c.hr.can_hold(frozen, 8)) return;
        for (std::uint32_t k = 0; k < frozen; ++k) c.o.sources.push_back(c.hr.href(c.o.handle));
        if (const std::uint64_t clip = c.hr.href(c.o.handle); clip != 0) v.clip_boundary = clip;
    }
    c.o.shape = std::move(v);
}

// ---- Annotation ----

void read_leader(Ctx& c) {
    BitReader& r = c.r;
    r.b();
    // The annotation type comes first in the record, then the path type (the reverse of their
    // group codes' order, 72 then 73).
    const std::uint16_t annotation_type = r.bs();
    const std::uint16_t path_type = r.bs();
    const std::uint32_t count = r.bl();
    if (!r.can_hold(count, 6)) return;
    std::vector<Point3D> points;
    for (std::uint32_t k = 0; k < count; ++k) points.push_back(r.bd3());
    r.bd3();  // origin
    const Point3D extrusion = r.bd3();
    const Point3D x_direction = r.bd3();
    const Point3D offset = r.bd3();
    if (!c.r13) r.bd3();   // end point projection, written since R14
    if (!c.r2000) r.bd();  // dimension gap
    const double box_height = r.bd(), box_width = r.bd();
    const bool hook_direction = r.b();
    const bool arrowhead = r.b();
    r.bs();  // arrowhead type
    if (!c.r2000) {
        r.bd();
        r.b();
        r.b();
        r.bs();
        r.bs();
    }
    const bool hook = r.b();
    r.b();
    const std::uint64_t annotation = c.hr.href(c.o.handle);
    c.o.ref = c.hr.href(c.o.handle);  // dimension style, named when the drawing is built

    Pairs pairs;
    put(pairs, 100, "AcDbLeader");
    put(pairs, 3, "");  // the style's name, filled in by the builder
    put_int(pairs, 71, arrowhead ? 1 : 0);
    put_int(pairs, 72, path_type);
    put_int(pairs, 73, annotation_type);
    put_int(pairs, 74, hook_direction ? 1 : 0);
    put_int(pairs, 75, hook ? 1 : 0);
    put_real(pairs, 40, box_height);
    put_real(pairs, 41, box_width);
    put_int(pairs, 76, static_cast<std::int64_t>(points.size()));
    for (const Point3D& p : points) put_point(pairs, 10, p);
    if (annotation != 0) put_handle(pairs, 340, annotation);
    if (!is_default_extrusion(extrusion)) put_point(pairs, 210, extrusion);
    if (x_direction.x != 0.0 || x_direction.y != 0.0 || x_direction.z != 0.0)
        put_point(pairs, 211, x_direction);
    if (offset.x != 0.0 || offset.y != 0.0 || offset.z != 0.0) put_point(pairs, 212, offset);
    keep_foreign(c, "LEADER", std::move(pairs));
}

void read_tolerance(Ctx& c) {
    BitReader& r = c.r;
    if (!c.r2000) {
        r.bs();
        r.bd();
        r.bd();
    }
    const Point3D at = r.bd3();
    const Point3D x_direction = r.bd3();
    r.bd3();  // extrusion
    core::ToleranceEntity t = core::new_tolerance(at, c.text(r.tv()));
    if (x_direction.x != 0.0 || x_direction.y != 0.0)
        t.rotation = std::atan2(x_direction.y, x_direction.x);
    c.o.shape = std::move(t);
}

void read_mline(Ctx& c) {
    BitReader& r = c.r;
    const double scale = r.bd();
    const std::uint8_t justification = r.rc();
    r.bd3();  // base point
    r.bd3();  // extrusion
    r.bs();   // open/closed flags
    const std::uint8_t lines = r.rc();
    const std::uint16_t count = r.bs();
    if (!r.can_hold(count, 18)) return;
    std::vector<Point3D> vertices;
    for (std::uint16_t k = 0; k < count && r.ok(); ++k) {
        vertices.push_back(r.bd3());
        r.bd3();  // direction
        r.bd3();  // miter
        for (std::uint8_t l = 0; l < lines && r.ok(); ++l) {
            for (int part = 0; part < 2; ++part) {
                const std::uint16_t n = r.bs();
                if (!r.can_hold(n, 2)) return;
                for (std::uint16_t i = 0; i < n; ++i) r.bd();
            }
        }
    }
    c.o.ref = c.hr.href(c.o.handle);  // style
    core::MlineEntity m = core::new_mline(std::move(vertices));
    m.scale = scale;
    m.justification = std::min<std::uint8_t>(justification, 2);
    c.o.shape = std::move(m);
}

void read_image(Ctx& c, bool wipeout) {
    BitReader& r = c.r;
    const std::uint32_t version = r.bl();
    const Point3D at = r.bd3(), u = r.bd3(), v = r.bd3();
    const core::Point2D size = r.rd2();
    const std::uint16_t display = r.bs();
    const bool clipping = r.b();
    const std::uint8_t brightness = r.rc(), contrast = r.rc(), fade = r.rc();
    const std::uint16_t clip_type = r.bs();
    const std::uint32_t count = clip_type == 1 ? 2 : r.bl();
    if (!r.can_hold(count, 128)) return;
    std::vector<core::Point2D> clip;
    for (std::uint32_t k = 0; k < count; ++k) clip.push_back(r.rd2());
    const std::uint64_t definition = c.hr.href(c.o.handle);
    if (!wipeout) {
        Pairs pairs;
        put(pairs, 100, "AcDbRasterImage");
        put_int(pairs, 90, version);
        put_point(pairs, 10, at);
        put_point(pairs, 11, u);
        put_point(pairs, 12, v);
        put_point(pairs, 13, {size.x, size.y, 0.0}, false);
        if (definition != 0) put_handle(pairs, 340, definition);
        put_int(pairs, 70, display);
        put_int(pairs, 280, clipping ? 1 : 0);
        put_int(pairs, 281, brightness);
        put_int(pairs, 282, contrast);
        put_int(pairs, 283, fade);
        put_int(pairs, 71, clip_type);
        put_int(pairs, 91, count);
        for (const core::Point2D& p : clip) put_point(pairs, 14, {p.x, p.y, 0.0}, false);
        c.o.ref = definition;
        keep_foreign(c, "IMAGE", std::move(pairs));
        return;
    }
    // The clip outline is in pixel units from the image's lower left corner, the v axis
    // pointing down the picture.
    const double h = size.y;
    auto map = [&](double px, double py) {
        return Point3D{at.x + u.x * (px + 0.5) + v.x * (h - py - 0.5),
                       at.y + u.y * (px + 0.5) + v.y * (h - py - 0.5), 0.0};
    };
    std::vector<Point3D> boundary;
    if (clip_type == 1 && clip.size() >= 2) {
        boundary = {map(clip[0].x, clip[0].y), map(clip[1].x, clip[0].y), map(clip[1].x, clip[1].y),
                    map(clip[0].x, clip[1].y)};
    } else if (clip.size() >= 3) {
        for (const core::Point2D& p : clip) boundary.push_back(map(p.x, p.y));
        if (std::fabs(boundary.back().x - boundary.front().x) <= 1e-9 &&
            std::fabs(boundary.back().y - boundary.front().y) <= 1e-9)
            boundary.pop_back();
    }
    c.o.shape = core::new_wipeout(std::move(boundary));
}

// ---- Objects ----

void read_mline_style(Ctx& c) {
    BitReader& r = c.r;
    core::MLineStyle s;
    s.name = c.text(r.tv());
    s.description = c.text(r.tv());
    s.flags = r.bs();
    const std::int16_t fill = r.cmc();
    if (fill == 0)
        s.fill_color = core::Color::by_block();
    else if (fill >= 1 && fill <= 255)
        s.fill_color = core::Color::aci(static_cast<std::uint8_t>(fill));
    s.start_angle = r.bd();
    s.end_angle = r.bd();
    const std::uint8_t lines = r.rc();
    for (std::uint8_t k = 0; k < lines && r.ok(); ++k) {
        core::MLineStyleElement e;
        e.offset = r.bd();
        const std::int16_t color = r.cmc();
        e.color = color == 0                   ? core::Color::by_block()
                  : color >= 1 && color <= 255 ? core::Color::aci(static_cast<std::uint8_t>(color))
                                               : core::Color::by_layer();
        const std::int16_t linetype = r.bs_signed();
        e.linetype = linetype == 32767 ? "BYLAYER" : linetype == 32766 ? "BYBLOCK" : "CONTINUOUS";
        s.elements.push_back(std::move(e));
    }
    c.o.name = s.name;
    c.o.mline_style = std::move(s);
    c.o.role = Role::MlineStyle;
}

void read_image_def(Ctx& c) {
    BitReader& r = c.r;
    ImageDefData& d = c.o.image_def;
    r.bl();  // class version
    const core::Point2D size = r.rd2();
    d.width = size.x;
    d.height = size.y;
    d.path = c.text(r.tv());
    d.loaded = r.b();
    d.resolution_units = r.rc();
    const core::Point2D pixel = r.rd2();
    d.pixel_width = pixel.x;
    d.pixel_height = pixel.y;
    c.o.role = Role::ImageDef;
}

void read_layout(Ctx& c) {
    BitReader& r = c.r;
    LayoutData& l = c.o.layout;
    r.tv();                              // page setup name
    r.tv();                              // printer or configuration
    r.bs();                              // plot layout flags
    for (int k = 0; k < 4; ++k) r.bd();  // margins
    l.paper_width = r.bd();
    l.paper_height = r.bd();
    r.tv();  // paper size
    r.bd();  // plot origin
    r.bd();
    r.bs();                              // paper units
    r.bs();                              // rotation
    r.bs();                              // plot type
    for (int k = 0; k < 4; ++k) r.bd();  // plot window
    if (c.r2000) r.tv();                 // plot view name
    r.bd();                              // paper units
    r.bd();                              // drawing units
    r.tv();                              // style sheet
    r.bs();                              // scale type
    r.bd();                              // scale factor
    r.bd();                              // paper image origin
    r.bd();
    l.name = c.text(r.tv());
    l.tab_order = r.bs();
    r.bs();   // flags
    r.bd3();  // UCS origin
    r.rd2();  // limits
    r.rd2();
    r.bd3();  // insertion base
    r.bd3();  // UCS axes
    r.bd3();
    r.bd();   // elevation
    r.bs();   // orthographic view type
    r.bd3();  // extents
    r.bd3();
    l.block = c.hr.href(c.o.handle);
    c.o.role = Role::Layout;
}

}  // namespace cad::dwg::detail
