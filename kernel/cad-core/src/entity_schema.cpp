// The schemas of the entity kinds: each kind's subclass markers and group codes in file order,
// with the member each fills. Kinds with structure beyond plain fields are marked hooked.
#include "cad/core/entity_schema.h"

#include "cad/core/text_case.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "cad/core/dimension_points.h"

namespace cad::core {

GroupValueType group_value_type(std::int32_t code) {
    if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
        (code >= 210 && code <= 239) || (code >= 460 && code <= 469) ||
        (code >= 1010 && code <= 1059))
        return GroupValueType::Real;
    if ((code >= 60 && code <= 99) || (code >= 160 && code <= 179) ||
        (code >= 270 && code <= 299) || (code >= 370 && code <= 389) ||
        (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
        (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071))
        return GroupValueType::Integer;
    return GroupValueType::Text;
}

bool group_code_is_point(std::int32_t code) {
    return (code >= 10 && code <= 18) || (code >= 110 && code <= 112) || code == 210 ||
           (code >= 1010 && code <= 1013);
}

namespace {

template <typename R>
using F = EntityField<R>;

constexpr F<Line> kLineSchemaFields[] = {
    marker<Line>("AcDbLine"),
    {10, FieldAs::Point, &Line::start},
    {11, FieldAs::Point, &Line::end},
};

// The extrusion is written only for a circle standing in a plane of its own; a normal that is
// zero or not finite says nothing and leaves the circle in the drawing plane.
FieldValue circle_extrusion_value(const Circle& c) {
    if (!circle_is_tilted(c)) return {};
    return c.extrusion;
}
void take_circle_extrusion(Circle& c, const FieldValue& v) {
    const auto* p = std::get_if<Point3D>(&v);
    if (!p) return;
    const double len = std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
    if (!(len > 1e-12) || !std::isfinite(len)) return;
    c.extrusion = {p->x / len, p->y / len, p->z / len};
    if (c.extrusion.x == 0.0 && c.extrusion.y == 0.0 && c.extrusion.z > 0.0)
        c.extrusion = {0.0, 0.0, 1.0};
}

constexpr F<Circle> kCircleSchemaFields[] = {
    marker<Circle>("AcDbCircle"),
    {10, FieldAs::Point, &Circle::center},
    {40, FieldAs::Real, &Circle::radius, 1.0},
    {210, FieldAs::Custom, {}, 0.0, "", circle_extrusion_value, take_circle_extrusion},
};

constexpr F<Arc> kArcSchemaFields[] = {
    marker<Arc>("AcDbCircle"),
    {10, FieldAs::Point, &Arc::center},
    {40, FieldAs::Real, &Arc::radius, 1.0},
    marker<Arc>("AcDbArc"),
    {50, FieldAs::Degrees, &Arc::start_angle, 0.0},
    {51, FieldAs::Degrees, &Arc::end_angle, kTwoPi},
};

constexpr F<PointEntity> kPointSchemaFields[] = {
    marker<PointEntity>("AcDbPoint"),
    {10, FieldAs::Point, &PointEntity::location},
};

constexpr F<Ellipse> kEllipseSchemaFields[] = {
    marker<Ellipse>("AcDbEllipse"),
    {10, FieldAs::Point, &Ellipse::center},
    {11, FieldAs::Point, &Ellipse::major_axis},
    {40, FieldAs::Real, &Ellipse::radius_ratio, 1.0},
    {41, FieldAs::Real, &Ellipse::start_param, 0.0},
    {42, FieldAs::Real, &Ellipse::end_param, kTwoPi},
};

constexpr F<XLine> kXLineSchemaFields[] = {
    marker<XLine>("AcDbXline"),
    {10, FieldAs::Point, &XLine::origin},
    {11, FieldAs::Point, &XLine::direction},
};

constexpr F<Ray> kRaySchemaFields[] = {
    marker<Ray>("AcDbRay"),
    {10, FieldAs::Point, &Ray::origin},
    {11, FieldAs::Point, &Ray::direction},
};

// An end tangent is written only when one is given: a zero vector means the curve works its ends
// out from the fit points.
FieldValue spline_tangent_value(const Point3D& t) {
    if (t.x == 0.0 && t.y == 0.0 && t.z == 0.0) return {};
    return t;
}
Point3D spline_tangent_from(const FieldValue& v) {
    const auto* p = std::get_if<Point3D>(&v);
    if (!p || !std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return {};
    return *p;
}

constexpr F<Spline> kSplineSchemaFields[] = {
    marker<Spline>("AcDbSpline"),
    // Planar (8) and rational (4) are worked out from the record; closed (1) and periodic (2)
    // are the file's, and a curve whose ends meet on a clamped knot vector is closed too.
    {70,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Spline& s) -> FieldValue {
         const std::uint32_t closed = spline_record_closes(s) ? 1 : 0;
         return std::int64_t{8 | ((s.closure_flags & 3) | closed) | (s.weights.empty() ? 0 : 4)};
     },
     [](Spline& s, const FieldValue& v) {
         if (const auto* flags = std::get_if<std::int64_t>(&v))
             s.closure_flags = static_cast<std::uint32_t>(*flags & 3);
     }},
    {71, FieldAs::Integer, &Spline::degree, 3.0},
    {72,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Spline& s) -> FieldValue { return static_cast<std::int64_t>(s.knots.size()); },
     nullptr,
     false},
    {73,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Spline& s) -> FieldValue {
         return static_cast<std::int64_t>(s.control_points.size());
     },
     nullptr,
     false},
    {74,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Spline& s) -> FieldValue { return static_cast<std::int64_t>(s.fit_points.size()); },
     nullptr,
     false},
    {12,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Spline& s) { return spline_tangent_value(s.start_tangent); },
     [](Spline& s, const FieldValue& v) { s.start_tangent = spline_tangent_from(v); }},
    {13,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Spline& s) { return spline_tangent_value(s.end_tangent); },
     [](Spline& s, const FieldValue& v) { s.end_tangent = spline_tangent_from(v); }},
    {40, FieldAs::RealList, &Spline::knots},
    {41, FieldAs::RealList, &Spline::weights},
    {10, FieldAs::PointList, &Spline::control_points},
    {11, FieldAs::PointList, &Spline::fit_points},
};

constexpr F<BlockEntity> kInsertSchemaFields[] = {
    marker<BlockEntity>("AcDbBlockReference"),
    // Attribute records follow the reference.
    {66,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const BlockEntity& b) -> FieldValue {
         return b.attributes.empty() ? FieldValue{} : FieldValue{std::int64_t{1}};
     },
     nullptr,
     false},
    {2, FieldAs::Text, &BlockEntity::name, 0.0, "*UNNAMED"},
    {10, FieldAs::Point, &BlockEntity::insert_point},
    {41, FieldAs::Real, &BlockEntity::scale_x, 1.0},
    {42, FieldAs::Real, &BlockEntity::scale_y, 1.0},
    {43,
     FieldAs::Custom,
     {},
     0.0,
     "",
     // Kept with the rarely set fields; a reference at Z scale 1 makes no box for it.
     [](const BlockEntity& b) -> FieldValue { return b.rare().scale_z; },
     [](BlockEntity& b, const FieldValue& v) {
         const auto* d = std::get_if<double>(&v);
         const auto* i = std::get_if<std::int64_t>(&v);
         if (!d && !i) return;
         const double z = d ? *d : static_cast<double>(*i);
         if (z != b.rare().scale_z) b.edit_rare().scale_z = z;
     }},
    {50, FieldAs::Degrees, &BlockEntity::rotation, 0.0},
};

std::int64_t integer_of(const FieldValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v); d && std::isfinite(*d))
        return static_cast<std::int64_t>(*d);
    return 0;
}

