// BREAK and JOIN through the engine, and the undo of each, on a drawing ten times larger than
// another: an edit costs what it changes, so the time per operation must not grow with the drawing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/wasm/cad_engine.h"

using namespace cad::core;
using cad::wasm::CadEngine;

namespace {

using BreakJoinClock = std::chrono::steady_clock;

// Lines on a grid of cells 10 apart, each 6 long, and the lines that the timed edits work on:
// every target line is broken at its middle, every pair of touching lines joined.
struct BreakJoinDrawing {
    CadEngine engine;
    std::vector<EntityId> targets;                     // lines to break
    std::vector<std::pair<EntityId, EntityId>> pairs;  // lines meeting end to end
};

void build_drawing(BreakJoinDrawing& d, int entities, int edits) {
    Document doc = new_document();
    const int side = static_cast<int>(std::sqrt(static_cast<double>(entities))) + 1;
    std::vector<EntityId> all;
    all.reserve(static_cast<std::size_t>(entities));
    for (int i = 0; i < entities; ++i) {
        const double x = (i % side) * 10.0, y = (i / side) * 10.0;
        all.push_back(add_entity(doc, Entity{new_line({x, y, 0}, {x + 6, y, 0})}));
    }
    // The edited lines are spread over the whole drawing; each pair is a line and a new one
    // continuing it to the right (the grid leaves a gap of 4 after every line).
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, entities - 1);
    for (int k = 0; k < edits; ++k) {
        const EntityId first = all[static_cast<std::size_t>(pick(rng))];
        const Line& l = entity_get<Line>(*get_entity(std::as_const(doc), first));
        const EntityId second = add_entity(doc, Entity{new_line(l.end, {l.end.x + 3, l.end.y, 0})});
        d.pairs.emplace_back(first, second);
        d.targets.push_back(all[static_cast<std::size_t>(pick(rng))]);
    }
    d.engine.drawing().replace_document(std::move(doc));
}

// The median of `times` in microseconds.
double median_us(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2] * 1e6;
}

double seconds_of(const std::function<void()>& f) {
    const auto start = BreakJoinClock::now();
    f();
    return std::chrono::duration<double>(BreakJoinClock::now() - start).count();
}

struct BreakJoinTimes {
    double break_us = 0, break_undo_us = 0, join_us = 0, join_undo_us = 0;
    bool restored = true;  // the undos gave the drawing back
};

BreakJoinTimes measure(int entities) {
    constexpr int kEdits = 200;
    BreakJoinDrawing d;
    build_drawing(d, entities, kEdits);
    CadEngine& e = d.engine;
    std::vector<double> brk, brk_undo, join, join_undo;
    for (int k = 0; k < kEdits; ++k) {
        const EntityId id = d.targets[static_cast<std::size_t>(k)];
        const Line& l = entity_get<Line>(*get_entity(std::as_const(e.document()), id));
        const double mx = (l.start.x + l.end.x) / 2, y = l.start.y;
        const std::string text = id.to_string();
        brk.push_back(
            seconds_of([&] { e.modify().modify_break(text, mx, y, std::nullopt, std::nullopt); }));
        brk_undo.push_back(seconds_of([&] { e.history().undo(); }));

        const auto& [a, b] = d.pairs[static_cast<std::size_t>(k)];
        const std::string ids = "[\"" + a.to_string() + "\",\"" + b.to_string() + "\"]";
        join.push_back(seconds_of([&] { e.modify().modify_join(ids); }));
        join_undo.push_back(seconds_of([&] { e.history().undo(); }));
    }
    const bool restored =
        e.drawing().entity_count() == static_cast<std::uint32_t>(entities + kEdits);
    if (!restored)
        std::printf("  the undos did not give the drawing back (%u entities)\n",
                    e.drawing().entity_count());
    return {median_us(brk), median_us(brk_undo), median_us(join), median_us(join_undo), restored};
}

const char* break_join_verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main() {
    constexpr int kSmall = 35'000, kLarge = 350'000;
    std::printf("BREAK and JOIN through the engine, median of 200 edits each\n");
    const BreakJoinTimes small = measure(kSmall);
    const BreakJoinTimes large = measure(kLarge);
    const struct {
        const char* what;
        double small_us, large_us;
    } rows[] = {
        {"BREAK", small.break_us, large.break_us},
        {"undo of BREAK", small.break_undo_us, large.break_undo_us},
        {"JOIN", small.join_us, large.join_us},
        {"undo of JOIN", small.join_undo_us, large.join_undo_us},
    };
    for (const auto& r : rows) {
        const double ratio = r.large_us / r.small_us;
        const bool met = ratio <= 2.0;
        std::printf("  %-14s %9.1f us at 35k  %9.1f us at 350k  %5.2fx (goal <= 2x: %s)\n", r.what,
                    r.small_us, r.large_us, ratio, break_join_verdict(met));
    }
    // A goal not met is a figure to read, not a failure; a drawing undo did not give back is.
    return small.restored && large.restored ? 0 : 1;
}
