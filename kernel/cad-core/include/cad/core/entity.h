// The 25 entity kinds as plain value records, each starting with its EntityProperties header, and
// Entity, the variant over them. Member initialisers are the values a record read without the
// field gets; the new_* constructors set what a freshly made record holds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cad/core/entity_properties.h"
#include "cad/core/geometry.h"
#include "cad/core/interned_name.h"

namespace cad::core {

// A value held on the heap with value semantics (deep copy, equality of the values). Keeps a
// rarely used large member, or a large uncommon kind of Entity, from widening every Entity.
// Moving hands the value over without allocating; a moved-from box holds nothing and may only be
// assigned to, copied or destroyed.
template <typename T>
class Boxed {
public:
    Boxed() : p_(std::make_unique<T>()) {}
    Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
    Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;

    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }

    bool operator==(const Boxed& o) const { return p_ && o.p_ ? *p_ == *o.p_ : p_ == o.p_; }

private:
    std::unique_ptr<T> p_;
};

// An unsigned machine-word count, 32 bits on the kernel's target (and so everywhere).
using Count = std::uint32_t;

inline constexpr double kTwoPi = 6.283185307179586;

// ---- Curves, points and surfaces ----

struct Line {
    EntityProperties props;
    Point3D start;
    Point3D end;
    bool operator==(const Line&) const = default;
};

// A circle lies in the drawing plane unless its extrusion (the unit normal of its own plane) is
// something other than +Z; its centre is then in that plane's own coordinates (object_plane.h).
struct Circle {
    EntityProperties props;
    Point3D center;
    double radius = 0.0;
    Point3D extrusion{0.0, 0.0, 1.0};
    bool operator==(const Circle&) const = default;
};

// Whether the circle stands in a plane of its own rather than lying in the drawing plane.
inline bool circle_is_tilted(const Circle& c) {
    return c.extrusion.x != 0.0 || c.extrusion.y != 0.0 || !(c.extrusion.z > 0.0);
}

// Runs counter-clockwise from start_angle to end_angle (radians, not normalised).
struct Arc {
    EntityProperties props;
    Point3D center;
    double radius = 0.0;
    double start_angle = 0.0;
    double end_angle = 0.0;
    bool operator==(const Arc&) const = default;
};

struct PolylineVertex {
    Point3D point;
    double bulge = 0.0;
    double start_width = 0.0;
    double end_width = 0.0;
    bool operator==(const PolylineVertex&) const = default;
};

// `bulges` and `vertex_widths` run parallel to `vertices` but may be shorter: index them only
// below their own length. A missing bulge is 0.
struct Polyline {
    EntityProperties props;
    std::vector<Point3D> vertices;
    std::vector<double> bulges;
    bool closed = false;
    bool is_3d = false;
    std::vector<PolylineVertex> vertex_widths;
    // The linetype pattern runs on across vertices instead of starting afresh at each one.
    bool linetype_generation = false;
    // A plane polyline that its file wrote as POLYLINE with VERTEX records: saved the same way.
    bool vertex_records = false;
    bool operator==(const Polyline&) const = default;
};

struct PointEntity {
    EntityProperties props;
    Point3D location;
    bool operator==(const PointEntity&) const = default;
};

struct Ellipse {
    EntityProperties props;
    Point3D center;
    Point3D major_axis;  // from the centre to the end of the major axis
    double radius_ratio = 0.0;
    double start_param = 0.0;
    double end_param = kTwoPi;
    bool operator==(const Ellipse&) const = default;
};

struct Spline {
    EntityProperties props;
    std::vector<Point3D> control_points;
    std::uint32_t degree = 0;
    std::vector<Point3D> fit_points;
    std::vector<double> knots;
    std::vector<double> weights;
    // The directions the curve through the fit points leaves its first point and reaches its
    // last (zero: none given, worked out from the points).
    Point3D start_tangent;
    Point3D end_tangent;
    // The file's own closed (1) and periodic (2) flags, kept so that a closed curve on an
    // unclamped knot vector is drawn round its whole period and written back as it came.
    std::uint32_t closure_flags = 0;
    bool operator==(const Spline&) const = default;
};