constexpr F<AttDefEntity> kAttDefSchemaFields[] = {
    marker<AttDefEntity>("AcDbText"),
    {10, FieldAs::Point, &AttDefEntity::position},
    {40, FieldAs::Real, &AttDefEntity::height, 2.5},
    {1, FieldAs::Name, &AttDefEntity::default_value},
    {50, FieldAs::Degrees, &AttDefEntity::rotation},
    {7, FieldAs::Text, &AttDefEntity::text_style, 0.0, "Standard"},
    // Backward (2) and upside down (4); plain text leaves the code out.
    {71,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const AttDefEntity& a) -> FieldValue {
         if (a.generation_flags == 0) return {};
         return std::int64_t{a.generation_flags};
     },
     [](AttDefEntity& a, const FieldValue& v) {
         a.generation_flags = static_cast<std::int32_t>(integer_of(v));
     }},
    marker<AttDefEntity>("AcDbAttributeDefinition"),
    // The record's version: always the first.
    {280,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const AttDefEntity&) -> FieldValue { return std::int64_t{0}; },
     nullptr,
     false},
    {3, FieldAs::Name, &AttDefEntity::prompt},
    {2, FieldAs::Name, &AttDefEntity::tag, 0.0, "TAG"},
    {70,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const AttDefEntity& a) -> FieldValue {
         return std::int64_t{(a.flags.invisible ? 1 : 0) | (a.flags.constant ? 2 : 0) |
                             (a.flags.verify ? 4 : 0) | (a.flags.preset ? 8 : 0)};
     },
     [](AttDefEntity& a, const FieldValue& v) {
         const std::int64_t flags = integer_of(v);
         a.flags = {(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
     }},
};

// ---- Polylines, meshes and faces ----

double real_of(const FieldValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0.0;
}

std::int64_t polyline_flag_bits(const Polyline& p) {
    return (p.closed ? 1 : 0) | (p.is_3d ? 8 : 0) | (p.linetype_generation ? 128 : 0);
}

// A polyline without vertex records is written as LWPOLYLINE.
bool polyline_is_light(const Polyline& p) { return !p.is_3d && !p.vertex_records; }

constexpr F<Polyline> kPolylineSchemaFields[] = {
    {100,
     FieldAs::Marker,
     {},
     0.0,
     "AcDbPolyline",
     [](const Polyline& p) -> FieldValue {
         return std::string(p.is_3d            ? "AcDb3dPolyline"
                            : p.vertex_records ? "AcDb2dPolyline"
                                               : "AcDbPolyline");
     },
     nullptr,
     false},
    // Vertex records follow the polyline.
    {66,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Polyline& p) -> FieldValue {
         return polyline_is_light(p) ? FieldValue{} : FieldValue{std::int64_t{1}};
     },
     nullptr,
     false},
    {90,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Polyline& p) -> FieldValue {
         if (!polyline_is_light(p)) return {};
         return static_cast<std::int64_t>(p.vertices.size());
     }},
    // The elevation of a polyline with vertex records: its vertices hold their own points.
    {10,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Polyline& p) -> FieldValue {
         if (polyline_is_light(p)) return {};
         return Point3D{0, 0, p.is_3d || p.vertices.empty() ? 0.0 : p.vertices.front().z};
     },
     nullptr,
     false},
    {70,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Polyline& p) -> FieldValue { return polyline_flag_bits(p); },
     [](Polyline& p, const FieldValue& v) {
         const std::int64_t flags = integer_of(v);
         p.closed = (flags & 1) != 0;
         p.linetype_generation = (flags & 128) != 0;
         // Only a polyline with vertex records can be a 3D one.
         if (p.vertex_records || p.is_3d) {
             p.is_3d = (flags & 8) != 0;
             p.vertex_records = !p.is_3d;
         }
     }},
    {38,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Polyline& p) -> FieldValue {
         if (!polyline_is_light(p) || p.vertices.empty() || p.vertices.front().z == 0) return {};
         return p.vertices.front().z;
     },
     [](Polyline& p, const FieldValue& v) {
         const double elevation = real_of(v);
         for (Point3D& vertex : p.vertices) vertex.z = elevation;
     }},
    // The vertices of a LWPOLYLINE; a POLYLINE's vertex records follow the record.
    {10, FieldAs::Hook},
};

constexpr F<PolyFaceMesh> kPolyFaceSchemaFields[] = {
    marker<PolyFaceMesh>("AcDbPolyFaceMesh"),
    {66,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const PolyFaceMesh&) -> FieldValue { return std::int64_t{1}; },
     nullptr,
     false},
    {10,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const PolyFaceMesh&) -> FieldValue { return Point3D{}; },
     nullptr,
     false},
    {70,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const PolyFaceMesh&) -> FieldValue { return std::int64_t{64}; }},
    {71,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const PolyFaceMesh& m) -> FieldValue {
         return static_cast<std::int64_t>(m.vertices.size());
     }},
    {72,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const PolyFaceMesh& m) -> FieldValue { return static_cast<std::int64_t>(m.faces.size()); }},
};

constexpr F<PolyMesh> kPolyMeshSchemaFields[] = {
    marker<PolyMesh>("AcDbPolygonMesh"),
    {66,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const PolyMesh&) -> FieldValue { return std::int64_t{1}; },
     nullptr,
     false},
    {10,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const PolyMesh&) -> FieldValue { return Point3D{}; },
     nullptr,
     false},
    // Closed in M (1) and in N (32).
    {70,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const PolyMesh& m) -> FieldValue {
         return std::int64_t{16 | (m.m_closed ? 1 : 0) | (m.n_closed ? 32 : 0)};
     },
     [](PolyMesh& m, const FieldValue& v) {
         const std::int64_t flags = integer_of(v);
         m.m_closed = (flags & 1) != 0;
         m.n_closed = (flags & 32) != 0;
     }},
    {71, FieldAs::Integer, &PolyMesh::m_count},
    {72, FieldAs::Integer, &PolyMesh::n_count},
};

// SOLID and 3DFACE share the record: a face has no thickness, a solid no hidden edges.
constexpr F<SolidEntity> kSolidSchemaFields[] = {
    {100,
     FieldAs::Marker,
     {},
     0.0,
     "AcDbTrace",
     [](const SolidEntity& s) -> FieldValue {
         return std::string(s.is_3dface ? "AcDbFace" : "AcDbTrace");
     },
     nullptr,
     false},
    {10, FieldAs::Point, &SolidEntity::pt1},
    {11, FieldAs::Point, &SolidEntity::pt2},
    {12, FieldAs::Point, &SolidEntity::pt3},
    // A triangle has no fourth corner; its codes are the hook's, set one by one.
    {13,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const SolidEntity& s) -> FieldValue { return s.pt4 ? FieldValue{*s.pt4} : FieldValue{}; }},
    {39,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const SolidEntity& s) -> FieldValue {
         return s.is_3dface ? FieldValue{} : FieldValue{s.thickness};
     },
     [](SolidEntity& s, const FieldValue& v) {
         if (!s.is_3dface) s.thickness = real_of(v);
     }},
    {70,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const SolidEntity& s) -> FieldValue {
         if (!s.is_3dface || s.invisible_edges == 0) return {};
         return std::int64_t{s.invisible_edges};
     },
     [](SolidEntity& s, const FieldValue& v) {
         if (s.is_3dface) s.invisible_edges = static_cast<std::int32_t>(integer_of(v) & 15);
     }},
};

// ---- Hatches and the layout kinds ----

constexpr double kSchemaRadiansPerDegree = 0.017453292519943295;
constexpr double kSchemaDegreesPerRadian = 57.29577951308232;

bool hatch_is_solid_fill(const Hatch& h) { return to_upper_unicode(h.pattern_name) == "SOLID"; }

// Degrees of a file or a list as radians; a million turns and more fold into one.
double radians_of_degrees(const FieldValue& v) {
    const double a = real_of(v) * kSchemaRadiansPerDegree;
    return std::fabs(a) < 1e6 ? a : std::fmod(a, kTwoPi);
}

