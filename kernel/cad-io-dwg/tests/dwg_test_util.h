// Shared helpers of the DWG reader tests: where the fixture drawings are and how a file is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace dwg_test {

namespace fs = std::filesystem;

// Drawings written by independent programs, kept in the repository.
inline fs::path fixtures_dir() { return VEXLORA_FIXTURES_DIR; }

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace dwg_test
