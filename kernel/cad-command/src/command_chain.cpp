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
    const auto& segment = static_cast<const LineCommand&>(finished);
    if (segment.closed()) return std::nullopt;
    const auto id = finished.created_id();
    const auto* line =
        id ? cad::core::entity_if<cad::core::Line>(cad::core::get_entity(doc, *id)) : nullptr;
    if (!line) return std::nullopt;
    auto next = std::make_unique<LineCommand>();
    const cad::core::Point2D from{line->end.x, line->end.y};
    next->continue_chain(segment.chain(), from);
    return ChainLink{std::move(next), from};
}

std::optional<cad::core::Point2D> chain_point(const Command& running) {
    if (running.name() != "LINE" || is_finished(running.status())) return std::nullopt;
    return static_cast<const LineCommand&>(running).start();
}

}  // namespace cad::cmd
