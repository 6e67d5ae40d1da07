// Pointer-move snapping over a dense drawing of 100,000 lines and 10,000 arcs: the search square
// goes through the spatial index, so the cost follows the entities near the cursor, not the
// drawing's size.
#include <benchmark/benchmark.h>
#include "cad/core/change_journal.h"

#include <random>
#include <vector>

#include "cad/snap/pointer.h"
#include "cad/wasm/snap_json.h"
#include "snap_drawing_gen.h"

namespace {

const cad::core::Document& drawing() {
    static const cad::core::Document doc = [] {
        cad::core::Document d = cad::bench::snap_drawing(100000, 10000);
        cad::core::edit_member<&cad::core::Document::sys_vars>(d).set_sysvar_int("OSMODE", 4133);
        cad::core::edit_member<&cad::core::Document::sys_vars>(d).set_sysvar_int("POLARMODE", 1);
        return d;
    }();
    return doc;
}

std::vector<cad::core::Point2D> cursor_path() {
    std::mt19937 rng(7u);
    std::uniform_real_distribution<double> coord(0.0, cad::bench::kSnapDrawingSide);
    std::vector<cad::core::Point2D> path(512);
    for (auto& p : path) p = {coord(rng), coord(rng)};
    return path;
}

// What a pointer move costs: snap with the fixed set, tracking, grid and the reply fields.
void BM_PointerMoveResolve(benchmark::State& state) {
    const auto& doc = drawing();
    const auto path = cursor_path();
    cad::snap::SnapState snap;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = path[i++ % path.size()];
        auto r = cad::snap::resolve_pointer(snap, doc, p, cad::core::Point2D{p.x - 30, p.y - 10});
        benchmark::DoNotOptimize(cad::wasm::pointer_reply_json(r, snap).dump());
    }
}
BENCHMARK(BM_PointerMoveResolve)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The candidate listing with the modes of OSMODE 4133 (endpoint, center, intersection,
// extension), ranked.
void BM_SnapCandidatesOsmode(benchmark::State& state) {
    const auto& doc = drawing();
    const auto path = cursor_path();
    cad::snap::SnapState snap;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = path[i++ % path.size()];
        cad::snap::read_snap_settings(snap, p.x, p.y, doc);
        auto list = cad::snap::snap_candidates(snap, p, snap.modes);
        cad::snap::rank_candidates(list);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_SnapCandidatesOsmode)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
