// Helpers for the engine tests: entities added the way commands add them (through the store
// inside one edit, so one undo step), and JSON replies parsed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"

namespace engine_test {

using namespace cad::core;
using cad::wasm::CadEngine;
using nlohmann::json;

template <typename T>
EntityId add(CadEngine& e, T record, const char* layer = "0") {
    record.props.layer = e.document().layers.get(layer)->id;
    return e.edit([&](Document& doc) { return add_entity(doc, Entity{std::move(record)}); });
}

inline json j(const std::string& text) { return json::parse(text); }

inline Line line(double x1, double y1, double x2, double y2) {
    return new_line({x1, y1, 0}, {x2, y2, 0});
}

}  // namespace engine_test
