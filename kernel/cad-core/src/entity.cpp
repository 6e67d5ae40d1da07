// Constructors of the entity records: every new record starts from a fresh header.
#include "cad/core/entity.h"

namespace cad::core {

// The entity id and the layer id are both drawn at random. The layer is not looked up, so a caller
// that wants the entity on an existing layer must set props.layer afterwards.
EntityProperties new_entity_properties() {
    EntityProperties p;
    p.id = EntityId::random();
    p.layer = LayerId::random();
    return p;
}

// One sign is enough: the paragraph flag, a positive reference width, or the two characters
// backslash and P in the stored string. A real newline character does not count. text_box chooses
// its layout from the reference width alone.
bool is_multiline_text(const TextEntity& text) {
    return text.paragraph || text.reference_width > 0.0 ||
           text.text.find("\\P") != std::string::npos;
}

// The braces fill Line in member order. Both points have the same type, so swapping those members
// would still compile and would turn every new line around.
Line new_line(const Point3D& start, const Point3D& end) {
    return Line{new_entity_properties(), start, end};
}

Circle new_circle(const Point3D& center, double radius) {
    Circle c;
    c.props = new_entity_properties();
    c.center = center;
    c.radius = radius;
    return c;
}

// The angles are in radians and are stored as given, neither reduced to one turn nor sorted.
// arc_box does that reduction itself.
Arc new_arc(const Point3D& center, double radius, double start_angle, double end_angle) {
    return Arc{new_entity_properties(), center, radius, start_angle, end_angle};
}

// The vertices are taken by value and moved, so a caller that passes a temporary pays for no copy.
// Bulges and widths are not set here, and polyline_box takes a segment without a bulge as
// straight.
Polyline new_polyline(std::vector<Point3D> vertices, bool closed) {
    Polyline p;
    p.props = new_entity_properties();
    p.vertices = std::move(vertices);
    p.closed = closed;
    return p;
}

PointEntity new_point(const Point3D& location) {
    return PointEntity{new_entity_properties(), location};
}

// The major axis is a vector from the centre, not a second point. Its length is one half axis, and
// the ratio times that length is the other.
Ellipse new_ellipse(const Point3D& center, const Point3D& major_axis, double radius_ratio) {
    Ellipse e;
    e.props = new_entity_properties();
    e.center = center;
    e.major_axis = major_axis;
    e.radius_ratio = radius_ratio;
    // Parameters from zero to a full turn make a closed ellipse. An elliptical arc needs both
    // changed afterwards.
    e.start_param = 0.0;
    e.end_param = kTwoPi;
    return e;
}

// Nothing is checked here. A spline of degree d needs at least d + 1 control points, and the
// caller has to see to that.
Spline new_spline(std::vector<Point3D> control_points, std::uint32_t degree) {
    Spline s;
    s.props = new_entity_properties();
    s.control_points = std::move(control_points);
    s.degree = degree;
    return s;
}

XLine new_xline(const Point3D& origin, const Point3D& direction) {
    return XLine{new_entity_properties(), origin, direction};
}

Ray new_ray(const Point3D& origin, const Point3D& direction) {
    return Ray{new_entity_properties(), origin, direction};
}

RegionEntity new_region(std::vector<Point3D> outer_loop) {
    RegionEntity r;
    r.props = new_entity_properties();
    r.outer_loop = std::move(outer_loop);
    return r;
}

WipeoutEntity new_wipeout(std::vector<Point3D> boundary) {
    WipeoutEntity w;
    w.props = new_entity_properties();
    w.boundary = std::move(boundary);
    w.draw_frame = false;
    return w;
}

// The corners are stored in the order given. Unless is_3dface is set, face_edges walks them 1, 2,
// 4, 3, so a unit square is passed as (0,0), (1,0), (0,1), (1,1).
SolidEntity new_solid(const Point3D& p1, const Point3D& p2, const Point3D& p3, const Point3D& p4) {
    SolidEntity s;
    s.props = new_entity_properties();
    s.pt1 = p1;
    s.pt2 = p2;
    s.pt3 = p3;
    s.pt4 = p4;
    return s;
}

// The fourth corner is not assigned, and the box and edge code test pt4 before they read it.
// Copying p3 into it would give face_edges four corners instead of three.
SolidEntity new_solid_triangle(const Point3D& p1, const Point3D& p2, const Point3D& p3) {
    SolidEntity s;
    s.props = new_entity_properties();
    s.pt1 = p1;
    s.pt2 = p2;
    s.pt3 = p3;
    return s;
}

MlineEntity new_mline(std::vector<Point3D> vertices) {
    MlineEntity m;
    m.props = new_entity_properties();
    m.vertices = std::move(vertices);
    m.scale = 1.0;
    m.justification = 0;
    m.style_name = "STANDARD";
    return m;
}

TextEntity new_text(const Point3D& position, std::string text, double height) {
    TextEntity t;
    t.props = new_entity_properties();
    t.position = position;
    t.text = std::move(text);
    t.height = height;
    return t;
}

BlockEntity new_block_entity(std::string name, const Point3D& insert_point,
                             std::vector<EntityId> entity_ids) {
    BlockEntity b;
    b.props = new_entity_properties();
    b.name = std::move(name);
    b.insert_point = insert_point;
    b.entity_ids = std::move(entity_ids);
    return b;
}

// The text starts on the definition point. For radii and diameters dimension_box takes its
// direction from the centre to the text, so the picture first points through the definition point.
DimensionEntity new_dimension(DimensionType dimension_type, const Point3D& definition_point) {
    DimensionEntity d;
    d.props = new_entity_properties();
    d.dimension_type = std::move(dimension_type);
    d.definition_point = definition_point;
    d.text_position = definition_point;
    return d;
}

Hatch new_hatch(std::string pattern_name, std::vector<std::vector<Point3D>> boundaries) {
    Hatch h;
    h.props = new_entity_properties();
    h.pattern_name = std::move(pattern_name);
    h.boundaries = std::move(boundaries);
    h.associative = true;
    return h;
}

MLeaderEntity new_mleader(MLeaderContent content) {
    MLeaderEntity m;
    m.props = new_entity_properties();
    m.style = MLeaderStyle{"Standard", "Standard", 2.5, 2.5, 1.0, 5.0, MLeaderContentType::MText};
    m.content = std::move(content);
    return m;
}

// The cells are stored by row, then by column, and each starts as a copy of one empty cell. The
// row and column counts must stay in step with this grid when either changes later.
TableEntity new_table(double x, double y, Count rows, Count cols) {
    TableEntity t;
    t.props = new_entity_properties();
    t.position = Point2D{x, y};
    t.rows = rows;
    t.cols = cols;
    TableCell cell{"", false, std::nullopt, "Standard", 2.5};
    t.cells.assign(rows, std::vector<TableCell>(cols, cell));
    // One column width is listed whatever the column count. table_box counts 20.0 for each column
    // beyond the list, so three columns come out 60 wide.
    t.style = TableStyle{"Standard", 8.0, 6.0, {20.0}, 0.25, "Standard"};
    return t;
}

PolyFaceMesh new_polyface(std::vector<Point3D> vertices,
                          std::vector<std::vector<std::int32_t>> faces) {
    return PolyFaceMesh{new_entity_properties(), std::move(vertices), std::move(faces)};
}

// The two counts share a type, and so do the two closed flags, so an exchanged pair compiles
// without complaint. The number of vertices is not compared with the counts.
PolyMesh new_polymesh(Count m_count, Count n_count, std::vector<Point3D> vertices, bool m_closed,
                      bool n_closed) {
    return PolyMesh{new_entity_properties(), m_count,  n_count,
                    std::move(vertices),     m_closed, n_closed};
}

ToleranceEntity new_tolerance(const Point3D& insertion, std::string geom_char) {
    ToleranceEntity t;
    t.props = new_entity_properties();
    t.insertion = insertion;
    t.geom_char = std::move(geom_char);
    return t;
}

UnderlayEntity new_underlay(std::string path, UnderlayType type, const Point3D& insertion) {
    UnderlayEntity u;
    u.props = new_entity_properties();
    u.path = std::move(path);
    u.underlay_type = type;
    u.insertion = insertion;
    u.scale = 1.0;
    return u;
}

ViewportEntity new_viewport(const Point3D& center, double width, double height) {
    ViewportEntity v;
    v.props = new_entity_properties();
    v.center = center;
    v.width = width;
    v.height = height;
    // The view copies the frame's centre and height, so the new viewport shows its content at a
    // scale of one.
    v.view_center = center;
    v.view_height = height;
    return v;
}

AttDefEntity new_attdef(std::string tag, std::string prompt, std::string default_value,
                        const Point3D& position, double height) {
    AttDefEntity a;
    a.props = new_entity_properties();
    a.tag = std::move(tag);
    a.prompt = std::move(prompt);
    a.default_value = std::move(default_value);
    a.position = position;
    a.height = height;
    a.text_style = "Standard";
    return a;
}

}  // namespace cad::core