// Whether either end of the curve through the fit points has a tangent of its own.
inline bool spline_has_end_tangents(const Spline& s) {
    const auto given = [](const Point3D& t) { return t.x != 0.0 || t.y != 0.0 || t.z != 0.0; };
    return given(s.start_tangent) || given(s.end_tangent);
}

struct XLine {
    EntityProperties props;
    Point3D origin;
    Point3D direction;
    bool operator==(const XLine&) const = default;
};

struct Ray {
    EntityProperties props;
    Point3D origin;
    Point3D direction;
    bool operator==(const Ray&) const = default;
};

struct RegionEntity {
    EntityProperties props;
    std::vector<Point3D> outer_loop;
    std::vector<std::vector<Point3D>> inner_loops;
    bool operator==(const RegionEntity&) const = default;
};

struct WipeoutEntity {
    EntityProperties props;
    std::vector<Point3D> boundary;
    bool draw_frame = false;
    bool operator==(const WipeoutEntity&) const = default;
};

// SOLID and 3DFACE; a triangle has no fourth corner.
struct SolidEntity {
    EntityProperties props;
    Point3D pt1;
    Point3D pt2;
    Point3D pt3;
    std::optional<Point3D> pt4;
    double thickness = 0.0;
    bool is_3dface = false;
    // A face's edges not drawn: 1 the first (corner 1 to 2), 2 the second, 4 the third, 8 the
    // fourth (back to corner 1).
    std::int32_t invisible_edges = 0;
    bool operator==(const SolidEntity&) const = default;
};

// Faces list 1-based vertex numbers; 0 is no vertex, a negative number an invisible edge.
struct PolyFaceMesh {
    EntityProperties props;
    std::vector<Point3D> vertices;
    std::vector<std::vector<std::int32_t>> faces;
    bool operator==(const PolyFaceMesh&) const = default;
};

// m_count x n_count vertices, N changing fastest.
struct PolyMesh {
    EntityProperties props;
    Count m_count = 0;
    Count n_count = 0;
    std::vector<Point3D> vertices;
    bool m_closed = false;
    bool n_closed = false;
    bool operator==(const PolyMesh&) const = default;
};

struct MlineEntity {
    EntityProperties props;
    std::vector<Point3D> vertices;
    double scale = 1.0;
    std::uint8_t justification = 0;  // 0 top, 1 zero, 2 bottom
    InternedName style_name = kStandardUpperName;
    bool closed = false;  // the last vertex joins the first
    bool operator==(const MlineEntity&) const = default;
};

// ---- Annotation and compound kinds ----

// Single-line and paragraph text in one record: it stands for paragraph text when it says so
// (`paragraph`), when reference_width > 0 or when the text holds the paragraph break "\P".
// The fields of a text that few texts set: the slant, the columns of a paragraph text and the
// first point of an ALIGNED or FIT text.
struct RareTextFields {
    double oblique_angle = 0.0;
    std::int32_t column_type = 0;
    std::int32_t column_count = 0;
    double column_width = 0.0;
    double column_gutter = 0.0;
    double column_height = 0.0;
    std::int32_t column_skip = 0;
    std::vector<double> column_heights;
    // An ALIGNED or FIT text (alignment_h 3 or 5) runs from this point to `position`.
    std::optional<Point3D> first_alignment_point;
    // How the lines of a paragraph text run: 1 left to right, 3 top to bottom, 5 as its style.
    std::int32_t flow_direction = 1;
    bool operator==(const RareTextFields&) const = default;
};

struct TextEntity {
    // The small fields after the header sit in its tail padding.
    [[no_unique_address]] EntityProperties props;
    // 16 bits, as files store them.
    std::int16_t alignment_h = 0;
    std::int16_t alignment_v = 0;
    bool mirror_y = false;
    // A paragraph text even without a width or a paragraph break (a one-line MTEXT).
    bool paragraph = false;
    Point3D position;
    double height = 0.0;
    double rotation = 0.0;
    double width_factor = 1.0;
    double reference_width = 0.0;
    // The reals first and the pointer-sized members together: no padding between them where a
    // pointer takes 4 bytes (WebAssembly), where the text is then as small as a block reference.
    std::string text;
    // The oblique angle, the columns and the first alignment point: read through rare(), written
    // through edit_rare(), which makes the box on first use.
    RareBox<RareTextFields> rare_box;
    InternedName style_name = kStandardName;

