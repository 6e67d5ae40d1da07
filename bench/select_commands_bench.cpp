// The selection commands beside the transforms over whole drawings: selecting everything by a
// window and by a crossing window, ERASE, EXPLODE, MATCHPROP, a
// property set from the Properties panel, DRAWORDER, OVERKILL, STRETCH and the grips of a
// selection as large as the page asks grips for, each through the engine as the page calls it,
// followed by the display delta and taken back and brought back again. Prints each figure at
// 37,000, 74,000 and 370,000 entities and how it grows from the smallest size to the largest
// against the goal of an n log n cost (12x for ten times the entities); the drawing keeps its
// density at every size. Each figure is the median of SELECT_BENCH_REPEAT runs (five unless
// told). SELECT_BENCH_SIZES (comma list) picks other sizes and SELECT_BENCH_ONLY one operation,
// for a profile.
#include <algorithm>
#include <chrono>
#include <cmath>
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

// The page asks grips for at most this many selected objects.
constexpr std::size_t kGripObjects = 1000;

struct Figures {
    double load = 0;
    std::map<std::string, std::vector<double>> runs;  // "<what>" → milliseconds of each run
    std::map<std::string, double> ms;                 // "<what>" → the median of its runs
};

bool command_idle(const CadEngine& e) {
    return e.commands().command_state().find("\"idle\"") != std::string::npos;
}

// One operation over the drawing: what it runs, and whether its reply says it did something.
struct Operation {
    const char* name;
    std::function<std::string(CadEngine&, const std::string& ids, const std::string& first)> run;
};

std::vector<Operation> operations(double x0, double y0, double x1, double y1) {
    const double mid = (x0 + x1) / 2;
    return {
        {"ERASE",
         [](CadEngine& e, const std::string&, const std::string&) {
             e.commands().begin_command("ERASE");
             if (!command_idle(e)) e.commands().enter_text("");
             e.commands().finish_working_edit();
             return e.commands().command_state();
         }},
        {"EXPLODE",
         [](CadEngine& e, const std::string&, const std::string&) {
             // The whole selection reaches the command as its pre-selection; Enter confirms.
             e.commands().begin_command("EXPLODE");
             if (!command_idle(e)) e.commands().enter_text("");
             e.commands().finish_working_edit();
             return e.commands().command_state();
         }},
        {"MATCHPROP",
         [](CadEngine& e, const std::string& ids, const std::string& first) {
             return e.modify().modify_matchprop(first, ids);
         }},
        {"Properties colour",
         [](CadEngine& e, const std::string& ids, const std::string&) {
             return e.drawing().set_entities_property(ids, "color", "3");
         }},
        {"DRAWORDER back",
         [](CadEngine& e, const std::string& ids, const std::string&) {
             return e.modify().modify_draworder(ids, "back", "");
         }},
        {"OVERKILL",
         [](CadEngine& e, const std::string&, const std::string&) {
             e.commands().begin_command("OVERKILL");
             if (!command_idle(e)) e.commands().enter_text("");
             return e.commands().command_state();
         }},
        {"STRETCH",
         [=](CadEngine& e, const std::string& ids, const std::string&) {
             // The window's left half: what lies in it moves, what crosses its edge stretches.
             return e.modify().modify_stretch(ids, x0, y0, mid, y1, 5, 2);
         }},
    };
}

// One drawing loaded into its own engine, and the window around all of it.
class Drawing {
public:
    explicit Drawing(std::size_t count) : count_(count) {
        // The drawing's square grows with the count, so that each entity has as many neighbours
        // at every size: OVERKILL compares each line and circle with those near it.
        const auto opened = cad::bench::open_bench_drawing(
            e_, cad::bench::edit_bench_dxf(count, std::sqrt(count / 37000.0)));
        figures.load = opened.load_ms;
        x0_ = opened.x0, y0_ = opened.y0, x1_ = opened.x1, y1_ = opened.y1;
    }

    const std::vector<Operation>& ops() {
        if (ops_.empty()) ops_ = operations(x0_, y0_, x1_, y1_);
        return ops_;
    }

    // Everything by a window and by a crossing window, from an empty selection.
    void time_selection(bool crossing) {
        const char* name = crossing ? "select crossing" : "select window";
        e_.selection().clear_selection();
        std::string answer;
        figures.runs[name].push_back(
            time_ms([&] { answer = e_.selection().select_window(x0_, y0_, x1_, y1_, crossing); }));
        const std::size_t n = nlohmann::json::parse(answer).size();
        if (n != count_) std::printf("  %s: selected %zu of %zu\n", name, n, count_);
        e_.selection().clear_selection();
    }

    // The operation over everything, then its display delta, undo and redo, each timed; undone
    // again after, so that each run starts from the drawing as loaded.
    void time_operation(const Operation& op) {
        select_all();
        const std::string ids = e_.selection().selection_ids();
        const auto parsed = nlohmann::json::parse(ids);
        if (parsed.size() != count_)
            std::printf("  %s: selected %zu of %zu\n", op.name, parsed.size(), count_);
        const std::string first = parsed.empty() ? "" : parsed[0].get<std::string>();
        const std::uint64_t before = e_.history().data_version();
        std::string reply;
        const double ms = time_ms([&] { reply = op.run(e_, ids, first); });
        if (!command_idle(e_)) {
            std::printf("  %s did not finish: %s\n", op.name,
                        e_.commands().command_state().c_str());
            e_.commands().cancel_command();
        }
        if (reply.find("\"error\"") != std::string::npos)
            std::printf("  %s: %s\n", op.name, reply.substr(0, 200).c_str());
        const double delta = time_ms([&] { e_.display().display_list_delta(before); });
        const bool changed = e_.history().data_version() != before;
        double undo = 0, redo = 0;
        if (changed) {
            undo = time_ms([&] { e_.history().undo(); });
            redo = time_ms([&] { e_.history().redo(); });
            e_.history().undo();
        }
        e_.display().display_list_delta(e_.history().data_version());
        e_.selection().clear_selection();
        figures.runs[op.name].push_back(ms);
        figures.runs[std::string(op.name) + " delta"].push_back(delta);
        if (changed) {
            figures.runs[std::string(op.name) + " undo"].push_back(undo);
            figures.runs[std::string(op.name) + " redo"].push_back(redo);
        }
    }

