// The definitions an entity record names by name: the blocks it places, the text, dimension and
// multiline styles it is drawn with. Copying records into another drawing (paste, WBLOCK) must
// carry these along, and both roads read them from this one list.
#pragma once

#include <string>

#include "cad/core/entity.h"

namespace cad::core {

enum class NamedDefinition { Block, TextStyle, DimStyle, MlineStyle };

// Calls `f(kind, name)` for each definition the record names; names may be empty.
template <typename F>
void for_each_named_definition(const Entity& entity, F&& f) {
    visit_entity(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, BlockEntity>) {
                f(NamedDefinition::Block, e.name);
            } else if constexpr (std::is_same_v<T, TextEntity>) {
                f(NamedDefinition::TextStyle, e.style_name);
            } else if constexpr (std::is_same_v<T, AttDefEntity>) {
                f(NamedDefinition::TextStyle, e.text_style);
            } else if constexpr (std::is_same_v<T, DimensionEntity>) {
                f(NamedDefinition::DimStyle, e.style_name);
            } else if constexpr (std::is_same_v<T, MlineEntity>) {
                f(NamedDefinition::MlineStyle, e.style_name);
            } else if constexpr (std::is_same_v<T, MLeaderEntity>) {
                f(NamedDefinition::TextStyle, e.style.text_style);
                if (const auto* b = std::get_if<MLeaderContentBlock>(&e.content))
                    f(NamedDefinition::Block, b->block_name);
            }
        },
        entity);
}

}  // namespace cad::core
