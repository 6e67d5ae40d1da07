// Field tables of the entity records and their value records: name, member and whether a reader
// must find the field, in declaration order. The diagnostic text form walks these tables, and so
// can any other writer or reader of whole records.
#pragma once

#include <tuple>
#include <type_traits>

#include "cad/core/entity.h"

namespace cad::core {

// Gives each listed record type a compile-time tuple of field descriptors, so that one generic
// walker can write, read or count the fields of a record without code per kind. A descriptor joins
// a field's text name to a member pointer and a required flag; the plain and the rare sort offer
// the same name, required and get(), so a walker need not tell them apart. The macro below
// specialises Reflect for a type, for_each_field hands the descriptors to a callable in table
// order, and the shape traits let the callable branch on the member's type. The tables hold no
// record data: the record is passed to get() on each access.
template <typename C, typename M>
struct FieldDesc {
    const char* name;
    M C::*member;
    bool required;  // a reader refuses the record without it; otherwise the member's default
    // Whether the record is const picks the overload: a const record gives a read-only reference,
    // a mutable one a reference that can be assigned through. Both refer into the record itself,
    // so the reference lasts no longer than the record.
    const M& get(const C& c) const { return c.*member; }
    M& get(C& c) const { return c.*member; }
};

// A field kept in a record's box of rarely set fields (C::rare() reads it, C::edit_rare() makes the
// box): reading it leaves the box as it is, writing it makes the box.
template <typename C, typename R, typename M>
struct RareFieldDesc {
    const char* name;
    // Points into R, the boxed part, not into C, so `record.*desc.member` does not compile for a
    // rare field. Generic code has to go through get(), which takes the step through the box.
    M R::*member;
    bool required;
    const M& get(const C& c) const { return c.rare().*member; }
    // Chosen by the constness of the record, not by what the caller does with the result. Walking
    // a mutable record just to look at it would therefore make the box for the first rare field
    // met; pass the record as const for reading.
    M& get(C& c) const { return c.edit_rare().*member; }
};
// C comes first because it cannot be deduced: the member pointer names R and M, but nothing in the
// arguments names the record that owns the box. Callers write rare_field<BlockEntity>("scale_z",
// &RareBlockFields::scale_z) and the other two follow.
template <typename C, typename R, typename M>
constexpr RareFieldDesc<C, R, M> rare_field(const char* name, M R::*member) {
    // Not required: when the field is missing a reader can skip get() altogether, which leaves the
    // box unmade and the field at R's member initialiser.
    return {name, member, false};
}
// A rare field that a reader must still find (one that moved into the box after the forms that
// require it were fixed).
template <typename C, typename R, typename M>
constexpr RareFieldDesc<C, R, M> rare_req(const char* name, M R::*member) {
    // Differs from rare_field in the flag alone; storage and access are the same. The flag speaks
    // about the written form, not about whether the box exists: a const record with no box still
    // yields the default value to write.
    return {name, member, true};
}

// C and M are both deduced from the member pointer, so the tables below need no template arguments
// for plain fields.
template <typename C, typename M>
constexpr FieldDesc<C, M> req(const char* name, M C::*member) {
    return {name, member, true};
}
// Use this for a field that older or shorter forms may lack; its member initialiser then decides
// what such a record means, so changing that initialiser changes how those records read. For
// example, a header without linetype_scale keeps 1.0.
template <typename C, typename M>
constexpr FieldDesc<C, M> opt(const char* name, M C::*member) {
    return {name, member, false};
}

// Reflect<T>::name is the record type's name; Reflect<T>::fields() the tuple of FieldDescs.
template <typename T>
struct Reflect;

// The primary Reflect is declared but not defined, so for a type without a table the expression is
// ill-formed and the concept is simply false, not a hard error. That lets generic code branch on
// it, for example to descend into a nested record or treat the value as a leaf. It tests fields()
// and nothing else.
template <typename T>
concept Reflected = requires {
    Reflect<T>::fields();
};

// The macro expands to an explicit specialisation, so it has to be used in this namespace and once
// per type. #Type turns the argument into text exactly as written, so renaming a record also
// changes the name that walkers see. The descriptors go in through __VA_ARGS__ because their
// number varies, and their order there is the walking order. The closing semicolon comes from the
// place of use.
#define CAD_REFLECT(Type, ...)                                                  \
    template <>                                                                 \
    struct Reflect<Type> {                                                      \
        static constexpr const char* name = #Type;                              \
        static constexpr auto fields() { return std::make_tuple(__VA_ARGS__); } \
    }

// Value records such as this one have no header, so their tables start directly with their own
// fields.
CAD_REFLECT(Point2D, req("x", &Point2D::x), req("y", &Point2D::y));
CAD_REFLECT(Point3D, req("x", &Point3D::x), req("y", &Point3D::y), req("z", &Point3D::z));
CAD_REFLECT(ObjectRef, req("kind", &ObjectRef::kind), req("handle", &ObjectRef::handle));
CAD_REFLECT(EntityXData, req("apps", &EntityXData::apps));
// The order here is that of the written forms and differs from the struct, which is laid out for
// size: linetype_name stands beside linetype though it lives in the box. The box itself is not
// listed; its five members appear in its place. A member added to RareEntityProperties needs its
// own entry, or walkers pass over it while operator== still compares it.
CAD_REFLECT(EntityProperties, req("id", &EntityProperties::id),
            req("layer", &EntityProperties::layer), req("color", &EntityProperties::color),
            req("linetype", &EntityProperties::linetype),
            rare_field<EntityProperties>("linetype_name", &RareEntityProperties::linetype_name),
            req("lineweight", &EntityProperties::lineweight),
            req("visible", &EntityProperties::visible), req("locked", &EntityProperties::locked),
            rare_field<EntityProperties>("xdata", &RareEntityProperties::xdata),
            rare_field<EntityProperties>("extension_dict", &RareEntityProperties::extension_dict),
            opt("linetype_scale", &EntityProperties::linetype_scale),
            rare_field<EntityProperties>("material_name", &RareEntityProperties::material_name),
            rare_field<EntityProperties>("plot_style_name", &RareEntityProperties::plot_style_name),
            opt("space", &EntityProperties::space));

// The header is one nested field, not spliced in: a Line has three fields, props, start and end,
// and the 14 header fields are reached by walking props in turn.
CAD_REFLECT(Line, req("props", &Line::props), req("start", &Line::start), req("end", &Line::end));
CAD_REFLECT(Circle, req("props", &Circle::props), req("center", &Circle::center),
            req("radius", &Circle::radius));
CAD_REFLECT(Arc, req("props", &Arc::props), req("center", &Arc::center),
            req("radius", &Arc::radius), req("start_angle", &Arc::start_angle),
            req("end_angle", &Arc::end_angle));
CAD_REFLECT(PolylineVertex, req("point", &PolylineVertex::point),
            opt("bulge", &PolylineVertex::bulge), opt("start_width", &PolylineVertex::start_width),
            opt("end_width", &PolylineVertex::end_width));
// Three of the eight fields are required, so a record with props, vertices and closed is complete
// and the rest take their initialisers. A polyline's per-vertex data can sit in several optional
// fields beside vertices; the table does not relate them to one another.
CAD_REFLECT(Polyline, req("props", &Polyline::props), req("vertices", &Polyline::vertices),
            opt("bulges", &Polyline::bulges), req("closed", &Polyline::closed),
            opt("is_3d", &Polyline::is_3d), opt("vertex_widths", &Polyline::vertex_widths),
            opt("linetype_generation", &Polyline::linetype_generation),
            opt("vertex_records", &Polyline::vertex_records));
CAD_REFLECT(PointEntity, req("props", &PointEntity::props),
            req("location", &PointEntity::location));
CAD_REFLECT(Ellipse, req("props", &Ellipse::props), req("center", &Ellipse::center),
            req("major_axis", &Ellipse::major_axis), req("radius_ratio", &Ellipse::radius_ratio),
            opt("start_param", &Ellipse::start_param), opt("end_param", &Ellipse::end_param));
// Nothing is optional here, so fit_points, knots and weights must be present even for a curve that
// has nothing to put in them. The flag asks for the field, not for content.
CAD_REFLECT(Spline, req("props", &Spline::props), req("control_points", &Spline::control_points),
            req("degree", &Spline::degree), req("fit_points", &Spline::fit_points),
            req("knots", &Spline::knots), req("weights", &Spline::weights));
CAD_REFLECT(XLine, req("props", &XLine::props), req("origin", &XLine::origin),
            req("direction", &XLine::direction));
CAD_REFLECT(Ray, req("props", &Ray::props), req("origin", &Ray::origin),
            req("direction", &Ray::direction));
CAD_REFLECT(RegionEntity, req("props", &RegionEntity::props),
            req("outer_loop", &RegionEntity::outer_loop),
            req("inner_loops", &RegionEntity::inner_loops));
CAD_REFLECT(WipeoutEntity, req("props", &WipeoutEntity::props),
            req("boundary", &WipeoutEntity::boundary),
            req("draw_frame", &WipeoutEntity::draw_frame));
// pt4 may be left out, yet thickness after it is required. Required and optional fields are mixed
// in several tables, so a reader cannot find a field by its position once one is missing; the name
// identifies it.
CAD_REFLECT(SolidEntity, req("props", &SolidEntity::props), req("pt1", &SolidEntity::pt1),
            req("pt2", &SolidEntity::pt2), req("pt3", &SolidEntity::pt3),
            opt("pt4", &SolidEntity::pt4), req("thickness", &SolidEntity::thickness),
            opt("is_3dface", &SolidEntity::is_3dface),
            opt("invisible_edges", &SolidEntity::invisible_edges));
CAD_REFLECT(PolyFaceMesh, req("props", &PolyFaceMesh::props),
            req("vertices", &PolyFaceMesh::vertices), req("faces", &PolyFaceMesh::faces));
// The table says which fields must be there, not how they must agree. That m_count, n_count and
// the number of vertices fit together is beyond what a descriptor can express.
CAD_REFLECT(PolyMesh, req("props", &PolyMesh::props), req("m_count", &PolyMesh::m_count),
            req("n_count", &PolyMesh::n_count), req("vertices", &PolyMesh::vertices),
            req("m_closed", &PolyMesh::m_closed), req("n_closed", &PolyMesh::n_closed));
CAD_REFLECT(MlineEntity, req("props", &MlineEntity::props), req("vertices", &MlineEntity::vertices),
            req("scale", &MlineEntity::scale), req("justification", &MlineEntity::justification),
            req("style_name", &MlineEntity::style_name));

// oblique_angle is the one field made with rare_req: it is stored in the box but a reader must
// find it. Reading it through the mutable get() makes the box even when the value is the default,
// so a reader that wants compact records has to let such boxes go afterwards, as RareBox::trim()
// does for a box that equals the defaults.
CAD_REFLECT(
    TextEntity, req("props", &TextEntity::props), req("position", &TextEntity::position),
    req("text", &TextEntity::text), req("height", &TextEntity::height),
    req("rotation", &TextEntity::rotation),
    rare_req<TextEntity>("oblique_angle", &RareTextFields::oblique_angle),
    req("width_factor", &TextEntity::width_factor), req("alignment_h", &TextEntity::alignment_h),
    req("alignment_v", &TextEntity::alignment_v), req("style_name", &TextEntity::style_name),
    opt("reference_width", &TextEntity::reference_width),
    rare_field<TextEntity>("column_type", &RareTextFields::column_type),
    rare_field<TextEntity>("column_count", &RareTextFields::column_count),
    rare_field<TextEntity>("column_width", &RareTextFields::column_width),
    rare_field<TextEntity>("column_gutter", &RareTextFields::column_gutter),
    rare_field<TextEntity>("column_height", &RareTextFields::column_height),
    rare_field<TextEntity>("column_skip", &RareTextFields::column_skip),
    rare_field<TextEntity>("column_heights", &RareTextFields::column_heights),
    opt("mirror_y", &TextEntity::mirror_y), opt("paragraph", &TextEntity::paragraph),
    rare_field<TextEntity>("flow_direction", &RareTextFields::flow_direction),
    rare_field<TextEntity>("first_alignment_point", &RareTextFields::first_alignment_point));
CAD_REFLECT(AttributeRef, req("tag", &AttributeRef::tag), req("value", &AttributeRef::value),
            req("flags", &AttributeRef::flags), req("position", &AttributeRef::position),
            req("height", &AttributeRef::height), opt("mirror_x", &AttributeRef::mirror_x),
            opt("rotation", &AttributeRef::rotation),
            opt("generation_flags", &AttributeRef::generation_flags));
// scale_x and scale_y are required but scale_z is a rare field, so a record without it takes the
// initialiser in RareBlockFields. Nine fields go through the block's own box, which is separate
// from the one in props.
CAD_REFLECT(BlockEntity, req("props", &BlockEntity::props), req("name", &BlockEntity::name),
            req("insert_point", &BlockEntity::insert_point), req("scale_x", &BlockEntity::scale_x),
            req("scale_y", &BlockEntity::scale_y),
            rare_field<BlockEntity>("scale_z", &RareBlockFields::scale_z),
            req("rotation", &BlockEntity::rotation), req("entity_ids", &BlockEntity::entity_ids),
            rare_field<BlockEntity>("definition_ref", &RareBlockFields::definition_ref),
            opt("attributes", &BlockEntity::attributes),
            rare_field<BlockEntity>("clip_boundary", &RareBlockFields::clip_boundary),
            rare_field<BlockEntity>("clip_inverted", &RareBlockFields::clip_inverted),
            rare_field<BlockEntity>("clip_enabled", &RareBlockFields::clip_enabled),
            rare_field<BlockEntity>("row_count", &RareBlockFields::row_count),
            rare_field<BlockEntity>("column_count", &RareBlockFields::column_count),
            rare_field<BlockEntity>("row_spacing", &RareBlockFields::row_spacing),
            rare_field<BlockEntity>("column_spacing", &RareBlockFields::column_spacing));
CAD_REFLECT(AttDefFlags, req("invisible", &AttDefFlags::invisible),
            req("constant", &AttDefFlags::constant), req("verify", &AttDefFlags::verify),
            req("preset", &AttDefFlags::preset));
CAD_REFLECT(AttDefEntity, req("props", &AttDefEntity::props), req("tag", &AttDefEntity::tag),
            req("prompt", &AttDefEntity::prompt),
            req("default_value", &AttDefEntity::default_value), req("flags", &AttDefEntity::flags),
            req("position", &AttDefEntity::position), req("height", &AttDefEntity::height),
            req("rotation", &AttDefEntity::rotation), req("text_style", &AttDefEntity::text_style),
            opt("generation_flags", &AttDefEntity::generation_flags),
            opt("mirror_x", &AttDefEntity::mirror_x));

// The linear and aligned records have the same field names, as have the radial and diametric ones
// below. Fields alone cannot tell which was written; a form that must be read back has to keep the
// type as well, for instance by Reflect<T>::name.
CAD_REFLECT(DimLinear, req("start", &DimLinear::start), req("end", &DimLinear::end));
CAD_REFLECT(DimAligned, req("start", &DimAligned::start), req("end", &DimAligned::end));
CAD_REFLECT(DimAngular, req("center", &DimAngular::center),
            req("start_angle", &DimAngular::start_angle), req("end_angle", &DimAngular::end_angle));
CAD_REFLECT(DimRadial, req("center", &DimRadial::center), req("radius", &DimRadial::radius));
CAD_REFLECT(DimDiametric, req("center", &DimDiametric::center),
            req("radius", &DimDiametric::radius));
CAD_REFLECT(DimOrdinate, req("feature", &DimOrdinate::feature),
            req("leader_end", &DimOrdinate::leader_end), req("axis", &DimOrdinate::axis));
// The radius comes last here, while in Arc it stands before the angles. Walkers emit fields in
// table order, so copying the order of one table to the other would change the written form.
CAD_REFLECT(DimArcLength, req("center", &DimArcLength::center),
            req("start_angle", &DimArcLength::start_angle),
            req("end_angle", &DimArcLength::end_angle), req("radius", &DimArcLength::radius));
CAD_REFLECT(DimJogged, req("center", &DimJogged::center), req("radius", &DimJogged::radius),
            req("jog_angle", &DimJogged::jog_angle), req("jog_distance", &DimJogged::jog_distance));
CAD_REFLECT(DimensionAssociation, req("entity_refs", &DimensionAssociation::entity_refs),
            req("kind", &DimensionAssociation::kind),
            opt("object_refs", &DimensionAssociation::object_refs));
CAD_REFLECT(DimensionOverrides, req("values", &DimensionOverrides::values));
// Five of the thirteen fields are required. The optional association stands between required ones,
// so adding a field is a choice of place in the written order as well as of req or opt.
CAD_REFLECT(DimensionEntity, req("props", &DimensionEntity::props),
            req("dimension_type", &DimensionEntity::dimension_type),
            req("definition_point", &DimensionEntity::definition_point),
            req("text_position", &DimensionEntity::text_position),
            opt("association", &DimensionEntity::association),
            req("actual_measurement", &DimensionEntity::actual_measurement),
            opt("overrides", &DimensionEntity::overrides),
            opt("style_name", &DimensionEntity::style_name),
            opt("rotation", &DimensionEntity::rotation),
            opt("block_name", &DimensionEntity::block_name),
            opt("tolerance_upper", &DimensionEntity::tolerance_upper),
            opt("tolerance_lower", &DimensionEntity::tolerance_lower),
            opt("text_override", &DimensionEntity::text_override));

CAD_REFLECT(HatchAnnotativeData, req("current_scale", &HatchAnnotativeData::current_scale),
            req("is_annotative", &HatchAnnotativeData::is_annotative));
CAD_REFLECT(PatternLineDef, req("angle", &PatternLineDef::angle),
            req("base_x", &PatternLineDef::base_x), req("base_y", &PatternLineDef::base_y),
            req("offset_x", &PatternLineDef::offset_x), req("offset_y", &PatternLineDef::offset_y),
            req("spacing", &PatternLineDef::spacing),
            opt("dash_offsets", &PatternLineDef::dash_offsets));
CAD_REFLECT(HatchGradient, req("name", &HatchGradient::name), req("color1", &HatchGradient::color1),
            req("color2", &HatchGradient::color2), opt("one_color", &HatchGradient::one_color),
            opt("tint", &HatchGradient::tint), opt("angle", &HatchGradient::angle),
            opt("shift", &HatchGradient::shift));
// A hatch is complete with props, pattern_name, boundaries and associative. dirty is listed like
// the other fields, so a walker that copies or prints the record carries that state along too.
CAD_REFLECT(Hatch, req("props", &Hatch::props), req("pattern_name", &Hatch::pattern_name),
            req("boundaries", &Hatch::boundaries), req("associative", &Hatch::associative),
            opt("boundary_refs", &Hatch::boundary_refs), opt("dirty", &Hatch::dirty),
            opt("annotative_data", &Hatch::annotative_data),
            opt("pattern_defs", &Hatch::pattern_defs), opt("pattern_angle", &Hatch::pattern_angle),
            opt("pattern_scale", &Hatch::pattern_scale), opt("hatch_style", &Hatch::hatch_style),
            opt("gradient", &Hatch::gradient));
CAD_REFLECT(ToleranceEntity, req("props", &ToleranceEntity::props),
            req("insertion", &ToleranceEntity::insertion),
            req("rotation", &ToleranceEntity::rotation),
            req("geom_char", &ToleranceEntity::geom_char),
            req("tolerance_values", &ToleranceEntity::tolerance_values),
            req("datum_refs", &ToleranceEntity::datum_refs));
CAD_REFLECT(UnderlayEntity, req("props", &UnderlayEntity::props),
            req("path", &UnderlayEntity::path),
            req("underlay_type", &UnderlayEntity::underlay_type),
            req("insertion", &UnderlayEntity::insertion), req("scale", &UnderlayEntity::scale),
            req("rotation", &UnderlayEntity::rotation),
            req("clip_boundary", &UnderlayEntity::clip_boundary));
CAD_REFLECT(ClipCircle, req("center", &ClipCircle::center), req("radius", &ClipCircle::radius));
CAD_REFLECT(ClipPolygon, req("vertices", &ClipPolygon::vertices));
// The names id and locked occur here and again inside props, with different members behind them.
// Nested records therefore need their own scope in a written form: flattening props into the
// viewport would make the two pairs collide. The locked of props is required, this one is
// optional.
CAD_REFLECT(ViewportEntity, req("props", &ViewportEntity::props), req("id", &ViewportEntity::id),
            req("center", &ViewportEntity::center), req("width", &ViewportEntity::width),
            req("height", &ViewportEntity::height),
            req("view_center", &ViewportEntity::view_center),
            req("view_height", &ViewportEntity::view_height),
            req("twist_angle", &ViewportEntity::twist_angle),
            req("status", &ViewportEntity::status),
            opt("circle_sides", &ViewportEntity::circle_sides),
            opt("locked", &ViewportEntity::locked),
            opt("viewport_on", &ViewportEntity::viewport_on),
            opt("scale_factor", &ViewportEntity::scale_factor),
            opt("standard_scale", &ViewportEntity::standard_scale),
            opt("frozen_layers", &ViewportEntity::frozen_layers),
            opt("clip_boundary", &ViewportEntity::clip_boundary),
            opt("clip_shape", &ViewportEntity::clip_shape));
CAD_REFLECT(MLeaderStyle, req("name", &MLeaderStyle::name),
            req("text_style", &MLeaderStyle::text_style),
            req("text_height", &MLeaderStyle::text_height),
            req("arrow_size", &MLeaderStyle::arrow_size),
            req("landing_gap", &MLeaderStyle::landing_gap),
            req("dogleg_length", &MLeaderStyle::dogleg_length),
            req("content_type", &MLeaderStyle::content_type));
CAD_REFLECT(MLeaderContentBlock, req("block_name", &MLeaderContentBlock::block_name),
            req("insertion_point", &MLeaderContentBlock::insertion_point),
            req("scale", &MLeaderContentBlock::scale),
            req("rotation", &MLeaderContentBlock::rotation));
CAD_REFLECT(MLeader, req("arrow_head_position", &MLeader::arrow_head_position),
            req("vertices", &MLeader::vertices), req("has_dogleg", &MLeader::has_dogleg),
            req("dogleg_vector", &MLeader::dogleg_vector));
CAD_REFLECT(MLeaderEntity, req("props", &MLeaderEntity::props), req("style", &MLeaderEntity::style),
            req("content", &MLeaderEntity::content), req("leaders", &MLeaderEntity::leaders));
// A cell without merge_src is accepted and keeps the member's initialiser, but merged must be
// stated.
CAD_REFLECT(TableCell, req("text", &TableCell::text), req("merged", &TableCell::merged),
            opt("merge_src", &TableCell::merge_src), req("text_style", &TableCell::text_style),
            req("text_height", &TableCell::text_height));
CAD_REFLECT(TableStyle, req("name", &TableStyle::name),
            req("header_row_height", &TableStyle::header_row_height),
            req("data_row_height", &TableStyle::data_row_height),
            req("column_widths", &TableStyle::column_widths),
            req("border_lineweight", &TableStyle::border_lineweight),
            req("text_style", &TableStyle::text_style));
// rows, cols and cells are stored side by side and all required; as with PolyMesh, the table does
// not check that the counts match the cells.
CAD_REFLECT(TableEntity, req("props", &TableEntity::props), req("position", &TableEntity::position),
            req("rows", &TableEntity::rows), req("cols", &TableEntity::cols),
            req("cells", &TableEntity::cells), req("style", &TableEntity::style));

#undef CAD_REFLECT

// Calls f(desc) for every field of T in declaration order.
template <Reflected T, typename F>
constexpr void for_each_field(F&& f) {
    // The fold over the comma operator calls f strictly from left to right, for a Line with props,
    // then start, then end. Each descriptor has its own type, so f must be a generic callable. Its
    // results are dropped and the walk cannot stop early; a callable that meets a failure has to
    // remember it and do nothing for the rest. The tuple is a temporary, so f may keep desc.name,
    // a string literal, but not a reference to desc.
    std::apply([&](const auto&... desc) { (f(desc), ...); }, Reflect<T>::fields());
}

template <Reflected T>
constexpr std::size_t field_count() {
    // fields() stands in an unevaluated operand, so only the tuple's type is used. Rare fields
    // count one each: EntityProperties gives 14 although the struct has ten members, since the box
    // is replaced by its five fields.
    return std::tuple_size_v<decltype(Reflect<T>::fields())>;
}

// Shapes of the member types, for writers and readers that walk the field tables.
template <typename T>
struct is_vector : std::false_type {};
// Matches the plain type with the default allocator. A const or reference type falls to the
// primary template and gives false, and get() returns references, so strip those
// (std::remove_cvref_t) before asking.
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_map : std::false_type {};
// Covers maps with the default ordering and allocator, such as EntityXData::apps.
template <typename K, typename V>
struct is_map<std::map<K, V>> : std::true_type {};
template <typename T>
struct is_pair : std::false_type {};
template <typename A, typename B>
struct is_pair<std::pair<A, B>> : std::true_type {};
template <typename T>
struct is_uuid : std::false_type {};
// The tag is deduced, so one specialisation recognises every identifier type built on BasicUuid,
// whatever it identifies.
template <typename Tag>
struct is_uuid<BasicUuid<Tag>> : std::true_type {};

// Variant names of the small enumerations, in declaration order.
inline constexpr std::array<const char*, 2> kOrdinateAxisNames = {"X", "Y"};
// Position is the link between a name and its enumerator, so a reordered enumeration needs the
// same reordering here. The size is written out: too many names fail to compile, but too few leave
// null pointers at the end, so change the size and the list together.
inline constexpr std::array<const char*, 6> kAssociationKindNames = {
    "Linear", "Aligned", "Radius", "Angular", "Diametric", "ArcLength"};
inline constexpr std::array<const char*, 3> kUnderlayTypeNames = {"Pdf", "Dwf", "Dgn"};
inline constexpr std::array<const char*, 2> kClipShapeNames = {"Circle", "Polygon"};
inline constexpr std::array<const char*, 3> kMLeaderContentTypeNames = {"MText", "Block", "None"};
// Holds the same three names as the array above but is a separate table, so a change to one does
// not reach the other.
inline constexpr std::array<const char*, 3> kMLeaderContentNames = {"MText", "Block", "None"};

// Every entity kind has a field table beginning with props.
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
    // The index pack runs from 0 to kEntityKindCount - 1; each alternative of Entity is stripped
    // by unboxed_t, so the table is looked up for the record and not for its box. The fold fails
    // the build when one of those kinds has no CAD_REFLECT entry. It tests that a table exists;
    // that props comes first is kept by the way the tables above are written.
    return (Reflected<unboxed_t<std::variant_alternative_t<I, Entity>>> && ...);
}(std::make_index_sequence<kEntityKindCount>{}));

}  // namespace cad::core