    // Grips: the page asks them of each selected object up to its limit, whatever the drawing's
    // size, so their cost stays flat as the drawing grows.
    void time_grips() {
        select_all();
        const auto parsed = nlohmann::json::parse(e_.selection().selection_ids());
        const std::size_t n = std::min<std::size_t>(kGripObjects, parsed.size());
        std::size_t grips = 0;
        figures.runs["grips of 1000 selected"].push_back(time_ms([&] {
            for (std::size_t i = 0; i < n; ++i)
                grips += e_.selection().grips_for(parsed[i].get<std::string>()).size();
        }));
        // One grip dragged on an object of the large selection: one record changes.
        const std::uint64_t before = e_.history().data_version();
        figures.runs["grip drag"].push_back(time_ms([&] {
            e_.selection().grips_for(parsed[0].get<std::string>());
            e_.selection().grip_select(0);
            e_.selection().grip_edit_drag(x0_ + 1, y0_ + 1);
            e_.display().display_list_delta(before);
        }));
        if (grips == 0) std::printf("  no grips answered\n");
        e_.selection().clear_selection();
    }

    Figures figures;

private:
    void select_all() {
        e_.selection().clear_selection();
        e_.selection().select_window(x0_, y0_, x1_, y1_, true);
    }

    std::size_t count_;
    CadEngine e_;
    double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    std::vector<Operation> ops_;
};

// Every figure at every size, each size's drawing in a process of its own and the sizes in turn
// (SizeTurns). One run of a figure moves by a sixth either way on a shared machine, and a figure
// of a few milliseconds by more, so each selection and each operation (with its undo and redo)
// runs SELECT_BENCH_REPEAT times, five unless told, and the median of each figure is kept.
std::vector<Figures> run(const std::vector<std::size_t>& counts) {
    // Task 0 and 1 time the window and the crossing, task 2 + i operation i, kGripsTask grips.
    constexpr int kGripsTask = 1000;
    cad::bench::SizeTurns turns(counts, [](std::size_t count) {
        auto d = std::make_shared<Drawing>(count);
        cad::bench::Served served;
        served.figures["load"] = d->figures.load;
        served.run = [d](int task) {
            const auto before = cad::bench::run_counts(d->figures.runs);
            if (task < 2)
                d->time_selection(task == 1);
            else if (task == kGripsTask)
                d->time_grips();
            else
                d->time_operation(d->ops()[static_cast<std::size_t>(task - 2)]);
            return cad::bench::added_since(d->figures.runs, before);
        };
        return served;
    });
    std::vector<Figures> all(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) all[i].load = turns.opened()[i].at("load");
    const auto keep = [&](const std::vector<TaskFigures>& answers) {
        for (std::size_t i = 0; i < answers.size(); ++i) {
            for (const auto& [what, value] : answers[i]) all[i].runs[what].push_back(value);
        }
    };
    const char* only = std::getenv("SELECT_BENCH_ONLY");
    const auto wanted = [&](const char* name) {
        return !only || !*only || std::string(only) == name;
    };
    const char* repeat_text = std::getenv("SELECT_BENCH_REPEAT");
    const int repeats = std::max(1, repeat_text ? std::atoi(repeat_text) : 5);
    // The operations' names, as every drawing lists them.
    const std::vector<Operation> ops = operations(0, 0, 1, 1);
    for (int r = 0; r < repeats; ++r) {
        if (wanted("select window")) keep(turns.run(0));
        if (wanted("select crossing")) keep(turns.run(1));
        for (std::size_t i = 0; i < ops.size(); ++i) {
            if (wanted(ops[i].name)) keep(turns.run(static_cast<int>(i + 2)));
        }
    }
    if (wanted("grips")) keep(turns.run(kGripsTask));
    for (Figures& f : all) {
        for (auto& [what, ms] : f.runs) f.ms[what] = cad::bench::median(ms);
    }
    return all;
}

}  // namespace

int main() {
    cad::bench::keep_freed_memory();
    const std::vector<std::size_t> counts = bench_sizes("SELECT_BENCH_SIZES");
    const std::vector<Figures> all = run(counts);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        std::printf("%zu entities:\n", counts[i]);
        std::printf("  load %.1f ms\n", all[i].load);
        for (const auto& [what, ms] : all[i].ms)
            std::printf("  %-26s %9.1f ms\n", what.c_str(), ms);
    }
    std::fflush(stdout);
    if (all.size() < 2) return 0;
    // Figures under 20 ms at the largest size are left out of the goal: their growth is noise.
    const double factor = static_cast<double>(counts.back()) / static_cast<double>(counts.front());
    const double goal = 12.0 * factor / 10.0;
    for (const auto& [what, ms] : all.back().ms) {
        if (!all.front().ms.count(what)) continue;
        const double small = std::max(all.front().ms.at(what), 0.5);
        const double growth = ms / small;
        const bool met = growth <= goal || ms < 20;
        std::printf("%s from %zu to %zu entities: %.1f to %.1f ms, %.1fx (goal: <= %.1fx: %s)\n",
                    what.c_str(), counts.front(), counts.back(), all.front().ms.at(what), ms,
                    growth, goal, met ? "met" : "NOT MET");
    }
    return 0;
}
