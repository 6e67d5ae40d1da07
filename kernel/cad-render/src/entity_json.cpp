// One entity as the page's record: the common keys, then the kind's keys. Every kind's keys are
// listed here in one visitor, so that the JSON list, the binary list and entity_json agree.
#include "cad/render/entity_json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "cad/core/entity_geometry.h"
#include "cad/core/object_plane.h"
#include "cad/geom/hatch_edges.h"
#include "cad/geom/hatch_pattern.h"
#include "dimension_items.h"
#include "entity_parts.h"
#include "polyline_width.h"
#include "uuid_text.h"

namespace cad::render {

using namespace cad::core;

namespace {

// The lines the page draws for a hatch: its own definitions, else the built-in pattern of its
// name scaled and turned as the hatch says. A name this program does not know shows ANSI31's
// lines, so the region stays visible; a solid fill has none.
std::vector<PatternLineDef> display_pattern_lines(const Hatch& h) {
    if (!h.pattern_defs.empty()) return h.pattern_defs;
    // A hatch without a pattern name, such as a solid fill, stops here, before the ANSI31 fallback
    // can give it lines.
    if (h.pattern_name.empty()) return {};
    if (auto lines = geom::scaled_pattern_lines(h.pattern_name, h.pattern_scale, h.pattern_angle))
        return *lines;
    return geom::scaled_pattern_lines("ANSI31", h.pattern_scale, h.pattern_angle)
        .value_or(std::vector<PatternLineDef>{});
}

// Applied to the hatch and gradient angles, whose keys end in Deg, and to the measured value of an
// angular dimension. Other angles, such as "rotation" and "startAngle", are written as stored.
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// Reduces a line type to one of three classes. Whatever is neither Dashed nor Dotted, ByLayer and
// ByBlock included, comes out as "continuous"; entity_record_json adds the line type's own name
// separately.
const char* linetype_text(LineType lt) {
    if (lt == LineType::Dashed) return "dashed";
    if (lt == LineType::Dotted) return "dotted";
    return "continuous";
}

// Writes one value at the writer's current place, so it serves both as an array element and after
// a key. The z coordinate is dropped.
void write_xy(JsonWriter& w, const Point3D& p) {
    w.begin_object().field("x", p.x).field("y", p.y).end_object();
}

void write_xy_list(JsonWriter& w, const std::vector<Point3D>& pts) {
    w.begin_array();
    for (const Point3D& p : pts) write_xy(w, p);
    w.end_array();
}

// The writer taken from begin_json fills the value of this one key. Close what was opened in it
// and call end_json before the item gets its next key.
void add_xy(DisplayItem& item, std::string_view key, const Point3D& p) {
    JsonWriter w = item.begin_json(key);
    write_xy(w, p);
    item.end_json();
}

// The 2 passed to begin_points is the count of numbers per point and has to match the arguments of
// each add_point call. An empty list still writes the key.
void add_points(DisplayItem& item, std::string_view key, const std::vector<Point3D>& pts) {
    item.begin_points(key, 2);
    for (const Point3D& p : pts) item.add_point(p.x, p.y);
}

// Writes the values as one array under the key. The geometry flag is handed through to begin_json,
// so callers can mark a list that is a display property and not part of the shape.
void add_numbers(DisplayItem& item, std::string_view key, const std::vector<double>& values,
                 bool geometry = true) {
    JsonWriter w = item.begin_json(key, geometry);
    w.begin_array();
    // JSON has no notation for NaN or infinity. Such a value becomes 0 and is not skipped, so the
    // later values keep their positions, which matters for paired lists such as "widths".
    for (double v : values) w.number(std::isfinite(v) ? v : 0.0);
    w.end_array();
    item.end_json();
}

// Writes the handle as a number, or as null where the entity has none, so the key is present in
// either case.
void add_handle(DisplayItem& item, std::optional<EntityHandle> handle) {
    if (!handle) {
        item.add_null("handle", false);
    } else if (*handle <= static_cast<EntityHandle>(std::numeric_limits<std::int64_t>::max())) {
        item.add_int("handle", static_cast<std::int64_t>(*handle), false);
    } else {
        // A handle above the largest signed 64-bit integer would turn negative if cast to one. It
        // is written as a double, which keeps its size but not its last digits.
        item.add_real("handle", static_cast<double>(*handle), false);
    }
}

// Writes the keys of a text entity. Most are written whatever their value; mirrorY, oblique,
// columnHeights, the first alignment point and fontFile appear when there is something to say, so
// a reader must accept their absence.
void add_text_keys(const DrawingContext& ctx, const TextEntity& t, DisplayItem& item) {
    item.add_real("x", t.position.x);
    item.add_real("y", t.position.y);
    item.add_real("height", t.height);
    item.add_real("rotation", t.rotation);
    item.add_real("widthFactor", t.width_factor);
    item.add_int("alignmentH", t.alignment_h);
    item.add_int("alignmentV", t.alignment_v);
    item.add_real("referenceWidth", t.reference_width);
    item.add_int("columnType", t.rare().column_type);
    item.add_int("columnCount", t.rare().column_count);
    item.add_real("columnWidth", t.rare().column_width);
    item.add_real("columnGutter", t.rare().column_gutter);
    item.add_real("columnHeight", t.rare().column_height);
    item.add_int("columnSkip", t.rare().column_skip);
    item.add_text("text", t.text);
    item.add_text("styleName", t.style_name);
    // The mirroring is taken from the sign of the width factor, and "widthFactor" above keeps that
    // sign. A factor of -0.8 gives widthFactor -0.8 and mirrorX true, so a reader must not apply
    // the flip twice.
    item.add_bool("mirrorX", t.width_factor < 0);
    if (t.mirror_y) item.add_bool("mirrorY", true);
    if (const double oblique = t.rare().oblique_angle; oblique != 0 && std::isfinite(oblique))
        item.add_real("oblique", oblique);
    if (!t.rare().column_heights.empty())
        add_numbers(item, "columnHeights", t.rare().column_heights);
    // The point is optional, and firstX and firstY are written together or not at all.
    if (t.rare().first_alignment_point) {
        item.add_real("firstX", t.rare().first_alignment_point->x);
        item.add_real("firstY", t.rare().first_alignment_point->y);
    }
    // The style is looked up by name. When the drawing has none of that name, styleName still
    // stands in the record but fontFile is left out.
    if (const TextStyle* style = ctx.text_style(t.style_name)) {
        item.add_text("fontFile", style->font_file);
    }
}

// A colour setting of a dimension style: "ByBlock" for 0, "ByLayer" for 256, else the colour.
void add_dim_color(DisplayItem& item, std::string_view key, std::int32_t aci) {
    if (aci == 0) return item.add_text(key, "ByBlock");
    // Besides 256, negative numbers and anything above 256 are treated as ByLayer. What passes is
    // 1 to 255, so the cast to eight bits below cannot change the number.
    if (aci < 0 || aci > 255) return item.add_text(key, "ByLayer");
    auto hex = hex_color(aci_rgb(static_cast<std::uint8_t>(aci)));
    item.add_text(key, std::string_view(hex.data(), hex.size()));
}

// Gives the measured value before DIMLFAC is applied: the stored measurement if usable, else one
// worked out from the definition points. Lengths are in drawing units, angles in degrees.
double dimension_value(const DimensionEntity& d) {
    struct Measure {
        double rotation;
        double operator()(const DimLinear& v) const {
            // Projects the span onto the direction of the dimension line. From (0,0) to (3,4) with
            // rotation 0 this gives 3, where an aligned dimension between the same points gives 5.
            return std::abs((v.end.x - v.start.x) * std::cos(rotation) +
                            (v.end.y - v.start.y) * std::sin(rotation));
        }
        double operator()(const DimAligned& v) const {
            return std::hypot(v.end.x - v.start.x, v.end.y - v.start.y);
        }
        double operator()(const DimAngular& v) const {
            // fmod keeps the sign of its first operand, so a sweep across the zero direction comes
            // out negative and is lifted by one turn. From 350 to 10 degrees the difference is
            // -340, which becomes 20.
            double a = std::fmod(v.end_angle - v.start_angle, 2 * std::numbers::pi);
            if (a < 0) a += 2 * std::numbers::pi;
            return a * kRadToDeg;
        }
        double operator()(const DimRadial& v) const { return v.radius; }
        double operator()(const DimDiametric& v) const { return 2 * v.radius; }
        double operator()(const DimOrdinate& v) const {
            // An ordinate dimension measures one coordinate of the feature point, chosen by the
            // axis and written without its sign.
            return v.axis == OrdinateAxis::X ? std::abs(v.feature.x) : std::abs(v.feature.y);
        }
        double operator()(const DimArcLength& v) const {
            return v.radius * std::abs(v.end_angle - v.start_angle);
        }
        double operator()(const DimJogged& v) const { return v.radius; }
    };
    // Zero, negative, NaN and infinite stored values all fail this test and lead to the computed
    // value. Positive infinity passes the first half, hence the second.
    if (d.actual_measurement > 0 && std::isfinite(d.actual_measurement)) {
        return d.actual_measurement;
    }
    return std::visit(Measure{d.rotation}, d.dimension_type);
}

// Dashes positive, gaps negative, dots 0, in drawing units; left out for continuous lines.
void add_linetype_pattern(DisplayItem& item, const std::vector<double>& pattern) {
    // The false marks the list as not being geometry, like most of the common keys written by
    // entity_json_value.
    if (!pattern.empty()) add_numbers(item, "ltPattern", pattern, false);
}

void add_dimension_keys(const DrawingContext& ctx, const DimensionEntity& d, DisplayItem& item) {
    // The name is picked by the position of the alternative in the variant. The name table must
    // therefore keep the order of the variant's types; reordering one without the other mislabels
    // dimensions.
    item.add_text("dimType", kDimensionTypeNames[d.dimension_type.index()]);
    add_xy(item, "defPoint", d.definition_point);
    add_xy(item, "textPoint", d.text_position);
    item.add_real("rotation", d.rotation);
    const DimStyle* style = ctx.dim_style(d.style_name);
    // Looks a setting up in the order of precedence: the dimension's own override, then the
    // fallback, which callers take from the style or, where no style is found, from a fixed
    // default.
    auto setting = [&](const char* name, double fallback) {
        if (d.overrides) {
            auto it = d.overrides->values.find(name);
            if (it != d.overrides->values.end()) return it->second;
        }
        return fallback;
    };
    const double lfac = setting("DIMLFAC", style ? style->dimlfac : 1.0);
    const double value = dimension_value(d);
    // DIMLFAC converts lengths, so an angular dimension must not be multiplied by it.
    const bool scaled = !std::holds_alternative<DimAngular>(d.dimension_type);
    // A factor of 0 or less leaves the value as it is. With DIMLFAC 25.4 a length of 2 is written
    // as 50.8, while an angle of 90 stays 90. A stored measurement is multiplied just like a
    // computed one.
    item.add_real("measurement", scaled && lfac > 0 ? value * lfac : value);
    item.add_text("textOverride", d.text_override);
    double dimscale = setting("DIMSCALE", style ? style->dimscale : 1.0);
    // Written as a negation so that NaN is caught along with 0 and negative values. Text height
    // and arrow size would otherwise vanish or become unusable.
    if (!(dimscale > 0)) dimscale = 1.0;
    // Sizes are written already multiplied by the overall scale: a text height of 2.5 at DIMSCALE
    // 50 gives 125. The reader must not scale them again.
    item.add_real("textHeight", setting("DIMTXT", style ? style->dimtxt : 2.5) * dimscale);
    item.add_real("arrowSize", setting("DIMASZ", style ? style->dimasz : 2.5) * dimscale);
    // Overrides are held as doubles, so a colour number goes through the same lookup and is cast
    // back to an integer, which drops any fraction. With neither override nor style it is 0,
    // written as "ByBlock".
    auto color = [&](const char* name, std::int16_t fallback) {
        return static_cast<std::int32_t>(setting(name, fallback));
    };
    add_dim_color(item, "dimclrd", color("DIMCLRD", style ? style->dimclrd : 0));
    add_dim_color(item, "dimclre", color("DIMCLRE", style ? style->dimclre : 0));
    add_dim_color(item, "dimclrt", color("DIMCLRT", style ? style->dimclrt : 0));

    // Writes the points that define the dimension, one overload per kind. Kinds of the same shape
    // share keys through the helpers, so a reader needs dimType to know what p1 and p2 or center
    // and radius mean.
    struct Geometry {
        DisplayItem& item;
        void pair(const Point3D& a, const Point3D& b) {
            add_xy(item, "p1", a);
            add_xy(item, "p2", b);
        }
        void circle(const Point3D& c, double r) {
            add_xy(item, "center", c);
            item.add_real("radius", r);
        }
        void angles(double a, double b) {
            item.add_real("startAngle", a);
            item.add_real("endAngle", b);
        }
        void operator()(const DimLinear& v) { pair(v.start, v.end); }
        void operator()(const DimAligned& v) { pair(v.start, v.end); }
        void operator()(const DimAngular& v) {
            add_xy(item, "center", v.center);
            angles(v.start_angle, v.end_angle);
        }
        void operator()(const DimRadial& v) { circle(v.center, v.radius); }
        void operator()(const DimDiametric& v) { circle(v.center, v.radius); }
        // For an ordinate dimension p1 is the measured feature and p2 the end of its leader, not
        // two measured points.
        void operator()(const DimOrdinate& v) { pair(v.feature, v.leader_end); }
        void operator()(const DimArcLength& v) {
            circle(v.center, v.radius);
            angles(v.start_angle, v.end_angle);
        }
        void operator()(const DimJogged& v) { circle(v.center, v.radius); }
    };
    std::visit(Geometry{item}, d.dimension_type);
    add_dimension_picture(ctx, d, item);
}

// The text of a multileader's content, held inline or boxed, or none.
template <typename Content>
const TextEntity* mleader_text(const Content& content) {
    // The result points into the content that was passed in, not to a copy, so it may be used only
    // as long as the multileader exists and its content is unchanged.
    return std::visit(
        [](const auto& c) -> const TextEntity* {
            using T = std::decay_t<decltype(c)>;
            // The branch is chosen at compile time for each alternative of the variant. An
            // alternative that neither is a text nor dereferences to one yields null, which
            // callers take as having no text.
            if constexpr (std::is_same_v<T, TextEntity>) {
                return &c;
            } else if constexpr (requires {
                                     { *c } -> std::convertible_to<const TextEntity&>;
                                 }) {
                return &*c;
            } else {
                return nullptr;
            }
        },
        content);
}

// Uses the same four keys as a Line entity, so an edge in an "edges" array reads like a line
// without its common keys.
void add_edge(JsonWriter& w, const Point3D& a, const Point3D& b) {
    w.begin_object()
        .field("x1", a.x)
        .field("x2", b.x)
        .field("y1", a.y)
        .field("y2", b.y)
        .end_object();
}

// The visitor that entity_json_value runs after the common keys. It holds only references and
// lives for one call; each overload appends its kind's keys to the same item, so it must not reuse
// the name of a common key.
struct KindKeys {
    const DrawingContext& ctx;
    DisplayItem& item;

