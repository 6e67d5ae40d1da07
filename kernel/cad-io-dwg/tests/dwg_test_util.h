// Shared helpers of the DWG reader tests: where the fixture drawings are and how a file is read.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace dwg_test {

namespace fs = std::filesystem;

// The DWG fixtures: VEXLORA_FIXTURES, the repository's tests/fixtures, or shared/fixtures
// beside the checkout or above it.
inline fs::path fixtures_dir() {
    if (const char* env = std::getenv("VEXLORA_FIXTURES")) return env;
    const fs::path own = fs::path(VEXLORA_SOURCE_DIR) / "tests" / "fixtures";
    if (fs::is_directory(own / "dwg")) return own;
    for (fs::path p = VEXLORA_SOURCE_DIR; !p.empty(); p = p.parent_path()) {
        if (fs::is_directory(p / "shared" / "fixtures" / "dwg")) return p / "shared" / "fixtures";
        if (p == p.parent_path()) break;
    }
    return VEXLORA_FIXTURES_DIR;
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace dwg_test
