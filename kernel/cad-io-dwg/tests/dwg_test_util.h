// Shared helpers of the DWG reader tests: where the fixture drawings are, how a file is read, and
// how read values are compared with the truth files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cad/core/geometry.h"

namespace dwg_test {

namespace fs = std::filesystem;

// Drawings written by independent programs, kept in the repository.
inline fs::path fixtures_dir() { return VEXLORA_FIXTURES_DIR; }

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A read value against its truth, to a relative 1e-9.
inline void near(double got, double want, const std::string& what) {
    EXPECT_LE(std::fabs(got - want), 1e-9 * std::max(1.0, std::fabs(want)))
        << what << ": " << got << " vs " << want;
}

inline void near_point(const cad::core::Point3D& p, const nlohmann::json& want,
                       const std::string& what) {
    near(p.x, want[0].get<double>(), what + ".x");
    near(p.y, want[1].get<double>(), what + ".y");
    if (want.size() > 2) near(p.z, want[2].get<double>(), what + ".z");
}

}  // namespace dwg_test
