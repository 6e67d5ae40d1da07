// Editing whole drawings through the engine as the page does: window, crossing and select-all
// selections, then MOVE, COPY, ROTATE, SCALE, MIRROR, ERASE and ARRAY over everything by typed
// points, each followed by the display delta and taken back and brought back again. Prints each
// figure at 37,000, 74,000 and 370,000 entities and how the largest grows from the smallest
// against its goal, each the median of EDIT_BENCH_REPEAT runs (three unless told).
// EDIT_BENCH_SIZES (comma list) picks other sizes and EDIT_BENCH_ONLY one edit, for a profile.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad/wasm/cad_engine.h"
#include "edit_drawing_gen.h"

using cad::bench::bench_sizes;
using cad::bench::ms_since;
using cad::bench::time_ms;
using cad::wasm::CadEngine;

namespace {

// One command run over the selection: the command word and the texts typed at its prompts.
struct Edit {
    const char* name;
    const char* word;
    std::vector<const char*> inputs;
};

const std::vector<Edit>& edits() {
    static const std::vector<Edit> list = {
        {"MOVE", "MOVE", {"0,0", "10,5"}},
        {"COPY", "COPY", {"0,0", "10,5", ""}},
        {"ROTATE", "ROTATE", {"500,500", "30"}},
        {"SCALE", "SCALE", {"500,500", "0.5"}},
        {"MIRROR", "MIRROR", {"0,500", "1000,500", "N"}},
        {"ERASE", "ERASE", {}},
        {"ARRAY 2x1", "ARRAY", {"R", "1,2,0,1200"}},
    };
    return list;
}

struct Figures {
    double load = 0;
    std::map<std::string, double> ms;  // "<what>" → milliseconds
    // Heap bytes in use after each edit beyond before it, per entity: what the edit and its undo
    // step keep, and most of what it touches fresh.
    std::map<std::string, double> heap_per_entity;
};

bool idle(const CadEngine& e) {
    return e.commands().command_state().find("\"idle\"") != std::string::npos;
}

Figures run(std::size_t count) {
    Figures f;
    const std::string dxf = cad::bench::edit_bench_dxf(count);
    CadEngine e;
    std::string loaded;
    f.load = time_ms([&] { loaded = e.files().load_dxf(dxf); });
    if (loaded.find("\"ok\"") == std::string::npos) {
        std::printf("the drawing did not load: %s\n", loaded.substr(0, 200).c_str());
        std::exit(1);
    }
    e.display().display_list_delta(e.history().data_version());
    const auto ext = nlohmann::json::parse(e.drawing().extents_json());
    const double x0 = ext["minX"].get<double>() - 10, y0 = ext["minY"].get<double>() - 10;
    const double x1 = ext["maxX"].get<double>() + 10, y1 = ext["maxY"].get<double>() + 10;
    std::size_t selected = 0;
    // The answer the page asks for: the ids as one packed text.
    auto select_all = [&](bool crossing) {
        e.selection().clear_selection();
        const std::string& ids = e.selection().select_window_packed(x0, y0, x1, y1, crossing);
        selected = e.selection().selection().size();
        (void)ids;
    };
    // One run of each figure moves by a sixth either way on a shared machine: each selection and
    // each edit (with its undo and redo) runs EDIT_BENCH_REPEAT times, three unless told, and
    // the median of each figure is kept.
    const char* repeat_text = std::getenv("EDIT_BENCH_REPEAT");
    const int repeats = std::max(1, repeat_text ? std::atoi(repeat_text) : 3);
    std::map<std::string, std::vector<double>> runs;
    for (int run = 0; run < repeats; ++run) {
        runs["select window"].push_back(time_ms([&] { select_all(false); }));
        if (selected != count) std::printf("  window selected %zu of %zu\n", selected, count);
        runs["select crossing"].push_back(time_ms([&] { select_all(true); }));
        if (selected != count) std::printf("  crossing selected %zu of %zu\n", selected, count);
    }

    const char* only = std::getenv("EDIT_BENCH_ONLY");
    auto keep = [&](const std::string& what, double ms) { runs[what].push_back(ms); };
    for (const Edit& edit : edits()) {
        if (only && *only && std::string(only) != edit.name) continue;
        for (int run = 0; run < repeats; ++run) {
            select_all(true);
            const std::uint64_t before = e.history().data_version();
            const double heap_before = static_cast<double>(e.documents().memory_in_use());
            const double op = time_ms([&] {
                e.commands().begin_command(edit.word);
                for (const char* in : edit.inputs) {
                    if (idle(e)) break;
                    e.commands().enter_text(in);
                }
                // A large edit goes on in steps, as the page runs them between frames.
                while (e.commands().edit_working()) e.commands().command_step(40);
            });
            if (!idle(e)) {
                std::printf("  %s did not finish: %s\n", edit.name,
                            e.commands().command_state().c_str());
                e.commands().cancel_command();
            }
            const double heap_after = static_cast<double>(e.documents().memory_in_use());
            if (run == 0)
                f.heap_per_entity[edit.name] =
                    (heap_after - heap_before) / static_cast<double>(count);
            const double delta = time_ms([&] { e.display().display_list_delta(before); });
            const double undo = time_ms([&] { e.history().undo(); });
            const double redo = time_ms([&] { e.history().redo(); });
            e.history().undo();
            e.display().display_list_delta(e.history().data_version());
            e.selection().clear_selection();
            keep(edit.name, op);
            keep(std::string(edit.name) + " delta", delta);
            keep(std::string(edit.name) + " undo", undo);
            keep(std::string(edit.name) + " redo", redo);
        }
    }
    for (auto& [what, ms] : runs) f.ms[what] = cad::bench::median(ms);
    return f;
}

}  // namespace

