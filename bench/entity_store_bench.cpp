// Filing entities in the store (what every reader does per entity), rectangle queries, and
// opening a transaction on a large drawing.
#include <benchmark/benchmark.h>

#include <random>

#include "cad/core/entity_store.h"
#include "cad/core/transaction.h"

using namespace cad::core;

namespace {

// The fixed seed gives the same lines for the same n on each call. The square stays 10000 on a
// side, so a larger n means a denser drawing.
Document drawing(int n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0, 10000);
    Document doc;
    for (int i = 0; i < n; ++i) {
        Point3D p{coord(rng), coord(rng), 0};
        add_entity(doc, new_line(p, {p.x + 5, p.y + 3, 0}));
    }
    return doc;
}

// Each pass starts from an empty document, so random number generation and the document's
// destruction are timed along with the filing.
void BM_AddEntities(benchmark::State& state) {
    for (auto _ : state) {
        Document doc = drawing(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(doc.next_handle);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddEntities)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PickSizedQuery(benchmark::State& state) {
    Document doc = drawing(100000);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(0, 10000);
    for (auto _ : state) {
        double x = coord(rng), y = coord(rng);
        // The 12 x 12 window covers 144 of 100,000,000 square units, so with 100,000 lines it
        // holds about 0.14 start points on average; most queries meet few or no lines.
        benchmark::DoNotOptimize(ids_in_rect(doc, x - 6, y - 6, x + 6, y + 6));
    }
}
BENCHMARK(BM_PickSizedQuery);

void BM_BeginTransaction(benchmark::State& state) {
    Document doc = drawing(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        begin_transaction(doc);
        // Closes the transaction so that the next pass can begin its own; the figure covers the
        // pair, with no edits between.
        rollback_transaction(doc);
    }
}
BENCHMARK(BM_BeginTransaction)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
