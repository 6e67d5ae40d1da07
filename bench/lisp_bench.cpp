// LISP interpreter speed: evaluation steps (loops, recursion, list building), reading a long
// text and printing a long list. A step costs about four times as much in the browser.
#include <benchmark/benchmark.h>

#include <string>

#include "cad/lisp/eval.h"
#include "cad/lisp/printer.h"
#include "cad/lisp/reader.h"
#include "cad/lisp/run.h"

using namespace cad::lisp;

namespace {

// Reads the program once, outside the timed loop, then evaluates its forms in order on each pass.
void run_program(benchmark::State& state, const char* text) {
    BuiltinTable& table = builtin_table();
    register_lisp_builtins(table);
    auto forms = read_all(text);
    std::uint64_t steps = 0;
    for (auto _ : state) {
        // A new global environment per pass keeps one pass's setq and defun bindings out of the
        // next; building it is part of the time.
        EnvTracker tracker;
        EnvPtr global = make_global_env(tracker, table);
        LispRuntime& rt = process_lisp_runtime();
        EvalLimits limits;
        // The limit applies per pass, since the context that counts steps is rebuilt each time.
        limits.max_steps = 1'000'000'000;
        LispContext ctx{table, rt.gensym_counter, limits};
        for (const LispValue& form : forms.value())
            benchmark::DoNotOptimize(eval(form, global, ctx));
        steps += ctx.steps;
    }
    // kIsRate divides the steps summed over the passes by the measured time.
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

void BM_LispWhileLoop(benchmark::State& state) {
    run_program(state, "(setq i 0) (while (< i 100000) (setq i (1+ i)))");
}
BENCHMARK(BM_LispWhileLoop);

void BM_LispRecursion(benchmark::State& state) {
    // fib 20 makes 21,891 calls, two fewer than 2 before each return of 0 or 1.
    run_program(state, "(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2))))) (fib 20)");
}
BENCHMARK(BM_LispRecursion);

void BM_LispTailCalls(benchmark::State& state) {
    // The call to loop is the last thing its body does, 100,000 deep if each call kept its frame;
    // acc ends at 5,000,050,000, beyond 32 bits.
    run_program(state,
                "(defun loop (n acc) (if (= n 0) acc (loop (- n 1) (+ acc n)))) (loop 100000 0)");
}
BENCHMARK(BM_LispTailCalls);

void BM_LispListBuilding(benchmark::State& state) {
    run_program(state,
                "(setq l nil) (repeat 10000 (setq l (cons (list 1 2.5 \"a\") l)))"
                "(length (mapcar 'car l))");
}
BENCHMARK(BM_LispListBuilding);

void BM_LispReadLongText(benchmark::State& state) {
    // The outer parenthesis makes the text one form of 100,000 sublists, 2,200,002 bytes in all.
    std::string text = "(";
    for (int i = 0; i < 100000; ++i) text += "(line 1.5 -2 \"s\" sym) ";
    text += ")";
    for (auto _ : state) benchmark::DoNotOptimize(read_all(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LispReadLongText);

void BM_LispPrintLongList(benchmark::State& state) {
    std::string text = "(";
    for (int i = 0; i < 100000; ++i) text += "(1.5 -2 \"s\" sym) ";
    text += ")";
    // Reading happens before the loop, so only printing is timed; at(0) takes the single outer
    // list.
    LispValue list = read_all(text).value().at(0);
    for (auto _ : state) benchmark::DoNotOptimize(lisp_value_to_string(list));
}
BENCHMARK(BM_LispPrintLongList);

}  // namespace
