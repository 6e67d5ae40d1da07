// Entity records to and from group-code pairs: the codes of each kind's entity schema, the ones
// the DXF files use, read by ENTGET and SSGET filters and written by ENTMAKE and ENTMOD.
// Polyline vertices keep codes of their own.
#include "cad/lisp/entity_codes.h"

#include <fmt/format.h>

#include <cmath>

#include "cad/core/entity_schema.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"
#include "cad/lisp/text.h"

namespace cad::lisp {

namespace {

constexpr double kDegree = 0.017453292519943295;

void add(GroupPairs& out, std::int32_t code, LispValue v) { out.emplace_back(code, std::move(v)); }
void add_real(GroupPairs& out, std::int32_t code, double v) { add(out, code, LispValue::real(v)); }
void add_point(GroupPairs& out, std::int32_t code, const core::Point3D& p) {
    add_real(out, code, p.x);
    add_real(out, code + 10, p.y);
    add_real(out, code + 20, p.z);
}

std::string layer_name(const core::Document& doc, const core::LayerId& id) {
    if (const core::Layer* l = core::find_layer_by_id(doc.layers, id)) return l->name;
    return "0";
}

void add_field_value(GroupPairs& out, std::int32_t code, const core::FieldValue& v,
                     core::FieldAs as) {
    std::visit(
        [&](const auto& x) {
            using V = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<V, std::int64_t>) {
                add(out, code, LispValue::integer(x));
            } else if constexpr (std::is_same_v<V, double>) {
                add_real(out, code, as == core::FieldAs::Degrees ? x / kDegree : x);
            } else if constexpr (std::is_same_v<V, std::string>) {
                add(out, code, LispValue::string(x));
            } else if constexpr (std::is_same_v<V, core::Point3D>) {
                add_point(out, code, x);
            }
        },
        v);
}

// The listed fields of the kind's schema, in its order; points as their three codes.
template <typename R>
void schema_pairs(GroupPairs& out, const R& record) {
    for (const core::EntityField<R>& f : core::entity_schema<R>().fields) {
        if (!f.listed || !core::field_applies(f, record)) continue;
        if (f.as == core::FieldAs::RealList) {
            for (double v : record.*std::get<std::vector<double> R::*>(f.member))
                add_real(out, f.code, v);
        } else if (f.as == core::FieldAs::PointList) {
            for (const core::Point3D& p :
                 record.*std::get<std::vector<core::Point3D> R::*>(f.member))
                add_point(out, f.code, p);
        } else {
            core::FieldValue v = core::field_value(f, record);
            // A custom field absent from files at its default still lists that default.
            if (f.as == core::FieldAs::Custom && std::holds_alternative<std::monostate>(v) &&
                f.text && *f.text)
                v = std::string(f.text);
            add_field_value(out, f.code, v, f.as);
        }
    }
}

// A polyline's vertices in order: each 10 starts one, with its z (30) when it is a 3D
// polyline, its widths (40, 41) when it has any, and its bulge (42) when not 0.
void polyline_vertex_pairs(GroupPairs& out, const core::Polyline& e) {
    for (std::size_t i = 0; i < e.vertices.size(); ++i) {
        add_real(out, 10, e.vertices[i].x);
        add_real(out, 20, e.vertices[i].y);
        if (e.is_3d) add_real(out, 30, e.vertices[i].z);
        if (i < e.vertex_widths.size()) {
            if (e.vertex_widths[i].start_width != 0)
                add_real(out, 40, e.vertex_widths[i].start_width);
            if (e.vertex_widths[i].end_width != 0) add_real(out, 41, e.vertex_widths[i].end_width);
        }
        const double bulge = i < e.bulges.size() ? e.bulges[i] : 0.0;
        if (bulge != 0.0) add_real(out, 42, bulge);
    }
}

// After the counts, the vertices and then each face's vertex numbers under 71, 72, 73 ...
void polyface_pairs(GroupPairs& out, const core::PolyFaceMesh& e) {
    for (const core::Point3D& p : e.vertices) add_point(out, 10, p);
    for (const auto& face : e.faces) {
        for (std::size_t k = 0; k < face.size(); ++k)
            add(out, 71 + static_cast<std::int32_t>(k), LispValue::integer(face[k]));
    }
}

// Associativity (71), then the loops (91 their number; each loop's 93 its point count and
// its points under 10 and 20), then the pattern lines (78 their number; each line's angle 53,
// base 43 and 44, offset 45 and 46, and its dashes under 79 and 49).
void hatch_pairs(GroupPairs& out, const core::Hatch& e) {
    add(out, 71, LispValue::integer(e.associative ? 1 : 0));
    add(out, 91, LispValue::integer(static_cast<std::int64_t>(e.boundaries.size())));
    for (const auto& loop : e.boundaries) {
        add(out, 93, LispValue::integer(static_cast<std::int64_t>(loop.size())));
        for (const core::Point3D& p : loop) {
            add_real(out, 10, p.x);
            add_real(out, 20, p.y);
        }
    }
    if (e.pattern_defs.empty()) return;
    add(out, 78, LispValue::integer(static_cast<std::int64_t>(e.pattern_defs.size())));
    for (const core::PatternLineDef& d : e.pattern_defs) {
        add_real(out, 53, d.angle / kDegree);
        add_real(out, 43, d.base_x);
        add_real(out, 44, d.base_y);
        add_real(out, 45, d.offset_x);
        add_real(out, 46, d.offset_y);
        add(out, 79, LispValue::integer(static_cast<std::int64_t>(d.dash_offsets.size())));
        for (double dash : d.dash_offsets) add_real(out, 49, dash);
    }
}

// Each vertex under 11, as files give them after the start point.
void mline_pairs(GroupPairs& out, const core::MlineEntity& e) {
    for (const core::Point3D& p : e.vertices) add_point(out, 11, p);
}

void add_text(GroupPairs& out, std::int32_t code, const std::string& text) {
    add(out, code, LispValue::string(text));
}

// The style (340), then the context data in the file's braces: the text height 41 and the
// landing gap 145; a text's 304, style 340, position 12, rotation 42 and width 43, or a block's
// name 341, position 15, scale 16 and rotation 46; then each leader (302 "LEADER{" to 303 "}")
// with its dogleg flag 291 and vector 11, and its line (304 "LEADER_LINE{" to 305 "}"): the
// arrowhead and each vertex under 10. Files name the style and the block by handle, lists by
// name; a line in a list runs the whole path, where a file's stops at the landing.
void mleader_pairs(GroupPairs& out, const core::MLeaderEntity& e) {
    add_text(out, 340, e.style.name);
    add_text(out, 300, "CONTEXT_DATA{");
    add_real(out, 41, e.style.text_height);
    add_real(out, 145, e.style.landing_gap);
    if (const core::TextEntity* text = core::mleader_text_content(e.content)) {
        add_text(out, 304, text->text);
        add_text(out, 340, text->style_name);
        add_point(out, 12, text->position);
        add_real(out, 42, text->rotation);
        add_real(out, 43, text->reference_width);
    } else if (const auto* block = std::get_if<core::MLeaderContentBlock>(&e.content)) {
        add_text(out, 341, block->block_name);
        add_point(out, 15, block->insertion_point);
        add_point(out, 16, {block->scale, block->scale, block->scale});
        add_real(out, 46, block->rotation);
    }
    for (const core::MLeader& l : e.leaders) {
        add_text(out, 302, "LEADER{");
        add(out, 291, LispValue::integer(l.has_dogleg ? 1 : 0));
        add_point(out, 11, {l.dogleg_vector.x, l.dogleg_vector.y, 0.0});
        add_text(out, 304, "LEADER_LINE{");
        add_point(out, 10, l.arrow_head_position);
        for (const core::Point3D& p : l.vertices) add_point(out, 10, p);
        add_text(out, 305, "}");
        add_text(out, 303, "}");
    }
    add_text(out, 301, "}");
}

void geometry_pairs(GroupPairs& out, const core::Entity& entity) {
    core::visit_entity(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            schema_pairs(out, e);
            if constexpr (std::is_same_v<T, core::Polyline>) {
                polyline_vertex_pairs(out, e);
            } else if constexpr (std::is_same_v<T, core::PolyMesh>) {
                for (const core::Point3D& p : e.vertices) add_point(out, 10, p);
            } else if constexpr (std::is_same_v<T, core::PolyFaceMesh>) {
                polyface_pairs(out, e);
            } else if constexpr (std::is_same_v<T, core::Hatch>) {
                hatch_pairs(out, e);
            } else if constexpr (std::is_same_v<T, core::MlineEntity>) {
                mline_pairs(out, e);
            } else if constexpr (std::is_same_v<T, core::MLeaderEntity>) {
                mleader_pairs(out, e);
            } else if constexpr (std::is_same_v<T, core::UnderlayEntity>) {
                for (const core::Point3D& p : e.clip_boundary) {
                    add_real(out, 11, p.x);
                    add_real(out, 21, p.y);
                }
            }
        },
        entity);
}