constexpr F<Hatch> kHatchSchemaFields[] = {
    marker<Hatch>("AcDbHatch"),
    {10,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Hatch&) -> FieldValue { return Point3D{}; },
     nullptr,
     false},
    {210,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Hatch&) -> FieldValue {
         return Point3D{0, 0, 1};
     },
     nullptr,
     false},
    {2, FieldAs::Name, &Hatch::pattern_name, 0.0, "SOLID"},
    {70,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Hatch& h) -> FieldValue { return std::int64_t{hatch_is_solid_fill(h) ? 1 : 0}; }},
    // Associativity and the boundary paths: which objects a loop follows is the drawing's.
    {71, FieldAs::Hook},
    {75,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Hatch& h) -> FieldValue { return std::int64_t{std::min<int>(h.hatch_style, 2)}; },
     [](Hatch& h, const FieldValue& v) {
         const std::int64_t style = integer_of(v);
         h.hatch_style = static_cast<std::uint8_t>(style == 1 || style == 2 ? style : 0);
     }},
    {76,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Hatch&) -> FieldValue { return std::int64_t{1}; },
     nullptr,
     false},
    // A solid fill has no pattern to turn or scale.
    {52,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Hatch& h) -> FieldValue {
         if (hatch_is_solid_fill(h)) return {};
         return h.pattern_angle * kSchemaDegreesPerRadian;
     },
     [](Hatch& h, const FieldValue& v) { h.pattern_angle = radians_of_degrees(v); }},
    {41,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Hatch& h) -> FieldValue {
         if (hatch_is_solid_fill(h)) return {};
         return h.pattern_scale;
     },
     [](Hatch& h, const FieldValue& v) { h.pattern_scale = real_of(v); }},
    {77,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Hatch& h) -> FieldValue {
         return hatch_is_solid_fill(h) ? FieldValue{} : FieldValue{std::int64_t{0}};
     },
     nullptr,
     false},
    // The pattern lines.
    {78, FieldAs::Hook},
    {98,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Hatch&) -> FieldValue { return std::int64_t{0}; },
     nullptr,
     false},
    // The gradient.
    {450, FieldAs::Hook},
};

// A value only the file needs: written, never read or listed.
template <typename R>
constexpr F<R> file_only(std::int32_t code, FieldValue (*get)(const R&)) {
    return {code, FieldAs::Custom, {}, 0.0, "", get, nullptr, false};
}

// The view centre is a plane point: its x and y alone.
constexpr F<ViewportEntity> kViewportSchemaFields[] = {
    marker<ViewportEntity>("AcDbViewport"),
    {10, FieldAs::Point, &ViewportEntity::center},
    {40, FieldAs::Real, &ViewportEntity::width, 1.0},
    {41, FieldAs::Real, &ViewportEntity::height, 1.0},
    // Status 0 is a viewport that is off; one that is on has its place in the stack (or -1),
    // so a viewport made here, on but never stacked, goes out under its number.
    {68,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const ViewportEntity& v) -> FieldValue {
         if (!v.viewport_on) return std::int64_t{0};
         return std::int64_t{v.status != 0 ? v.status : std::max(v.id, 1)};
     },
     [](ViewportEntity& v, const FieldValue& s) {
         v.status = static_cast<std::int32_t>(integer_of(s));
     }},
    {69, FieldAs::Integer, &ViewportEntity::id, 1.0},
    {12,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const ViewportEntity& v) -> FieldValue { return v.view_center.x; },
     // Code 12 lies in the point range, so readers may hand over the whole 12/22 point.
     [](ViewportEntity& v, const FieldValue& x) {
         if (const auto* p = std::get_if<Point3D>(&x)) {
             v.view_center.x = p->x;
             v.view_center.y = p->y;
         } else {
             v.view_center.x = real_of(x);
         }
     }},
    {22,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const ViewportEntity& v) -> FieldValue { return v.view_center.y; },
     [](ViewportEntity& v, const FieldValue& y) { v.view_center.y = real_of(y); }},
    {45,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const ViewportEntity& v) -> FieldValue { return v.view_height; },
     [](ViewportEntity& v, const FieldValue& h) { v.view_height = real_of(h); }},
    {51, FieldAs::Degrees, &ViewportEntity::twist_angle},
    // The layers frozen in this viewport, by the handles of their LAYER records.
    {331, FieldAs::Hook},
    // Status flags of the standard record: locking and the off bit with the usual UCS and icon
    // flags; the writer's own data carries them again for this program.
    file_only<ViewportEntity>(90,
                              [](const ViewportEntity& v) -> FieldValue {
                                  return std::int64_t{32864 | (v.locked ? 16384 : 0) |
                                                      (v.viewport_on ? 0 : 131072)};
                              }),
};

constexpr F<UnderlayEntity> kUnderlaySchemaFields[] = {
    marker<UnderlayEntity>("AcDbUnderlayReference"),
    // The definition the reference shows is the drawing's.
    {340, FieldAs::Hook},
    {10, FieldAs::Point, &UnderlayEntity::insertion},
    {41, FieldAs::Real, &UnderlayEntity::scale, 1.0},
    file_only<UnderlayEntity>(42, [](const UnderlayEntity& u) -> FieldValue { return u.scale; }),
    file_only<UnderlayEntity>(43, [](const UnderlayEntity& u) -> FieldValue { return u.scale; }),
    {50, FieldAs::Degrees, &UnderlayEntity::rotation},
    // Display flags (on), contrast and fade.
    file_only<UnderlayEntity>(280,
                              [](const UnderlayEntity&) -> FieldValue { return std::int64_t{2}; }),
    file_only<UnderlayEntity>(
        281, [](const UnderlayEntity&) -> FieldValue { return std::int64_t{100}; }),
    file_only<UnderlayEntity>(282,
                              [](const UnderlayEntity&) -> FieldValue { return std::int64_t{0}; }),
    // The clip boundary, plane points.
    {11, FieldAs::Hook},
};

// A wipeout is an image frame around its boundary: the hook places the frame (10 to 13 and
// the image it shows, 340) and lists the clip polygon (91 and 14) from the boundary.
constexpr F<WipeoutEntity> kWipeoutSchemaFields[] = {
    marker<WipeoutEntity>("AcDbWipeout"),
    file_only<WipeoutEntity>(90,
                             [](const WipeoutEntity&) -> FieldValue { return std::int64_t{0}; }),
    {10, FieldAs::Hook},
    // Shown, shown unaligned and clipped; the frame adds 1.
    file_only<WipeoutEntity>(
        70,
        [](const WipeoutEntity& w) -> FieldValue { return std::int64_t{w.draw_frame ? 7 : 6}; }),
    // Clipping on, brightness, contrast and fade.
    file_only<WipeoutEntity>(280,
                             [](const WipeoutEntity&) -> FieldValue { return std::int64_t{1}; }),
    file_only<WipeoutEntity>(281,
                             [](const WipeoutEntity&) -> FieldValue { return std::int64_t{50}; }),
    file_only<WipeoutEntity>(282,
                             [](const WipeoutEntity&) -> FieldValue { return std::int64_t{50}; }),
    file_only<WipeoutEntity>(283,
                             [](const WipeoutEntity&) -> FieldValue { return std::int64_t{0}; }),
    file_only<WipeoutEntity>(360,
                             [](const WipeoutEntity&) -> FieldValue { return std::int64_t{0}; }),
    // A polygonal clip boundary.
    file_only<WipeoutEntity>(71,
                             [](const WipeoutEntity&) -> FieldValue { return std::int64_t{2}; }),
    {91, FieldAs::Hook},
};

// A region's loops have no standard codes without solid-model data: they travel in the
// writer's own record data.
constexpr F<RegionEntity> kRegionSchemaFields[] = {
    marker<RegionEntity>("AcDbModelerGeometry"),
    file_only<RegionEntity>(70, [](const RegionEntity&) -> FieldValue { return std::int64_t{1}; }),
};

