// The builtin registry: one process-wide table from upper-case name to builtin operation, and
// the context every builtin receives.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad/lisp/cad_state.h"
#include "cad/lisp/value.h"

namespace cad::lisp {

class BuiltinTable;

// Bounds of one evaluation. The page and the kernel share one thread, so a runaway loop must
// end with an error instead of freezing the page, and nesting must stop before the native
// stack does.
struct EvalLimits {
    std::size_t max_depth = 1500;
    std::uint64_t max_steps = 20'000'000;
};

// What a builtin may use besides its arguments. Builtins never evaluate LISP code.
struct LispContext {
    BuiltinTable& builtins;
    LispCadState& cad_state;
    std::uint64_t& gensym_counter;
    EvalLimits limits{};
    std::string* output = nullptr;  // PRINC and friends write here; null discards
    std::size_t depth = 0;
    std::uint64_t steps = 0;
};

using LispArgs = std::vector<LispValue>;
// Takes the evaluated arguments (it may move them out) and gives a value or an error.
using BuiltinFn = LispResult (*)(LispContext& ctx, LispArgs& args);

class BuiltinTable {
public:
    // Upper-cases the name and replaces any operation registered under it.
    void register_builtin(std::string_view name, BuiltinFn fn);
    BuiltinFn find(const std::string& key) const;
    std::vector<std::string> names() const;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, BuiltinFn> table_;
};

// The table of the process.
BuiltinTable& builtin_table();

// Enters every builtin of the interpreter, in the fixed registration order.
void register_lisp_builtins(BuiltinTable& table);

}  // namespace cad::lisp