std::optional<double> number_of(const LispValue& v) {
    if (v.is_number()) return v.number();
    return std::nullopt;
}

core::Color color_of(std::int64_t index) {
    if (index == 0) return core::Color::by_block();
    if (index <= 0 || index >= 256) return core::Color::by_layer();
    return core::Color::aci(static_cast<std::uint8_t>(index));
}

// A pair's value set into the field of the schema that holds its code. A point field takes
// its x, y and z codes one by one; list fields are set from all their pairs at once
// (apply_schema_lists).
template <typename R>
void apply_schema_pair(R& record, std::int32_t code, const LispValue& value) {
    for (const core::EntityField<R>& f : core::entity_schema<R>().fields) {
        if (!core::field_applies(f, record)) continue;
        const auto number = number_of(value);
        switch (f.as) {
            case core::FieldAs::Point:
                if (number && code >= f.code && code <= f.code + 20 && (code - f.code) % 10 == 0) {
                    core::Point3D& p = record.*std::get<core::Point3D R::*>(f.member);
                    (code == f.code ? p.x : code == f.code + 10 ? p.y : p.z) = *number;
                    return;
                }
                break;
            case core::FieldAs::Real:
            case core::FieldAs::Degrees:
                if (number && code == f.code) {
                    record.*std::get<double R::*>(f.member) =
                        f.as == core::FieldAs::Degrees ? *number * kDegree : *number;
                    return;
                }
                break;
            case core::FieldAs::Integer:
                if (number && code == f.code && std::isfinite(*number)) {
                    const auto n = static_cast<std::int64_t>(std::trunc(*number));
                    if (auto* m = std::get_if<std::int32_t R::*>(&f.member))
                        record.** m = static_cast<std::int32_t>(n);
                    else if (auto* u = std::get_if<std::uint32_t R::*>(&f.member))
                        record.** u = static_cast<std::uint32_t>(std::max<std::int64_t>(0, n));
                    return;
                }
                break;
            case core::FieldAs::Text:
            case core::FieldAs::Name:
                if (value.is(LispKind::Str) && code == f.code) {
                    if (auto* s = std::get_if<std::string R::*>(&f.member))
                        record.** s = value.text();
                    else
                        record.*std::get<core::InternedName R::*>(f.member) = value.text();
                    return;
                }
                break;
            case core::FieldAs::Custom:
                if (code == f.code && f.set) {
                    if (value.is(LispKind::Str))
                        f.set(record, value.text());
                    else if (value.is(LispKind::Int))
                        f.set(record, static_cast<std::int64_t>(*number));
                    else if (number)
                        f.set(record, *number);
                    return;
                }
                break;
            default:
                break;
        }
    }
}