    const RareTextFields& rare() const { return rare_box.get(); }
    RareTextFields& edit_rare() { return rare_box.edit(); }

    bool operator==(const TextEntity&) const = default;
};

bool is_multiline_text(const TextEntity& text);

struct AttributeRef {
    std::string tag;
    std::string value;
    std::int32_t flags = 0;  // 1 invisible, 2 constant, 4 verify, 8 preset
    Point3D position;
    double height = 0.0;
    bool mirror_x = false;
    double rotation = 0.0;
    std::int32_t generation_flags = 0;  // 2 mirrored in X, 4 mirrored in Y
    bool operator==(const AttributeRef&) const = default;
};

// The fields of a block reference that few references set: the Z scale, the reference to the
// block's definition record, the clipping boundary and the MINSERT array.
struct RareBlockFields {
    // Most references are flat, so their Z scale is 1.
    double scale_z = 1.0;
    std::optional<ObjectRef> definition_ref;
    std::vector<Point3D> clip_boundary;
    // The clip keeps what lies outside the boundary instead of inside.
    bool clip_inverted = false;
    // Off keeps the boundary but shows the whole reference.
    bool clip_enabled = true;
    std::int32_t row_count = 1;
    std::int32_t column_count = 1;
    double row_spacing = 0.0;
    double column_spacing = 0.0;
    bool operator==(const RareBlockFields&) const = default;
};

// A block reference (INSERT, with the MINSERT array fields).
struct BlockEntity {
    // The name sits in the header's tail padding.
    [[no_unique_address]] EntityProperties props;
    InternedName name;
    Point3D insert_point;
    double scale_x = 1.0;
    double scale_y = 1.0;
    double rotation = 0.0;
    std::vector<EntityId> entity_ids;
    std::vector<AttributeRef> attributes;
    // scale_z, definition_ref, clip_boundary and the array fields: read through rare(), written
    // through edit_rare(), which makes the box on first use.
    RareBox<RareBlockFields> rare_box;

    const RareBlockFields& rare() const { return rare_box.get(); }
    RareBlockFields& edit_rare() { return rare_box.edit(); }

    bool operator==(const BlockEntity&) const = default;
};

struct AttDefFlags {
    bool invisible = false;
    bool constant = false;
    bool verify = false;
    bool preset = false;
    bool operator==(const AttDefFlags&) const = default;
};

struct AttDefEntity {
    EntityProperties props;
    std::string tag;
    std::string prompt;
    std::string default_value;
    AttDefFlags flags;
    Point3D position;
    double height = 0.0;
    double rotation = 0.0;
    std::string text_style;
    std::int32_t generation_flags = 0;
    bool mirror_x = false;
    bool operator==(const AttDefEntity&) const = default;
};

enum class OrdinateAxis : std::uint8_t { X, Y };

struct DimLinear {
    Point3D start, end;
    bool operator==(const DimLinear&) const = default;
};
struct DimAligned {
    Point3D start, end;
    bool operator==(const DimAligned&) const = default;
};
struct DimAngular {
    Point3D center;
    double start_angle = 0.0, end_angle = 0.0;
    bool operator==(const DimAngular&) const = default;
};
struct DimRadial {
    Point3D center;
    double radius = 0.0;
    bool operator==(const DimRadial&) const = default;
};
struct DimDiametric {
    Point3D center;
    double radius = 0.0;
    bool operator==(const DimDiametric&) const = default;
};
struct DimOrdinate {
    Point3D feature, leader_end;
    OrdinateAxis axis = OrdinateAxis::X;
    bool operator==(const DimOrdinate&) const = default;
};
struct DimArcLength {
    Point3D center;
    double start_angle = 0.0, end_angle = 0.0, radius = 0.0;
    bool operator==(const DimArcLength&) const = default;
};
struct DimJogged {
    Point3D center;
    double radius = 0.0, jog_angle = 0.0, jog_distance = 0.0;
    bool operator==(const DimJogged&) const = default;
};
// Linear, Aligned, Angular, Radial, Diametric, Ordinate, ArcLength, Jogged, in this order.
using DimensionType = std::variant<DimLinear, DimAligned, DimAngular, DimRadial, DimDiametric,
                                   DimOrdinate, DimArcLength, DimJogged>;
