// The builtin registry: one process-wide table from upper-case name to builtin operation, and
// the context every builtin receives.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad/lisp/value.h"

namespace cad::lisp {

class BuiltinTable;
class LispHost;
struct LispInput;

// Bounds of one evaluation. The page and the kernel share one thread, so a runaway loop must
// end with an error instead of freezing the page (a step costs about 0.2 us in the browser);
// nesting must stop well before the browser's stack of about 1 MB does (about 2,500 nested
// evaluations fit); and a program that keeps growing its data must stop before the kernel's
// memory runs out, which would lose the drawing.
struct EvalLimits {
    std::size_t max_depth = 1000;
    std::uint64_t max_steps = 5'000'000;
    std::size_t max_values = 8'000'000;       // lists, strings, symbols, functions alive
    std::size_t max_text_bytes = 256u << 20;  // bytes of all strings alive
};

// What a builtin may use besides its arguments. Builtins never evaluate LISP code.
struct LispContext {
    BuiltinTable& builtins;
    std::uint64_t& gensym_counter;
    EvalLimits limits{};
    std::string* output = nullptr;  // PRINC and friends write here; null discards
    LispHost* host = nullptr;       // the drawing; null where no drawing is at hand
    LispInput* input = nullptr;     // the user's answers; null where nobody can answer
    std::size_t depth = 0;
    std::uint64_t steps = 0;
};

// Counts work a builtin does in a loop (entities scanned, items made) against the step budget,
// so that no single call can run unbounded.
std::optional<LispError> charge_steps(LispContext& ctx, std::uint64_t steps);
LispError step_limit_error(const LispContext& ctx);

class BuiltinTable {
public:
    // Upper-cases the name and replaces any operation registered under it.
    void register_builtin(std::string_view name, BuiltinFn fn);
    BuiltinFn find(const std::string& key) const;
    // As find, but answered from the cache while no registration has changed the table.
    BuiltinFn find(const std::string& key, LispValue::BuiltinCache& cache) const;
    std::vector<std::string> names() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, BuiltinFn> table_;
    std::uint64_t generation_ = 1;  // grows whenever an entry is added or changed
};

// The table of the process.
BuiltinTable& builtin_table();

// Enters every builtin of the interpreter, in the fixed registration order.
void register_lisp_builtins(BuiltinTable& table);

}  // namespace cad::lisp
