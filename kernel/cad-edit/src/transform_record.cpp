// Similarity maps of the plane and their action on a record of every kind: points move,
// directions turn, sizes scale, counter-clockwise sweeps stay counter-clockwise under a mirror,
// and texts and block references keep a right-handed frame.
#include <cmath>
#include <numbers>

#include "cad/core/entity_geometry.h"
#include "cad/edit/transform.h"
#include "cad/geom/primitives.h"

namespace cad::edit {

using namespace cad::core;

namespace {

using geom::kPi;

PlaneMap linear_about(Point2D base, double m00, double m01, double m10, double m11) {
    PlaneMap m;
    m.m00 = m00;
    m.m01 = m01;
    m.m10 = m10;
    m.m11 = m11;
    m.tx = base.x - (m00 * base.x + m01 * base.y);
    m.ty = base.y - (m10 * base.x + m11 * base.y);
    return m;
}

}  // namespace

PlaneMap PlaneMap::translation(Point2D d) {
    PlaneMap m;
    m.tx = d.x;
    m.ty = d.y;
    return m;
}

PlaneMap PlaneMap::rotation(Point2D base, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    PlaneMap m = linear_about(base, c, -s, s, c);
    m.turn = angle;
    return m;
}

std::optional<PlaneMap> PlaneMap::scaling(Point2D base, double factor) {
    if (!(std::fabs(factor) >= 1e-12) || !std::isfinite(factor)) return std::nullopt;
    // A negative factor is a point reflection: a half turn, not a mirror.
    PlaneMap m = linear_about(base, factor, 0.0, 0.0, factor);
    m.factor = std::fabs(factor);
    m.turn = factor < 0.0 ? kPi : 0.0;
    return m;
}

std::optional<PlaneMap> PlaneMap::mirroring(Point2D p1, Point2D p2) {
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    const double dd = dx * dx + dy * dy;
    if (!(dd >= 1e-20)) return std::nullopt;
    PlaneMap m = linear_about(p1, (dx * dx - dy * dy) / dd, 2.0 * dx * dy / dd, 2.0 * dx * dy / dd,
                              (dy * dy - dx * dx) / dd);
    m.mirror = true;
    m.turn = 2.0 * std::atan2(dy, dx);
    return m;
}

std::optional<PlaneMap> PlaneMap::alignment(Point2D s1, Point2D s2, Point2D t1, Point2D t2) {
    const double sx = s2.x - s1.x, sy = s2.y - s1.y, dx = t2.x - t1.x, dy = t2.y - t1.y;
    const double ss = sx * sx + sy * sy, dd = dx * dx + dy * dy;
    if (!(ss >= 1e-20) || !(dd >= 1e-20)) return std::nullopt;
    const double angle = std::atan2(dy, dx) - std::atan2(sy, sx);
    const double k = std::sqrt(dd / ss);
    const double c = k * std::cos(angle), s = k * std::sin(angle);
    PlaneMap m;
    m.m00 = c;
    m.m01 = -s;
    m.m10 = s;
    m.m11 = c;
    m.tx = t1.x - (c * s1.x - s * s1.y);
    m.ty = t1.y - (s * s1.x + c * s1.y);
    m.turn = angle;
    m.factor = k;
    return m;
}

Matrix4 PlaneMap::matrix() const {
    Matrix4 r = Matrix4::identity();
    r.m[0][0] = m00;
    r.m[0][1] = m01;
    r.m[1][0] = m10;
    r.m[1][1] = m11;
    r.m[0][3] = tx;
    r.m[1][3] = ty;
    return r;
}

TextMirror text_mirror_of(const Document& doc) {
    const auto v = doc.sys_vars->get_sysvar_value("MIRRTEXT");
    if (v && std::holds_alternative<std::int64_t>(*v) && std::get<std::int64_t>(*v) == 0) {
        return TextMirror::Readable;
    }
    return TextMirror::Mirrored;
}

namespace {

// What a mirrored text frame needs besides the new rotation: whether it is now backward, and
// which alignment flips keep a readable text in the mirrored place.
struct FrameResult {
    double rotation;
    bool toggle_backward = false;
    bool flip_h = false;
    bool flip_v = false;
};

FrameResult map_text_frame(const PlaneMap& m, double rotation, TextMirror texts) {
    if (!m.mirror) return {rotation + m.turn};
    // The image of the text's up direction stays its up direction, read the other way round.
    const double backward = m.turn - rotation - kPi;
    if (texts == TextMirror::Mirrored) return {backward, true};
    // Readable: either keep the image's up and read left to right again (flip the horizontal
    // alignment), or keep the image's reading direction and stand the text up again (flip the
    // vertical alignment); the one whose up lies nearer the text's former up wins.
    const double c = std::cos(m.turn - 2.0 * rotation);
    bool by_reading = c > 1e-12;
    if (std::fabs(c) <= 1e-12) by_reading = std::cos(m.turn - rotation) > 1e-12;
    if (by_reading) return {m.turn - rotation, false, false, true};
    return {backward, false, true, false};
}

std::int32_t flip_h(std::int32_t h) { return h == 0 ? 2 : h == 2 ? 0 : h; }

struct Mapper {
    const PlaneMap& m;
    TextMirror texts;