std::string_view underlay_record_name(const UnderlayEntity& u) {
    switch (u.underlay_type) {
        case UnderlayType::Dwf:
            return "DWFUNDERLAY";
        case UnderlayType::Dgn:
            return "DGNUNDERLAY";
        case UnderlayType::Pdf:
            break;
    }
    return "PDFUNDERLAY";
}

bool take_underlay_name(UnderlayEntity& u, std::string_view name) {
    if (name == "PDFUNDERLAY")
        u.underlay_type = UnderlayType::Pdf;
    else if (name == "DWFUNDERLAY")
        u.underlay_type = UnderlayType::Dwf;
    else if (name == "DGNUNDERLAY")
        u.underlay_type = UnderlayType::Dgn;
    else
        return false;
    return true;
}

std::string_view polyline_record_name(const Polyline& p) {
    return polyline_is_light(p) ? "LWPOLYLINE" : "POLYLINE";
}

// A polyline made under POLYLINE keeps vertex records; under LWPOLYLINE it has none.
bool take_polyline_name(Polyline& p, std::string_view name) {
    if (name != "LWPOLYLINE" && name != "POLYLINE") return false;
    p.vertex_records = name == "POLYLINE";
    return true;
}

// Meshes are POLYLINE records told apart by their flags, which the name alone cannot choose.
template <typename R>
std::string_view polyline_form_name(const R&) {
    return "POLYLINE";
}

std::string_view solid_record_name(const SolidEntity& s) {
    return s.is_3dface ? "3DFACE" : "SOLID";
}

bool take_solid_name(SolidEntity& s, std::string_view name) {
    if (name != "SOLID" && name != "3DFACE") return false;
    s.is_3dface = name == "3DFACE";
    return true;
}

// ---- Text, tolerance, table and dimension records ----

// Degrees as the writer gives them and the readers take them back.
constexpr double kAnnotationToDegrees = 57.29577951308232;
constexpr double kAnnotationToRadians = 0.017453292519943295;
constexpr double kAnnotationNegligible = 1e-10;

double annotation_real(const FieldValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0.0;
}

// An angle given in degrees; a million turns and more are folded into one turn, as the readers
// of plain angles do.
double annotation_radians(const FieldValue& v) {
    const double a = annotation_real(v) * kAnnotationToRadians;
    return std::fabs(a) < 1e6 ? a : std::fmod(a, kTwoPi);
}

template <typename R>
constexpr F<R> custom_field(std::int32_t code, FieldValue (*get)(const R&),
                            void (*set)(R&, const FieldValue&)) {
    return {code, FieldAs::Custom, {}, 0.0, "", get, set};
}

// A value only files hold: it fills nothing, reads nothing and lists nothing.
template <typename R>
constexpr F<R> file_constant(std::int32_t code, FieldValue (*get)(const R&)) {
    return {code, FieldAs::Custom, {}, 0.0, "", get, nullptr, false};
}

// A custom field that files leave out at its default but lists always show (a text's style:
// LISP programs filter on (7 . "Standard")).
template <typename R>
constexpr F<R> listed_default(F<R> f, const char* shown) {
    f.text = shown;
    return f;
}

template <typename R>
constexpr F<R> only_when(bool (*applies)(const R&), F<R> f) {
    f.applies = applies;
    return f;
}

template <typename R>
FieldValue integer_zero(const R&) {
    return std::int64_t{0};
}

// -- Text: TEXT and MTEXT, one record

bool text_record_is_line(const TextEntity& t) { return !is_multiline_text(t); }
bool text_record_is_paragraph(const TextEntity& t) { return is_multiline_text(t); }
bool text_record_is_aligned(const TextEntity& t) {
    return t.alignment_h != 0 || t.alignment_v != 0;
}
// ALIGNED and FIT texts run from a first point (the file's 10) to their position.
bool text_record_runs_between(const TextEntity& t) {
    return t.alignment_h == 3 || t.alignment_h == 5;
}

FieldValue text_oblique(const TextEntity& t) {
    const double oblique = t.rare().oblique_angle;
    if (std::fabs(oblique) <= kAnnotationNegligible) return {};
    return oblique * kAnnotationToDegrees;
}
void set_text_oblique(TextEntity& t, const FieldValue& v) {
    const double oblique = annotation_radians(v);
    if (oblique != t.rare().oblique_angle) t.edit_rare().oblique_angle = oblique;
}

// The style is left out when it is the default one.
FieldValue text_style(const TextEntity& t) {
    if (t.style_name == "Standard") return {};
    return t.style_name;
}
void set_text_style(TextEntity& t, const FieldValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) t.style_name = *s;
}

// MTEXT's attachment point 1..9: three columns (left, centre, right) in three rows from the top.
FieldValue text_attachment(const TextEntity& t) {
    const int h = std::clamp<int>(t.alignment_h, 0, 2);
    const int row = t.alignment_v == 3 ? 0 : t.alignment_v == 2 ? 1 : 2;
    return std::int64_t{h + 3 * row + 1};
}
void set_text_attachment(TextEntity& t, const FieldValue& v) {
    const auto k = static_cast<std::int32_t>(integer_of(v) - 1);
    t.alignment_h = static_cast<std::int16_t>(((k % 3) + 3) % 3);
    const std::int32_t row = k / 3 - ((k % 3 != 0 && k < 0) ? 1 : 0);
    t.alignment_v = row == 0 ? 3 : row == 1 ? 2 : 0;
}

// How the lines run: 1 left to right, 3 top to bottom, 5 as the style says.
FieldValue text_flow(const TextEntity& t) { return std::int64_t{t.rare().flow_direction}; }
void set_text_flow(TextEntity& t, const FieldValue& v) {
    const std::int64_t flow = integer_of(v);
    const std::int32_t kept = flow == 3 || flow == 5 ? static_cast<std::int32_t>(flow) : 1;
    if (t.rare().flow_direction != kept) t.edit_rare().flow_direction = kept;
}

// The first point of an ALIGNED or FIT text, else the position.
FieldValue text_first_point(const TextEntity& t) {
    if (text_record_runs_between(t) && t.rare().first_alignment_point)
        return *t.rare().first_alignment_point;
    return t.position;
}
void set_text_first_point(TextEntity& t, const FieldValue& v) {
    const auto* p = std::get_if<Point3D>(&v);
    if (!p) return;
    if (text_record_runs_between(t) && t.rare().first_alignment_point)
        t.edit_rare().first_alignment_point = *p;
    else
        t.position = *p;
}

// Aligned text is placed by its alignment point; other readers ignore it without one.
FieldValue text_alignment_point(const TextEntity& t) {
    if (!text_record_is_aligned(t)) return {};
    return t.position;
}
void set_text_alignment_point(TextEntity& t, const FieldValue& v) {
    const auto* p = std::get_if<Point3D>(&v);
    if (p && text_record_is_aligned(t)) t.position = *p;
}

// A backward text keeps its width positive and says so in the generation flags.
FieldValue text_width(const TextEntity& t) {
    const double width = std::fabs(t.width_factor);
    if (std::fabs(width - 1.0) <= kAnnotationNegligible) return {};
    return width;
}
void set_text_width(TextEntity& t, const FieldValue& v) {
    double width = annotation_real(v);
    if (std::isnan(width) || width < 1e-6) width = 1e-6;
    t.width_factor = t.width_factor < 0 ? -width : width;
}

// Backward (2) and upside down (4).
FieldValue text_generation(const TextEntity& t) {
    const std::int64_t flags = (t.width_factor < 0 ? 2 : 0) | (t.mirror_y ? 4 : 0);
    if (flags == 0) return {};
    return flags;
}
void set_text_generation(TextEntity& t, const FieldValue& v) {
    const std::int64_t flags = integer_of(v);
    t.width_factor = (flags & 2) != 0 ? -std::fabs(t.width_factor) : std::fabs(t.width_factor);
    t.mirror_y = (flags & 4) != 0;
}

