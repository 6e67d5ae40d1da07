// Dimensions placed directly from their points, each as one undo step, as the page's own
// dimension tools make them.
#include <cmath>

#include <nlohmann/json.hpp>

#include "cad/cmd/current_properties.h"
#include "cad/cmd/dimension_build.h"
#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using nlohmann::json;

namespace {

bool finite(std::initializer_list<double> values) {
    for (double v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

std::string DimensionsService::add_dimension(core::DimensionEntity dim) {
    // On the current layer, in the current colour and linetype, as the dimension commands make
    // them.
    const core::EntityId id = engine_.history().edit([&](core::Document& doc) {
        return cmd::add_with_current_properties(doc, core::Entity{std::move(dim)});
    });
    // An empty message lets the page say in its own language that the dimension was made.
    return json{{"status", "ok"}, {"entityId", id.to_string()}, {"message", ""}}.dump();
}

std::string DimensionsService::dim_linear(double x1, double y1, double x2, double y2, double dx,
                                          double dy) {
    if (!finite_arguments({x1, y1, x2, y2, dx, dy}))
        return not_finite_reply(engine_.commands().reply_language());
    if (!finite({x1, y1, x2, y2, dx, dy})) return refusal(cmd::MsgId::kDimensionBadPoints);
    return add_dimension(cmd::linear_dimension(doc(), {x1, y1, 0}, {x2, y2, 0}, {dx, dy, 0}));
}

std::string DimensionsService::dim_aligned(double x1, double y1, double x2, double y2, double dx,
                                           double dy) {
    if (!finite_arguments({x1, y1, x2, y2, dx, dy}))
        return not_finite_reply(engine_.commands().reply_language());
    if (!finite({x1, y1, x2, y2, dx, dy})) return refusal(cmd::MsgId::kDimensionBadPoints);
    return add_dimension(cmd::aligned_dimension(doc(), {x1, y1, 0}, {x2, y2, 0}, {dx, dy, 0}));
}

// The text stands beside the circle on the right, where DIMEDIT's Home puts it back.
std::string DimensionsService::dim_radius(double cx, double cy, double r) {
    if (!finite_arguments({cx, cy, r}))
        return not_finite_reply(engine_.commands().reply_language());
    if (!finite({cx, cy, r}) || !(r > 0)) return refusal(cmd::MsgId::kDimensionBadRadius);
    return add_dimension(
        cmd::circle_dimension(doc(), {cx, cy, 0}, r, {cx + 1.5 * r, cy, 0}, false));
}

std::string DimensionsService::dim_diameter(double cx, double cy, double d) {
    if (!finite_arguments({cx, cy, d}))
        return not_finite_reply(engine_.commands().reply_language());
    if (!finite({cx, cy, d}) || !(d > 0)) return refusal(cmd::MsgId::kDimensionBadDiameter);
    const double r = d / 2;
    return add_dimension(cmd::circle_dimension(doc(), {cx, cy, 0}, r, {cx + 2 * r, cy, 0}, true));
}

}  // namespace cad::wasm
