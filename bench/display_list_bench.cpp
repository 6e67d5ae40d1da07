// Display lists of a big drawing: 100,000 lines, 20,000 arcs and 5,000 texts, and 2,000 inserts
// of a 50-entity block; the JSON list, both binary lists and a one-entity delta, then the
// compact list of the inserts (drawn as instances of the block) against its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"

using namespace cad::core;
using cad::wasm::CadEngine;

namespace {

// Times the building of display lists on two generated drawings, one of plain entities and one of
// block inserts, each built once and shared by the benchmarks. After the library's run, main
// measures the compact list of the inserts itself and prints its median against the goal. The
// delta benchmark edits the plain drawing, so it is registered after those that only read it;
// main's own figure uses the other drawing.
std::unique_ptr<CadEngine> plain_drawing() {
    auto engine = std::make_unique<CadEngine>();
    Document& doc = engine->document();
    const LayerId layer0 = doc.layers.get("0")->id;
    // The layer has to be set on the concrete record, before it is moved into the Entity wrapper.
    auto put = [&](auto record) {
        record.props.layer = layer0;
        add_entity(doc, Entity{std::move(record)});
    };
    for (int i = 0; i < 100000; ++i) {
        // Integer division gives rows of 1000 lines: i = 2345 lands at x = 345, y = 2.
        const double x = i % 1000, y = i / 1000;
        put(new_line({x, y, 0}, {x + 0.8, y + 0.6, 0}));
    }
    for (int i = 0; i < 20000; ++i) put(new_arc({i * 0.5, -10, 0}, 2.0, 0.1, 2.9));
    for (int i = 0; i < 5000; ++i) {
        put(new_text({i * 3.0, -20, 0}, "Text " + std::to_string(i), 2.5));
    }
    return engine;
}

std::unique_ptr<CadEngine> block_drawing() {
    auto engine = std::make_unique<CadEngine>();
    Document& doc = engine->document();
    const LayerId layer0 = doc.layers.get("0")->id;
    std::vector<EntityId> members;
    for (int i = 0; i < 50; ++i) {
        Line l = new_line({0, i * 0.1, 0}, {1, i * 0.1, 0});
        l.props.layer = layer0;
        members.push_back(add_entity(doc, Entity{l}));
    }
    // The definition refers to its members by id, so they must be in the document first.
    store_block_definition(doc.block_definitions, "B50", members, {0, 0, 0});
    for (int i = 0; i < 2000; ++i) {
        // Fifty inserts fill a row, so the 2,000 make 40 rows: i = 123 goes to x = 46, y = 12.
        BlockEntity ref = new_block_entity("B50", {(i % 50) * 2.0, (i / 50) * 6.0, 0}, {});
        ref.props.layer = layer0;
        ref.rotation = 0.01 * i;
        add_entity(doc, Entity{ref});
    }
    return engine;
}

// The first call builds both drawings, whichever is asked for. The benchmarks call this ahead of
// their timed loops, so that cost stays out of the results.
CadEngine& drawing(int which) {
    static auto plain = plain_drawing();
    static auto blocks = block_drawing();
    return which == 0 ? *plain : *blocks;
}

void BM_DisplayListJson(benchmark::State& state) {
    CadEngine& e = drawing(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(e.display().display_list());
}

void BM_DisplayListBinary(benchmark::State& state) {
    CadEngine& e = drawing(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(e.display().display_list_binary());
}

void BM_DisplayListBinaryFast(benchmark::State& state) {
    CadEngine& e = drawing(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(e.display().display_list_binary_fast());
}

// One line moved, then the delta since the version before the move.
void BM_DisplayListDeltaOneEntity(benchmark::State& state) {
    CadEngine& e = drawing(0);
    const std::string id = e.document().draw_order[500].to_string();
    e.display().display_list_delta(e.history().data_version());  // clears the pending full resync
    double x = 0;
    for (auto _ : state) {
        // The version is read before the edit, so that the delta includes it. Both the edit and
        // the delta fall inside the timed loop, and x grows on every pass so that each edit sets a
        // new value.
        const auto since = e.history().data_version();
        e.drawing().set_entity_property(id, "x1", std::to_string(x += 1));
        benchmark::DoNotOptimize(e.display().display_list_delta(since));
    }
}

}  // namespace

// Argument 0 selects the plain drawing and 1 the block inserts.
BENCHMARK(BM_DisplayListJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayListBinary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayListBinaryFast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayListDeltaOneEntity)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The median of repeated builds: the first pays for allocations the page's later ones reuse.
    CadEngine& e = drawing(1);
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (int i = 0; i < 15; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto list = e.display().display_list_binary_fast();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        bytes = list.size();
    }
    std::sort(ms.begin(), ms.end());
    // With 15 sorted samples this is index 7, the exact middle.
    const double median = ms[ms.size() / 2];
    std::printf(
        "2,000 inserts \u00d7 50: %.2f ms (goal \u2264 20 ms: %s), list %zu bytes (%.2f MB)\n",
        median, median <= 20.0 ? "met" : "NOT MET", bytes, bytes / 1e6);
    // A missed goal is only printed; it does not change the exit code.
    return 0;
}