FieldValue text_horizontal(const TextEntity& t) {
    if (t.alignment_h == 0) return {};
    return std::int64_t{t.alignment_h};
}
void set_text_horizontal(TextEntity& t, const FieldValue& v) {
    t.alignment_h = static_cast<std::int16_t>(integer_of(v));
    // The point given so far is where an ALIGNED or FIT text starts.
    if (text_record_runs_between(t) && !t.rare().first_alignment_point)
        t.edit_rare().first_alignment_point = t.position;
}

FieldValue text_vertical(const TextEntity& t) {
    if (t.alignment_v == 0) return {};
    return std::int64_t{t.alignment_v};
}
void set_text_vertical(TextEntity& t, const FieldValue& v) {
    t.alignment_v = static_cast<std::int16_t>(integer_of(v));
}

constexpr auto kParagraph = text_record_is_paragraph;
constexpr auto kLine = text_record_is_line;

constexpr F<TextEntity> kTextSchemaFields[] = {
    only_when(kParagraph, marker<TextEntity>("AcDbMText")),
    only_when(kParagraph, {10, FieldAs::Point, &TextEntity::position}),
    only_when(kParagraph, {40, FieldAs::Real, &TextEntity::height, 1.0}),
    only_when(kParagraph, {41, FieldAs::Real, &TextEntity::reference_width}),
    only_when(kParagraph, custom_field(71, text_attachment, set_text_attachment)),
    only_when(kParagraph, custom_field(72, text_flow, set_text_flow)),
    only_when(kParagraph, {1, FieldAs::Name, &TextEntity::text}),
    only_when(kParagraph, listed_default(custom_field(7, text_style, set_text_style), "Standard")),
    only_when(kParagraph, {50, FieldAs::Degrees, &TextEntity::rotation}),
    only_when(kParagraph, custom_field(51, text_oblique, set_text_oblique)),

    only_when(kLine, marker<TextEntity>("AcDbText")),
    only_when(kLine, custom_field(10, text_first_point, set_text_first_point)),
    only_when(kLine, {40, FieldAs::Real, &TextEntity::height, 1.0}),
    only_when(kLine, {1, FieldAs::Name, &TextEntity::text}),
    only_when(kLine, {50, FieldAs::Degrees, &TextEntity::rotation}),
    only_when(kLine, custom_field(41, text_width, set_text_width)),
    only_when(kLine, custom_field(51, text_oblique, set_text_oblique)),
    only_when(kLine, listed_default(custom_field(7, text_style, set_text_style), "Standard")),
    only_when(kLine, custom_field(71, text_generation, set_text_generation)),
    only_when(kLine, custom_field(72, text_horizontal, set_text_horizontal)),
    only_when(kLine, custom_field(11, text_alignment_point, set_text_alignment_point)),
    only_when(kLine, marker<TextEntity>("AcDbText")),
    only_when(kLine, custom_field(73, text_vertical, set_text_vertical)),
};

// -- Tolerance: the frame as one text, boxes apart by "%%v", and its direction; the exact
// values travel in the writer's own record data.

// The dimension style: always the default one.
FieldValue tolerance_style(const ToleranceEntity&) { return std::string("Standard"); }

FieldValue tolerance_frame(const ToleranceEntity& t) {
    std::string content = t.geom_char;
    for (const auto& v : t.tolerance_values) content += "%%v" + v;
    for (const auto& d : t.datum_refs) content += "%%v" + d;
    return content;
}
// Set from a text, the whole frame is the characteristic, as other programs' records read.
void set_tolerance_frame(ToleranceEntity& t, const FieldValue& v) {
    const auto* s = std::get_if<std::string>(&v);
    if (!s) return;
    t.geom_char = *s;
    t.tolerance_values.clear();
    t.datum_refs.clear();
}

FieldValue tolerance_direction(const ToleranceEntity& t) {
    return Point3D{std::cos(t.rotation), std::sin(t.rotation), 0.0};
}
void set_tolerance_direction(ToleranceEntity& t, const FieldValue& v) {
    const auto* p = std::get_if<Point3D>(&v);
    if (p && (p->x != 0.0 || p->y != 0.0)) t.rotation = std::atan2(p->y, p->x);
}

constexpr F<ToleranceEntity> kToleranceSchemaFields[] = {
    marker<ToleranceEntity>("AcDbFcf"),
    file_constant(3, tolerance_style),
    {10, FieldAs::Point, &ToleranceEntity::insertion},
    custom_field(1, tolerance_frame, set_tolerance_frame),
    custom_field(11, tolerance_direction, set_tolerance_direction),
};

// -- Table: the block reference other programs see; the grid and the cell texts travel in the
// writer's own record data.

// The most rows, columns and cells a table takes from a file or a list.
constexpr std::int64_t kSchemaTableMaxRows = 10000;
constexpr std::int64_t kSchemaTableMaxCols = 1000;
constexpr std::uint64_t kSchemaTableMaxCells = 250000;

// Rows and columns change the grid with them, so that every row holds a cell per column.
void resize_table_grid(TableEntity& t, Count rows, Count cols) {
    if (cols > 0 && static_cast<std::uint64_t>(rows) * cols > kSchemaTableMaxCells)
        rows = static_cast<Count>(kSchemaTableMaxCells / cols);
    const TableCell blank{"", false, std::nullopt, "Standard", 2.5};
    t.rows = rows;
    t.cols = cols;
    t.cells.resize(rows);
    for (auto& row : t.cells) row.resize(cols, blank);
}

FieldValue table_position(const TableEntity& t) { return Point3D{t.position.x, t.position.y, 0.0}; }
void set_table_position(TableEntity& t, const FieldValue& v) {
    if (const auto* p = std::get_if<Point3D>(&v)) t.position = {p->x, p->y};
}
FieldValue table_direction(const TableEntity&) { return Point3D{1.0, 0.0, 0.0}; }
FieldValue table_rows(const TableEntity& t) { return std::int64_t{t.rows}; }
void set_table_rows(TableEntity& t, const FieldValue& v) {
    resize_table_grid(
        t, static_cast<Count>(std::clamp<std::int64_t>(integer_of(v), 0, kSchemaTableMaxRows)),
        t.cols);
}
FieldValue table_cols(const TableEntity& t) { return std::int64_t{t.cols}; }
void set_table_cols(TableEntity& t, const FieldValue& v) {
    resize_table_grid(
        t, t.rows,
        static_cast<Count>(std::clamp<std::int64_t>(integer_of(v), 0, kSchemaTableMaxCols)));
}

constexpr F<TableEntity> kTableSchemaFields[] = {
    marker<TableEntity>("AcDbBlockReference"),
    custom_field(10, table_position, set_table_position),
    marker<TableEntity>("AcDbTable"),
    file_constant(280, integer_zero<TableEntity>),
    file_constant(11, table_direction),
    custom_field(91, table_rows, set_table_rows),
    custom_field(92, table_cols, set_table_cols),
};

// -- Dimension: the kind decides the subclass markers and the points after the common ones.
// Points a kind does not keep (the ends of an angle's arc, a radius's rim point) are worked out
// from what it keeps, never set from a list; the exact values travel in the writer's own data.

template <typename T>
bool dimension_is(const DimensionEntity& e) {
    return std::holds_alternative<T>(e.dimension_type);
}
bool dimension_measures_points(const DimensionEntity& e) {
    return dimension_is<DimLinear>(e) || dimension_is<DimAligned>(e);
}
bool dimension_is_round(const DimensionEntity& e) {
    return dimension_is<DimRadial>(e) || dimension_is<DimDiametric>(e);
}

// A point in the dimension's plane, at the height of its definition point.
Point3D dimension_plane_point(const DimensionEntity& e, double x, double y) {
    return {x, y, e.definition_point.z};
}

