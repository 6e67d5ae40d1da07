// Dimensions made from their points, each one undo step.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class DimensionsService : public EngineService {
public:
    using EngineService::EngineService;

    // Each adds one dimension as one undo step and answers {"entityId","message","status"};
    // points that are not finite, or a size that is not above 0, answer an error.
    // A linear (horizontal or vertical) or aligned dimension of the two points, its line
    // through (dx, dy).
    std::string dim_linear(double x1, double y1, double x2, double y2, double dx, double dy);
    std::string dim_aligned(double x1, double y1, double x2, double y2, double dx, double dy);
    // A radius or diameter dimension of the circle at (cx, cy).
    std::string dim_radius(double cx, double cy, double r);
    std::string dim_diameter(double cx, double cy, double d);

private:
    std::string add_dimension(core::DimensionEntity dim);
};

}  // namespace cad::wasm