    void operator()(const Line& e) {
        item.add_real("x1", e.start.x);
        item.add_real("x2", e.end.x);
        item.add_real("y1", e.start.y);
        item.add_real("y2", e.end.y);
    }
    void operator()(const Circle& e) {
        // A tilted circle is placed by its world centre and carries its plane's normal, from
        // which the drawing works out the ellipse it is seen as.
        const Point3D c = circle_world_center(e);
        item.add_real("cx", c.x);
        item.add_real("cy", c.y);
        if (circle_is_tilted(e))
            add_numbers(item, "normal", {e.extrusion.x, e.extrusion.y, e.extrusion.z});
        item.add_real("r", e.radius);
    }
    void operator()(const Arc& e) {
        item.add_real("cx", e.center.x);
        item.add_real("cy", e.center.y);
        item.add_real("endAngle", e.end_angle);
        item.add_real("r", e.radius);
        item.add_real("startAngle", e.start_angle);
    }
    void operator()(const Polyline& e) {
        item.add_bool("closed", e.closed);
        if (e.linetype_generation) item.add_bool("plinegen", true);
        // Three numbers per vertex: x, y and the bulge of the segment that starts there. A bulge
        // is the tangent of a quarter of the arc's angle, so 0 is a straight segment and 1 a half
        // circle. Vertices beyond the end of the bulge list get 0.
        item.begin_points("vertices", 3);
        for (std::size_t i = 0; i < e.vertices.size(); ++i) {
            item.add_point(e.vertices[i].x, e.vertices[i].y,
                           i < e.bulges.size() ? e.bulges[i] : 0.0);
        }
        if (auto w = polyline_constant_width(e)) item.add_real("width", *w);
        // Start and end width of each segment, two numbers per vertex, when any is not 0.
        const bool wide = std::any_of(
            e.vertex_widths.begin(), e.vertex_widths.end(),
            [](const PolylineVertex& v) { return v.start_width > 0 || v.end_width > 0; });
        // The "widths" key is left out altogether when no segment has a positive width, so its
        // absence means that no varying widths need drawing.
        if (!wide) return;
        std::vector<double> widths;
        widths.reserve(2 * e.vertices.size());
        for (std::size_t i = 0; i < e.vertices.size(); ++i) {
            // The width list may be shorter than the vertex list; the rest is filled with zeros so
            // that entries 2i and 2i+1 belong to vertex i. Three vertices with one width entry of
            // 0.5 and 0.2 give 0.5, 0.2, 0, 0, 0, 0.
            const PolylineVertex* v = i < e.vertex_widths.size() ? &e.vertex_widths[i] : nullptr;
            widths.push_back(v ? v->start_width : 0.0);
            widths.push_back(v ? v->end_width : 0.0);
        }
        add_numbers(item, "widths", widths);
    }
    void operator()(const PointEntity& e) {
        item.add_real("x", e.location.x);
        item.add_real("y", e.location.y);
    }
    void operator()(const TextEntity& e) { add_text_keys(ctx, e, item); }
    // A block reference is written as its name and placement; the contents of the block are not
    // expanded here. Row and column counts and spacings describe an array of copies.
    void operator()(const BlockEntity& e) {
        item.add_real("x", e.insert_point.x);
        item.add_real("y", e.insert_point.y);
        item.add_text("name", e.name);
        item.add_real("scaleX", e.scale_x);
        item.add_real("scaleY", e.scale_y);
        item.add_real("rotation", e.rotation);
        item.add_int("rowCount", e.rare().row_count);
        item.add_int("columnCount", e.rare().column_count);
        item.add_real("rowSpacing", e.rare().row_spacing);
        item.add_real("columnSpacing", e.rare().column_spacing);
        // The array is written even when the reference has no attributes. It keeps their stored
        // order, and tags that occur twice are both listed.
        JsonWriter w = item.begin_json("attributes");
        w.begin_array();
        for (const AttributeRef& a : e.attributes) {
            w.begin_object().field("tag", a.tag).field("value", a.value).end_object();
        }
        w.end_array();
        item.end_json();
    }
    void operator()(const Ellipse& e) {
        item.add_real("cx", e.center.x);
        item.add_real("cy", e.center.y);
        item.add_real("endParam", e.end_param);
        // The major axis is written as a vector, not as a length and an angle, so mx and my carry
        // both its size and its direction.
        item.add_real("mx", e.major_axis.x);
        item.add_real("my", e.major_axis.y);
        item.add_real("ratio", e.radius_ratio);
        item.add_real("startParam", e.start_param);
    }
    void operator()(const Spline& e) {
        // Control points and fit points are both written, each possibly empty, so a reader can see
        // which of them defines the curve. Knots and weights are left out when empty.
        add_points(item, "controlPoints", e.control_points);
        item.add_int("degree", e.degree);
        add_points(item, "fitPoints", e.fit_points);
        // A closed curve on an unclamped knot vector is drawn round its whole period.
        if ((e.closure_flags & 3) != 0 && !e.knots.empty()) item.add_bool("closed", true);
        if (!e.knots.empty()) add_numbers(item, "knots", e.knots);
        if (!e.weights.empty()) add_numbers(item, "weights", e.weights);
        if (spline_has_end_tangents(e)) {
            add_numbers(item, "startTangent", {e.start_tangent.x, e.start_tangent.y});
            add_numbers(item, "endTangent", {e.end_tangent.x, e.end_tangent.y});
        }
    }
    // A construction line and a ray have the same origin and direction keys. Whether the line runs
    // both ways or one way is told by the record's "type" alone.
    void infinite(const Point3D& o, const Point3D& d) {
        item.add_real("dx", d.x);
        item.add_real("dy", d.y);
        item.add_real("ox", o.x);
        item.add_real("oy", o.y);
    }
    void operator()(const XLine& e) { infinite(e.origin, e.direction); }
    void operator()(const Ray& e) { infinite(e.origin, e.direction); }
    void operator()(const Hatch& e) {
        {
            // The inner block lets the name w be used again for the patternDefs below, and this
            // key is finished before add_boundary_edges starts its own.
            JsonWriter w = item.begin_json("boundaries");
            w.begin_array();
            for (const auto& loop : e.boundaries) write_xy_list(w, loop);
            w.end_array();
            item.end_json();
        }
        add_boundary_edges(e);
        item.add_text("pattern", e.pattern_name);
        item.add_real("patternAngleDeg", e.pattern_angle * kRadToDeg);
        JsonWriter w = item.begin_json("patternDefs");
        w.begin_array();
        // The lines are those chosen by display_pattern_lines, so they can belong to ANSI31 while
        // the "pattern" key above still holds the hatch's own name. The returned list lives until
        // the loop ends.
        for (const PatternLineDef& d : display_pattern_lines(e)) {
            w.begin_object()
                .field("angleDeg", d.angle * kRadToDeg)
                .field("baseX", d.base_x)
                .field("baseY", d.base_y);
            w.key("dashes").begin_array();
            for (double v : d.dash_offsets) w.number(v);
            w.end_array();
            w.field("offsetX", d.offset_x).field("offsetY", d.offset_y).end_object();
        }
        w.end_array();
        item.end_json();
        item.add_real("patternScale", e.pattern_scale);
        if (e.gradient) add_gradient(*e.gradient);
    }
    // The loops' edges where the hatch's paths are kept, so that a drawer cuts their curves for
    // its own view: per loop (in the order of "boundaries", empty where only the points stand)
    // runs of points {"p": [x, y, ...]} and arcs {"a": [cx, cy, mx, my, ratio, start, sweep]}.
    void add_boundary_edges(const Hatch& e) {
        // The edges are looked up through the document by the entity's id, so the hatch must be
        // one that ctx's document knows for its paths to be found. Nothing is written when every
        // loop is empty.
        write_boundary_edges(geom::hatch_loop_edges(ctx.doc(), e.props.id, e), item);
    }
    void add_gradient(const HatchGradient& g) {
        // Resolves a gradient colour without the layer or block: true colours are copied, indexed
        // ones go through the palette, and any other kind gives a default Rgb.
        auto rgb = [](const Color& c) {
            if (c.kind == Color::Kind::Rgb) return Rgb{c.r, c.g, c.b};
            return c.kind == Color::Kind::Aci ? aci_rgb(c.index) : Rgb{};
        };
        // These two hold the characters that the string views below point into, so they must stay
        // alive until the fields are written.
        const auto c1 = hex_color(rgb(g.color1));
        const auto c2 = hex_color(rgb(g.color2));
        JsonWriter w = item.begin_json("gradient");
        w.begin_object()
            .field("angleDeg", g.angle * kRadToDeg)
            .field("color1", std::string_view(c1.data(), c1.size()))
            .field("color2", std::string_view(c2.data(), c2.size()))
            .field("name", std::string_view(g.name))
            .field("oneColor", g.one_color)
            .field("shift", g.shift)
            .field("tint", g.tint)
            .end_object();
        item.end_json();
    }
    void operator()(const DimensionEntity& e) { add_dimension_keys(ctx, e, item); }
    void operator()(const MlineEntity& e) {
        item.add_real("scale", e.scale);
        add_points(item, "vertices", e.vertices);
        // A multiline drawn by its part items lists no lines of its own.
        add_numbers(item, "offsets",
                    mline_drawn_by_parts(ctx.doc(), e) ? std::vector<double>{}
                                                       : mline_element_offsets(ctx.doc(), e));
    }
    void operator()(const RegionEntity& e) {
        // The holes are an array of loops, each a list of x and y objects, whereas the outer loop
        // below is a single point list.
        JsonWriter w = item.begin_json("innerLoops");
        w.begin_array();
        for (const auto& loop : e.inner_loops) write_xy_list(w, loop);
        w.end_array();
        item.end_json();
        add_points(item, "outerLoop", e.outer_loop);
    }
    void operator()(const WipeoutEntity& e) {
        add_points(item, "boundary", e.boundary);
        item.add_bool("drawFrame", e.draw_frame);
    }
    void operator()(const ToleranceEntity& e) {
        item.add_text("geomChar", e.geom_char);
        item.add_real("x", e.insertion.x);
        item.add_real("y", e.insertion.y);
    }
    void operator()(const UnderlayEntity& e) {
        item.add_text("path", e.path);
        item.add_real("x", e.insertion.x);
        item.add_real("y", e.insertion.y);
    }
    void operator()(const ViewportEntity& e) {
        item.add_real("cx", e.center.x);
        item.add_real("cy", e.center.y);
        item.add_real("height", e.height);
        item.add_real("width", e.width);
    }
    // Drawn as a text showing its tag, like an attribute definition outside a block reference.
    void operator()(const AttDefEntity& e) {
        // The flag bit and mirror_x each stand for one flip, and two flips cancel. Flags 2 with
        // mirror_x set gives false, and widthFactor 1 below; either one alone gives true and -1.
        const bool mirrored = ((e.generation_flags & 2) != 0) != e.mirror_x;
        item.add_int("alignmentH", 0);
        item.add_int("alignmentV", 0);
        item.add_real("height", e.height);
        item.add_bool("mirrorX", mirrored);
        item.add_text("prompt", e.prompt);
        item.add_real("rotation", e.rotation);
        item.add_text("styleName", e.text_style);
        item.add_text("tag", e.tag);
        // The tag is written twice: under "tag" as data and under "text" as what is drawn, because
        // display_type_name reports the entity as a Text.
        item.add_text("text", e.tag);
        item.add_real("widthFactor", mirrored ? -1.0 : 1.0);
        item.add_real("x", e.position.x);
        item.add_real("y", e.position.y);
    }
    void operator()(const PolyFaceMesh& e) {
        JsonWriter w = item.begin_json("edges");
        w.begin_array();
        for (const auto& face : e.faces) {
            const std::size_t n = face.size();
            for (std::size_t i = 0; i < n; ++i) {
                // Entries are vertex numbers counted from 1, with the sign as a flag; the modulo
                // closes the face. A face of 1, -2, 3 gives the edges 1 to 2 and 3 to 1, while the
                // one from 2 to 3 is hidden.
                const std::int32_t a = face[i], b = face[(i + 1) % n];
                // A negative number hides the edge that starts at it; 0 is no vertex.
                if (a <= 0 || b == 0 || n < 2) continue;
                // The test above has made sure that a is at least 1 and b is not 0, so subtracting
                // 1 cannot wrap round. The sign of b belongs to the next edge and is dropped here.
                const std::size_t ia = static_cast<std::size_t>(a) - 1;
                const std::size_t ib = static_cast<std::size_t>(std::abs(b)) - 1;
                // Numbers beyond the vertex list and edges from a vertex to itself are skipped. An
                // edge shared by two faces is written once for each of them.
                if (ia < e.vertices.size() && ib < e.vertices.size() && ia != ib) {
                    add_edge(w, e.vertices[ia], e.vertices[ib]);
                }
            }
        }
        w.end_array();
        item.end_json();
    }
    // Writes the wires of an m by n grid. Each vertex adds at most two edges, to its next
    // neighbour in either direction, so no wire is written twice. An open 2 by 3 mesh has 7 edges;
    // closing it along n adds one per row, making 9.
    void operator()(const PolyMesh& e) {
        JsonWriter w = item.begin_json("edges");
        w.begin_array();
        const std::size_t m = e.m_count, n = e.n_count;
        auto at = [&](std::size_t i, std::size_t j) -> const Point3D* {
            // Vertices are stored row after row, so (i, j) stands at i * n + j. A list shorter
            // than m * n gives null for the rest, and the edges that touch those places are
            // dropped.
            const std::size_t k = i * n + j;
            return k < e.vertices.size() ? &e.vertices[k] : nullptr;
        };
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const Point3D* p = at(i, j);
                if (!p) continue;
                const bool last_j = j + 1 == n, last_i = i + 1 == m;
                // The last column joins back to the first in a closed mesh. With just two columns
                // that edge would repeat the one already drawn between them, hence n > 2; the same
                // holds for rows below.
                if (!last_j || (e.n_closed && n > 2)) {
                    if (const Point3D* q = at(i, last_j ? 0 : j + 1)) add_edge(w, *p, *q);
                }
                if (!last_i || (e.m_closed && m > 2)) {
                    if (const Point3D* q = at(last_i ? 0 : i + 1, j)) add_edge(w, *p, *q);
                }
            }
        }
        w.end_array();
        item.end_json();
    }
    void operator()(const SolidEntity& e) {
        if (e.is_3dface) {
            // A face is drawn as its visible edges, never filled.
            JsonWriter w = item.begin_json("edges");
            w.begin_array();
            for (const auto& [from, to] : face_edges(e)) add_edge(w, from, to);
            w.end_array();
            item.end_json();
            return;
        }
        // Corners go out in the order 1, 2, 4, 3 so that they run round the outline. Corners
        // (0,0), (1,0), (0,1), (1,1) become (0,0), (1,0), (1,1), (0,1); in stored order the
        // outline would cross itself. Without a fourth corner it is a triangle.
        item.begin_points("vertices", 2);
        item.add_point(e.pt1.x, e.pt1.y);
        item.add_point(e.pt2.x, e.pt2.y);
        // A SOLID lists its corners in zigzag order.
        if (e.pt4) item.add_point(e.pt4->x, e.pt4->y);
        item.add_point(e.pt3.x, e.pt3.y);
    }
    void operator()(const MLeaderEntity& e) {
        item.add_real("arrowSize", e.style.arrow_size);
        {
            JsonWriter w = item.begin_json("leaders");
            w.begin_array();
            for (const MLeader& l : e.leaders) {
                w.begin_object().key("arrow");
                write_xy(w, l.arrow_head_position);
                // The drawn path: from the arrowhead through the vertices. Leaders made by the
                // MLEADER command list the arrowhead as their first vertex too.
                w.key("vertices").begin_array();
                write_xy(w, l.arrow_head_position);
                // Only the first vertex is compared with the arrowhead, and exactly, in x and y. A
                // later vertex at the same place is a real return of the path and stays.
                for (std::size_t k = 0; k < l.vertices.size(); ++k) {
                    const Point3D& v = l.vertices[k];
                    if (k == 0 && v.x == l.arrow_head_position.x && v.y == l.arrow_head_position.y)
                        continue;
                    write_xy(w, v);
                }
                w.end_array();
                w.end_object();
            }
            w.end_array();
            item.end_json();
        }
        const TextEntity* text = mleader_text(e.content);
        item.add_bool("mirrorX", text && text->width_factor < 0);
        item.add_text("text", text ? std::string_view(text->text) : std::string_view());
        // A multileader with other content or none still has mirrorX false and an empty text from
        // the lines above, but none of the keys that place and size a text.
        if (!text) return;
        item.add_int("textAlignmentH", text->alignment_h);
        item.add_int("textAlignmentV", text->alignment_v);
        // The text's own height wins when it is positive; otherwise the height of the
        // multileader's style is used.
        item.add_real("textHeight", text->height > 0 ? text->height : e.style.text_height);
        item.add_real("textReferenceWidth", text->reference_width);
        item.add_real("textRotation", text->rotation);
        item.add_text("textStyleName", text->style_name);
        item.add_real("textWidthFactor", text->width_factor);
        item.add_real("textX", text->position.x);
        item.add_real("textY", text->position.y);
    }
    void operator()(const TableEntity& e) {
        {
            JsonWriter w = item.begin_json("cells");
            w.begin_array();
            // Cells are nested by row, each row as long as it is stored. The "rows" and "cols"
            // keys below come from their own fields and are not counted from this array.
            for (const auto& row : e.cells) {
                w.begin_array();
                for (const TableCell& c : row) {
                    w.begin_object()
                        .field("height", c.text_height)
                        .field("text", c.text)
                        .end_object();
                }
                w.end_array();
            }
            w.end_array();
            item.end_json();
        }
        {
            JsonWriter w = item.begin_json("colWidths");
            w.begin_array();
            for (double v : e.style.column_widths) w.number(v);
            w.end_array();
            item.end_json();
        }
        item.add_int("cols", e.cols);
        item.add_real("headerHeight", e.style.header_row_height);
        item.add_real("rowHeight", e.style.data_row_height);
        item.add_int("rows", e.rows);
        item.add_real("x", e.position.x);
        item.add_real("y", e.position.y);
    }
};

}  // namespace

