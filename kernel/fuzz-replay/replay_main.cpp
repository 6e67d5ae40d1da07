// Runs a fuzzing harness once over kept inputs (files, or every file of a folder) without
// libFuzzer, so the sanitizer build replays the regression cases and seeds without a clang build.
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The input being run, named by the alarm handler when one never ends.
const char* g_current = "";

void on_timeout(int) {
    constexpr char prefix[] = "fuzz replay: input ran past its time limit: ";
    (void)!write(2, prefix, sizeof prefix - 1);
    (void)!write(2, g_current, std::char_traits<char>::length(g_current));
    (void)!write(2, "\n", 1);
    _exit(1);
}

std::vector<std::filesystem::path> inputs_of(const std::vector<std::string>& args) {
    std::vector<std::filesystem::path> files;
    for (const auto& arg : args) {
        const std::filesystem::path path(arg);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> inside;
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (std::filesystem::is_regular_file(path)) {
            files.push_back(path);
        } else {
            std::fprintf(stderr, "fuzz replay: no such input: %s\n", arg.c_str());
            std::exit(2);
        }
    }
    return files;
}

}  // namespace

// Usage: <harness> [-timeout=SECONDS] [-max_len=BYTES] INPUT...
// Other libFuzzer flags are accepted and ignored, so one command line serves both drivers; like
// libFuzzer, an input longer than -max_len is cut to that length.
int main(int argc, char** argv) {
    unsigned timeout = 10;
    std::size_t max_len = 0;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-timeout=", 0) == 0)
            timeout = static_cast<unsigned>(std::strtoul(arg.c_str() + 9, nullptr, 10));
        else if (arg.rfind("-max_len=", 0) == 0)
            max_len = std::strtoull(arg.c_str() + 9, nullptr, 10);
        else if (arg.rfind("-", 0) != 0)
            args.push_back(arg);
    }
    const auto files = inputs_of(args);
    if (files.empty()) {
        std::fprintf(stderr, "fuzz replay: no inputs given\n");
        return 2;
    }
    std::signal(SIGALRM, on_timeout);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (max_len != 0 && bytes.size() > max_len) bytes.resize(max_len);
        const std::string name = file.string();
        g_current = name.c_str();
        alarm(timeout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        alarm(0);
    }
    std::printf("fuzz replay: %zu inputs ran\n", files.size());
    return 0;
}
