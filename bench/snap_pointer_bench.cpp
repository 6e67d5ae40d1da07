// The engine's pointer moves and clicks over a dense drawing of 100,000 lines and 10,000 arcs with
// OSMODE 4133 and a LINE under way: object snap, tracking, the command's rubber band and the JSON
// reply, as the page pays for them on every move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "cad/wasm/cad_engine.h"
#include "snap_drawing_gen.h"

namespace {

std::vector<cad::core::Point2D> cursor_path() {
    std::mt19937 rng(11u);
    std::uniform_real_distribution<double> coord(0.0, cad::bench::kSnapDrawingSide);
    std::vector<cad::core::Point2D> path(1024);
    for (auto& p : path) p = {coord(rng), coord(rng)};
    return path;
}

cad::wasm::CadEngine& engine() {
    static cad::wasm::CadEngine* e = [] {
        auto* engine = new cad::wasm::CadEngine();
        engine->drawing().replace_document(cad::bench::snap_drawing(100000, 10000));
        engine->sysvars().set_sysvar("OSMODE", "4133");
        engine->sysvars().set_sysvar("POLARMODE", "1");
        return engine;
    }();
    return *e;
}

void BM_EnginePointerMove(benchmark::State& state) {
    auto& e = engine();
    const auto path = cursor_path();
    e.commands().begin_command("LINE");
    const auto side = cad::bench::kSnapDrawingSide;
    e.commands().click(side / 2, side / 2, false);
    std::size_t i = 0;
    // Each move timed on its own: the goal is stated for the median move, not the mean.
    std::vector<double> micros;
    for (auto _ : state) {
        const auto& p = path[i++ % path.size()];
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(e.commands().pointer_move(p.x, p.y));
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    e.commands().cancel_command();
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    }
}
BENCHMARK(BM_EnginePointerMove)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