inline constexpr std::array<const char*, 8> kDimensionTypeNames = {
    "Linear", "Aligned", "Angular", "Radial", "Diametric", "Ordinate", "ArcLength", "Jogged"};

enum class AssociationKind : std::uint8_t {
    Linear,
    Aligned,
    Radius,
    Angular,
    Diametric,
    ArcLength
};

struct DimensionAssociation {
    std::vector<EntityId> entity_refs;
    AssociationKind kind = AssociationKind::Linear;
    std::vector<ObjectRef> object_refs;
    bool operator==(const DimensionAssociation&) const = default;
};

// Numeric dimension-variable overrides by name (order carries no meaning).
struct DimensionOverrides {
    std::map<std::string, double> values;
    bool operator==(const DimensionOverrides&) const = default;
};

struct DimensionEntity {
    EntityProperties props;
    DimensionType dimension_type;
    Point3D definition_point;
    Point3D text_position;
    std::optional<DimensionAssociation> association;
    double actual_measurement = 0.0;
    std::optional<DimensionOverrides> overrides;
    InternedName style_name = kStandardName;
    double rotation = 0.0;
    InternedName block_name;
    double tolerance_upper = 0.0;
    double tolerance_lower = 0.0;
    std::string text_override;  // empty or "<>" shows the measured value
    bool operator==(const DimensionEntity&) const = default;
};

struct HatchAnnotativeData {
    double current_scale = 0.0;
    bool is_annotative = false;
    bool operator==(const HatchAnnotativeData&) const = default;
};

struct PatternLineDef {
    double angle = 0.0;
    double base_x = 0.0, base_y = 0.0;
    double offset_x = 0.0, offset_y = 0.0;
    double spacing = 0.0;
    std::vector<double> dash_offsets;
    bool operator==(const PatternLineDef&) const = default;
};

// A gradient fill in place of a solid one. `name` is the kind as files write it (LINEAR,
// CYLINDER, SPHERICAL, HEMISPHERICAL, CURVED, each also with INV in front for the colours
// swapped); `angle` turns it (radians); `shift` 0 centres it, 1 moves it off centre; with
// `one_color` the second colour is the first one darkened or lightened by `tint` (0 black,
// 1 white).
struct HatchGradient {
    std::string name = "LINEAR";
    Color color1 = Color::aci(5);
    Color color2 = Color::aci(2);
    bool one_color = false;
    double tint = 0.0;
    double angle = 0.0;
    double shift = 0.0;
    bool operator==(const HatchGradient&) const = default;
};

struct Hatch {
    EntityProperties props;
    std::string pattern_name;
    std::vector<std::vector<Point3D>> boundaries;
    bool associative = false;
    std::vector<EntityId> boundary_refs;
    bool dirty = false;
    std::optional<HatchAnnotativeData> annotative_data;
    std::vector<PatternLineDef> pattern_defs;
    double pattern_angle = 0.0;
    double pattern_scale = 1.0;
    // Which nested loops stay open: 0 every other nesting level (normal), 1 only the outermost
    // islands (outer), 2 none (ignore).
    std::uint8_t hatch_style = 0;
    std::optional<HatchGradient> gradient;
    bool operator==(const Hatch&) const = default;
};

struct ToleranceEntity {
    EntityProperties props;
    Point3D insertion;
    double rotation = 0.0;
    std::string geom_char;
    std::vector<std::string> tolerance_values;
    std::vector<std::string> datum_refs;
    bool operator==(const ToleranceEntity&) const = default;
};

