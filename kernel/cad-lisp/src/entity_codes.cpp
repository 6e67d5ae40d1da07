// Entity records to and from group-code pairs: one table of codes per kind, read by ENTGET and
// SSGET filters and written by ENTMAKE and ENTMOD.
#include "cad/lisp/entity_codes.h"

#include <fmt/format.h>

#include <cmath>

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

void geometry_pairs(GroupPairs& out, const core::Entity& entity) {
    core::visit_entity(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, core::Line>) {
                add_point(out, 10, e.start);
                add_point(out, 11, e.end);
            } else if constexpr (std::is_same_v<T, core::Circle>) {
                add_point(out, 10, e.center);
                add_real(out, 40, e.radius);
            } else if constexpr (std::is_same_v<T, core::Arc>) {
                add_point(out, 10, e.center);
                add_real(out, 40, e.radius);
                add_real(out, 50, e.start_angle / kDegree);
                add_real(out, 51, e.end_angle / kDegree);
            } else if constexpr (std::is_same_v<T, core::PointEntity>) {
                add_point(out, 10, e.location);
            } else if constexpr (std::is_same_v<T, core::Polyline>) {
                add(out, 90, LispValue::integer(static_cast<std::int64_t>(e.vertices.size())));
                add(out, 70,
                    LispValue::integer((e.closed ? 1 : 0) | (e.linetype_generation ? 128 : 0)));
                for (std::size_t i = 0; i < e.vertices.size(); ++i) {
                    add_real(out, 10, e.vertices[i].x);
                    add_real(out, 20, e.vertices[i].y);
                    const double bulge = i < e.bulges.size() ? e.bulges[i] : 0.0;
                    if (bulge != 0.0) add_real(out, 42, bulge);
                }
            } else if constexpr (std::is_same_v<T, core::TextEntity>) {
                add_point(out, 10, e.position);
                add_real(out, 40, e.height);
                add(out, 1, LispValue::string(e.text));
                add_real(out, 50, e.rotation / kDegree);
                add(out, 7, LispValue::string(e.style_name));
            } else if constexpr (std::is_same_v<T, core::BlockEntity>) {
                add(out, 2, LispValue::string(e.name));
                add_point(out, 10, e.insert_point);
                add_real(out, 41, e.scale_x);
                add_real(out, 42, e.scale_y);
                add_real(out, 43, e.scale_z);
                add_real(out, 50, e.rotation / kDegree);
            } else if constexpr (std::is_same_v<T, core::Ellipse>) {
                add_point(out, 10, e.center);
                add_point(out, 11, e.major_axis);
                add_real(out, 40, e.radius_ratio);
                add_real(out, 41, e.start_param);
                add_real(out, 42, e.end_param);
            }
        },
        entity);
}

std::optional<double> number_of(const LispValue& v) {
    if (v.is_number()) return v.number();
    return std::nullopt;
}

// The point of a record that codes 10 (first) and 11 (second) address, when it has one.
core::Point3D* point_of(core::Entity& entity, int which) {
    return core::visit_entity(
        [&](auto& e) -> core::Point3D* {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, core::Line>) return which == 0 ? &e.start : &e.end;
            if constexpr (std::is_same_v<T, core::Circle> || std::is_same_v<T, core::Arc>) {
                return which == 0 ? &e.center : nullptr;
            }
            if constexpr (std::is_same_v<T, core::PointEntity>) {
                return which == 0 ? &e.location : nullptr;
            }
            if constexpr (std::is_same_v<T, core::TextEntity>) {
                return which == 0 ? &e.position : nullptr;
            }
            if constexpr (std::is_same_v<T, core::BlockEntity>) {
                return which == 0 ? &e.insert_point : nullptr;
            }
            if constexpr (std::is_same_v<T, core::Ellipse>) {
                return which == 0 ? &e.center : &e.major_axis;
            }
            return nullptr;
        },
        entity);
}

