// Reading the "sel:" argument that carries the ids selected before a command started.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/cmd/command_text.h"
#include "cad/core/ids.h"

namespace cad::cmd {

// The ids after "sel:", split at blanks, commas and semicolons, in order (pieces that are no id
// are skipped); none when the text does not start with "sel:".
inline std::optional<std::vector<cad::core::EntityId>> selection_argument(std::string_view text) {
    text = trim(text);
    if (text.substr(0, 4) != "sel:") return std::nullopt;
    std::string rest(text.substr(4));
    for (char& c : rest) {
        if (c == ',' || c == ';') c = ' ';
    }
    std::vector<cad::core::EntityId> ids;
    for (std::string_view piece : split_words(rest)) {
        if (auto id = cad::core::parse_entity_id(piece)) ids.push_back(*id);
    }
    return ids;
}

}  // namespace cad::cmd
