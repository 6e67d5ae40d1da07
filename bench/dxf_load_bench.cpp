// First-load figures of the DXF reader on generated drawings of 10, 50 and 150 MB: each load runs
// in a fresh process, beside a bare floor (read the file, split the lines, convert the numbers)
// measured in the same run, and dxflib's callback-only read when it is installed. Prints the
// time, MB/s, the ratio to the floor and the peak memory the load adds to the program at rest
// against the file, each beside its goal.
#include <fast_float/fast_float.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cad/wasm/cad_engine.h"
#include "dxf_drawing_gen.h"

#ifdef VEXLORA_HAVE_DXFLIB
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Entities of the generator's mix per MB of text.
constexpr double kEntitiesPerMb = 7000.0;
constexpr int kRuns = 3;

std::string read_file(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        text.resize(static_cast<std::size_t>(std::max(0L, std::ftell(f))));
        std::fseek(f, 0, SEEK_SET);
        text.resize(std::fread(text.data(), 1, text.size(), f));
        std::fclose(f);
    }
    return text;
}

double peak_rss_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

bool is_real_code(int code) {
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
           (code >= 210 && code <= 239) || (code >= 1010 && code <= 1059);
}
bool is_int_code(int code) {
    return (code >= 60 && code <= 99) || (code >= 160 && code <= 179) ||
           (code >= 270 && code <= 289) || (code >= 370 && code <= 389) ||
           (code >= 400 && code <= 409) || (code >= 420 && code <= 429) ||
           (code >= 440 && code <= 459) || (code >= 1060 && code <= 1071);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// What any reader must do at least: read the file, split it into lines and convert the numbers,
// reals with the C library's strtod (the floor the goals are set against) or with fast_float
// (a stricter floor, printed beside it).
double floor_pass(const std::string& path, bool fast_reals) {
    const std::string text = read_file(path);
    const char* p = text.data();
    const char* end = p + text.size();
    double sum = 0;
    int code = 0;
    bool value_line = false;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) nl = end;
        const std::string_view line = trim(std::string_view(p, nl - p));
        if (!value_line) {
            std::from_chars(line.data(), line.data() + line.size(), code);
        } else if (is_real_code(code)) {
            double v = 0;
            if (fast_reals) {
                fast_float::from_chars(line.data(), line.data() + line.size(), v);
            } else {
                // The line ends at its line break, where strtod stops.
                v = std::strtod(line.data(), nullptr);
            }
            sum += v;
        } else if (is_int_code(code)) {
            long v = 0;
            std::from_chars(line.data(), line.data() + line.size(), v);
            sum += static_cast<double>(v);
        }
        value_line = !value_line;
        p = nl + 1;
    }
    return sum;
}

// One measurement in this (fresh) process; prints "seconds peak_bytes".
int child(const std::string& mode, const std::string& path) {
    const auto start = Clock::now();
    std::optional<Clock::time_point> loaded;
    if (mode == "rest") {
        // The program itself, before it reads anything: runtime, libraries and its own pages.
    } else if (mode == "floor" || mode == "floor-fast") {
        volatile double sink = floor_pass(path, mode == "floor-fast");
        (void)sink;
    } else if (mode == "load" || mode == "reopen") {
        cad::wasm::CadEngine engine;
        std::string text = read_file(path);
        // A page or host hands its text over and keeps no copy; the reopen keeps one to read
        // the drawing a second time.
        std::string reply = mode == "load" ? engine.files().load_dxf(std::move(text))
                                           : engine.files().load_dxf(text);
        if (reply.find("\"ok\"") == std::string::npos) {
            std::fprintf(stderr, "load_dxf failed: %.200s\n", reply.c_str());
            return 1;
        }
        // Putting the drawing away again when the engine goes is not part of loading it.
        loaded = Clock::now();
        if (mode == "reopen") {
            // A second open of the same drawing while the first is held: only this one is timed.
            const auto again = Clock::now();
            reply = engine.files().load_dxf(std::move(text));
            std::printf("%.6f %.0f\n", std::chrono::duration<double>(Clock::now() - again).count(),
                        peak_rss_bytes());
            return 0;
        }
#ifdef VEXLORA_HAVE_DXFLIB
    } else if (mode == "dxflib") {
        DL_CreationAdapter adapter;
        DL_Dxf dxf;
        if (!dxf.in(path, &adapter)) return 1;
#endif
    } else {
        return 2;
    }
    std::printf("%.6f %.0f\n",
                std::chrono::duration<double>(loaded.value_or(Clock::now()) - start).count(),
                peak_rss_bytes());
    return 0;
}

struct Figure {
    double seconds = 0;
    double peak = 0;
};

