// Editing whole drawings through the engine as the page does: window, crossing and select-all
// selections, then MOVE, COPY, ROTATE, SCALE, MIRROR, ERASE and ARRAY over everything by typed
// points, each followed by the display delta and taken back and brought back again. Prints each
// figure at 37,000, 74,000 and 370,000 entities and how the largest grows from the smallest
// against its goal, each the median of EDIT_BENCH_REPEAT runs (five unless told).
// EDIT_BENCH_SIZES (comma list) picks other sizes and EDIT_BENCH_ONLY one edit, for a profile.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cad/wasm/cad_engine.h"
#include "edit_drawing_gen.h"

using cad::bench::bench_sizes;
using cad::bench::ms_since;
using cad::bench::TaskFigures;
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
    std::map<std::string, std::vector<double>> runs;  // "<what>" → milliseconds of each run
    std::map<std::string, double> ms;                 // "<what>" → the median of its runs
    // Heap bytes in use after each edit beyond before it, per entity: what the edit and its undo
    // step keep, and most of what it touches fresh.
    std::map<std::string, double> heap_per_entity;
};

bool idle(const CadEngine& e) {
    return e.commands().command_state().find("\"idle\"") != std::string::npos;
}

// One drawing loaded into its own engine, and the window around all of it.
class Drawing {
public:
    explicit Drawing(std::size_t count) : count_(count) {
        const auto opened = cad::bench::open_bench_drawing(e_, cad::bench::edit_bench_dxf(count));
        figures.load = opened.load_ms;
        x0_ = opened.x0, y0_ = opened.y0, x1_ = opened.x1, y1_ = opened.y1;
    }

    // Everything selected by a window, timed, as the page asks: the ids as one packed text.
    void time_selections() {
        figures.runs["select window"].push_back(time_ms([&] { select_all(false); }));
        if (selected_ != count_) std::printf("  window selected %zu of %zu\n", selected_, count_);
        figures.runs["select crossing"].push_back(time_ms([&] { select_all(true); }));
        if (selected_ != count_) std::printf("  crossing selected %zu of %zu\n", selected_, count_);
    }

    // The edit over everything, then its display delta, undo and redo, each timed; undone again
    // after, so that each run starts from the drawing as loaded.
    void time_edit(const Edit& edit, bool first_run) {
        select_all(true);
        const std::uint64_t before = e_.history().data_version();
        const double heap_before = static_cast<double>(e_.documents().memory_in_use());
        const double op = time_ms([&] {
            e_.commands().begin_command(edit.word);
            for (const char* in : edit.inputs) {
                if (idle(e_)) break;
                e_.commands().enter_text(in);
            }
            // A large edit goes on in steps, as the page runs them between frames.
            while (e_.commands().edit_working()) e_.commands().command_step(40);
        });
        if (!idle(e_)) {
            std::printf("  %s did not finish: %s\n", edit.name,
                        e_.commands().command_state().c_str());
            e_.commands().cancel_command();
        }
        const double heap_after = static_cast<double>(e_.documents().memory_in_use());
        if (first_run)
            figures.heap_per_entity[edit.name] =
                (heap_after - heap_before) / static_cast<double>(count_);
        const double delta = time_ms([&] { e_.display().display_list_delta(before); });
        const double undo = time_ms([&] { e_.history().undo(); });
        const double redo = time_ms([&] { e_.history().redo(); });
        e_.history().undo();
        e_.display().display_list_delta(e_.history().data_version());
        e_.selection().clear_selection();
        figures.runs[edit.name].push_back(op);
        figures.runs[std::string(edit.name) + " delta"].push_back(delta);
        figures.runs[std::string(edit.name) + " undo"].push_back(undo);
        figures.runs[std::string(edit.name) + " redo"].push_back(redo);
    }

    Figures figures;

private:
    void select_all(bool crossing) {
        e_.selection().clear_selection();
        const std::string& ids = e_.selection().select_window_packed(x0_, y0_, x1_, y1_, crossing);
        selected_ = e_.selection().selection().size();
        (void)ids;
    }

    std::size_t count_;
    CadEngine e_;
    double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    std::size_t selected_ = 0;
};

// Every figure at every size, each size's drawing in a process of its own and the sizes in turn
// (SizeTurns). One run of a figure moves by a sixth either way on a shared machine, and a figure
// of a few milliseconds by more, so each selection and each edit (with its undo and redo) runs
// EDIT_BENCH_REPEAT times, five unless told, and the median of each figure is kept.
std::vector<Figures> run(const std::vector<std::size_t>& counts) {
    // Task 0 times the selections, task 1 + i edit i, its first run also the heap it keeps.
    cad::bench::SizeTurns turns(counts, [](std::size_t count) {
        auto d = std::make_shared<Drawing>(count);
        auto edits_run = std::make_shared<std::map<int, int>>();
        cad::bench::Served served;
        served.figures["load"] = d->figures.load;
        served.run = [d, edits_run](int task) {
            const auto before = cad::bench::run_counts(d->figures.runs);
            if (task == 0) {
                d->time_selections();
            } else {
                d->time_edit(edits()[static_cast<std::size_t>(task - 1)],
                             (*edits_run)[task]++ == 0);
            }
            TaskFigures out = cad::bench::added_since(d->figures.runs, before);
            for (const auto& [what, bytes] : d->figures.heap_per_entity)
                out["heap " + what] = bytes;
            return out;
        };
        return served;
    });
    std::vector<Figures> all(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) all[i].load = turns.opened()[i].at("load");
    const auto keep = [&](const std::vector<TaskFigures>& answers) {
        for (std::size_t i = 0; i < answers.size(); ++i) {
            for (const auto& [what, value] : answers[i]) {
                if (what.rfind("heap ", 0) == 0)
                    all[i].heap_per_entity[what.substr(5)] = value;
                else
                    all[i].runs[what].push_back(value);
            }
        }
    };
    const char* repeat_text = std::getenv("EDIT_BENCH_REPEAT");
    const int repeats = std::max(1, repeat_text ? std::atoi(repeat_text) : 5);
    for (int r = 0; r < repeats; ++r) keep(turns.run(0));
    const char* only = std::getenv("EDIT_BENCH_ONLY");
    for (std::size_t i = 0; i < edits().size(); ++i) {
        if (only && *only && std::string(only) != edits()[i].name) continue;
        for (int r = 0; r < repeats; ++r) keep(turns.run(static_cast<int>(i + 1)));
    }
    for (Figures& f : all) {
        for (auto& [what, ms] : f.runs) f.ms[what] = cad::bench::median(ms);
    }
    return all;
}

}  // namespace

int main() {
    cad::bench::keep_freed_memory();
    const std::vector<std::size_t> counts = bench_sizes("EDIT_BENCH_SIZES");
    const std::vector<Figures> all = run(counts);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        std::printf("%zu entities:\n", counts[i]);
        std::printf("  load %.1f ms\n", all[i].load);
        for (const auto& [what, ms] : all[i].ms)
            std::printf("  %-22s %9.1f ms\n", what.c_str(), ms);
        for (const auto& [what, bytes] : all[i].heap_per_entity)
            std::printf("  %-22s %9.0f heap bytes per entity\n", what.c_str(), bytes);
    }
    std::fflush(stdout);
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
