// The process-wide builtin table and the step budget shared by looping builtins.
#include <fmt/format.h>

#include "cad/lisp/builtins.h"
#include "cad/lisp/text.h"

namespace cad::lisp {

// Maps upper-case name keys to builtin functions under a mutex and counts changes in a generation
// number. A registration raises the generation only when it adds a name or changes its function,
// so repeating an identical one leaves callers' caches valid. The evaluator's cached lookup
// compares generations first and searches the map only on a mismatch. The step helpers keep their
// running total in the context, not in the table.
void BuiltinTable::register_builtin(std::string_view name, BuiltinFn fn) {
    std::string key = name_key(name);
    std::lock_guard lock(mutex_);
    auto [it, inserted] = table_.try_emplace(std::move(key), fn);
    if (inserted || it->second != fn) {
        it->second = fn;
        ++generation_;
    }
}

BuiltinFn BuiltinTable::find(const std::string& key, LispValue::BuiltinCache& cache) const {
    {
        std::lock_guard lock(mutex_);
        // A null result is cached too, so an unknown name skips the search until the table
        // changes.
        if (cache.generation == generation_) return cache.fn;
    }
    // The lock above has been released by now, because this overload takes the same mutex.
    BuiltinFn fn = find(key);
    std::lock_guard lock(mutex_);
    cache.fn = fn;
    cache.generation = generation_;
    return fn;
}

BuiltinFn BuiltinTable::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = table_.find(key);
    return it == table_.end() ? nullptr : it->second;
}

std::vector<std::string> BuiltinTable::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(table_.size());
    for (const auto& [name, fn] : table_) out.push_back(name);
    return out;
}

std::size_t BuiltinTable::size() const {
    std::lock_guard lock(mutex_);
    return table_.size();
}

BuiltinTable& builtin_table() {
    static BuiltinTable* table = new BuiltinTable();  // lives as long as the process
    return *table;
}

LispError step_limit_error(const LispContext& ctx) {
    return LispError::eval(
        fmt::format("step limit of {} exceeded; evaluation stopped", ctx.limits.max_steps));
}

std::optional<LispError> charge_steps(LispContext& ctx, std::uint64_t steps) {
    ctx.steps += steps;
    // Reaching the limit exactly is allowed: with max_steps 100, a total of 100 passes and 101
    // fails. The excess stays counted, so later charges fail as well.
    if (ctx.steps > ctx.limits.max_steps) return step_limit_error(ctx);
    return std::nullopt;
}

}  // namespace cad::lisp
