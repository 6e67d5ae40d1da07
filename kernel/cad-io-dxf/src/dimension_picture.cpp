// The lines, arcs, arrowheads and text of a dimension as other programs draw it: extension lines
// with their offset and overshoot, the dimension line, the style's arrowheads and the text placed
// above or within the dimension line.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "cad/core/dimension_overrides.h"
#include "dimension_vectors.h"
#include "writer_dimension.h"

namespace cad::dxf::detail {

using namespace cad::core;
using namespace dim;

namespace {

constexpr double kPi = std::numbers::pi;

V rotated(V a, V u) { return {a.x * u.x - a.y * u.y, a.x * u.y + a.y * u.x}; }

double ccw_span(double from, double to) {
    double s = std::fmod(to - from, kTwoPi);
    if (s < 0) s += kTwoPi;
    return s;
}

// An angle brought into (-90°, 90°], so that text along it never reads upside down.
double upright(double angle) {
    double r = std::remainder(angle, kTwoPi);
    if (r > kPi / 2 + 1e-9) r -= kPi;
    if (r <= -kPi / 2 + 1e-9) r += kPi;
    return r;
}

// The width the text takes, from its glyph count: codes of three characters (%%c) and MTEXT
// formatting count as one glyph or none; a stacked tolerance counts its longer half.
double text_width(const std::string& text, const DimensionLook& look) {
    double glyphs = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "%%") == 0 && i + 2 < text.size()) {
            glyphs += 1, i += 3;
        } else if (text.compare(i, 2, "\\S") == 0) {
            const auto end = text.find(';', i);
            const std::string stack =
                text.substr(i + 2, end == std::string::npos ? 0 : end - i - 2);
            const auto caret = stack.find('^');
            const std::size_t upper = caret == std::string::npos ? stack.size() : caret;
            const std::size_t lower = caret == std::string::npos ? 0 : stack.size() - caret - 1;
            const double longer = static_cast<double>(std::max(upper, lower));
            glyphs += longer * look.tfac;
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (text.compare(i, 2, "\\H") == 0) {
            const auto end = text.find(';', i);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (text[i] == '{' || text[i] == '}') {
            ++i;
        } else {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            glyphs += 1;
        }
    }
    return glyphs * look.text * 0.7;
}

class Builder {
public:
    Builder(DimensionPicture& pic, double z, const DimensionLook& look)
        : pic_(pic), z_(z), look_(look) {}

    Point3D p(V a) const { return {a.x, a.y, z_}; }
    void line(V a, V b) {
        if (len(b - a) > kTiny) pic_.lines.push_back({p(a), p(b)});
    }
    // An extension line from a measured point towards its foot on the dimension line.
    void extension(V from, V foot) {
        V d = foot - from;
        double l = len(d);
        if (l <= kTiny) return;
        V u = d * (1.0 / l);
        line(from + u * look_.offset, foot + u * look_.extension);
    }
    bool ticks() const {
        return look_.tick > kTiny || arrow_kind() == "_OBLIQUE" || arrow_kind() == "_ARCHTICK";
    }
    // How far the dimension line reaches past its arrowhead's tip (ticks let it overshoot).
    double overshoot() const { return ticks() ? look_.line_extension : 0.0; }
    // The room the two arrowheads need between the extension lines.
    double room() const {
        const std::string& k = arrow_kind();
        if (ticks() || k == "_NONE" || k == "_DOT" || k == "_DOTSMALL" || k == "_ORIGIN")
            return 0.0;
        return 2 * look_.arrow;
    }
    // An arrowhead whose tip is at `tip`, pointing along `dir`, in the style's shape.
    void arrow(V tip, V dir) {
        const double l = len(dir);
        if (l <= kTiny) return;
        const V u = dir * (1.0 / l);
        const std::string& k = arrow_kind();
        if (ticks()) {
            const double s2 = (look_.tick > kTiny ? 2 * look_.tick : look_.arrow) / 2;
            line(tip + rotated({-s2, -s2}, u), tip + rotated({s2, s2}, u));
            return;
        }
        const double size = look_.arrow;
        if (size <= kTiny || k == "_NONE") return;
        if (k == "_DOT" || k == "_DOTSMALL") {
            disc(tip, k == "_DOT" ? size / 2 : size / 8);
            return;
        }
        if (k == "_DOTBLANK" || k == "_ORIGIN" || k == "_SMALL") {
            const double r = k == "_SMALL" ? size / 4 : size / 2;
            pic_.arcs.push_back({p(tip), r, 0.0, kTwoPi});
            return;
        }
        double half = std::tan(18.924644 * kPi / 360.0);  // the closed arrowhead's half opening
        if (k == "_OPEN30") half = std::tan(15 * kPi / 180);
        if (k == "_OPEN90") half = 1.0;
        const V back = tip - u * size;
        const V b1 = back + perp(u) * (size * half), b2 = back - perp(u) * (size * half);
        if (k == "_OPEN" || k == "_OPEN30" || k == "_OPEN90") {
            line(b1, tip);
            line(tip, b2);
        } else if (k == "_CLOSEDBLANK" || k == "_CLOSED") {
            line(tip, b1);
            line(b1, b2);
            line(b2, tip);
            if (k == "_CLOSED") line(back, tip);
        } else {
            pic_.arrows.push_back({p(tip), p(b1), p(b2)});
        }
    }
    // Arrowheads at both ends of an arc, pointing outwards along it.
    void arc(V c, double r, double a1, double a2) {
        if (r <= kTiny) return;
        pic_.arcs.push_back({p(c), r, a1, a2});
        arrow(c + unit(a1) * r, perp(unit(a1)) * -1.0);
        arrow(c + unit(a2) * r, perp(unit(a2)));
    }

private:
    const std::string& arrow_kind() const { return look_.arrow_block; }
    void disc(V c, double r) {
        constexpr int kSides = 16;
        for (int i = 0; i < kSides; ++i) {
            pic_.arrows.push_back({p(c), p(c + unit(kTwoPi * i / kSides) * r),
                                   p(c + unit(kTwoPi * (i + 1) / kSides) * r)});
        }
    }