// Runs one measurement in a fresh process of this program.
bool measure(const std::string& mode, const std::string& path, Figure& out) {
    char out_path[] = "/tmp/vexlora-bench-XXXXXX";
    const int fd = mkstemp(out_path);
    if (fd < 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    std::string self = "/proc/self/exe";
    std::vector<std::string> args = {self, "--child", mode, path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    const bool spawned =
        posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (spawned) waitpid(pid, &status, 0);
    close(fd);
    const std::string reply = read_file(out_path);
    std::remove(out_path);
    if (!spawned || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return std::sscanf(reply.c_str(), "%lf %lf", &out.seconds, &out.peak) == 2;
}

// The median of a few fresh-process runs (by time; the peak of the same run).
bool median_of(const std::string& mode, const std::string& path, int runs, Figure& out) {
    std::vector<Figure> figures;
    for (int i = 0; i < runs; ++i) {
        Figure f;
        if (!measure(mode, path, f)) return false;
        figures.push_back(f);
    }
    std::sort(figures.begin(), figures.end(),
              [](const Figure& a, const Figure& b) { return a.seconds < b.seconds; });
    out = figures[figures.size() / 2];
    return true;
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3]);
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    std::printf("DXF first load, each run in a fresh process (median of %d)\n", kRuns);
    // The memory goals count what a load adds to the program at rest (its runtime, libraries
    // and code pages, the same whatever the file), as the page's goals count the module's heap
    // and not its code; the engine the load builds is counted with the load.
    Figure rest;
    if (!median_of("rest", "/dev/null", kRuns, rest)) {
        std::printf("the program at rest could not be measured\n");
        return 1;
    }
    std::printf("  the program at rest: %.1f MB\n", rest.peak / 1e6);
    std::vector<std::pair<double, double>> growth;  // (MB, seconds of the load)
    int status = 0;
    for (const int target_mb : {10, 50, 150}) {
        const auto entities = static_cast<std::size_t>(target_mb * kEntitiesPerMb);
        const std::string path = dir + "/vexlora-bench-" + std::to_string(target_mb) + "mb.dxf";
        double mb = 0;
        {
            const std::string text = cad::bench::generate_dxf_drawing(entities);
            mb = static_cast<double>(text.size()) / 1e6;
            std::ofstream(path, std::ios::binary)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        Figure floor, fast_floor, load;
        const bool full = target_mb == 50;
        if (!median_of("floor", path, kRuns, floor) ||
            !median_of("floor-fast", path, kRuns, fast_floor) ||
            !median_of("load", path, full ? kRuns : 1, load)) {
            std::printf("%d MB: a measurement failed\n", target_mb);
            std::remove(path.c_str());
            status = 1;
            continue;
        }
        growth.emplace_back(mb, load.seconds);
        const double ratio = load.seconds / floor.seconds;
        const double peak_ratio = (load.peak - rest.peak) / (mb * 1e6);
        std::printf("%6.1f MB, %zu entities\n", mb, entities);
        std::printf("  floor (read, split, strtod)   %8.0f ms %7.1f MB/s\n", floor.seconds * 1e3,
                    mb / floor.seconds);
        std::printf("  floor with fast_float         %8.0f ms %7.1f MB/s  (load %.2fx it)\n",
                    fast_floor.seconds * 1e3, mb / fast_floor.seconds,
                    load.seconds / fast_floor.seconds);
        std::printf(
            "  load_dxf (whole document)     %8.0f ms %7.1f MB/s  %.2fx the floor "
            "(goal <= 2x: %s; goal >= 200 MB/s: %s)\n",
            load.seconds * 1e3, mb / load.seconds, ratio, verdict(ratio <= 2.0),
            verdict(mb / load.seconds >= 200));
        std::printf(
            "  peak memory                   %8.0f MB, %.0f MB over the program at rest, %.2fx "
            "the file (goal <= 4x: %s)\n",
            load.peak / 1e6, (load.peak - rest.peak) / 1e6, peak_ratio, verdict(peak_ratio <= 4));
        if (full) {
            Figure reopen;
            if (median_of("reopen", path, 1, reopen)) {
                // Two drawings are held at the peak, so the goal is against both texts.
                const double both = (reopen.peak - rest.peak) / (2 * mb * 1e6);
                std::printf(
                    "  second open while one is held %8.0f ms, peak %.0f MB, %.2fx the "
                    "two files (goal <= 4.5x: %s)\n",
                    reopen.seconds * 1e3, reopen.peak / 1e6, both, verdict(both <= 4.5));
            }
#ifdef VEXLORA_HAVE_DXFLIB
            Figure dxflib;
            if (median_of("dxflib", path, kRuns, dxflib)) {
                std::printf(
                    "  dxflib (callbacks, no document) %6.0f ms %7.1f MB/s  ours/dxflib "
                    "%.2f (goal < 1: %s)\n",
                    dxflib.seconds * 1e3, mb / dxflib.seconds, load.seconds / dxflib.seconds,
                    verdict(load.seconds < dxflib.seconds));
            }
#else
            std::printf("  dxflib: not installed (libdxflib-dev)\n");
#endif
        }
        std::remove(path.c_str());
    }
    if (growth.size() == 3) {
        // Linear growth: seconds per MB of the largest against the smallest stays near 1.
        const double small = growth.front().second / growth.front().first;
        const double large = growth.back().second / growth.back().first;
        std::printf(
            "growth: %.1f ms/MB at %.0f MB, %.1f ms/MB at %.0f MB, ratio %.2f "
            "(goal: linear, <= 1.3: %s)\n",
            small * 1e3, growth.front().first, large * 1e3, growth.back().first, large / small,
            verdict(large / small <= 1.3));
    }
    return status;
}