Point3D dimension_circle_point(const DimensionEntity& e, const Point3D& c, double angle,
                               double radius) {
    return dimension_plane_point(e, c.x + std::cos(angle) * radius, c.y + std::sin(angle) * radius);
}

// The radius an angle's arc ends are written at: the definition point's distance.
double dimension_angle_radius(const DimensionEntity& e, const Point3D& c) {
    const double r = std::hypot(e.definition_point.x - c.x, e.definition_point.y - c.y);
    return r <= 1e-12 ? 1.0 : r;
}

// The rim point of a radius drawn towards the text.
Point3D dimension_rim_point(const DimensionEntity& e, const Point3D& c, double radius) {
    const Point3D u = dimension_radius_direction(e, c);
    return dimension_plane_point(e, c.x + u.x * radius, c.y + u.y * radius);
}

FieldValue dimension_type_code(const DimensionEntity& e) {
    // 32: the block belongs to this dimension alone; 128: the text stands where the user put it.
    const std::int64_t flags = 32 | (dimension_text_placed_by_user(e) ? 128 : 0);
    struct Code {
        std::int64_t operator()(const DimLinear&) const { return 0; }
        std::int64_t operator()(const DimAligned&) const { return 1; }
        std::int64_t operator()(const DimAngular&) const { return 5; }
        std::int64_t operator()(const DimRadial&) const { return 4; }
        std::int64_t operator()(const DimDiametric&) const { return 3; }
        std::int64_t operator()(const DimOrdinate& o) const {
            return o.axis == OrdinateAxis::X ? 6 | 64 : 6;
        }
        // Arc lengths of files up to R2013 share the code of three-point angles.
        std::int64_t operator()(const DimArcLength&) const { return 5; }
        std::int64_t operator()(const DimJogged&) const { return 9; }
    };
    return std::visit(Code{}, e.dimension_type) | flags;
}

// A list's type code makes the dimension of that kind (a three-point angle for 5, which arc
// lengths share); the kind's values start over only when the kind changes.
void set_dimension_type_code(DimensionEntity& e, const FieldValue& v) {
    const std::int64_t code = integer_of(v);
    DimensionType kind;
    switch (code & 15) {
        case 0:
            kind = DimLinear{};
            break;
        case 1:
            kind = DimAligned{};
            break;
        case 2:
        case 5:
            kind = DimAngular{};
            break;
        case 3:
            kind = DimDiametric{};
            break;
        case 4:
            kind = DimRadial{};
            break;
        case 6:
            kind = DimOrdinate{{}, {}, (code & 64) != 0 ? OrdinateAxis::X : OrdinateAxis::Y};
            break;
        case 9:
            kind = DimJogged{};
            break;
        default:
            return;
    }
    if (kind.index() != e.dimension_type.index()) {
        e.dimension_type = kind;
    } else if (auto* o = std::get_if<DimOrdinate>(&e.dimension_type)) {
        o->axis = std::get<DimOrdinate>(kind).axis;
    }
}

// The definition point as the standard record gives it: a radius's or a jog's centre, a
// diameter's far rim point, an ordinate's origin.
FieldValue dimension_first_point(const DimensionEntity& e) {
    if (const auto* r = std::get_if<DimRadial>(&e.dimension_type)) return r->center;
    if (const auto* j = std::get_if<DimJogged>(&e.dimension_type)) return j->center;
    if (const auto* d = std::get_if<DimDiametric>(&e.dimension_type)) {
        const Point3D u = dimension_radius_direction(e, d->center);
        return dimension_plane_point(e, d->center.x - u.x * d->radius,
                                     d->center.y - u.y * d->radius);
    }
    if (const auto* o = std::get_if<DimOrdinate>(&e.dimension_type))
        return dimension_ordinate_origin(e, *o);
    return e.definition_point;
}
void set_dimension_first_point(DimensionEntity& e, const FieldValue& v) {
    const auto* p = std::get_if<Point3D>(&v);
    if (!p) return;
    if (auto* r = std::get_if<DimRadial>(&e.dimension_type)) {
        r->center = *p;
    } else if (auto* j = std::get_if<DimJogged>(&e.dimension_type)) {
        j->center = *p;
    } else if (!dimension_is<DimDiametric>(e)) {
        e.definition_point = *p;
    }
}

FieldValue dimension_measurement(const DimensionEntity& e) {
    if (std::fabs(e.actual_measurement) <= 1e-12) return {};
    return e.actual_measurement;
}
void set_dimension_measurement(DimensionEntity& e, const FieldValue& v) {
    e.actual_measurement = annotation_real(v);
}

FieldValue dimension_override(const DimensionEntity& e) {
    if (e.text_override.empty()) return {};
    return e.text_override;
}
void set_dimension_override(DimensionEntity& e, const FieldValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) e.text_override = *s;
}

// The text's attachment: middle centre.
FieldValue dimension_attachment(const DimensionEntity&) { return std::int64_t{5}; }
FieldValue dimension_leader_length(const DimensionEntity&) { return 0.0; }

// The two points of a linear or an aligned dimension.
template <Point3D DimLinear::*Member>
FieldValue dimension_measured_point(const DimensionEntity& e) {
    if (const auto* l = std::get_if<DimLinear>(&e.dimension_type)) return l->*Member;
    const DimAligned& a = std::get<DimAligned>(e.dimension_type);
    return Member == &DimLinear::start ? a.start : a.end;
}
template <Point3D DimLinear::*Member>
void set_dimension_measured_point(DimensionEntity& e, const FieldValue& v) {
    const auto* p = std::get_if<Point3D>(&v);
    if (!p) return;
    if (auto* l = std::get_if<DimLinear>(&e.dimension_type)) l->*Member = *p;
    if (auto* a = std::get_if<DimAligned>(&e.dimension_type))
        (Member == &DimLinear::start ? a->start : a->end) = *p;
}

// A point the kind keeps, read and set through the kind.
template <typename T, Point3D T::*Member>
FieldValue dimension_point(const DimensionEntity& e) {
    return std::get<T>(e.dimension_type).*Member;
}
template <typename T, Point3D T::*Member>
void set_dimension_point(DimensionEntity& e, const FieldValue& v) {
    if (const auto* p = std::get_if<Point3D>(&v)) std::get<T>(e.dimension_type).*Member = *p;
}
template <typename T, Point3D T::*Member>
constexpr F<DimensionEntity> dimension_point_field(std::int32_t code) {
    return only_when(dimension_is<T>, custom_field(code, dimension_point<T, Member>,
                                                   set_dimension_point<T, Member>));
}

// A value worked out from the kind's: written and listed, never set.
template <typename T>
constexpr F<DimensionEntity> dimension_derived(std::int32_t code,
                                               FieldValue (*get)(const DimensionEntity&)) {
    return only_when(dimension_is<T>, custom_field<DimensionEntity>(code, get, nullptr));
}