// Whether the field is a custom one holding a point: its x, y and z pairs set it together.
template <typename R>
bool custom_point_field(const core::EntityField<R>& f) {
    return f.as == core::FieldAs::Custom && f.set && core::group_code_is_point(f.code);
}

// The schema's list fields from the pairs in order: each pair of a point list's code starts a
// point that the following y and z codes complete. A list no pair names stays as it was.
// Custom points are set once from all their coordinates (a coordinate not given keeps the
// point's), after the fields they may depend on (an alignment, a dimension's kind).
template <typename R>
void apply_schema_lists(R& record, const GroupPairs& pairs) {
    for (const core::EntityField<R>& f : core::entity_schema<R>().fields) {
        if (!core::field_applies(f, record)) continue;
        if (custom_point_field(f)) {
            const core::FieldValue now = f.get ? f.get(record) : core::FieldValue{};
            const auto* held = std::get_if<core::Point3D>(&now);
            core::Point3D p = held ? *held : core::Point3D{};
            bool named = false;
            for (const auto& [code, value] : pairs) {
                double* axis = code == f.code        ? &p.x
                               : code == f.code + 10 ? &p.y
                               : code == f.code + 20 ? &p.z
                                                     : nullptr;
                auto v = number_of(value);
                if (!axis || !v) continue;
                *axis = *v;
                named = true;
            }
            if (named) f.set(record, p);
        } else if (f.as == core::FieldAs::RealList) {
            std::vector<double> values;
            bool named = false;
            for (const auto& [code, value] : pairs) {
                if (code != f.code) continue;
                named = true;
                if (auto v = number_of(value)) values.push_back(*v);
            }
            if (named) record.*std::get<std::vector<double> R::*>(f.member) = std::move(values);
        } else if (f.as == core::FieldAs::PointList) {
            std::vector<core::Point3D> points;
            bool named = false;
            for (const auto& [code, value] : pairs) {
                auto v = number_of(value);
                if (code == f.code) named = true;
                if (!v) continue;
                if (code == f.code)
                    points.push_back({*v, 0, 0});
                else if (!points.empty() && code == f.code + 10)
                    points.back().y = *v;
                else if (!points.empty() && code == f.code + 20)
                    points.back().z = *v;
            }
            if (named) {
                record.*std::get<std::vector<core::Point3D> R::*>(f.member) = std::move(points);
            }
        }
    }
}

