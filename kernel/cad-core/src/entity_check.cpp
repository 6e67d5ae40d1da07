// entity_value_error: a walk over the record's field tables that stops at the first value no
// drawing may hold, so that edits refuse it instead of storing it.
#include "cad/core/entity_check.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cad/core/entity_reflect.h"

namespace cad::core {

namespace {

// Sizes with a range: a circle's or arc's radius is positive; a text's height is not negative
// (0: the style's); the scale of line patterns is positive; an ellipse's ratio lies in (0, 1];
// a reference's scale is never 0.
template <typename Record>
std::optional<std::string> size_error(std::string_view field, double v) {
    constexpr bool round = std::is_same_v<Record, Circle> || std::is_same_v<Record, Arc>;
    constexpr bool text = std::is_same_v<Record, TextEntity> ||
                          std::is_same_v<Record, AttributeRef> ||
                          std::is_same_v<Record, AttDefEntity>;
    if (round && field == "radius" && v <= 0) return "must be greater than 0";
    if (text && field == "height" && v < 0) return "must not be negative";
    if (field == "linetype_scale" && v <= 0) return "must be greater than 0";
    if (field == "radius_ratio" && (v <= 0 || v > 1)) return "must lie in (0, 1]";
    if (std::is_same_v<Record, BlockEntity> &&
        (field == "scale_x" || field == "scale_y" || field == "scale_z") && v == 0)
        return "must not be 0";
    return std::nullopt;
}

struct Checker {
    std::string path;
    std::vector<std::string> errors;

    void fail(std::string what) {
        errors.push_back((path.empty() ? std::string("value") : path) + ": " + what);
    }

    template <Reflected T>
    void record(const T& r) {
        for_each_field<T>([&](const auto& desc) {
            const std::size_t keep = path.size();
            if (!path.empty()) path += '.';
            path += desc.name;
            value(desc.get(r));
            if (const auto* d = as_double(desc.get(r)); d && std::isfinite(*d)) {
                if (auto e = size_error<T>(desc.name, *d)) fail(*e);
            }
            path.resize(keep);
        });
    }

    template <typename M>
    static const double* as_double(const M& m) {
        if constexpr (std::is_same_v<M, double>) {
            return &m;
        } else {
            return nullptr;
        }
    }

    void value(const Color& c) {
        if (c.kind == Color::Kind::Aci && c.index == 0) fail("colour index must lie in 1..255");
    }
    void value(const LineWeight& w) {
        if (w.kind != LineWeight::Kind::Value) return;
        if (!std::isfinite(w.mm) || w.mm < 0 || w.mm > 2.11)
            fail("line weight must lie in 0..2.11 mm");
    }
    void value(LineType t) {
        if (static_cast<std::size_t>(t) >= kLineTypeNames.size()) fail("unknown linetype");
    }
    template <typename... A>
    void value(const std::variant<A...>& v) {
        std::visit([&](const auto& x) { value(x); }, v);
    }
    template <typename T>
    void value(const Boxed<T>& v) {
        value(*v);
    }

    template <typename T>
    void value(const T& v) {
        if constexpr (std::is_same_v<T, double>) {
            if (!std::isfinite(v)) fail("not a finite number");
        } else if constexpr (is_vector<T>::value) {
            const std::size_t keep = path.size();
            for (std::size_t i = 0; i < v.size(); ++i) {
                path += '[' + std::to_string(i) + ']';
                value(v[i]);
                path.resize(keep);
            }
        } else if constexpr (is_optional<T>::value) {
            if (v) value(*v);
        } else if constexpr (is_pair<T>::value) {
            value(v.first);
            value(v.second);
        } else if constexpr (is_map<T>::value) {
            for (const auto& [k, x] : v) value(x);
        } else if constexpr (Reflected<T>) {
            record(v);
        }
        // Flags, counts, texts, ids and handles hold any value of their type.
    }
};

std::vector<std::string> value_errors(const Entity& entity) {
    Checker check;
    visit_entity([&](const auto& e) { check.record(e); }, entity);
    return std::move(check.errors);
}

}  // namespace

std::optional<std::string> entity_value_error(const Document& doc, const Entity& entity,
                                              const Entity* before) {
    const std::vector<std::string> found = value_errors(entity);
    const std::vector<std::string> had =
        before ? value_errors(*before) : std::vector<std::string>{};
    for (const std::string& e : found) {
        if (std::find(had.begin(), had.end(), e) == had.end()) return e;
    }
    const LayerId layer = entity_props(entity).layer;
    if (!find_layer_by_id(doc.layers, layer) && (!before || entity_props(*before).layer != layer))
        return "layer: not in the drawing";
    const std::string& linetype = entity_props(entity).rare().linetype_name;
    if (!linetype.empty() && !doc.linetypes.get(linetype) &&
        (!before || entity_props(*before).rare().linetype_name != linetype))
        return "linetype: not in the drawing";
    return std::nullopt;
}

}  // namespace cad::core