FieldValue angle_arc_start(const DimensionEntity& e) {
    const DimAngular& a = std::get<DimAngular>(e.dimension_type);
    return dimension_circle_point(e, a.center, a.start_angle, dimension_angle_radius(e, a.center));
}
FieldValue angle_arc_end(const DimensionEntity& e) {
    const DimAngular& a = std::get<DimAngular>(e.dimension_type);
    return dimension_circle_point(e, a.center, a.end_angle, dimension_angle_radius(e, a.center));
}
FieldValue radius_rim(const DimensionEntity& e) {
    const DimRadial& r = std::get<DimRadial>(e.dimension_type);
    return dimension_rim_point(e, r.center, r.radius);
}
FieldValue diameter_rim(const DimensionEntity& e) {
    const DimDiametric& d = std::get<DimDiametric>(e.dimension_type);
    return dimension_rim_point(e, d.center, d.radius);
}
FieldValue arc_length_start(const DimensionEntity& e) {
    const DimArcLength& a = std::get<DimArcLength>(e.dimension_type);
    return dimension_circle_point(e, a.center, a.start_angle, a.radius);
}
FieldValue arc_length_end(const DimensionEntity& e) {
    const DimArcLength& a = std::get<DimArcLength>(e.dimension_type);
    return dimension_circle_point(e, a.center, a.end_angle, a.radius);
}
// The arc's angles, in radians here.
FieldValue arc_length_start_angle(const DimensionEntity& e) {
    return std::get<DimArcLength>(e.dimension_type).start_angle;
}
FieldValue arc_length_end_angle(const DimensionEntity& e) {
    return std::get<DimArcLength>(e.dimension_type).end_angle;
}
FieldValue jog_rim(const DimensionEntity& e) {
    const DimJogged& j = std::get<DimJogged>(e.dimension_type);
    return dimension_rim_point(e, j.center, j.radius);
}
// A point off the jog's centre, square to the radius.
FieldValue jog_side_point(const DimensionEntity& e) {
    const DimJogged& j = std::get<DimJogged>(e.dimension_type);
    const Point3D u = dimension_radius_direction(e, j.center);
    const double k = j.radius / 4;
    return dimension_plane_point(e, j.center.x + -u.y * k, j.center.y + u.x * k);
}
// Where the radius turns: the jog's distance in from the rim.
FieldValue jog_point(const DimensionEntity& e) {
    const DimJogged& j = std::get<DimJogged>(e.dimension_type);
    const Point3D u = dimension_radius_direction(e, j.center);
    const double rim_x = j.center.x + u.x * j.radius, rim_y = j.center.y + u.y * j.radius;
    return dimension_plane_point(e, rim_x - u.x * j.jog_distance, rim_y - u.y * j.jog_distance);
}
FieldValue jog_angle(const DimensionEntity& e) {
    return std::get<DimJogged>(e.dimension_type).jog_angle;
}

constexpr F<DimensionEntity> kDimensionSchemaFields[] = {
    marker<DimensionEntity>("AcDbDimension"),
    // The record's version; the name of the picture's block, the writer's, follows it.
    file_constant(280, integer_zero<DimensionEntity>),
    custom_field(10, dimension_first_point, set_dimension_first_point),
    {11, FieldAs::Point, &DimensionEntity::text_position},
    custom_field(70, dimension_type_code, set_dimension_type_code),
    file_constant(71, dimension_attachment),
    custom_field(42, dimension_measurement, set_dimension_measurement),
    custom_field(1, dimension_override, set_dimension_override),
    {3, FieldAs::Name, &DimensionEntity::style_name, 0.0, "Standard"},

    only_when(dimension_measures_points, marker<DimensionEntity>("AcDbAlignedDimension")),
    only_when(dimension_measures_points,
              custom_field(13, dimension_measured_point<&DimLinear::start>,
                           set_dimension_measured_point<&DimLinear::start>)),
    only_when(dimension_measures_points,
              custom_field(14, dimension_measured_point<&DimLinear::end>,
                           set_dimension_measured_point<&DimLinear::end>)),
    only_when(dimension_is<DimLinear>, {50, FieldAs::Degrees, &DimensionEntity::rotation}),
    only_when(dimension_is<DimLinear>, marker<DimensionEntity>("AcDbRotatedDimension")),

    only_when(dimension_is<DimAngular>, marker<DimensionEntity>("AcDb3PointAngularDimension")),
    dimension_derived<DimAngular>(13, angle_arc_start),
    dimension_derived<DimAngular>(14, angle_arc_end),
    dimension_point_field<DimAngular, &DimAngular::center>(15),

    only_when(dimension_is<DimRadial>, marker<DimensionEntity>("AcDbRadialDimension")),
    dimension_derived<DimRadial>(15, radius_rim),
    only_when(dimension_is<DimDiametric>, marker<DimensionEntity>("AcDbDiametricDimension")),
    dimension_derived<DimDiametric>(15, diameter_rim),
    only_when(dimension_is_round, file_constant(40, dimension_leader_length)),

    only_when(dimension_is<DimOrdinate>, marker<DimensionEntity>("AcDbOrdinateDimension")),
    dimension_point_field<DimOrdinate, &DimOrdinate::feature>(13),
    dimension_point_field<DimOrdinate, &DimOrdinate::leader_end>(14),

    only_when(dimension_is<DimArcLength>, marker<DimensionEntity>("AcDbArcDimension")),
    dimension_derived<DimArcLength>(13, arc_length_start),
    dimension_derived<DimArcLength>(14, arc_length_end),
    dimension_point_field<DimArcLength, &DimArcLength::center>(15),
    only_when(dimension_is<DimArcLength>, file_constant(70, integer_zero<DimensionEntity>)),
    dimension_derived<DimArcLength>(40, arc_length_start_angle),
    dimension_derived<DimArcLength>(41, arc_length_end_angle),
    only_when(dimension_is<DimArcLength>, file_constant(71, integer_zero<DimensionEntity>)),

    only_when(dimension_is<DimJogged>, marker<DimensionEntity>("AcDbRadialDimensionLarge")),
    dimension_derived<DimJogged>(13, jog_rim),
    dimension_derived<DimJogged>(14, jog_side_point),
    dimension_derived<DimJogged>(15, jog_point),
    dimension_derived<DimJogged>(40, jog_angle),
};

// -- Multilines and multileaders

FieldValue mline_justification(const MlineEntity& m) { return std::int64_t{m.justification}; }
void set_mline_justification(MlineEntity& m, const FieldValue& v) {
    m.justification = static_cast<std::uint8_t>(std::clamp<std::int64_t>(integer_of(v), 0, 2));
}
// Has vertices (1) and closed (2); only closing is the record's to set.
FieldValue mline_flags(const MlineEntity& m) {
    return std::int64_t{(m.vertices.empty() ? 0 : 1) | (m.closed ? 2 : 0)};
}
void set_mline_flags(MlineEntity& m, const FieldValue& v) { m.closed = (integer_of(v) & 2) != 0; }
FieldValue mline_vertex_count(const MlineEntity& m) {
    return static_cast<std::int64_t>(m.vertices.size());
}
FieldValue mline_start(const MlineEntity& m) {
    return m.vertices.empty() ? Point3D{} : m.vertices.front();
}
FieldValue mline_normal(const MlineEntity&) { return Point3D{0, 0, 1}; }

// The start point is the first vertex: lists show it, and the vertices set it.
constexpr F<MlineEntity> kMlineSchemaFields[] = {
    marker<MlineEntity>("AcDbMline"),
    {2, FieldAs::Name, &MlineEntity::style_name, 0.0, "STANDARD"},
    // The style object the record names is the drawing's.
    {340, FieldAs::Hook},
    {40, FieldAs::Real, &MlineEntity::scale, 1.0},
    custom_field(70, mline_justification, set_mline_justification),
    custom_field(71, mline_flags, set_mline_flags),
    file_constant(72, mline_vertex_count),
    // The number of elements: the style's.
    {73, FieldAs::Hook},
    {10, FieldAs::Custom, {}, 0.0, "", mline_start},
    file_constant(210, mline_normal),
    // Each vertex with its direction, miter and the parameters of every element there.
    {11, FieldAs::Hook},
};

FieldValue mleader_version(const MLeaderEntity&) { return std::int64_t{2}; }
FieldValue mleader_no_handle(const MLeaderEntity&) { return std::string("0"); }
FieldValue mleader_integer_one(const MLeaderEntity&) { return std::int64_t{1}; }
FieldValue mleader_dogleg_length(const MLeaderEntity& m) { return m.style.dogleg_length; }
void set_mleader_dogleg_length(MLeaderEntity& m, const FieldValue& v) {
    m.style.dogleg_length = real_of(v);
}
FieldValue mleader_arrow_size(const MLeaderEntity& m) { return m.style.arrow_size; }
void set_mleader_arrow_size(MLeaderEntity& m, const FieldValue& v) {
    m.style.arrow_size = real_of(v);
}
// Text 2, block 1, nothing 0: what the content is, which only the content sets.
FieldValue mleader_content_kind(const MLeaderEntity& m) {
    if (mleader_text_content(m.content)) return std::int64_t{2};
    return std::int64_t{std::holds_alternative<MLeaderContentBlock>(m.content) ? 1 : 0};
}

