// DXF reading speed on a generated drawing of about 50 MB: the tokenizer alone, and the whole
// load into a document. Counters report MB/s, entities/s and, for the load, the growth of the
// process's peak resident memory over the text.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <map>

#include "cad/dxf/reader.h"
#include "cad/dxf/reader_pairs.h"
#include "dxf_drawing_gen.h"

namespace {

const std::string& drawing(std::size_t entities) {
    static std::map<std::size_t, std::string> cache;
    auto it = cache.find(entities);
    if (it == cache.end())
        it = cache.emplace(entities, cad::bench::generate_dxf_drawing(entities)).first;
    return it->second;
}

// About 50 MB of DXF text from the generator's mix.
constexpr std::int64_t kEntities = 350000;

// Resident memory now and at its peak, in bytes (Linux).
std::size_t resident_now() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * 4096;
}
std::size_t resident_peak() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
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
BENCHMARK(BM_TokenizeAndSplit)->Arg(kEntities)->Unit(benchmark::kMillisecond);

// The whole read into a new document, the document's release included. The first iteration
// also pays for the memory the process gets from the system; the mean of a few shows both.
void BM_ReadDocument(benchmark::State& state) {
    const auto entities = static_cast<std::size_t>(state.range(0));
    const std::string& text = drawing(entities);
    const std::size_t before = resident_now();
    for (auto _ : state) {
        auto result = cad::dxf::read_dxf_document(text);
        if (!result.ok()) state.SkipWithError(result.error().display().c_str());
        benchmark::DoNotOptimize(result);
    }
    report(state, text.size(), entities);
    const std::size_t peak = resident_peak();
    // Peak memory of the load beyond what the process held with the text, against the text.
    state.counters["peak/file"] =
        static_cast<double>(peak > before ? peak - before : 0) / static_cast<double>(text.size());
}
BENCHMARK(BM_ReadDocument)->Arg(kEntities)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
