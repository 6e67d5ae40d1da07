// The engine's grips: the grip entity, the chosen grip and mode, and the edit that drags it (the
// geometry per kind lives with the entities, in entity_grips).
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cad/core/entity_check.h"
#include "cad/core/entity_grips.h"
#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

constexpr std::array<const char*, 5> kGripModes = {"Stretch", "Move", "Rotate", "Scale", "Mirror"};

}  // namespace

std::string CadEngine::grips_for(const std::string& id) {
    auto parsed = parse_entity_id(id);
    const Entity* e = parsed ? get_entity(doc_, *parsed) : nullptr;
    if (!e) return "[]";
    if (grip_entity_ != parsed) {
        grip_entity_ = parsed;
        grip_index_.reset();
        grip_mode_ = 0;
    }
    json out = json::array();
    int index = 0;
    for (const Grip& g : entity_grips(*e)) {
        out.push_back({{"x", g.x}, {"y", g.y}, {"index", index++}, {"type", g.type}});
    }
    return out.dump();
}

std::string CadEngine::grip_select(int index) {
    const Entity* e = grip_entity_ ? get_entity(doc_, *grip_entity_) : nullptr;
    if (!e) return json{{"status", "error"}, {"message", "no grip entity"}}.dump();
    if (index < 0 || static_cast<std::size_t>(index) >= entity_grips(*e).size()) {
        return json{{"status", "error"}, {"message", "no such grip"}}.dump();
    }
    grip_index_ = index;
    return R"({"status":"ok"})";
}

std::string CadEngine::grip_cycle_mode() {
    grip_mode_ = (grip_mode_ + 1) % static_cast<int>(kGripModes.size());
    return json{{"status", "ok"}, {"mode", kGripModes[grip_mode_]}}.dump();
}

std::string CadEngine::grip_edit_drag(double x, double y) {
    const char* mode = kGripModes[grip_mode_];
    auto fail = [&](const char* message) {
        grip_index_.reset();
        return json{{"status", "error"}, {"mode", mode}, {"message", message}}.dump();
    };
    if (!std::isfinite(x) || !std::isfinite(y)) return fail("bad point");
    Entity* e = grip_entity_ ? get_entity(doc_, *grip_entity_) : nullptr;
    if (!e || !grip_index_) return fail("no grip selected");
    if (const Layer* l = find_layer_by_id(doc_.layers, entity_props(*e).layer); l && l->locked) {
        return fail("entity is on a locked layer");
    }
    Entity edited = *e;
    if (auto why = grip_edit(edited, static_cast<std::size_t>(*grip_index_),
                             static_cast<GripMode>(grip_mode_), x, y)) {
        return fail(std::string(*why).c_str());
    }
    // A drag may make a value no drawing holds (a circle dragged to nothing, a point beyond
    // what a double holds after a scale): the edit is refused and the record stays as it was.
    if (auto bad = entity_value_error(doc_, edited, e)) return fail(("bad value: " + *bad).c_str());
    {
        EditScope scope(*this);
        replace_entity(doc_, *grip_entity_, std::move(edited));
    }
    grip_index_.reset();
    grip_mode_ = 0;
    return json{{"status", "ok"}, {"mode", mode}, {"message", ""}}.dump();
}

}  // namespace cad::wasm