constexpr F<MLeaderEntity> kMLeaderSchemaFields[] = {
    marker<MLeaderEntity>("AcDbMLeader"),
    file_constant(270, mleader_version),
    // The context data: the content, its sizes and the leaders with their lines.
    {300, FieldAs::Hook},
    // The style the record follows is named in the writer's own data.
    file_constant(340, mleader_no_handle),
    // Property overrides, leader line type, colour and weight, landing and dogleg on.
    file_constant(90, integer_zero<MLeaderEntity>),
    file_constant(170, mleader_integer_one),
    file_constant(91, integer_zero<MLeaderEntity>),
    file_constant(171, integer_zero<MLeaderEntity>),
    file_constant(290, mleader_integer_one),
    file_constant(291, mleader_integer_one),
    custom_field(41, mleader_dogleg_length, set_mleader_dogleg_length),
    custom_field(42, mleader_arrow_size, set_mleader_arrow_size),
    {172, FieldAs::Custom, {}, 0.0, "", mleader_content_kind},
    // The values of the block's attributes, each by the definition it fills.
    {330, FieldAs::Hook},
};

template <typename R, std::size_t N>
constexpr EntitySchema<R> plain(const F<R> (&fields)[N], std::type_identity_t<R (*)()> prototype) {
    return {std::span<const F<R>>(fields, N), false, prototype};
}
template <typename R, std::size_t N>
constexpr EntitySchema<R> hooked(const F<R> (&fields)[N]) {
    return {std::span<const F<R>>(fields, N), true};
}
template <typename R, std::size_t N>
constexpr EntitySchema<R> hooked(const F<R> (&fields)[N], std::type_identity_t<R (*)()> prototype) {
    return {std::span<const F<R>>(fields, N), true, prototype};
}
template <typename R, std::size_t N>
constexpr EntitySchema<R> hooked(const F<R> (&fields)[N], std::string_view (*name)(const R&)) {
    return {std::span<const F<R>>(fields, N), true, nullptr, name};
}

}  // namespace

bool spline_record_closes(const Spline& e) {
    const std::size_t n = e.control_points.size();
    if (n < 3) return false;
    const Point3D& a = e.control_points.front();
    const Point3D& b = e.control_points.back();
    if (std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) >= 1e-9) return false;
    if (e.knots.empty()) return true;
    const std::size_t ends = static_cast<std::size_t>(e.degree) + 1;
    if (e.knots.size() != n + ends) return false;
    for (std::size_t i = 1; i < ends; ++i) {
        if (e.knots[i] != e.knots.front() || e.knots[e.knots.size() - 1 - i] != e.knots.back())
            return false;
    }
    return true;
}

#define CAD_ENTITY_SCHEMA(R, ...)                              \
    template <>                                                \
    const EntitySchema<R>& entity_schema<R>() {                \
        static constexpr EntitySchema<R> schema = __VA_ARGS__; \
        return schema;                                         \
    }

CAD_ENTITY_SCHEMA(Line, plain(kLineSchemaFields, [] { return new_line({}, {}); }))
CAD_ENTITY_SCHEMA(Circle, plain(kCircleSchemaFields, [] { return new_circle({}, 1.0); }))
CAD_ENTITY_SCHEMA(Arc, plain(kArcSchemaFields, [] { return new_arc({}, 1.0, 0.0, kTwoPi); }))
CAD_ENTITY_SCHEMA(PointEntity, plain(kPointSchemaFields, [] { return new_point({}); }))
CAD_ENTITY_SCHEMA(Ellipse, plain(kEllipseSchemaFields, [] {
                      return new_ellipse({}, {1.0, 0.0, 0.0}, 1.0);
                  }))
CAD_ENTITY_SCHEMA(XLine, plain(kXLineSchemaFields, [] { return new_xline({}, {1.0, 0.0, 0.0}); }))
CAD_ENTITY_SCHEMA(Ray, plain(kRaySchemaFields, [] { return new_ray({}, {1.0, 0.0, 0.0}); }))
CAD_ENTITY_SCHEMA(Spline, plain(kSplineSchemaFields, [] { return new_spline({}, 3); }))
// Attribute records and the array of a multiple insert are the hook's.
CAD_ENTITY_SCHEMA(BlockEntity, hooked(kInsertSchemaFields))
CAD_ENTITY_SCHEMA(MlineEntity, hooked(kMlineSchemaFields, [] { return new_mline({}); }))
// A definition drawn mirrored in x is the hook's.
CAD_ENTITY_SCHEMA(AttDefEntity,
                  hooked(kAttDefSchemaFields, [] { return new_attdef("TAG", "", "", {}, 2.5); }))
CAD_ENTITY_SCHEMA(MLeaderEntity,
                  hooked(kMLeaderSchemaFields, [] { return new_mleader(MLeaderContentNone{}); }))

// Text, tolerance and table records: the text's columns and its reading of the points of
// aligned text, the exact tolerance values and the table's cells are their hooks'.
CAD_ENTITY_SCHEMA(TextEntity, hooked(kTextSchemaFields, [] { return new_text({}, "", 1.0); }))
CAD_ENTITY_SCHEMA(ToleranceEntity,
                  hooked(kToleranceSchemaFields, [] { return new_tolerance({}, ""); }))
// The block name the writer gives a dimension's picture, a kept record's own points and the
// reading of the standard kinds are the dimension's hooks.
CAD_ENTITY_SCHEMA(DimensionEntity,
                  hooked(kDimensionSchemaFields, [] { return new_dimension(DimLinear{}, {}); }))
CAD_ENTITY_SCHEMA(TableEntity, hooked(kTableSchemaFields, [] { return new_table(0, 0, 0, 0); }))

// Vertex lists, faces and the corners of a triangle are the hooks'.
CAD_ENTITY_SCHEMA(Polyline, {kPolylineSchemaFields, true, [] { return new_polyline({}, false); },
                             polyline_record_name, take_polyline_name})
CAD_ENTITY_SCHEMA(PolyFaceMesh, hooked(kPolyFaceSchemaFields, polyline_form_name<PolyFaceMesh>))
CAD_ENTITY_SCHEMA(PolyMesh, hooked(kPolyMeshSchemaFields, polyline_form_name<PolyMesh>))
CAD_ENTITY_SCHEMA(SolidEntity,
                  {kSolidSchemaFields, true, [] { return new_solid_triangle({}, {}, {}); },
                   solid_record_name, take_solid_name})

// Boundary paths, pattern lines and the gradient are the hook's.
CAD_ENTITY_SCHEMA(Hatch, hooked(kHatchSchemaFields, [] { return new_hatch("SOLID", {}); }))

// Frozen layers, locking and the clip shape are the hook's.
CAD_ENTITY_SCHEMA(ViewportEntity,
                  hooked(kViewportSchemaFields, [] { return new_viewport({}, 1.0, 1.0); }))
// The definition and the clip boundary are the hook's.
CAD_ENTITY_SCHEMA(UnderlayEntity, {kUnderlaySchemaFields, true,
                                   [] { return new_underlay("", UnderlayType::Pdf, {}); },
                                   underlay_record_name, take_underlay_name})

// The loops and the boundary are the hooks'.
CAD_ENTITY_SCHEMA(RegionEntity, hooked(kRegionSchemaFields))
CAD_ENTITY_SCHEMA(WipeoutEntity, hooked(kWipeoutSchemaFields))

#undef CAD_ENTITY_SCHEMA

}  // namespace cad::core
