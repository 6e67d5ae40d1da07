// Lookup cost of system variables, read on every pointer move by snap and tracking.
#include <benchmark/benchmark.h>

#include "cad/core/sys_vars.h"

static void BM_SysvarLookup(benchmark::State& state) {
    cad::core::SysVars vars;
    for (int i = 0; i < 200; ++i) vars.set_sysvar_int("VAR" + std::to_string(i), i);
    vars.set_sysvar_int("OSMODE", 33);
    for (auto _ : state) benchmark::DoNotOptimize(vars.get_sysvar_int("osmode"));
}
BENCHMARK(BM_SysvarLookup);