// Gives the type name under which the record is drawn, which differs from the entity kind's own
// name in the cases listed. The keys that KindKeys writes have to suit it: an attribute definition
// is called Text and gets text keys.
const char* display_type_name(const Entity& entity) {
    switch (entity_kind(entity)) {
        case EntityKind::AttDef:
            return "Text";
        case EntityKind::Table:
            return "TABLE";
        case EntityKind::Solid:
            // One entity class covers both shapes. The name tells a reader whether to expect
            // "edges", for a 3DFace, or "vertices", for a Solid.
            return entity_get<SolidEntity>(entity).is_3dface ? "3DFace" : "Solid";
        default:
            return entity_kind_name(entity);
    }
}

void write_boundary_edges(const std::vector<geom::LoopEdges>& loops, DisplayItem& item) {
    // True for an empty list of loops as well. The key is left out then, and the drawing has the
    // plain points of "boundaries" to go by.
    if (std::all_of(loops.begin(), loops.end(), [](const auto& l) { return l.empty(); })) return;
    JsonWriter w = item.begin_json("boundaryEdges");
    w.begin_array();
    for (const geom::LoopEdges& loop : loops) {
        // A loop without edges still writes an empty array, so that the loops here keep the same
        // positions as in "boundaries".
        w.begin_array();
        for (const geom::LoopEdge& edge : loop) {
            w.begin_object();
            if (edge.arc) {
                w.key("a").begin_array();
                // Seven numbers whose meaning lies in their order alone: centre, major axis
                // vector, axis ratio, start and sweep. Changing the order changes the format for
                // every reader.
                for (double v : {edge.center.x, edge.center.y, edge.major.x, edge.major.y,
                                 edge.ratio, edge.start, edge.sweep})
                    w.number(v);
            } else {
                w.key("p").begin_array();
                // Points are written as one flat run of x and y, so the array holds twice as many
                // numbers as the edge has points.
                for (const auto& p : edge.points) w.number(p.x).number(p.y);
            }
            w.end_array();
            w.end_object();
        }
        w.end_array();
    }
    w.end_array();
    item.end_json();
}