    DimensionPicture& pic_;
    double z_;
    const DimensionLook& look_;
};

// The linear and aligned picture: extension lines to the dimension line through the definition
// point, the arrowheads inside when they fit and outside otherwise, the text centred over the
// line (or in a gap of it) unless the user placed it.
void linear_picture(const DimensionEntity& e, V p1, V p2, double angle, const DimensionLook& look,
                    Builder& b, DimensionPicture& pic) {
    const V d = v2(e.definition_point);
    const V u = unit(angle), n = perp(u);
    const V f1 = p1 + n * dot(d - p1, n), f2 = p2 + n * dot(d - p2, n);
    b.extension(p1, f1);
    b.extension(p2, f2);
    const double span = len(f2 - f1);
    const V w = span > kTiny ? (f2 - f1) * (1.0 / span) : u;
    const V mid = (f1 + f2) * 0.5;
    pic.text_rotation = upright(angle_of(w));
    const V text_up = perp(unit(pic.text_rotation));
    const double width = text_width(pic.text, look);

    // The line's reach along w from f1; a user-placed text beyond an end draws the line to it.
    double from = -b.overshoot(), to = span + b.overshoot();
    const bool inside = span >= b.room() - kTiny;
    if (!inside) from -= 2 * look.arrow, to += 2 * look.arrow;
    bool broken = false;
    if (text_placed_by_user(e)) {
        pic.text_at = e.text_position;
        const double t = dot(v2(e.text_position) - f1, w);
        from = std::min(from, t), to = std::max(to, t);
    } else if (look.tad == 0 && !pic.text.empty() && width + 2 * look.gap <= span - b.room()) {
        pic.text_at = b.p(mid);
        broken = true;
    } else {
        pic.text_at = b.p(mid + text_up * (look.gap + look.text / 2));
    }
    const V a = f1 + w * from, z = f1 + w * to;
    if (broken) {
        const double half = width / 2 + look.gap;
        b.line(a, mid - w * half);
        b.line(mid + w * half, z);
    } else {
        b.line(a, z);
    }
    b.arrow(f1, inside ? w * -1.0 : w);
    b.arrow(f2, inside ? w : w * -1.0);
}

// Angular and arc-length text: on the arc's middle, outside it, along its tangent.
void arc_text(const DimensionEntity& e, V c, double r, double a1, double a2,
              const DimensionLook& look, Builder& b, DimensionPicture& pic) {
    const double mid = a1 + ccw_span(a1, a2) / 2;
    if (text_placed_by_user(e)) {
        pic.text_at = e.text_position;
        return;
    }
    pic.text_rotation = upright(mid - kPi / 2);
    const V text_up = perp(unit(pic.text_rotation));
    pic.text_at = b.p(c + unit(mid) * r + text_up * (look.gap + look.text / 2));
}

// Radius and diameter text: level, beside the end of the leader, on the side it points to.
void leader_text(const DimensionEntity& e, V c, const DimensionLook& look, Builder& b,
                 DimensionPicture& pic) {
    if (text_placed_by_user(e)) return;
    const V end = v2(e.text_position);
    const double side = end.x >= c.x ? 1.0 : -1.0;
    pic.text_at = b.p(end + V{side * (look.gap + text_width(pic.text, look) / 2), 0});
}

}  // namespace

}  // namespace cad::dxf::detail