int main() {
    cad::bench::keep_freed_memory();
    const std::vector<std::size_t> counts = bench_sizes("EDIT_BENCH_SIZES");
    std::vector<Figures> all;
    for (std::size_t n : counts) {
        std::printf("%zu entities:\n", n);
        std::fflush(stdout);
        all.push_back(run(n));
        std::printf("  load %.1f ms\n", all.back().load);
        for (const auto& [what, ms] : all.back().ms)
            std::printf("  %-22s %9.1f ms\n", what.c_str(), ms);
        for (const auto& [what, bytes] : all.back().heap_per_entity)
            std::printf("  %-22s %9.0f heap bytes per entity\n", what.c_str(), bytes);
        std::fflush(stdout);
    }
    if (all.size() < 2) return 0;
    // Growth of each figure from the smallest drawing to the largest, against the goal of a
    // cost no worse than n log n (12x for ten times the entities). Figures under 20 ms at the
    // largest size are left out: their growth is noise.
    const double factor = static_cast<double>(counts.back()) / static_cast<double>(counts.front());
    const double goal = 12.0 * factor / 10.0;
    bool ok = true;
    for (const auto& [what, ms] : all.back().ms) {
        if (!all.front().ms.count(what)) continue;
        const double small = std::max(all.front().ms.at(what), 0.5);
        const double growth = ms / small;
        const bool met = growth <= goal || ms < 20;
        ok = ok && met;
        std::printf("%s from %zu to %zu entities: %.1f to %.1f ms, %.1fx (goal: <= %.1fx: %s)\n",
                    what.c_str(), counts.front(), counts.back(), all.front().ms.at(what), ms,
                    growth, goal, met ? "met" : "NOT MET");
    }
    // Each edit at the largest size against the same drawing's load. The goal of half the load
    // is the WASM bench's, where the page runs the kernel; the native load reads in several
    // threads, so here the ratio only shows where the kernel itself stands.
    for (const auto& [what, ms] : all.back().ms) {
        const double ratio = ms / all.back().load;
        std::printf("%s at %zu entities: %.2fx the native load of %.0f ms (for reference)\n",
                    what.c_str(), counts.back(), ratio, all.back().load);
    }
    return 0;
}
