// DIMENSION records in their standard forms (ARC_DIMENSION and LARGE_RADIAL_DIMENSION for arc
// lengths and jogged radii), and the picture written into each dimension's anonymous block.
#include "writer_dimension.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "writer_context.h"

namespace cad::dxf::detail {

using namespace cad::core;

namespace {

constexpr double kTiny = 1e-12;
constexpr double kTwoPi = 2 * std::numbers::pi;

struct V {
    double x = 0, y = 0;
    V operator+(V o) const { return {x + o.x, y + o.y}; }
    V operator-(V o) const { return {x - o.x, y - o.y}; }
    V operator*(double k) const { return {x * k, y * k}; }
};
V v2(const Point3D& p) { return {p.x, p.y}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double len(V a) { return std::hypot(a.x, a.y); }
V unit(double angle) { return {std::cos(angle), std::sin(angle)}; }
V perp(V a) { return {-a.y, a.x}; }
double angle_of(V a) { return std::atan2(a.y, a.x); }

double ccw_span(double from, double to) {
    double s = std::fmod(to - from, kTwoPi);
    if (s < 0) s += kTwoPi;
    return s;
}

// The direction a radius is drawn in: towards the text, else the definition point, else +x.
V radius_direction(const DimensionEntity& e, V center) {
    for (const Point3D* p : {&e.text_position, &e.definition_point}) {
        V d = v2(*p) - center;
        if (len(d) > kTiny) return d * (1.0 / len(d));
    }
    return {1, 0};
}

std::string format_value(double v) {
    std::string s = fmt::format("{:.4f}", v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

struct Sizes {
    double arrow, text, offset, extension, lfac;
};

Sizes sizes_of(const DimensionEntity& e, const DimStyle* style) {
    const DimStyle fallback = standard_dim_style();
    const DimStyle& s = style ? *style : fallback;
    auto setting = [&](const char* name, double value) {
        if (e.overrides) {
            auto it = e.overrides->values.find(name);
            if (it != e.overrides->values.end() && std::isfinite(it->second)) return it->second;
        }
        return value;
    };
    double scale = setting("DIMSCALE", s.dimscale);
    if (!(scale > 0)) scale = 1.0;
    double lfac = setting("DIMLFAC", s.dimlfac);
    if (!(lfac > 0)) lfac = 1.0;
    return {std::fabs(setting("DIMASZ", s.dimasz)) * scale,
            std::fabs(setting("DIMTXT", s.dimtxt)) * scale,
            std::fabs(setting("DIMEXO", s.dimexo)) * scale,
            std::fabs(setting("DIMEXE", s.dimexe)) * scale, lfac};
}

class Builder {
public:
    Builder(DimensionPicture& pic, double z, double arrow) : pic_(pic), z_(z), arrow_(arrow) {}

    Point3D p(V a) const { return {a.x, a.y, z_}; }
    void line(V a, V b) {
        if (len(b - a) > kTiny) pic_.lines.push_back({p(a), p(b)});
    }
    // An extension line from a measured point towards its foot on the dimension line.
    void extension(V from, V foot, const Sizes& s) {
        V d = foot - from;
        double l = len(d);
        if (l <= kTiny) return;
        V u = d * (1.0 / l);
        line(from + u * s.offset, foot + u * s.extension);
    }
    // A filled arrowhead whose tip is at `tip`, pointing along `dir`.
    void arrow(V tip, V dir) {
        double l = len(dir);
        if (l <= kTiny || arrow_ <= kTiny) return;
        V u = dir * (1.0 / l);
        V back = tip - u * arrow_;
        V side = perp(u) * (arrow_ / 6);
        pic_.arrows.push_back({p(tip), p(back + side), p(back - side)});
    }
    void arc(V c, double r, double a1, double a2) {
        if (r <= kTiny) return;
        pic_.arcs.push_back({p(c), r, a1, a2});
        // Arrowheads at both ends, pointing outwards along the arc.
        arrow(c + unit(a1) * r, perp(unit(a1)) * -1.0);
        arrow(c + unit(a2) * r, perp(unit(a2)));
    }

private:
    DimensionPicture& pic_;
    double z_;
    double arrow_;
};

}  // namespace

std::string dimension_text(const DimensionEntity& e, double measurement) {
    std::string value = format_value(measurement);
    std::string text;
    if (e.text_override == " ") return {};
    if (e.text_override.empty()) {
        text = value;
    } else {
        text = e.text_override;
        for (auto at = text.find("<>"); at != std::string::npos; at = text.find("<>", at)) {
            text.replace(at, 2, value);
            at += value.size();
        }
    }
    if (std::fabs(e.tolerance_upper) > kTiny || std::fabs(e.tolerance_lower) > kTiny) {
        text += "\\S+" + format_value(e.tolerance_upper) + "^-" + format_value(e.tolerance_lower) + ";";
    }
    return text;
}

DimensionPicture dimension_picture(const DimensionEntity& e, const DimStyle* style) {
    DimensionPicture pic;
    const Sizes s = sizes_of(e, style);
    Builder b(pic, e.definition_point.z, s.arrow);
    const V d = v2(e.definition_point);
    pic.text_at = e.text_position;
    pic.text_height = s.text > kTiny ? s.text : 2.5;
    const bool own_value = e.actual_measurement > 0 && std::isfinite(e.actual_measurement);
    double value = 0.0;
    std::string prefix, suffix;

    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DimLinear> || std::is_same_v<T, DimAligned>) {
                const V p1 = v2(t.start), p2 = v2(t.end);
                double angle = e.rotation;
                if constexpr (std::is_same_v<T, DimAligned>) {
                    angle = len(p2 - p1) > kTiny ? angle_of(p2 - p1) : 0.0;
                }
                const V u = unit(angle), n = perp(u);
                const V f1 = p1 + n * dot(d - p1, n), f2 = p2 + n * dot(d - p2, n);
                b.extension(p1, f1, s);
                b.extension(p2, f2, s);
                b.line(f1, f2);
                b.arrow(f1, f1 - f2);
                b.arrow(f2, f2 - f1);
                value = std::fabs(dot(p2 - p1, u)) * s.lfac;
                // Text reads along the line, never upside down.
                double r = std::remainder(angle, kTwoPi);
                if (r > std::numbers::pi / 2 + 1e-9) r -= std::numbers::pi;
                if (r <= -std::numbers::pi / 2 + 1e-9) r += std::numbers::pi;
                pic.text_rotation = r;
            } else if constexpr (std::is_same_v<T, DimAngular>) {
                const V c = v2(t.center);
                double r = len(d - c);
                if (r <= kTiny) r = len(v2(e.text_position) - c);
                if (r <= kTiny) r = 1.0;
                b.line(c, c + unit(t.start_angle) * (r + s.extension));
                b.line(c, c + unit(t.end_angle) * (r + s.extension));
                b.arc(c, r, t.start_angle, t.end_angle);
                value = ccw_span(t.start_angle, t.end_angle) * 180.0 / std::numbers::pi;
                suffix = "%%d";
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
                value = t.radius * s.lfac;
                prefix = "R";
            } else if constexpr (std::is_same_v<T, DimDiametric>) {
                const V c = v2(t.center), u = radius_direction(e, c);
                const V q1 = c + u * t.radius, q2 = c - u * t.radius;
                b.line(q2, q1);
                b.arrow(q1, u);
                b.arrow(q2, u * -1.0);
                value = 2 * t.radius * s.lfac;
                prefix = "%%c";
            } else if constexpr (std::is_same_v<T, DimOrdinate>) {
                const V f = v2(t.feature), l = v2(t.leader_end);
                b.extension(f, l, s);
                value = std::fabs(t.axis == OrdinateAxis::X ? f.x - d.x : f.y - d.y) * s.lfac;
            } else if constexpr (std::is_same_v<T, DimArcLength>) {
                const V c = v2(t.center);
                double r = len(d - c);
                if (r <= kTiny) r = t.radius;
                for (double a : {t.start_angle, t.end_angle}) {
                    if (std::fabs(r - t.radius) > kTiny) {
                        b.extension(c + unit(a) * t.radius, c + unit(a) * r, s);
                    }
                }
                b.arc(c, r, t.start_angle, t.end_angle);
                value = t.radius * ccw_span(t.start_angle, t.end_angle) * s.lfac;
            }
        },
        e.dimension_type);
    const bool angular = std::holds_alternative<DimAngular>(e.dimension_type);
    if (own_value && !angular) value = e.actual_measurement * s.lfac;
    pic.text = dimension_text(e, value);
    if (!pic.text.empty() && e.text_override.empty()) pic.text = prefix + pic.text + suffix;
    return pic;
}

namespace {

int dimension_type_code(const DimensionType& type) {
    // 32: the block belongs to this dimension alone; 128: the text stands where 11 puts it.
    constexpr int kFlags = 32 | 128;
    struct Code {
        int operator()(const DimLinear&) const { return 0; }
        int operator()(const DimAligned&) const { return 1; }
        int operator()(const DimAngular&) const { return 5; }
        int operator()(const DimRadial&) const { return 4; }
        int operator()(const DimDiametric&) const { return 3; }
        int operator()(const DimOrdinate& o) const {
            return o.axis == OrdinateAxis::X ? 6 | 64 : 6;
        }
        // Arc lengths of files up to R2013 share the code of three-point angles.
        int operator()(const DimArcLength&) const { return 5; }
        int operator()(const DimJogged&) const { return 9; }
    };
    return std::visit(Code{}, type) | kFlags;
}

// The standard part of a dimension unchanged since it was read: the file's type code, definition
// points and values under the subclass its type names.
void write_as_read(DxfOutput& out, const DimensionEntity& e, const DimensionAsRead& kept,
                   bool arc_length) {
    auto point = [&](int code) {
        if (auto it = kept.points.find(code); it != kept.points.end()) point3(out, code, it->second);
    };
    auto real = [&](int code) {
        if (auto it = kept.reals.find(code); it != kept.reals.end()) out.real(code, it->second);
    };
    point(10);
    point(11);
    point(12);
    out.integer(70, kept.type_code);
    out.integer(71, 5);
    if (std::fabs(e.actual_measurement) > kTiny) out.real(42, e.actual_measurement);
    if (!e.text_override.empty()) out.text(1, e.text_override);
    real(53);
    out.escaped(3, e.style_name);
    if (arc_length) {
        // The angles of 40 and 41 are radians here, written as the file gave them.
        out.text(100, "AcDbArcDimension");
        point(13), point(14), point(15), point(16), point(17);
        out.integer(70, 0);
        if (kept.reals.count(40)) real(40);
        else out.real(40, 0);
        if (kept.reals.count(41)) real(41);
        else out.real(41, 0);
        out.integer(71, 0);
        return;
    }
    switch (kept.type_code & 7) {
        case 0: case 1:
            out.text(100, "AcDbAlignedDimension");
            point(13), point(14), real(50), real(52);
            if ((kept.type_code & 7) == 0) out.text(100, "AcDbRotatedDimension");
            break;
        case 2:
            out.text(100, "AcDb2LineAngularDimension");
            point(13), point(14), point(15), point(16);
            break;
        case 3: case 4:
            out.text(100, (kept.type_code & 7) == 3 ? "AcDbDiametricDimension"
                                                     : "AcDbRadialDimension");
            point(15);
            if (kept.reals.count(40)) real(40);
            else out.real(40, 0);
            break;
        case 5:
            out.text(100, "AcDb3PointAngularDimension");
            point(13), point(14), point(15);
            break;
        default:
            out.text(100, "AcDbOrdinateDimension");
            point(13), point(14);
            break;
    }
}

}  // namespace

void write_dimension(EntityWriteContext& ctx, const DimensionEntity& e, std::uint64_t handle) {
    auto& out = ctx.out;
    const auto* arc_length = std::get_if<DimArcLength>(&e.dimension_type);
    const auto* jogged = std::get_if<DimJogged>(&e.dimension_type);
    const std::string_view name = arc_length ? "ARC_DIMENSION"
                                  : jogged   ? "LARGE_RADIAL_DIMENSION"
                                             : "DIMENSION";
    write_entity_head(ctx, name, e.props, handle, entity_owner(ctx, e.props));
    out.text(100, "AcDbDimension");
    out.integer(280, 0);
    const std::string block = ctx.dimension_block ? ctx.dimension_block(e.props.id) : std::string();
    if (!block.empty()) out.text(2, block);
    // A dimension unchanged since it was read keeps its record's own kind and points; the
    // kernel's reading of them still goes into the own data below.
    const DimensionAsRead* kept = ctx.dimension_as_read ? ctx.dimension_as_read(e.props.id) : nullptr;
    std::string unused;
    DxfOutput derived_sink(unused);
    if (kept) write_as_read(out, e, *kept, arc_length != nullptr);
    DxfOutput& standard = kept ? derived_sink : out;

    // Standard definition points; the kernel's exact record follows in the own data.
    const V d = v2(e.definition_point);
    const double z = e.definition_point.z;
    auto at = [z](V p) { return Point3D{p.x, p.y, z}; };
    Point3D p10 = e.definition_point;
    if (const auto* r = std::get_if<DimRadial>(&e.dimension_type)) p10 = r->center;
    if (jogged) p10 = jogged->center;
    if (const auto* dia = std::get_if<DimDiametric>(&e.dimension_type)) {
        p10 = at(v2(dia->center) - radius_direction(e, v2(dia->center)) * dia->radius);
    }
    point3(standard, 10, p10);
    point3(standard, 11, e.text_position);
    standard.integer(70, dimension_type_code(e.dimension_type));
    standard.integer(71, 5);
    if (std::fabs(e.actual_measurement) > kTiny) standard.real(42, e.actual_measurement);
    if (!e.text_override.empty()) standard.text(1, e.text_override);
    standard.escaped(3, e.style_name);

    OwnData own;
    own_int(own, static_cast<std::int64_t>(e.dimension_type.index()));
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, DimLinear> || std::is_same_v<T, DimAligned>) {
                standard.text(100, "AcDbAlignedDimension");
                point3(standard, 13, t.start);
                point3(standard, 14, t.end);
                if constexpr (std::is_same_v<T, DimLinear>) {
                    standard.degrees(50, e.rotation);
                    standard.text(100, "AcDbRotatedDimension");
                }
            } else if constexpr (std::is_same_v<T, DimAngular>) {
                const V c = v2(t.center);
                double r = len(d - c);
                if (r <= kTiny) r = 1.0;
                standard.text(100, "AcDb3PointAngularDimension");
                point3(standard, 13, at(c + unit(t.start_angle) * r));
                point3(standard, 14, at(c + unit(t.end_angle) * r));
                point3(standard, 15, t.center);
                own_point(own, t.center);
                own_real(own, t.start_angle);
                own_real(own, t.end_angle);
            } else if constexpr (std::is_same_v<T, DimRadial> || std::is_same_v<T, DimDiametric>) {
                const V c = v2(t.center);
                standard.text(100, std::is_same_v<T, DimRadial> ? "AcDbRadialDimension"
                                                           : "AcDbDiametricDimension");
                point3(standard, 15, at(c + radius_direction(e, c) * t.radius));
                standard.real(40, 0);
                own_point(own, t.center);
                own_real(own, t.radius);
            } else if constexpr (std::is_same_v<T, DimOrdinate>) {
                standard.text(100, "AcDbOrdinateDimension");
                point3(standard, 13, t.feature);
                point3(standard, 14, t.leader_end);
            } else if constexpr (std::is_same_v<T, DimArcLength>) {
                const V c = v2(t.center);
                standard.text(100, "AcDbArcDimension");
                point3(standard, 13, at(c + unit(t.start_angle) * t.radius));
                point3(standard, 14, at(c + unit(t.end_angle) * t.radius));
                point3(standard, 15, t.center);
                standard.integer(70, 0);
                standard.real(40, t.start_angle);
                standard.real(41, t.end_angle);
                standard.integer(71, 0);
                own_point(own, t.center);
                own_real(own, t.start_angle);
                own_real(own, t.end_angle);
                own_real(own, t.radius);
            } else {
                const V c = v2(t.center), u = radius_direction(e, c);
                const V chord = c + u * t.radius;
                standard.text(100, "AcDbRadialDimensionLarge");
                point3(standard, 13, at(chord));
                point3(standard, 14, at(c + perp(u) * (t.radius / 4)));
                point3(standard, 15, at(chord - u * t.jog_distance));
                standard.real(40, t.jog_angle);
                own_point(own, t.center);
                own_real(own, t.radius);
                own_real(own, t.jog_angle);
                own_real(own, t.jog_distance);
            }
        },
        e.dimension_type);
    // Tolerances and the rotation have no code of their own in every dimension kind; the
    // definition point of radii and diameters is the standard centre or rim point in 10; the
    // block name of the record is not the generated picture's.
    own_real(own, e.tolerance_upper);
    own_real(own, e.tolerance_lower);
    own_real(own, e.rotation);
    own_point(own, e.definition_point);
    own_text(own, e.block_name);
    write_entity_tail(ctx, e.props, own);
}

