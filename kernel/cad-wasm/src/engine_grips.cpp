// The engine's grips: the grip entity, the chosen grip and mode, and the edit that drags it (the
// geometry per kind lives with the entities, in entity_grips).
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cad/cmd/library_messages.h"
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

// The grip code's reasons for doing nothing, in the interface language.
cmd::Message grip_refusal(std::string_view why) {
    if (why == "no such grip") return cmd::msg(cmd::MsgId::kGripNoSuchGrip);
    if (why == "scale factor must be above 0") return cmd::msg(cmd::MsgId::kGripScaleNotPositive);
    if (why == "mirror line needs two points")
        return cmd::msg(cmd::MsgId::kGripMirrorNeedsTwoPoints);
    return cmd::verbatim(std::string(why));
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
    auto fail = [&](const cmd::Message& message) {
        state().grip_index.reset();
        json out{{"status", "error"}, {"mode", mode}};
        add_message_fields(out, message, {}, engine_.commands().reply_language());
        return out.dump();
    };
    Entity* e = state().grip_entity ? get_entity(doc(), *state().grip_entity) : nullptr;
    if (!e || !state().grip_index) return fail(cmd::msg(cmd::MsgId::kGripNoneSelected));
    if (const Layer* l = find_layer_by_id(doc().layers, entity_props(*e).layer); l && l->locked) {
        return fail(cmd::msg(cmd::MsgId::kEntityPropertyLockedLayer));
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
        return fail(grip_refusal(*why));
    }
    // A drag may make a value no drawing holds (a circle dragged to nothing, a point beyond
    // what a double holds after a scale): the edit is refused and the record stays as it was.
    if (auto bad = entity_value_fault(doc(), edited, e))
        return fail(
            cmd::msg(cmd::MsgId::kEntityPropertyBadValue, cmd::entity_value_fault_message(*bad)));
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
