// The DXF files of independent programs the tests read (the repository's tests/fixtures), and
// the small file and process helpers of the suites that compare them with ezdxf.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cad::dxf::fixtures {

namespace fs = std::filesystem;

inline fs::path fixtures_dir() { return VEXLORA_FIXTURES_DIR; }

// The .dxf files of a folder in name order.
inline std::vector<fs::path> dxf_files(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".dxf") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<fs::path> dxf_fixtures() { return dxf_files(fixtures_dir() / "dxf"); }

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs a shell command and answers its standard output and exit status.
inline std::pair<std::string, int> run_command(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {out, -1};
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    return {out, pclose(pipe)};
}

}  // namespace cad::dxf::fixtures