enum class UnderlayType : std::uint8_t { Pdf, Dwf, Dgn };

struct UnderlayEntity {
    EntityProperties props;
    std::string path;
    UnderlayType underlay_type = UnderlayType::Pdf;
    Point3D insertion;
    double scale = 0.0;
    double rotation = 0.0;
    std::vector<Point3D> clip_boundary;
    bool operator==(const UnderlayEntity&) const = default;
};

struct ClipCircle {
    Point2D center;
    double radius = 0.0;
    bool operator==(const ClipCircle&) const = default;
};
struct ClipPolygon {
    std::vector<Point2D> vertices;
    bool operator==(const ClipPolygon&) const = default;
};
// Circle, Polygon.
using ClipShape = std::variant<ClipCircle, ClipPolygon>;

// A paper-space viewport.
struct ViewportEntity {
    EntityProperties props;
    std::int32_t id = 0;
    Point3D center;
    double width = 0.0;
    double height = 0.0;
    Point3D view_center;
    double view_height = 0.0;
    double twist_angle = 0.0;
    std::int32_t status = 0;
    std::optional<std::uint32_t> circle_sides;
    bool locked = false;
    bool viewport_on = true;
    double scale_factor = 1.0;
    std::optional<std::string> standard_scale;
    std::vector<LayerId> frozen_layers;
    std::optional<std::uint64_t> clip_boundary;
    std::optional<ClipShape> clip_shape;
    bool operator==(const ViewportEntity&) const = default;
};

enum class MLeaderContentType : std::uint8_t { MText, Block, None };

struct MLeaderStyle {
    std::string name;
    std::string text_style;
    double text_height = 0.0;
    double arrow_size = 0.0;
    double landing_gap = 0.0;
    double dogleg_length = 0.0;
    MLeaderContentType content_type = MLeaderContentType::MText;
    bool operator==(const MLeaderStyle&) const = default;
};

struct MLeaderContentBlock {
    std::string block_name;
    Point3D insertion_point;
    double scale = 0.0;
    double rotation = 0.0;
    // The values the multileader gives its block's attribute definitions, by tag.
    std::vector<std::pair<std::string, std::string>> attributes;
    bool operator==(const MLeaderContentBlock&) const = default;
};

struct MLeaderContentNone {
    bool operator==(const MLeaderContentNone&) const = default;
};
// MText (a whole text record with its own header), Block, None. The text is boxed: it is as
// large as the rest of a multileader and most multileaders are rare.
using MLeaderContent = std::variant<Boxed<TextEntity>, MLeaderContentBlock, MLeaderContentNone>;

// The text of a multileader whose content is text, or null.
inline const TextEntity* mleader_text_content(const MLeaderContent& c) {
    const auto* boxed = std::get_if<Boxed<TextEntity>>(&c);
    return boxed ? &**boxed : nullptr;
}
inline TextEntity* mleader_text_content(MLeaderContent& c) {
    auto* boxed = std::get_if<Boxed<TextEntity>>(&c);
    return boxed ? &**boxed : nullptr;
}

struct MLeader {
    Point3D arrow_head_position;
    std::vector<Point3D> vertices;
    bool has_dogleg = false;
    Point2D dogleg_vector;
    bool operator==(const MLeader&) const = default;
};

struct MLeaderEntity {
    EntityProperties props;
    MLeaderStyle style;
    MLeaderContent content = MLeaderContentNone{};
    std::vector<MLeader> leaders;
    bool operator==(const MLeaderEntity&) const = default;
};

struct TableCell {
    std::string text;
    bool merged = false;
    std::optional<std::pair<Count, Count>> merge_src;  // row, column
    std::string text_style;
    double text_height = 0.0;
    bool operator==(const TableCell&) const = default;
};

struct TableStyle {
    std::string name;
    double header_row_height = 0.0;
    double data_row_height = 0.0;
    std::vector<double> column_widths;
    double border_lineweight = 0.0;
    std::string text_style;
    bool operator==(const TableStyle&) const = default;
};

