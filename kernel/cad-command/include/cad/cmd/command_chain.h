// Commands that go on after they complete: a finished LINE starts the next segment from its end,
// so that clicks and typed points draw a connected chain until Enter or Escape.
#pragma once

#include <memory>
#include <optional>

#include "cad/cmd/command.h"
#include "cad/core/geometry.h"

namespace cad::cmd {

struct ChainLink {
    std::unique_ptr<Command> command;  // already running from `from`
    cad::core::Point2D from;
};

// The command that continues a Completed one, or none when it does not chain (or what it drew
// is gone).
std::optional<ChainLink> next_in_chain(const Command& finished, const cad::core::Document& doc);

// Where the running LINE's next segment starts (after U took one back, the start of that one);
// none for other commands or before the first point.
std::optional<cad::core::Point2D> chain_point(const Command& running);

}  // namespace cad::cmd
