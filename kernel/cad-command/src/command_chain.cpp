// LINE chaining: the next segment starts where the last one ended (after ORTHOMODE squared it),
// so that the chain stays connected.
#include "cad/cmd/command_chain.h"

#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "commands/line_commands.h"

namespace cad::cmd {

std::optional<ChainLink> next_in_chain(const Command& finished, const cad::core::Document& doc) {
    if (finished.status() != CommandStatus::Completed || finished.name() != "LINE") {
        return std::nullopt;
    }
    const auto id = finished.created_id();
    const auto* line = id ? std::get_if<cad::core::Line>(cad::core::get_entity(doc, *id)) : nullptr;
    if (!line) return std::nullopt;
    auto next = std::make_unique<LineCommand>();
    if (!next->start_at_point(line->end.x, line->end.y)) return std::nullopt;
    return ChainLink{std::move(next), {line->end.x, line->end.y}};
}

}  // namespace cad::cmd