// The codes a list field or a custom point of the record's schema takes: they are not set one
// by one.
template <typename R>
bool schema_list_code(const R& record, std::int32_t code) {
    for (const core::EntityField<R>& f : core::entity_schema<R>().fields) {
        if (custom_point_field(f) && core::field_applies(f, record) &&
            (code == f.code || code == f.code + 10 || code == f.code + 20))
            return true;
        if (f.as == core::FieldAs::RealList && code == f.code) return true;
        if (f.as == core::FieldAs::PointList &&
            (code == f.code || code == f.code + 10 || code == f.code + 20))
            return true;
    }
    return false;
}

void apply_entity_pair(core::Entity& entity, std::int32_t code, const LispValue& value) {
    core::visit_entity(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, core::Polyline>) {
                // The vertices come from all their pairs together.
                if (code == 10 || code == 20 || code == 30 || code == 40 || code == 41 ||
                    code == 42)
                    return;
                apply_schema_pair(e, code, value);
            } else if constexpr (std::is_same_v<T, core::PolyMesh> ||
                                 std::is_same_v<T, core::PolyFaceMesh>) {
                if (code != 10 && code != 20 && code != 30) apply_schema_pair(e, code, value);
            } else if constexpr (std::is_same_v<T, core::Hatch>) {
                // Loops and pattern lines come from all their pairs together.
                if (code == 71 && value.is_number()) {
                    e.associative = value.number() == 1;
                } else if (code == 2 || code == 70 || code == 75 || code == 52 || code == 41) {
                    apply_schema_pair(e, code, value);
                }
            } else if constexpr (std::is_same_v<T, core::MLeaderEntity>) {
                // Codes mean one thing in the context data and another outside it: the whole
                // list is read at once (apply_mleader_structure).
                return;
            } else if constexpr (std::is_same_v<T, core::SolidEntity>) {
                // A fourth corner turns a triangle into a quadrilateral.
                if (auto v = number_of(value); v && (code == 13 || code == 23 || code == 33)) {
                    if (!e.pt4) e.pt4 = e.pt3;
                    (code == 13 ? e.pt4->x : code == 23 ? e.pt4->y : e.pt4->z) = *v;
                    return;
                }
                apply_schema_pair(e, code, value);
            } else {
                if (!schema_list_code(e, code)) apply_schema_pair(e, code, value);
            }
        },
        entity);
}