void entity_json_value(const DrawingContext& ctx, const Entity& entity, DisplayItem& out) {
    // Clearing first lets a caller use one item for many entities without keys of the previous one
    // staying behind.
    out.clear();
    const EntityProperties& p = entity_props(entity);
    // The id text and the hex colour below are kept in locals because the views passed to add_text
    // point into them.
    const UuidText id = uuid_text(p.id.bytes);
    out.add_text("id", id.view(), false);
    out.add_text("type", display_type_name(entity), false);
    out.add_text("layer", ctx.layer_name(p.layer), false);
    const auto hex = hex_color(ctx.entity_rgb(p));
    out.add_text("color", std::string_view(hex.data(), hex.size()), false);
    add_handle(out, ctx.handle(p.id));
    out.add_text("linetype", linetype_text(p.linetype), false);
    // A scale of 0, a negative one or NaN is written as 1, so that dashes are never shrunk to
    // nothing or reversed.
    out.add_real("linetype_scale", p.linetype_scale > 0 ? p.linetype_scale : 1.0);
    add_linetype_pattern(out, ctx.linetype_pattern(p));
    if (auto lw = ctx.lineweight_mm(p))
        out.add_real("lineweight", *lw, false);
    else
        out.add_null("lineweight", false);
    out.add_bool("visible", p.visible, false);
    // The kind's keys come after the common ones, appended to the same item.
    visit_entity(KindKeys{ctx, out}, entity);
}