struct TableEntity {
    EntityProperties props;
    Point2D position;
    Count rows = 0;
    Count cols = 0;
    std::vector<std::vector<TableCell>> cells;
    TableStyle style;
    bool operator==(const TableEntity&) const = default;
};

// ---- The variant ----

// The kind tag; the alternatives of Entity follow this order.
enum class EntityKind : std::uint8_t {
    Line,
    Circle,
    Arc,
    Polyline,
    Point,
    Text,
    Block,
    Ellipse,
    Spline,
    XLine,
    Hatch,
    Ray,
    Dimension,
    Mline,
    Region,
    Wipeout,
    Tolerance,
    Underlay,
    Viewport,
    AttDef,
    PolyFace,
    PolyMesh,
    Solid,
    MLeader,
    Table
};

// The large kinds that few drawings hold many of are boxed; reach any kind through the helpers
// below (entity_if, entity_get, entity_is, visit_entity), which see through the boxes.
using Entity =
    std::variant<Line, Circle, Arc, Polyline, PointEntity, TextEntity, BlockEntity, Ellipse,
                 Boxed<Spline>, XLine, Boxed<Hatch>, Ray, Boxed<DimensionEntity>, MlineEntity,
                 RegionEntity, WipeoutEntity, Boxed<ToleranceEntity>, Boxed<UnderlayEntity>,
                 Boxed<ViewportEntity>, Boxed<AttDefEntity>, PolyFaceMesh, PolyMesh,
                 Boxed<SolidEntity>, Boxed<MLeaderEntity>, Boxed<TableEntity>>;

inline constexpr std::size_t kEntityKindCount = 25;

// ---- Reaching the records ----
//
// The large, uncommon kinds sit in the variant boxed so that Entity stays small; callers reach
// every kind the same way, boxed or not: entity_if<T>(&e) (null when e holds another kind),
// entity_get<T>(e), entity_is<T>(e) and visit_entity(f, e), whose visitor sees the records
// themselves, never their boxes.

template <typename T>
struct UnboxedRecord {
    using type = T;
};
template <typename T>
struct UnboxedRecord<Boxed<T>> {
    using type = T;
};
// The record type of an alternative of Entity.
template <typename T>
using unboxed_t = typename UnboxedRecord<T>::type;

namespace detail {
template <typename T, typename Variant>
struct EntitySlotOf;
template <typename T, typename... Alts>
struct EntitySlotOf<T, std::variant<Alts...>> {
    static constexpr bool kInline = (std::is_same_v<T, Alts> || ...);
    static constexpr bool kBoxed = (std::is_same_v<Boxed<T>, Alts> || ...);
};
template <typename T>
T& unbox(T& record) {
    return record;
}
template <typename T>
T& unbox(Boxed<T>& boxed) {
    return *boxed;
}
template <typename T>
const T& unbox(const Boxed<T>& boxed) {
    return *boxed;
}
}  // namespace detail

// A record type that Entity holds, inline or boxed.
template <typename T>
concept EntityRecordType =
    detail::EntitySlotOf<T, Entity>::kInline || detail::EntitySlotOf<T, Entity>::kBoxed;
template <EntityRecordType T>
inline constexpr bool kBoxedInEntity = detail::EntitySlotOf<T, Entity>::kBoxed;

template <EntityRecordType T>
bool entity_is(const Entity& e) {
    if constexpr (kBoxedInEntity<T>)
        return std::holds_alternative<Boxed<T>>(e);
    else
        return std::holds_alternative<T>(e);
}
template <EntityRecordType T>
T* entity_if(Entity* e) {
    if constexpr (kBoxedInEntity<T>) {
        auto* boxed = std::get_if<Boxed<T>>(e);
        return boxed ? &**boxed : nullptr;
    } else {
        return std::get_if<T>(e);
    }
}
template <EntityRecordType T>
const T* entity_if(const Entity* e) {
    if constexpr (kBoxedInEntity<T>) {
        const auto* boxed = std::get_if<Boxed<T>>(e);
        return boxed ? &**boxed : nullptr;
    } else {
        return std::get_if<T>(e);
    }
}
// Throws std::bad_variant_access when e holds another kind.
template <EntityRecordType T>
T& entity_get(Entity& e) {
    if constexpr (kBoxedInEntity<T>)
        return *std::get<Boxed<T>>(e);
    else
        return std::get<T>(e);
}
template <EntityRecordType T>
const T& entity_get(const Entity& e) {
    if constexpr (kBoxedInEntity<T>)
        return *std::get<Boxed<T>>(e);
    else
        return std::get<T>(e);
}

