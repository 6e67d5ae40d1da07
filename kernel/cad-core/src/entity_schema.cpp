// The schemas of the entity kinds: each kind's subclass markers and group codes in file order,
// with the member each fills. Kinds with structure beyond plain fields are marked hooked.
#include "cad/core/entity_schema.h"

#include "cad/core/text_case.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

namespace {

template <typename R>
using F = EntityField<R>;

constexpr F<Line> kLineSchemaFields[] = {
    marker<Line>("AcDbLine"),
    {10, FieldAs::Point, &Line::start},
    {11, FieldAs::Point, &Line::end},
};

constexpr F<Circle> kCircleSchemaFields[] = {
    marker<Circle>("AcDbCircle"),
    {10, FieldAs::Point, &Circle::center},
    {40, FieldAs::Real, &Circle::radius, 1.0},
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

constexpr F<Spline> kSplineSchemaFields[] = {
    marker<Spline>("AcDbSpline"),
    // Planar (8), closed (1) and rational (4); a file's flags are worked out again on reading.
    {70,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const Spline& s) -> FieldValue {
         return std::int64_t{8 | (spline_record_closes(s) ? 1 : 0) | (s.weights.empty() ? 0 : 4)};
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
    {43, FieldAs::Real, &BlockEntity::scale_z, 1.0},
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
    {68, FieldAs::Integer, &ViewportEntity::status},
    {69, FieldAs::Integer, &ViewportEntity::id, 1.0},
    {12,
     FieldAs::Custom,
     {},
     0.0,
     "",
     [](const ViewportEntity& v) -> FieldValue { return v.view_center.x; },
     [](ViewportEntity& v, const FieldValue& x) { v.view_center.x = real_of(x); }},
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
    // Status flags of the standard record; locking, display and the rest travel in the
    // writer's own data.
    file_only<ViewportEntity>(
        90, [](const ViewportEntity&) -> FieldValue { return std::int64_t{32864}; }),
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
template <typename R>
constexpr EntitySchema<R> hooked() {
    return {{}, true};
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
CAD_ENTITY_SCHEMA(TextEntity, hooked<TextEntity>())
CAD_ENTITY_SCHEMA(DimensionEntity, hooked<DimensionEntity>())
CAD_ENTITY_SCHEMA(MlineEntity, hooked<MlineEntity>())
CAD_ENTITY_SCHEMA(ToleranceEntity, hooked<ToleranceEntity>())
// A definition drawn mirrored in x is the hook's.
CAD_ENTITY_SCHEMA(AttDefEntity,
                  hooked(kAttDefSchemaFields, [] { return new_attdef("TAG", "", "", {}, 2.5); }))
CAD_ENTITY_SCHEMA(MLeaderEntity, hooked<MLeaderEntity>())
CAD_ENTITY_SCHEMA(TableEntity, hooked<TableEntity>())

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