// Vertices from the 10/20/30/40/41/42 pairs in order: each 10 starts a vertex. A vertex
// without its own z (30) lies at the elevation (38).
void apply_vertices(core::Polyline& pl, const GroupPairs& pairs) {
    double elevation = 0.0;
    bool bulged = false, widths = false;
    for (const auto& [code, value] : pairs) {
        auto v = number_of(value);
        if (code == 38 && v) elevation = *v;
        bulged = bulged || code == 42;
        widths = widths || code == 40 || code == 41;
    }
    std::vector<core::Point3D> vertices;
    std::vector<double> bulges;
    std::vector<core::PolylineVertex> vertex_widths;
    for (const auto& [code, value] : pairs) {
        auto v = number_of(value);
        if (!v) continue;
        if (code == 10) {
            vertices.push_back({*v, 0, elevation});
            bulges.push_back(0);
            vertex_widths.emplace_back();
        } else if (!vertices.empty() && code == 20) {
            vertices.back().y = *v;
        } else if (!vertices.empty() && code == 30) {
            vertices.back().z = *v;
        } else if (!vertices.empty() && code == 40) {
            vertex_widths.back().start_width = *v;
        } else if (!vertices.empty() && code == 41) {
            vertex_widths.back().end_width = *v;
        } else if (!vertices.empty() && code == 42) {
            bulges.back() = *v;
        }
    }
    if (vertices.empty()) return;
    for (std::size_t i = 0; i < vertex_widths.size(); ++i) vertex_widths[i].bulge = bulges[i];
    pl.vertices = std::move(vertices);
    pl.bulges = bulged ? std::move(bulges) : std::vector<double>{};
    pl.vertex_widths = widths ? std::move(vertex_widths) : std::vector<core::PolylineVertex>{};
}

std::vector<core::Point3D> mesh_vertices(const GroupPairs& pairs) {
    std::vector<core::Point3D> vertices;
    for (const auto& [code, value] : pairs) {
        auto v = number_of(value);
        if (!v) continue;
        if (code == 10)
            vertices.push_back({*v, 0, 0});
        else if (!vertices.empty() && code == 20)
            vertices.back().y = *v;
        else if (!vertices.empty() && code == 30)
            vertices.back().z = *v;
    }
    return vertices;
}

// The faces follow the vertices: each 71 after the first vertex starts one, and 72, 73 ...
// add its further vertex numbers.
std::vector<std::vector<std::int32_t>> polyface_faces(const GroupPairs& pairs) {
    std::vector<std::vector<std::int32_t>> faces;
    bool past_vertices = false;
    for (const auto& [code, value] : pairs) {
        if (code == 10) past_vertices = true;
        auto v = number_of(value);
        if (!past_vertices || !v || code < 71 || code > 79) continue;
        if (code == 71) faces.emplace_back();
        if (!faces.empty()) faces.back().push_back(static_cast<std::int32_t>(*v));
    }
    return faces;
}

// The loops from their 93 counts and 10/20 points; the pattern lines from the pairs after
// 78, each 53 starting one. A list that names neither leaves them as they were.
void apply_hatch_structure(core::Hatch& h, const GroupPairs& pairs) {
    std::vector<std::vector<core::Point3D>> loops;
    std::vector<core::PatternLineDef> lines;
    bool named_loops = false, named_lines = false, in_lines = false;
    for (const auto& [code, value] : pairs) {
        auto v = number_of(value);
        if (!v) continue;
        if (code == 78) {
            named_lines = in_lines = true;
        } else if (!in_lines) {
            if (code == 91) named_loops = true;
            if (code == 93) loops.emplace_back();
            if (code == 10 && !loops.empty()) loops.back().push_back({*v, 0, 0});
            if (code == 20 && !loops.empty() && !loops.back().empty()) loops.back().back().y = *v;
        } else if (code == 53) {
            lines.emplace_back();
            lines.back().angle = *v * kDegree;
        } else if (!lines.empty()) {
            core::PatternLineDef& d = lines.back();
            if (code == 43) d.base_x = *v;
            if (code == 44) d.base_y = *v;
            if (code == 45) d.offset_x = *v;
            if (code == 46) d.offset_y = *v;
            if (code == 49) d.dash_offsets.push_back(*v);
        }
    }
    if (named_loops) h.boundaries = std::move(loops);
    if (!named_lines) return;
    // The spacing between a line's repeats, as a file's lines get it on reading.
    for (core::PatternLineDef& d : lines)
        d.spacing = std::fabs(d.offset_y * std::cos(d.angle) - d.offset_x * std::sin(d.angle));
    h.pattern_defs = std::move(lines);
}

// The vertices from their 11/21/31 pairs; a list without any leaves them.
void apply_mline_vertices(core::MlineEntity& m, const GroupPairs& pairs) {
    std::vector<core::Point3D> vertices;
    bool named = false;
    for (const auto& [code, value] : pairs) {
        auto v = number_of(value);
        named = named || code == 11;
        if (!v) continue;
        if (code == 11)
            vertices.push_back({*v, 0, 0});
        else if (code == 21 && !vertices.empty())
            vertices.back().y = *v;
        else if (code == 31 && !vertices.empty())
            vertices.back().z = *v;
    }
    if (named) m.vertices = std::move(vertices);
}