core::Color color_of(std::int64_t index) {
    if (index == 0) return core::Color::by_block();
    if (index <= 0 || index >= 256) return core::Color::by_layer();
    return core::Color::aci(static_cast<std::uint8_t>(index));
}

void apply_number(core::Entity& entity, std::int32_t code, double v) {
    if (code >= 10 && code <= 31) {
        const int which = (code % 10 == 0) ? 0 : (code % 10 == 1 ? 1 : -1);
        if (which < 0) return;
        core::Point3D* p = point_of(entity, which);
        if (!p) return;
        if (code < 20)
            p->x = v;
        else if (code < 30)
            p->y = v;
        else
            p->z = v;
        return;
    }
    core::visit_entity(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, core::Circle>) {
                if (code == 40) e.radius = v;
            } else if constexpr (std::is_same_v<T, core::Arc>) {
                if (code == 40) e.radius = v;
                if (code == 50) e.start_angle = v * kDegree;
                if (code == 51) e.end_angle = v * kDegree;
            } else if constexpr (std::is_same_v<T, core::TextEntity>) {
                if (code == 40) e.height = v;
                if (code == 50) e.rotation = v * kDegree;
            } else if constexpr (std::is_same_v<T, core::BlockEntity>) {
                if (code == 41) e.scale_x = v;
                if (code == 42) e.scale_y = v;
                if (code == 43) e.scale_z = v;
                if (code == 50) e.rotation = v * kDegree;
            } else if constexpr (std::is_same_v<T, core::Ellipse>) {
                if (code == 40) e.radius_ratio = v;
                if (code == 41) e.start_param = v;
                if (code == 42) e.end_param = v;
            } else if constexpr (std::is_same_v<T, core::Polyline>) {
                if (code == 70) {
                    e.closed = (static_cast<std::int64_t>(v) & 1) != 0;
                    e.linetype_generation = (static_cast<std::int64_t>(v) & 128) != 0;
                }
            }
        },
        entity);
}

void apply_text(core::Entity& entity, std::int32_t code, const std::string& text) {
    core::visit_entity(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, core::TextEntity>) {
                if (code == 1) e.text = text;
                if (code == 7) e.style_name = text;
            } else if constexpr (std::is_same_v<T, core::BlockEntity>) {
                if (code == 2) e.name = text;
            }
        },
        entity);
}

// Vertices from the 10/20/42 pairs in order: each 10 starts a vertex.
void apply_vertices(core::Polyline& pl, const GroupPairs& pairs) {
    std::vector<core::Point3D> vertices;
    std::vector<double> bulges;
    for (const auto& [code, value] : pairs) {
        auto v = number_of(value);
        if (!v) continue;
        if (code == 10) {
            vertices.push_back({*v, 0, 0});
            bulges.push_back(0);
        } else if (!vertices.empty() && code == 20) {
            vertices.back().y = *v;
        } else if (!vertices.empty() && code == 42) {
            bulges.back() = *v;
        }
    }
    if (vertices.empty()) return;
    pl.vertices = std::move(vertices);
    pl.bulges = std::move(bulges);
    pl.vertex_widths.clear();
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
            if constexpr (std::is_same_v<T, core::Polyline>)
                return e.is_3d ? "POLYLINE" : "LWPOLYLINE";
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
    if (key == "LWPOLYLINE" || key == "POLYLINE")
        return core::Entity{core::new_polyline({}, false)};
    if (key == "TEXT") return core::Entity{core::new_text(o, "", 2.5)};
    return std::nullopt;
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
        } else if (value.is(LispKind::Str)) {
            apply_text(entity, code, value.text());
        } else if (auto v = number_of(value)) {
            if (auto* pl = core::entity_if<core::Polyline>(&entity);
                pl && (code == 10 || code == 20 || code == 42)) {
                continue;
            }
            apply_number(entity, code, *v);
        }
    }
    if (auto* pl = core::entity_if<core::Polyline>(&entity)) apply_vertices(*pl, pairs);
    return std::nullopt;
}

}  // namespace cad::lisp