    void pt(Point3D& p) const {
        const Point2D q = m.apply({p.x, p.y});
        p.x = q.x;
        p.y = q.y;
    }
    void pts(std::vector<Point3D>& v) const {
        for (auto& p : v) pt(p);
    }
    void angle(double& a) const { a = m.map_angle(a); }
    void sweep(double& s, double& e) const {
        if (m.mirror) {
            const double old = s;
            s = m.turn - e;
            e = m.turn - old;
        } else {
            s += m.turn;
            e += m.turn;
        }
    }
    void len(double& v) const { v *= m.factor; }

    void text(TextEntity& t) const {
        pt(t.position);
        len(t.height);
        len(t.reference_width);
        if (RareTextFields* rare = t.rare_box.edit_if_present()) {
            if (rare->first_alignment_point) pt(*rare->first_alignment_point);
            len(rare->column_width);
            len(rare->column_gutter);
            len(rare->column_height);
            for (auto& h : rare->column_heights) len(h);
        }
        const bool paragraph = is_multiline_text(t);
        const FrameResult f =
            map_text_frame(m, t.rotation, paragraph ? TextMirror::Readable : texts);
        t.rotation = f.rotation;
        if (f.toggle_backward) t.width_factor = -t.width_factor;
        if (f.flip_h) t.alignment_h = flip_h(t.alignment_h);
        if (f.flip_v) {
            if (paragraph) {
                t.alignment_v = t.alignment_v == 3 ? 0 : t.alignment_v == 0 ? 3 : t.alignment_v;
            } else {
                t.alignment_v = t.alignment_v == 3 ? 0 : t.alignment_v == 2 ? 2 : 3;
            }
        }
    }
    template <typename A>
    void attribute_frame(A& a, double& rotation, bool& backward, std::int32_t& generation) const {
        pt(a.position);
        len(a.height);
        const FrameResult f = map_text_frame(m, rotation, texts);
        rotation = f.rotation;
        if (f.toggle_backward) {
            backward = !backward;
            generation ^= 2;
        }
    }

    bool operator()(Arc& e) const {
        pt(e.center);
        len(e.radius);
        sweep(e.start_angle, e.end_angle);
        return true;
    }
    bool operator()(TextEntity& e) const {
        text(e);
        return true;
    }
    bool operator()(BlockEntity& e) const {
        pt(e.insert_point);
        if (m.mirror) {
            e.rotation = m.turn - e.rotation - kPi;
            e.scale_x = -e.scale_x * m.factor;
        } else {
            e.rotation += m.turn;
            e.scale_x *= m.factor;
        }
        e.scale_y *= m.factor;
        if (m.factor != 1.0) e.edit_rare().scale_z *= m.factor;
        for (auto& a : e.attributes) attribute_frame(a, a.rotation, a.mirror_x, a.generation_flags);
        if (RareBlockFields* rare = e.rare_box.edit_if_present()) {
            len(rare->row_spacing);
            len(rare->column_spacing);
            pts(rare->clip_boundary);
        }
        return true;
    }
    bool operator()(Hatch& e) const {
        for (auto& loop : e.boundaries) pts(loop);
        angle(e.pattern_angle);
        len(e.pattern_scale);
        if (e.associative && !e.boundary_refs.empty()) e.dirty = true;
        return true;
    }
    bool operator()(ViewportEntity& e) const {
        pt(e.center);
        len(e.width);
        len(e.height);
        if (!m.mirror) e.twist_angle += m.turn;
        return true;
    }
    bool operator()(AttDefEntity& e) const {
        attribute_frame(e, e.rotation, e.mirror_x, e.generation_flags);
        return true;
    }
    bool operator()(MLeaderEntity& e) const {
        for (auto& leader : e.leaders) {
            pt(leader.arrow_head_position);
            pts(leader.vertices);
            const Point2D v = m.apply_vector(leader.dogleg_vector);
            leader.dogleg_vector = {v.x / m.factor, v.y / m.factor};
        }
        len(e.style.text_height);
        len(e.style.arrow_size);
        len(e.style.landing_gap);
        len(e.style.dogleg_length);
        if (TextEntity* t = mleader_text_content(e.content)) text(*t);
        if (auto* b = std::get_if<MLeaderContentBlock>(&e.content)) {
            pt(b->insertion_point);
            angle(b->rotation);
            len(b->scale);
        }
        return true;
    }
    // Kinds without a frame or sweep of their own (lines, circles, polylines, points, ellipses,
    // splines, rays, construction lines, dimensions, multilines and the rest), which the record
    // transform of the store maps exactly for any similarity: left to it.
    template <typename T>
    bool operator()(T&) const {
        return false;
    }
};

}  // namespace

void transform_record(Entity& entity, const PlaneMap& map, TextMirror texts) {
    if (!visit_entity(Mapper{map, texts}, entity)) transform_entity(entity, map.matrix());
}

void transform_record(Entity& entity, const PreparedPlaneMap& map, TextMirror texts) {
    if (!visit_entity(Mapper{map.map, texts}, entity))
        transform_entity(entity, map.matrix, map.traits);
}

}  // namespace cad::edit