// A multileader from its list, read as a file's record is: the pairs outside the context data
// set the schema's fields and the style, those inside it the content, its sizes and the
// leaders. A content or leaders the list does not name stay as they were.
void apply_mleader_structure(core::MLeaderEntity& m, const GroupPairs& pairs) {
    const core::TextEntity* had_text = core::mleader_text_content(m.content);
    core::TextEntity text = had_text ? *had_text : core::new_text({}, "", m.style.text_height);
    const auto* had_block = std::get_if<core::MLeaderContentBlock>(&m.content);
    core::MLeaderContentBlock block =
        had_block ? *had_block : core::MLeaderContentBlock{{}, {}, 1.0, 0.0, {}};
    bool named_text = false, named_block = false, named_leaders = false;
    std::vector<core::MLeader> leaders;
    bool dogleg = false, line_started = false;
    core::Point2D dogleg_vector{1.0, 0.0};
    int depth = 0;  // 1 context, 2 leader, 3 leader line
    for (const auto& [code, value] : pairs) {
        const auto v = number_of(value);
        const bool is_text = value.is(LispKind::Str);
        if (code == 300 && depth == 0) {
            depth = 1;
        } else if (code == 301 && depth == 1) {
            depth = 0;
        } else if (code == 302 && depth == 1) {
            depth = 2;
            named_leaders = true;
            dogleg = false;
            dogleg_vector = {1.0, 0.0};
        } else if (code == 303 && depth == 2) {
            depth = 1;
        } else if (code == 304 && depth == 2) {
            depth = 3;
            leaders.emplace_back();
            leaders.back().has_dogleg = dogleg;
            leaders.back().dogleg_vector = dogleg_vector;
            line_started = false;
        } else if (code == 305 && depth == 3) {
            depth = 2;
        } else if (depth == 0) {
            if (code == 340 && is_text)
                m.style.name = value.text();
            else
                apply_schema_pair(m, code, value);
        } else if (depth == 1) {
            if (code == 304 && is_text) {
                text.text = value.text();
                named_text = true;
            } else if (code == 340 && is_text) {
                text.style_name = value.text();
            } else if (code == 341 && is_text) {
                block.block_name = value.text();
                named_block = true;
            } else if (v) {
                switch (code) {
                    case 41:
                        m.style.text_height = *v;
                        break;
                    case 145:
                        m.style.landing_gap = *v;
                        break;
                    case 12:
                        text.position.x = *v;
                        break;
                    case 22:
                        text.position.y = *v;
                        break;
                    case 32:
                        text.position.z = *v;
                        break;
                    case 42:
                        text.rotation = *v;
                        break;
                    case 43:
                        text.reference_width = *v;
                        break;
                    case 15:
                        block.insertion_point.x = *v;
                        break;
                    case 25:
                        block.insertion_point.y = *v;
                        break;
                    case 35:
                        block.insertion_point.z = *v;
                        break;
                    case 16:
                        block.scale = *v;
                        break;
                    case 46:
                        block.rotation = *v;
                        break;
                    default:
                        break;
                }
            }
        } else if (depth == 2 && v) {
            if (code == 291) dogleg = *v != 0;
            if (code == 11) dogleg_vector.x = *v;
            if (code == 21) dogleg_vector.y = *v;
        } else if (depth == 3 && v) {
            core::MLeader& l = leaders.back();
            if (code == 10 && !line_started) {
                l.arrow_head_position = {*v, 0, 0};
                line_started = true;
            } else if (code == 10) {
                l.vertices.push_back({*v, 0, 0});
            } else if (code == 20 || code == 30) {
                core::Point3D& p = l.vertices.empty() ? l.arrow_head_position : l.vertices.back();
                (code == 20 ? p.y : p.z) = *v;
            }
        }
    }
    if (named_text) {
        // A file's text takes the context's height, and the style's text style is the text's.
        text.height = m.style.text_height;
        m.style.text_style = text.style_name;
        m.style.content_type = core::MLeaderContentType::MText;
        m.content = std::move(text);
    } else if (named_block) {
        m.style.content_type = core::MLeaderContentType::Block;
        m.content = std::move(block);
    }
    if (named_leaders) m.leaders = std::move(leaders);
}

}  // namespace