template <typename F>
decltype(auto) visit_entity(F&& f, Entity& e) {
    return std::visit([&](auto& rec) -> decltype(auto) { return f(detail::unbox(rec)); }, e);
}
template <typename F>
decltype(auto) visit_entity(F&& f, const Entity& e) {
    return std::visit([&](const auto& rec) -> decltype(auto) { return f(detail::unbox(rec)); }, e);
}

// Per-kind facts, one row per alternative of Entity, in tag order.
struct EntityKindInfo {
    EntityKind kind;
    const char* name;       // the kind name of the exchange JSON and error messages
    const char* list_name;  // the name LIST and similar listings show
    const char* type_name;  // the record type's name in diagnostic texts
    // The DXF record name; a record may choose another where its kind has two file forms
    // (LWPOLYLINE, MTEXT, 3DFACE, the underlay types).
    const char* dxf_name;
};

inline constexpr std::array<EntityKindInfo, kEntityKindCount> kEntityKinds = {{
    {EntityKind::Line, "Line", "Line", "Line", "LINE"},
    {EntityKind::Circle, "Circle", "Circle", "Circle", "CIRCLE"},
    {EntityKind::Arc, "Arc", "Arc", "Arc", "ARC"},
    {EntityKind::Polyline, "Polyline", "Polyline", "Polyline", "POLYLINE"},
    {EntityKind::Point, "Point", "Point", "PointEntity", "POINT"},
    {EntityKind::Text, "Text", "Text", "TextEntity", "TEXT"},
    {EntityKind::Block, "Block", "Block", "BlockEntity", "INSERT"},
    {EntityKind::Ellipse, "Ellipse", "Ellipse", "Ellipse", "ELLIPSE"},
    {EntityKind::Spline, "Spline", "Spline", "Spline", "SPLINE"},
    {EntityKind::XLine, "XLine", "XLine", "XLine", "XLINE"},
    {EntityKind::Hatch, "Hatch", "Hatch", "Hatch", "HATCH"},
    {EntityKind::Ray, "Ray", "Ray", "Ray", "RAY"},
    {EntityKind::Dimension, "Dimension", "Dimension", "DimensionEntity", "DIMENSION"},
    {EntityKind::Mline, "Mline", "Mline", "MlineEntity", "MLINE"},
    {EntityKind::Region, "Region", "Region", "RegionEntity", "REGION"},
    {EntityKind::Wipeout, "Wipeout", "Wipeout", "WipeoutEntity", "WIPEOUT"},
    {EntityKind::Tolerance, "Tolerance", "Tolerance", "ToleranceEntity", "TOLERANCE"},
    {EntityKind::Underlay, "Underlay", "Underlay", "UnderlayEntity", "PDFUNDERLAY"},
    {EntityKind::Viewport, "Viewport", "Viewport", "ViewportEntity", "VIEWPORT"},
    {EntityKind::AttDef, "AttDef", "AttDef", "AttDefEntity", "ATTDEF"},
    {EntityKind::PolyFace, "PolyFace", "PolyFace", "PolyFaceMesh", "PFACE"},
    {EntityKind::PolyMesh, "PolyMesh", "PolyMesh", "PolyMesh", "POLYLINE"},
    {EntityKind::Solid, "Solid", "Solid", "SolidEntity", "SOLID"},
    {EntityKind::MLeader, "MLeader", "MLeader", "MLeaderEntity", "MULTILEADER"},
    {EntityKind::Table, "Table", "TABLE", "TableEntity", "TABLE"},
}};