namespace cad::dxf {

using namespace detail;
using namespace detail::dim;
using namespace cad::core;

DimensionPicture dimension_picture(const DimensionEntity& e, const DimStyle* style) {
    DimensionPicture pic;
    const DimensionLook look = dimension_look(e, style);
    Builder b(pic, e.definition_point.z, look);
    const V d = v2(e.definition_point);
    pic.text_at = e.text_position;
    pic.text_height = look.text;
    // The value shown is measured from the geometry: a stored measurement may be stale.
    auto text_of = [&](double value, const char* prefix, const char* suffix) {
        pic.text = dimension_text(e, value, look, prefix, suffix);
    };

    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DimLinear> || std::is_same_v<T, DimAligned>) {
                const V p1 = v2(t.start), p2 = v2(t.end);
                double angle = e.rotation;
                if constexpr (std::is_same_v<T, DimAligned>) {
                    angle = len(p2 - p1) > kTiny ? angle_of(p2 - p1) : 0.0;
                }
                text_of(std::fabs(dot(p2 - p1, unit(angle))) * look.lfac, "", "");
                linear_picture(e, p1, p2, angle, look, b, pic);
            } else if constexpr (std::is_same_v<T, DimAngular>) {
                const V c = v2(t.center);
                double r = len(d - c);
                if (r <= kTiny) r = len(v2(e.text_position) - c);
                if (r <= kTiny) r = 1.0;
                b.line(c, c + unit(t.start_angle) * (r + look.extension));
                b.line(c, c + unit(t.end_angle) * (r + look.extension));
                b.arc(c, r, t.start_angle, t.end_angle);
                text_of(ccw_span(t.start_angle, t.end_angle) * 180.0 / kPi, "", "%%d");
                arc_text(e, c, r, t.start_angle, t.end_angle, look, b, pic);
            } else if constexpr (std::is_same_v<T, DimRadial> || std::is_same_v<T, DimJogged>) {
                const V c = v2(t.center), u = radius_direction(e, c);
                const V chord = c + u * t.radius;
                if constexpr (std::is_same_v<T, DimRadial>) {
                    b.line(c, chord);
                } else {
                    // A jogged radius starts from a moved centre and breaks before the arc.
                    const double jog = t.jog_distance > kTiny && t.jog_distance < t.radius
                                           ? t.jog_distance
                                           : t.radius / 2;
                    const V jog_point = chord - u * jog;
                    const V side = perp(u) * (t.radius / 4);
                    b.line(c + side, jog_point + side);
                    b.line(jog_point + side, jog_point);
                    b.line(jog_point, chord);
                }
                const V text = v2(e.text_position);
                if (len(text - c) > t.radius + kTiny) b.line(chord, text);
                b.arrow(chord, u);
                text_of(t.radius * look.lfac, "R", "");
                leader_text(e, c, look, b, pic);
            } else if constexpr (std::is_same_v<T, DimDiametric>) {
                const V c = v2(t.center), u = radius_direction(e, c);
                const V q1 = c + u * t.radius, q2 = c - u * t.radius;
                b.line(q2, q1);
                const V text = v2(e.text_position);
                if (len(text - c) > t.radius + kTiny) b.line(q1, text);
                b.arrow(q1, u);
                b.arrow(q2, u * -1.0);
                text_of(2 * t.radius * look.lfac, "%%c", "");
                leader_text(e, c, look, b, pic);
            } else if constexpr (std::is_same_v<T, DimOrdinate>) {
                const V f = v2(t.feature), l = v2(t.leader_end);
                const V o = v2(ordinate_origin(e, t));
                b.extension(f, l);
                text_of(std::fabs(t.axis == OrdinateAxis::X ? f.x - o.x : f.y - o.y) * look.lfac,
                        "", "");
                // The value reads on past the leader's end, level.
                if (!text_placed_by_user(e) && len(l - f) > kTiny) {
                    const V u = (l - f) * (1.0 / len(l - f));
                    const double reach = std::fabs(u.x) >= std::fabs(u.y)
                                             ? text_width(pic.text, look) / 2
                                             : look.text / 2;
                    pic.text_at = b.p(l + u * (look.gap + reach));
                }
            } else if constexpr (std::is_same_v<T, DimArcLength>) {
                const V c = v2(t.center);
                double r = len(d - c);
                if (r <= kTiny) r = t.radius;
                for (double a : {t.start_angle, t.end_angle}) {
                    if (std::fabs(r - t.radius) > kTiny) {
                        b.extension(c + unit(a) * t.radius, c + unit(a) * r);
                    }
                }
                b.arc(c, r, t.start_angle, t.end_angle);
                text_of(t.radius * ccw_span(t.start_angle, t.end_angle) * look.lfac, "", "");
                arc_text(e, c, r, t.start_angle, t.end_angle, look, b, pic);
            }
        },
        e.dimension_type);
    if (e.overrides) {
        if (auto it = e.overrides->values.find(kTextAngleOverride);
            it != e.overrides->values.end() && std::isfinite(it->second)) {
            pic.text_rotation = it->second;
        }
    }
    return pic;
}

}  // namespace cad::dxf
