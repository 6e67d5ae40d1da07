// The engine's grips: the grip entity, the chosen grip and mode, and the edit that drags it (the
// geometry per kind lives with the entities, in entity_grips).
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cad/core/entity_check.h"
#include "cad/core/entity_grips.h"
#include "cad/core/entity_store.h"
#include "cad/edit/hatch_paths.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

constexpr std::array<const char*, 5> kGripModes = {"Stretch", "Move", "Rotate", "Scale", "Mirror"};

// The map a drag of a grip that stands for the whole record makes of it (a hatch has only its
// centre grip), as grip_edit makes it; none for a drag it refuses.
std::optional<cad::edit::PlaneMap> whole_grip_map(const Grip& g, GripMode mode, double x,
                                                  double y) {
    const double dx = x - g.x, dy = y - g.y;
    switch (mode) {
        case GripMode::Stretch:
        case GripMode::Move:
            return cad::edit::PlaneMap::translation({dx, dy});
        case GripMode::Rotate:
            return cad::edit::PlaneMap::rotation({g.x, g.y}, std::atan2(dy, dx));
        case GripMode::Scale:
            return cad::edit::PlaneMap::scaling({g.x, g.y}, std::hypot(dx, dy));
        case GripMode::Mirror:
            return cad::edit::PlaneMap::mirroring({g.x, g.y}, {x, y});
    }
    return std::nullopt;
}

}  // namespace

std::string SelectionService::grips_for(const std::string& id) {
    auto parsed = parse_entity_id(id);
    const Entity* e = parsed ? get_entity(doc(), *parsed) : nullptr;
    if (!e) return "[]";
    if (state().grip_entity != parsed) {
        state().grip_entity = parsed;
        state().grip_index.reset();
        state().grip_mode = 0;
    }
    json out = json::array();
    int index = 0;
    for (const Grip& g : entity_grips(*e)) {
        out.push_back({{"x", g.x}, {"y", g.y}, {"index", index++}, {"type", g.type}});
    }
    return out.dump();
}

std::string SelectionService::grip_select(int index) {
    const Entity* e = state().grip_entity ? get_entity(doc(), *state().grip_entity) : nullptr;
    if (!e) return refusal(cmd::MsgId::kGripNoEntity);
    if (index < 0 || static_cast<std::size_t>(index) >= entity_grips(*e).size()) {
        return refusal(cmd::MsgId::kGripNoSuchGrip);
    }
    state().grip_index = index;
    return R"({"status":"ok"})";
}

std::string SelectionService::grip_cycle_mode() {
    state().grip_mode = (state().grip_mode + 1) % static_cast<int>(kGripModes.size());
    return json{{"status", "ok"}, {"mode", kGripModes[state().grip_mode]}}.dump();
}

std::string SelectionService::grip_edit_drag(double x, double y) {
    if (!finite_arguments({x, y})) return not_finite_reply(engine_.commands().reply_language());
    const char* mode = kGripModes[state().grip_mode];
    auto fail = [&](const char* message) {
        state().grip_index.reset();
        return json{{"status", "error"}, {"mode", mode}, {"message", message}}.dump();
    };
    if (!std::isfinite(x) || !std::isfinite(y)) return fail("bad point");
    Entity* e = state().grip_entity ? get_entity(doc(), *state().grip_entity) : nullptr;
    if (!e || !state().grip_index) return fail("no grip selected");
    if (const Layer* l = find_layer_by_id(doc().layers, entity_props(*e).layer); l && l->locked) {
        return fail("entity is on a locked layer");
    }
    Entity edited = *e;
    const auto index = static_cast<std::size_t>(*state().grip_index);
    const auto grip_mode = static_cast<GripMode>(state().grip_mode);
    // A hatch's kept paths follow its edit, so that its arcs are still saved as arcs.
    std::optional<cad::edit::PlaneMap> hatch_map;
    if (entity_if<Hatch>(e)) {
        const auto grips = entity_grips(*e);
        if (index < grips.size()) hatch_map = whole_grip_map(grips[index], grip_mode, x, y);
    }
    if (auto why = grip_edit(edited, index, grip_mode, x, y)) {
        return fail(std::string(*why).c_str());
    }
    // A drag may make a value no drawing holds (a circle dragged to nothing, a point beyond
    // what a double holds after a scale): the edit is refused and the record stays as it was.
    if (auto bad = entity_value_error(doc(), edited, e))
        return fail(("bad value: " + *bad).c_str());
    {
        HistoryService::EditScope scope(engine_);
        replace_entity(doc(), *state().grip_entity, std::move(edited));
        if (hatch_map)
            cad::edit::carry_hatch_paths(doc(), *state().grip_entity, *state().grip_entity,
                                         *hatch_map);
    }
    state().grip_index.reset();
    state().grip_mode = 0;
    return json{{"status", "ok"}, {"mode", mode}, {"message", ""}}.dump();
}

}  // namespace cad::wasm