static_assert(std::variant_size_v<Entity> == kEntityKindCount);
static_assert([] {
    for (std::size_t i = 0; i < kEntityKindCount; ++i) {
        if (static_cast<std::size_t>(kEntityKinds[i].kind) != i) return false;
    }
    return true;
}());

// The record type of kind K.
template <EntityKind K>
using EntityRecord = unboxed_t<std::variant_alternative_t<static_cast<std::size_t>(K), Entity>>;
static_assert(std::is_same_v<EntityRecord<EntityKind::Point>, PointEntity>);
static_assert(std::is_same_v<EntityRecord<EntityKind::Table>, TableEntity>);
static_assert(!kBoxedInEntity<Line> && !kBoxedInEntity<Circle> && !kBoxedInEntity<Arc>,
              "the commonest kinds stay inline");
static_assert(sizeof(Entity) <= 192, "the entity record grew");

inline EntityKind entity_kind(const Entity& e) { return static_cast<EntityKind>(e.index()); }
inline const EntityKindInfo& kind_info(EntityKind k) {
    return kEntityKinds[static_cast<std::size_t>(k)];
}
inline const char* entity_kind_name(const Entity& e) { return kind_info(entity_kind(e)).name; }

inline EntityProperties& entity_props(Entity& e) {
    return visit_entity([](auto& rec) -> EntityProperties& { return rec.props; }, e);
}
inline const EntityProperties& entity_props(const Entity& e) {
    return visit_entity([](const auto& rec) -> const EntityProperties& { return rec.props; }, e);
}
inline const EntityId& entity_id(const Entity& e) { return entity_props(e).id; }

// ---- Constructors: each starts from new_entity_properties() ----

Line new_line(const Point3D& start, const Point3D& end);
Circle new_circle(const Point3D& center, double radius);
Arc new_arc(const Point3D& center, double radius, double start_angle, double end_angle);
Polyline new_polyline(std::vector<Point3D> vertices, bool closed);
PointEntity new_point(const Point3D& location);
Ellipse new_ellipse(const Point3D& center, const Point3D& major_axis, double radius_ratio);
Spline new_spline(std::vector<Point3D> control_points, std::uint32_t degree);
XLine new_xline(const Point3D& origin, const Point3D& direction);
Ray new_ray(const Point3D& origin, const Point3D& direction);
RegionEntity new_region(std::vector<Point3D> outer_loop);
WipeoutEntity new_wipeout(std::vector<Point3D> boundary);
SolidEntity new_solid(const Point3D& p1, const Point3D& p2, const Point3D& p3, const Point3D& p4);
SolidEntity new_solid_triangle(const Point3D& p1, const Point3D& p2, const Point3D& p3);
MlineEntity new_mline(std::vector<Point3D> vertices);
TextEntity new_text(const Point3D& position, std::string text, double height);
BlockEntity new_block_entity(std::string name, const Point3D& insert_point,
                             std::vector<EntityId> entity_ids);
DimensionEntity new_dimension(DimensionType dimension_type, const Point3D& definition_point);
Hatch new_hatch(std::string pattern_name, std::vector<std::vector<Point3D>> boundaries);
MLeaderEntity new_mleader(MLeaderContent content);
TableEntity new_table(double x, double y, Count rows, Count cols);
// Kinds whose creators mostly fill them field by field; these give the header and the geometry.
PolyFaceMesh new_polyface(std::vector<Point3D> vertices,
                          std::vector<std::vector<std::int32_t>> faces);
PolyMesh new_polymesh(Count m_count, Count n_count, std::vector<Point3D> vertices, bool m_closed,
                      bool n_closed);
ToleranceEntity new_tolerance(const Point3D& insertion, std::string geom_char);
UnderlayEntity new_underlay(std::string path, UnderlayType type, const Point3D& insertion);
ViewportEntity new_viewport(const Point3D& center, double width, double height);
AttDefEntity new_attdef(std::string tag, std::string prompt, std::string default_value,
                        const Point3D& position, double height);

}  // namespace cad::core