// Builds the record of a single entity: the keys of entity_json_value, then names that the display
// keys leave out, and returns the item as JSON text.
std::string entity_record_json(const DrawingContext& ctx, const Entity& entity) {
    DisplayItem item;
    entity_json_value(ctx, entity, item);
    // "linetype" is the class the display draws; the record names its linetype as set: one of
    // the drawing's table by name (DASHED2), else its kind (ByLayer, ByBlock, Continuous…).
    const EntityProperties& p = entity_props(entity);
    const std::string& named = p.rare().linetype_name;
    // The enum value serves as an index, so the table of names must follow the order of the enum.
    // The size check below turns a value beyond the table into "ByLayer".
    const auto kind = static_cast<std::size_t>(p.linetype);
    item.add_text("linetype_name",
                  !named.empty()                 ? std::string_view(named)
                  : kind < kLineTypeNames.size() ? std::string_view(kLineTypeNames[kind])
                                                 : std::string_view("ByLayer"),
                  false);
    if (const auto* insert = entity_if<BlockEntity>(&entity)) {
        // The visitor has already written this name under "name"; here it is repeated under a key
        // of its own.
        item.add_text("block_name", insert->name, false);
        const BlockDefinition* def = ctx.block(insert->name);
        // The definition may not be found, so it is tested before its flag is read. xref_name
        // appears only when the block is an external reference, and its presence marks the insert
        // as one.
        if (def && def->is_xref) item.add_text("xref_name", insert->name, false);
    }
    return item_json(item);
}

}  // namespace cad::render
