// Shared steps of the dimension commands.
#include "dimension_support.h"

#include <numbers>

#include "cad/core/entity_store.h"

namespace cad::cmd {

using namespace cad::core;

// Stores a finished dimension and reports its id through both created_ and the result, and
// measures the sweep between two angles.
CommandResult DimensionCommand::finish(Document& doc, DimensionEntity dim) {
    const EntityId id = add_entity(doc, std::move(dim));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

double ccw_sweep(double from, double to) {
    constexpr double kTwoPi = 2 * std::numbers::pi;
    double s = std::fmod(to - from, kTwoPi);
    // fmod keeps the sign of the difference: from 3 to 1 leaves -2, lifted to about 4.28.
    if (s < 0) s += kTwoPi;
    return s;
}

}  // namespace cad::cmd
