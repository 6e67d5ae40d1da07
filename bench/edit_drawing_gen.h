// The mixed drawing the editing benchmarks edit whole: lines, circles, arcs, light polylines and
// texts in turn over twenty layers, spread over a square of 1000 units, deterministic.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad/wasm/cad_engine.h"
#include "dxf_drawing_gen.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

namespace cad::bench {

inline constexpr int kEditBenchLayers = 20;

// `spread` scales the square the entities are spread over (their sizes stay): a bench whose cost
// follows how many entities lie near each other keeps the density constant with it.
inline std::string edit_bench_dxf(std::size_t count, double spread = 1.0) {
    std::string out;
    out.reserve(count * 120 + 4096);
    DxfTextBuilder w(out);
    Coords c;
    w.pair(0, "SECTION");
    w.pair(2, "TABLES");
    w.pair(0, "TABLE");
    w.pair(2, "LAYER");
    for (int k = 0; k < kEditBenchLayers; ++k) {
        w.pair(0, "LAYER");
        w.pair(2, fmt::format("Layer-{}", k));
        w.pair(70, 0);
        w.pair(62, 1 + k);
        w.pair(6, "CONTINUOUS");
    }
    w.pair(0, "ENDTAB");
    w.pair(0, "ENDSEC");
    w.pair(0, "SECTION");
    w.pair(2, "ENTITIES");
    for (std::size_t i = 0; i < count; ++i) {
        const double x = c.next() * spread, y = c.next() * spread;
        const std::string layer = fmt::format("Layer-{}", i % kEditBenchLayers);
        switch (i % 5) {
            case 0:
                w.pair(0, "LINE");
                w.pair(8, layer);
                w.point3(10, x, y);
                w.point3(11, x + c.next() / 100, y + c.next() / 100);
                break;
            case 1:
                w.pair(0, "CIRCLE");
                w.pair(8, layer);
                w.point3(10, x, y);
                w.real(40, 0.5 + c.next() / 200);
                break;
            case 2:
                w.pair(0, "ARC");
                w.pair(8, layer);
                w.point3(10, x, y);
                w.real(40, 0.5 + c.next() / 200);
                w.real(50, 15.5);
                w.real(51, 200.25);
                break;
            case 3:
                w.pair(0, "LWPOLYLINE");
                w.pair(8, layer);
                w.pair(90, 4);
                w.pair(70, 1);
                w.point(10, x, y);
                w.point(10, x + 3, y);
                w.real(42, 0.41421356);
                w.point(10, x + 3, y + 2);
                w.point(10, x, y + 2);
                break;
            default:
                w.pair(0, "TEXT");
                w.pair(8, layer);
                w.point3(10, x, y);
                w.real(40, 1.5);
                w.pair(1, fmt::format("Room {}", i));
                break;
        }
    }
    w.pair(0, "ENDSEC");
    w.pair(0, "EOF");
    return out;
}

inline double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double time_ms(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return ms_since(t0);
}

// The kernel runs as WebAssembly, whose allocator keeps the memory an edit frees for the next
// one: each page is faulted in once, as the module grows. glibc hands large blocks back to the
// system instead, so every large edit's lists fault their pages in afresh (about 10 us a page on
// a virtual machine: a whole drawing's temporary lists cost more than the edit itself). The
// native figures are taken with freed memory kept, as the module keeps it.
inline void keep_freed_memory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
}

