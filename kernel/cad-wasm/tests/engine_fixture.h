// Helpers for the engine tests: entities added the way commands add them (through the store
// inside one edit, so one undo step), and JSON replies parsed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"

namespace engine_test {

using namespace cad::core;
using cad::wasm::CadEngine;
using nlohmann::json;

template <typename T>
EntityId add(CadEngine& e, T record, const char* layer = "0") {
    record.props.layer = e.document().layers.get(layer)->id;
    return e.history().edit(
        [&](Document& doc) { return add_entity(doc, Entity{std::move(record)}); });
}

inline json j(const std::string& text) { return json::parse(text); }

inline Line line(double x1, double y1, double x2, double y2) {
    return new_line({x1, y1, 0}, {x2, y2, 0});
}

// A drawing as undo must give it back: the counters that only ever grow (handles, table entry
// numbers) are taken from the other side, everything else must match member by member.
inline std::vector<std::string> undo_differences(const Document& got, const Document& want) {
    Document counted = got;
    counted.next_handle = want.next_handle;
    counted.layers.next_id = want.layers.next_id;
    counted.block_definitions.next_id = want.block_definitions.next_id;
    counted.linetypes.next_id = want.linetypes.next_id;
    counted.text_styles.next_id = want.text_styles.next_id;
    counted.dim_styles.next_id = want.dim_styles.next_id;
    return differing_members(counted, want);
}

}  // namespace engine_test
