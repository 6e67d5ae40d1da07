// The process-wide builtin table and the scratch store's reset.
#include "cad/lisp/builtins.h"
#include "cad/lisp/text.h"

namespace cad::lisp {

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
        if (cache.generation == generation_) return cache.fn;
    }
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

void LispCadState::reset() {
    variables.clear();
    variables["CLAYER"] = std::string("0");
    variables["CECOLOR"] = std::string("BYLAYER");
    variables["CELTYPE"] = std::string("BYLAYER");
    variables["OSMODE"] = std::int64_t{0};
    next_name = 1;
    entities.clear();
}

}  // namespace cad::lisp
