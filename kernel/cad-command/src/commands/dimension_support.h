// Shared steps of the dimension commands: the object layout they share, adding a dimension and
// the plane measures of clicked points.
#pragma once

#include <cmath>
#include <optional>

#include "cad/cmd/command.h"
#include "cad/cmd/dimension_build.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"

namespace cad::cmd {

// A dimension command: a status, and the id of what it made or changed.
class DimensionCommand : public StatusCommand {
public:
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

protected:
    // Whether the input is a click to take: the Cancel variant cancels the command, and nothing
    // else (nor a click once it ended) is taken.
    bool clicked(const CommandInput& input) {
        if (input.kind == CommandInput::Kind::Cancel) status_ = CommandStatus::Cancelled;
        return input.kind == CommandInput::Kind::Point && !is_finished(status_);
    }
    // Adds the dimension, remembers it and completes.
    CommandResult finish(cad::core::Document& doc, cad::core::DimensionEntity dim);

    std::optional<cad::core::EntityId> created_;
};

inline cad::core::Point3D plane_point(const CommandInput& input) { return {input.x, input.y, 0.0}; }

inline double plane_distance(const cad::core::Point3D& a, const cad::core::Point3D& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The angle from c to p in (-π, π].
inline double direction_angle(const cad::core::Point3D& c, const cad::core::Point3D& p) {
    return std::atan2(p.y - c.y, p.x - c.x);
}

// The counter-clockwise sweep from one angle to another, in [0, 2π).
double ccw_sweep(double from, double to);

}  // namespace cad::cmd
