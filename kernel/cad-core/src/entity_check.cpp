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
using Reason = EntityValueFault::Reason;

// The field's name and the type of the record that directly holds it choose the rule. The first
// broken rule is returned. The linetype_scale and radius_ratio rules hold for whatever record has
// a field of that name.
template <typename Record>
std::optional<Reason> size_error(std::string_view field, double v) {
    constexpr bool round = std::is_same_v<Record, Circle> || std::is_same_v<Record, Arc>;
    constexpr bool text = std::is_same_v<Record, TextEntity> ||
                          std::is_same_v<Record, AttributeRef> ||
                          std::is_same_v<Record, AttDefEntity>;
    if (round && field == "radius" && v <= 0) return Reason::NotPositive;
    if (text && field == "height" && v < 0) return Reason::Negative;
    if (field == "linetype_scale" && v <= 0) return Reason::NotPositive;
    if (field == "radius_ratio" && (v <= 0 || v > 1)) return Reason::RatioOutOfRange;
    if (std::is_same_v<Record, BlockEntity> &&
        (field == "scale_x" || field == "scale_y" || field == "scale_z") && v == 0)
        return Reason::Zero;
    return std::nullopt;
}

// One walk over one entity. path names the value being visited, and each step that lengthens it
// must cut it back before returning. Field p in element 2 of list q grows as "q", "q[2]",
// "q[2].p". Faults collect in visiting order.
struct Checker {
    std::string path;
    std::vector<EntityValueFault> errors;

    // Records the fault and lets the walk go on, so one entity can yield several.
    void fail(Reason why) { errors.push_back({path.empty() ? std::string("value") : path, why}); }

    template <Reflected T>
    void record(const T& r) {
        for_each_field<T>([&](const auto& desc) {
            const std::size_t keep = path.size();
            // Only a nested field gets a dot, so a top-level name stands bare.
            if (!path.empty()) path += '.';
            path += desc.name;
            value(desc.get(r));
            // Sizes are checked only once finite, so an infinite radius is reported as NotFinite
            // and not as a bad size too. Doubles inside an optional or a list have no size rule
            // here.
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

    // A plain overload beats the generic template below, so colours, line weights and line types
    // get their own rule instead of a field-by-field walk.
    void value(const Color& c) {
        if (c.kind == Color::Kind::Aci && c.index == 0) fail(Reason::ColourIndexOutOfRange);
    }
    void value(const LineWeight& w) {
        if (w.kind != LineWeight::Kind::Value) return;
        // NaN fails both comparisons, hence the separate finite test. 0 and 2.11 themselves pass.
        if (!std::isfinite(w.mm) || w.mm < 0 || w.mm > 2.11) fail(Reason::LineWeightOutOfRange);
    }
    void value(LineType t) {
        // The cast to an unsigned type turns a negative value into a huge one, so this single
        // comparison catches both ends.
        if (static_cast<std::size_t>(t) >= kLineTypeNames.size()) fail(Reason::UnknownLinetype);
    }
    // Only the alternative now held is checked, and under the variant's own path.
    template <typename... A>
    void value(const std::variant<A...>& v) {
        std::visit([&](const auto& x) { value(x); }, v);
    }
    template <typename T>
    void value(const Boxed<T>& v) {
        value(*v);
    }

    // Takes the types without an overload of their own. A type that matches no branch is accepted
    // unchecked, so a new container type needs a branch here to have its contents checked.
    template <typename T>
    void value(const T& v) {
        if constexpr (std::is_same_v<T, double>) {
            if (!std::isfinite(v)) fail(Reason::NotFinite);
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
            // Only the mapped values are checked. They share the map's path, so a fault does not
            // tell which key it belongs to.
            for (const auto& [k, x] : v) value(x);
        } else if constexpr (Reflected<T>) {
            record(v);
        }
        // Flags, counts, texts, ids and handles hold any value of their type.
    }
};

std::vector<EntityValueFault> value_errors(const Entity& entity) {
    Checker check;
    visit_entity([&](const auto& e) { check.record(e); }, entity);
    // errors is a member of a local, not a local itself, so without std::move it would be copied.
    return std::move(check.errors);
}

}  // namespace

// Gives for example "radius: must be greater than 0".
std::string EntityValueFault::text() const {
    const char* what = "not a finite number";
    switch (reason) {
        case Reason::NotFinite:
            break;
        case Reason::NotPositive:
            what = "must be greater than 0";
            break;
        case Reason::Negative:
            what = "must not be negative";
            break;
        case Reason::RatioOutOfRange:
            what = "must lie in (0, 1]";
            break;
        case Reason::Zero:
            what = "must not be 0";
            break;
        case Reason::ColourIndexOutOfRange:
            what = "colour index must lie in 1..255";
            break;
        case Reason::LineWeightOutOfRange:
            what = "line weight must lie in 0..2.11 mm";
            break;
        case Reason::UnknownLinetype:
            what = "unknown linetype";
            break;
        case Reason::NotInDrawing:
            what = "not in the drawing";
            break;
    }
    return field + ": " + what;
}

// Refuses only what the edit brings in: faults that before already had are let through, and a null
// before excuses nothing. A fault holds path and reason but not the value, so a radius changed
// from -1 to -2 passes. Value faults are reported ahead of a missing layer or linetype.
std::optional<EntityValueFault> entity_value_fault(const Document& doc, const Entity& entity,
                                                   const Entity* before) {
    const std::vector<EntityValueFault> found = value_errors(entity);
    const std::vector<EntityValueFault> had =
        before ? value_errors(*before) : std::vector<EntityValueFault>{};
    for (const EntityValueFault& e : found) {
        if (std::find(had.begin(), had.end(), e) == had.end()) return e;
    }
    const LayerId layer = entity_props(entity).layer;
    // An entity already on a layer the table lacks may stay there, but may not be moved to another
    // such layer.
    if (!find_layer_by_id(doc.layers, layer) && (!before || entity_props(*before).layer != layer))
        return EntityValueFault{"layer", Reason::NotInDrawing};
    const std::string& linetype = entity_props(entity).rare().linetype_name;
    if (!linetype.empty() && !doc.linetypes.get(linetype) &&
        (!before || entity_props(*before).rare().linetype_name != linetype))
        return EntityValueFault{"linetype", Reason::NotInDrawing};
    return std::nullopt;
}

// The same check with the fault as text; nullopt means the entity is accepted.
std::optional<std::string> entity_value_error(const Document& doc, const Entity& entity,
                                              const Entity* before) {
    if (auto fault = entity_value_fault(doc, entity, before)) return fault->text();
    return std::nullopt;
}

}  // namespace cad::core
