// Records of the views and viewport-configurations tables, and the annotation scale list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cad/core/geometry.h"

namespace cad::core {

// A viewport configuration ("*ACTIVE" in a new drawing).
struct VPort {
    Point2D lower_left{0.0, 0.0};
    Point2D upper_right{1.0, 1.0};
    Point2D view_center{0.0, 0.0};
    // View settings the kernel only carries between reader and writer.
    std::array<double, 14> view_settings{0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 50, 0, 0};
    double view_height = 100.0;
    double aspect_ratio = 1.0;
    std::array<double, 4> grid_settings{0, 0, 1, 1};
    std::string name;
    std::array<std::uint8_t, 3> flags{1, 0, 0};

    bool operator==(const VPort&) const = default;
};

struct NamedView {
    Point2D center;
    double height = 0.0;
    double width = 0.0;
    Point3D target;
    Point3D direction{0.0, 0.0, 1.0};
    double lens_length = 50.0;
    double front_clip = 0.0;
    double back_clip = 0.0;
    double twist = 0.0;
    std::string name;

    bool operator==(const NamedView&) const = default;
};

struct AnnotationScale {
    std::string name;  // "1:50"
    double paper_units = 1.0;
    double drawing_units = 1.0;

    bool operator==(const AnnotationScale&) const = default;
};

struct AnnotationScales {
    std::vector<AnnotationScale> scales;
    std::string current = "1:1";

    bool operator==(const AnnotationScales&) const = default;
};

}  // namespace cad::core