// A BLOCK of lines, arcs, filled arrowheads and one MTEXT, on layer "0" in the colour and
// linetype of the dimension. The own-data mark tells our reader that it can draw the dimension
// without the block.
void write_dimension_block(EntityWriteContext& ctx, const std::string& name,
                           const DimensionPicture& pic) {
    auto& out = ctx.out;
    const std::uint64_t record = ctx.block_owner;
    out.text(0, "BLOCK");
    out.handle(5, ctx.take_handle());
    out.handle(330, record);
    out.text(100, "AcDbEntity");
    out.text(8, "0");
    out.text(100, "AcDbBlockBegin");
    out.text(2, name);
    out.integer(70, 1);
    out.point(10, 0, 0, 0);
    out.text(3, name);
    out.text(1, "");
    out.text(1001, kOwnAppName);
    out.text(1000, "DIMENSION");

    EntityProperties p;
    p.color = Color::by_block();
    p.linetype = LineType::ByBlock;
    for (const auto& l : pic.lines) {
        write_entity_head(ctx, "LINE", p, ctx.take_handle(), record);
        out.text(100, "AcDbLine");
        point3(out, 10, l.a);
        point3(out, 11, l.b);
    }
    for (const auto& a : pic.arcs) {
        write_entity_head(ctx, "ARC", p, ctx.take_handle(), record);
        out.text(100, "AcDbCircle");
        point3(out, 10, a.center);
        out.real(40, a.radius);
        out.text(100, "AcDbArc");
        out.degrees(50, a.start);
        out.degrees(51, a.end);
    }
    for (const auto& t : pic.arrows) {
        write_entity_head(ctx, "SOLID", p, ctx.take_handle(), record);
        out.text(100, "AcDbTrace");
        point3(out, 10, t[0]);
        point3(out, 11, t[1]);
        point3(out, 12, t[2]);
        point3(out, 13, t[2]);
    }
    if (!pic.text.empty()) {
        write_entity_head(ctx, "MTEXT", p, ctx.take_handle(), record);
        out.text(100, "AcDbMText");
        point3(out, 10, pic.text_at);
        out.real(40, pic.text_height);
        out.integer(71, 5);
        out.integer(72, 1);
        out.escaped(1, pic.text);
        out.degrees(50, pic.text_rotation);
    }
    out.text(0, "ENDBLK");
    out.handle(5, ctx.take_handle());
    out.handle(330, record);
    out.text(100, "AcDbEntity");
    out.text(8, "0");
    out.text(100, "AcDbBlockEnd");
}

}  // namespace cad::dxf::detail