// A generated drawing opened in the engine as the page opens it: how long the load took and the
// window around all of it. Exits when the drawing does not load.
struct OpenedDrawing {
    double load_ms = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline OpenedDrawing open_bench_drawing(cad::wasm::CadEngine& e, const std::string& dxf) {
    OpenedDrawing d;
    std::string loaded;
    d.load_ms = time_ms([&] { loaded = e.files().load_dxf(dxf); });
    if (loaded.find("\"ok\"") == std::string::npos) {
        std::printf("the drawing did not load: %s\n", loaded.substr(0, 200).c_str());
        std::exit(1);
    }
    e.display().display_list_delta(e.history().data_version());
    const auto ext = nlohmann::json::parse(e.drawing().extents_json());
    d.x0 = ext["minX"].get<double>() - 10, d.y0 = ext["minY"].get<double>() - 10;
    d.x1 = ext["maxX"].get<double>() + 10, d.y1 = ext["maxY"].get<double>() + 10;
    return d;
}

// The median of some runs' figures (of the two middle ones, their mean); 0 for none.
inline double median(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    const std::size_t mid = ms.size() / 2;
    return ms.size() % 2 ? ms[mid] : (ms[mid - 1] + ms[mid]) / 2;
}

// Every drawing size in a child process of its own, asked for one task at a time, the sizes in
// turn. A shared machine's speed changes by half for minutes at a time: with the sizes in turn
// such a spell lands on all of them alike, where timing one size after another puts it into
// their growth. And each drawing keeps its heap to itself, so that no size runs on memory another
// one freed. `serve(count)` runs in the child: it opens the drawing, answers the figures that
// took (its load), and hands back what runs one task, answering that task's figures.
using TaskFigures = std::map<std::string, double>;
struct Served {
    TaskFigures figures;
    std::function<TaskFigures(int task)> run;
};

// Each figure's runs, by name.
using FigureRuns = std::map<std::string, std::vector<double>>;

// How many runs each figure has, taken before a task to tell what the task added.
inline std::map<std::string, std::size_t> run_counts(const FigureRuns& runs) {
    std::map<std::string, std::size_t> counts;
    for (const auto& [what, ms] : runs) counts[what] = ms.size();
    return counts;
}

// The figures given a run since `before` (run_counts), the last of each: what one task took.
inline TaskFigures added_since(const FigureRuns& runs,
                               const std::map<std::string, std::size_t>& before) {
    TaskFigures out;
    for (const auto& [what, ms] : runs) {
        const auto was = before.find(what);
        if (ms.size() > (was == before.end() ? 0 : was->second)) out[what] = ms.back();
    }
    return out;
}

class SizeTurns {
public:
    SizeTurns(const std::vector<std::size_t>& counts,
              const std::function<Served(std::size_t count)>& serve) {
        for (const std::size_t count : counts) {
            int to_child[2], from_child[2];
            if (pipe(to_child) != 0 || pipe(from_child) != 0) fail("pipe");
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid < 0) fail("fork");
            if (pid == 0) {
                ::close(to_child[1]);
                ::close(from_child[0]);
                for (const Child& c : children_) {
                    ::close(fileno(c.to));
                    ::close(fileno(c.from));
                }
                serve_in_child(serve, count, fdopen(to_child[0], "r"), fdopen(from_child[1], "w"));
            }
            ::close(to_child[0]);
            ::close(from_child[1]);
            children_.push_back({pid, fdopen(to_child[1], "w"), fdopen(from_child[0], "r")});
            // One child opens its drawing at a time, so that each load is timed alone.
            opened_.push_back(read_figures(children_.back()));
        }
    }
    SizeTurns(const SizeTurns&) = delete;
    SizeTurns& operator=(const SizeTurns&) = delete;
    ~SizeTurns() {
        for (Child& c : children_) {
            std::fprintf(c.to, "-1\n");
            std::fclose(c.to);
            std::fclose(c.from);
            waitpid(c.pid, nullptr, 0);
        }
    }

    // What each size's child answered once its drawing was open.
    const std::vector<TaskFigures>& opened() const { return opened_; }

    // The task run by every size's child in turn: the figures of each, in the sizes' order.
    std::vector<TaskFigures> run(int task) {
        std::vector<TaskFigures> out;
        for (Child& c : children_) {
            std::fprintf(c.to, "%d\n", task);
            std::fflush(c.to);
            out.push_back(read_figures(c));
        }
        return out;
    }

private:
    struct Child {
        pid_t pid;
        FILE* to;
        FILE* from;
    };

    [[noreturn]] static void fail(const char* what) {
        std::perror(what);
        std::exit(1);
    }

    static void write_figures(FILE* out, const TaskFigures& figures) {
        for (const auto& [name, value] : figures)
            std::fprintf(out, "%s\t%.17g\n", name.c_str(), value);
        std::fprintf(out, "\n");
        std::fflush(out);
    }

    [[noreturn]] static void serve_in_child(const std::function<Served(std::size_t)>& serve,
                                            std::size_t count, FILE* in, FILE* out) {
        Served served = serve(count);
        write_figures(out, served.figures);
        int task = 0;
        while (std::fscanf(in, "%d", &task) == 1 && task >= 0) write_figures(out, served.run(task));
        std::fflush(stdout);
        _exit(0);
    }

    static TaskFigures read_figures(const Child& c) {
        TaskFigures figures;
        char line[512];
        while (std::fgets(line, sizeof line, c.from)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (text.empty()) return figures;
            const std::size_t tab = text.find('\t');
            if (tab != std::string::npos)
                figures[text.substr(0, tab)] = std::strtod(text.c_str() + tab + 1, nullptr);
        }
        std::printf("a benchmark's child process ended early\n");
        std::exit(1);
    }

    std::vector<Child> children_;
    std::vector<TaskFigures> opened_;
};

// The drawing sizes a bench runs: the comma list in the environment variable `var`, or the
// three sizes the goals are set at.
inline std::vector<std::size_t> bench_sizes(const char* var) {
    const char* env = std::getenv(var);
    if (!env || !*env) return {37000, 74000, 370000};
    std::vector<std::size_t> out;
    for (const char* p = env; *p;) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(p, &end, 10);
        if (end == p) break;
        out.push_back(n);
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

}  // namespace cad::bench