std::string entity_type_name(const core::Entity& entity) {
    return core::visit_entity(
        [&](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, core::Line>) return "LINE";
            if constexpr (std::is_same_v<T, core::Circle>) return "CIRCLE";
            if constexpr (std::is_same_v<T, core::Arc>) return "ARC";
            if constexpr (std::is_same_v<T, core::PointEntity>) return "POINT";
            if constexpr (std::is_same_v<T, core::Polyline> ||
                          std::is_same_v<T, core::UnderlayEntity> ||
                          std::is_same_v<T, core::MLeaderEntity> ||
                          std::is_same_v<T, core::PolyFaceMesh> ||
                          std::is_same_v<T, core::PolyMesh> || std::is_same_v<T, core::SolidEntity>)
                return std::string(core::schema_dxf_name(e));
            if constexpr (std::is_same_v<T, core::TextEntity>) {
                return core::is_multiline_text(e) ? "MTEXT" : "TEXT";
            }
            if constexpr (std::is_same_v<T, core::BlockEntity>) return "INSERT";
            return name_key(core::entity_kind_name(entity));
        },
        entity);
}

GroupPairs entity_pairs(const core::Document& doc, const core::Entity& entity) {
    GroupPairs out;
    const core::EntityProperties& props = core::entity_props(entity);
    add(out, -1, LispValue::string(props.id.to_string()));
    add(out, 0, LispValue::string(entity_type_name(entity)));
    if (auto handle = core::entity_handle(doc, props.id)) {
        add(out, 5, LispValue::string(fmt::format("{:X}", *handle)));
    }
    add(out, 8, LispValue::string(layer_name(doc, props.layer)));
    if (const std::string& linetype_name = props.rare().linetype_name; !linetype_name.empty()) {
        add(out, 6, LispValue::string(linetype_name));
    } else if (props.linetype != core::LineType::ByLayer) {
        add(out, 6,
            LispValue::string(
                name_key(core::kLineTypeNames[static_cast<std::size_t>(props.linetype)])));
    }
    if (props.color.kind == core::Color::Kind::Aci)
        add(out, 62, LispValue::integer(props.color.index));
    if (props.color.kind == core::Color::Kind::ByBlock) add(out, 62, LispValue::integer(0));
    geometry_pairs(out, entity);
    return out;
}

GroupPairs input_pairs(const std::vector<LispValue>& items) {
    GroupPairs out;
    for (const LispValue& item : items) {
        if (!item.is_cons() || !item.car().is_number()) continue;
        const double raw = item.car().number();
        const auto code = static_cast<std::int32_t>(
            static_cast<std::int64_t>(std::isfinite(raw) ? std::trunc(raw) : 0.0));
        const LispValue& rest = item.cdr();
        auto elements = rest.is_cons() ? list_to_vec(rest) : std::nullopt;
        if (elements && elements->size() == 1) {
            add(out, code, (*elements)[0]);  // (code value)
            continue;
        }
        if (elements && code >= 10 && code <= 18 && elements->size() <= 3) {
            bool numbers = true;
            for (const LispValue& e : *elements) numbers = numbers && e.is_number();
            if (numbers) {
                for (std::size_t i = 0; i < elements->size(); ++i) {
                    add(out, code + static_cast<std::int32_t>(10 * i), (*elements)[i]);
                }
                continue;
            }
        }
        add(out, code, rest);  // (code . value)
    }
    return out;
}

std::optional<core::Entity> new_entity_of_type(std::string_view type) {
    const std::string key = name_key(type);
    const core::Point3D o{0, 0, 0};
    if (key == "LINE") return core::Entity{core::new_line(o, o)};
    if (key == "CIRCLE") return core::Entity{core::new_circle(o, 1.0)};
    if (key == "ARC") return core::Entity{core::new_arc(o, 1.0, 0.0, core::kTwoPi / 4)};
    if (key == "POINT") return core::Entity{core::new_point(o)};
    if (key == "TEXT") return core::Entity{core::new_text(o, "", 2.5)};
    if (key == "MTEXT") {
        core::TextEntity paragraph = core::new_text(o, "", 2.5);
        paragraph.paragraph = true;
        // Attachment 1, the top left corner, unless the list gives another.
        paragraph.alignment_v = 3;
        return core::Entity{std::move(paragraph)};
    }
    // Other kinds with plain schemas start from the record a file leaving every field out
    // gives.
    std::optional<core::Entity> made;
    core::for_each_entity_kind([&](auto tag) {
        using R = typename decltype(tag)::type;
        const core::EntitySchema<R>& schema = core::entity_schema<R>();
        if (made || !schema.prototype) return;
        R record = schema.prototype();
        if (schema.take_name ? !schema.take_name(record, key)
                             : key != core::kind_info(tag.kind).dxf_name)
            return;
        made = core::Entity{std::move(record)};
    });
    return made;
}

