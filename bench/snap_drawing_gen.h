// A dense generated drawing for the pointer benchmarks: short lines and arcs scattered over a
// square, deterministic, filed through the store so that the spatial index holds them all.
#pragma once

#include <cstddef>
#include <random>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"

namespace cad::bench {

inline constexpr double kSnapDrawingSide = 3000.0;

inline core::Document snap_drawing(std::size_t lines, std::size_t arcs) {
    core::Document doc = core::new_document();
    std::mt19937 rng(20240611u);
    std::uniform_real_distribution<double> coord(0.0, kSnapDrawingSide);
    std::uniform_real_distribution<double> offset(-20.0, 20.0);
    std::uniform_real_distribution<double> radius(1.0, 15.0);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    for (std::size_t i = 0; i < lines; ++i) {
        const double x = coord(rng), y = coord(rng);
        core::add_entity(doc, core::new_line({x, y, 0}, {x + offset(rng), y + offset(rng), 0}));
    }
    for (std::size_t i = 0; i < arcs; ++i) {
        const double a = angle(rng);
        core::add_entity(
            doc, core::new_arc({coord(rng), coord(rng), 0}, radius(rng), a, a + angle(rng)));
    }
    return doc;
}

}  // namespace cad::bench
