// Small readers of the page's arguments shared by the engine's files: id lists as JSON text,
// numbers as text, switches and colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/core/entity_properties.h"
#include "cad/core/ids.h"

namespace cad::wasm {

// A JSON array of id texts; anything else is an empty list, texts that are no id are skipped.
std::vector<core::EntityId> parse_id_list(const std::string& json_text);

// The whole text as a finite real (surrounding white space allowed), or none.
std::optional<double> parse_real(std::string_view text);

// "1" or "true" (any case) is on, every other text off.
bool parse_switch(std::string_view text);

// "ByLayer", "ByBlock", an index 0 to 256 (0 ByBlock, 256 ByLayer), "#RRGGBB" or "r,g,b".
std::optional<core::Color> parse_color(std::string_view text);

std::string id_text(const core::EntityId& id);
std::string ids_json(const std::vector<core::EntityId>& ids);
// The same into `out`, whose room is kept: a reply written again and again into one buffer
// touches no fresh memory, which for a whole large drawing's ids costs more than writing them.
void write_ids_json(const std::vector<core::EntityId>& ids, std::string& out);
// The ids' texts with a comma between ("" for none) into `out`: a list the page takes in one
// split, where JSON would cost it a parse of every quoted id.
void write_packed_ids(const std::vector<core::EntityId>& ids, std::string& out);

}  // namespace cad::wasm
