// DXF reading speed on a generated drawing: the tokenizer alone, and the whole load into a
// document. Counters report MB/s and entities/s.
#include <benchmark/benchmark.h>

#include <map>

#include "cad/dxf/reader.h"
#include "cad/dxf/reader_pairs.h"
#include "dxf_drawing_gen.h"

namespace {

const std::string& drawing(std::size_t entities) {
    static std::map<std::size_t, std::string> cache;
    auto it = cache.find(entities);
    if (it == cache.end()) it = cache.emplace(entities, cad::bench::generate_dxf_drawing(entities)).first;
    return it->second;
}

void report(benchmark::State& state, std::size_t bytes, std::size_t entities) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["entities/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * entities), benchmark::Counter::kIsRate);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_TokenizeAndSplit(benchmark::State& state) {
    const auto entities = static_cast<std::size_t>(state.range(0));
    const std::string& text = drawing(entities);
    for (auto _ : state) {
        auto sections = cad::dxf::split_sections(text);
        cad::dxf::RecordReader records(cad::dxf::find_section(sections.value(), "ENTITIES"));
        cad::dxf::PairList buffer;
        std::size_t n = 0;
        while (records.next(buffer)) n += buffer.size();
        benchmark::DoNotOptimize(n);
    }
    report(state, text.size(), entities);
}
BENCHMARK(BM_TokenizeAndSplit)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole read into a new document, the document's release included.
void BM_ReadDocument(benchmark::State& state) {
    const auto entities = static_cast<std::size_t>(state.range(0));
    const std::string& text = drawing(entities);
    for (auto _ : state) {
        auto result = cad::dxf::read_dxf_document(text);
        if (!result.ok()) state.SkipWithError(result.error().display().c_str());
        benchmark::DoNotOptimize(result);
    }
    report(state, text.size(), entities);
}
BENCHMARK(BM_ReadDocument)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