std::optional<core::Entity> new_entity_of_type(std::string_view type, const GroupPairs& pairs) {
    // A POLYLINE record is a mesh or a polyface mesh by its flags.
    if (name_key(type) == "POLYLINE") {
        std::int64_t flags = 0;
        for (const auto& [code, value] : pairs) {
            if (code == 70 && value.is_number()) flags = static_cast<std::int64_t>(value.number());
        }
        if (flags & 16) return core::Entity{core::new_polymesh(0, 0, {}, false, false)};
        if (flags & 64) return core::Entity{core::new_polyface({}, {})};
    }
    return new_entity_of_type(type);
}

std::optional<std::string> apply_pairs(core::Entity& entity, const GroupPairs& pairs,
                                       LispHost& host) {
    core::EntityProperties& props = core::entity_props(entity);
    for (const auto& [code, value] : pairs) {
        if (code <= 0) continue;
        if (code == 8 && value.is(LispKind::Str)) {
            props.layer = host.layer_named(value.text());
        } else if (code == 62 && value.is_number()) {
            const double n = value.number();
            if (!(n >= 0 && n <= 256) || n != std::floor(n))
                return "colour number must lie in 0..256";
            props.color = color_of(static_cast<std::int64_t>(n));
        } else if (code == 6 && value.is(LispKind::Str)) {
            bool known = false;
            for (std::size_t i = 0; i < core::kLineTypeNames.size() && !known; ++i) {
                if (ascii_iequal(value.text(), core::kLineTypeNames[i])) {
                    props.linetype = static_cast<core::LineType>(i);
                    props.set_linetype_name({});
                    known = true;
                }
            }
            // A linetype the drawing's table defines beyond the nine named ones.
            for (const auto& [name, entry] : host.document().linetypes.entries) {
                if (known || !ascii_iequal(value.text(), name)) continue;
                props.set_linetype_name(name);
                known = true;
            }
            if (!known) return "unknown linetype: " + value.text();
        } else {
            apply_entity_pair(entity, code, value);
        }
    }
    core::visit_entity(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, core::Polyline>) {
                apply_vertices(e, pairs);
            } else if constexpr (std::is_same_v<T, core::PolyMesh>) {
                if (auto vertices = mesh_vertices(pairs); !vertices.empty())
                    e.vertices = std::move(vertices);
            } else if constexpr (std::is_same_v<T, core::Hatch>) {
                apply_hatch_structure(e, pairs);
            } else if constexpr (std::is_same_v<T, core::MlineEntity>) {
                apply_mline_vertices(e, pairs);
            } else if constexpr (std::is_same_v<T, core::MLeaderEntity>) {
                apply_mleader_structure(e, pairs);
            } else if constexpr (std::is_same_v<T, core::UnderlayEntity>) {
                // The clip boundary from its 11/21 pairs; a list without any leaves it.
                std::vector<core::Point3D> clip;
                bool named = false;
                for (const auto& [code, value] : pairs) {
                    auto v = number_of(value);
                    named = named || code == 11;
                    if (v && code == 11) clip.push_back({*v, 0, 0});
                    if (v && code == 21 && !clip.empty()) clip.back().y = *v;
                }
                if (named) e.clip_boundary = std::move(clip);
            } else if constexpr (std::is_same_v<T, core::PolyFaceMesh>) {
                if (auto vertices = mesh_vertices(pairs); !vertices.empty()) {
                    e.vertices = std::move(vertices);
                    e.faces = polyface_faces(pairs);
                }
            } else {
                apply_schema_lists(e, pairs);
            }
        },
        entity);
    return std::nullopt;
}

}  // namespace cad::lisp
