// Scopes of variable bindings keyed by the upper-case form of each name, with a link to the
// enclosing scope; shared by reference counting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/lisp/value.h"

namespace cad::lisp {

class EnvTracker;

class Env : detail::HeapObj {
public:
    // Env::new: an empty scope with the given parent (tracked like its parent).
    static EnvPtr make(EnvPtr parent = {}, std::size_t expected_bindings = 0);
    // A scope without parent whose descendants the tracker can later unlink (see EnvTracker).
    static EnvPtr make_root(EnvTracker& tracker);

    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    void define(std::string_view name, LispValue value);
    // A copy of the innermost binding, or UndefinedVariable with the name as written.
    Result<LispValue> get(std::string_view name) const;
    // Replaces the innermost binding; UndefinedVariable when no scope has the name.
    LispStatus set(std::string_view name, LispValue value);
    bool contains(std::string_view name) const;

    // The same operations by ready-made key, for the evaluator.
    void define_key(const std::string& key, LispValue value);
    const LispValue* find_key(const std::string& key) const;
    LispValue* find_key_mut(const std::string& key);

    const EnvPtr& parent() const { return parent_; }
    std::size_t size() const { return small_.size() + large_.size(); }

    // Number of scopes alive in the process (for leak checks).
    static std::size_t live_count();

private:
    Env() = default;
    ~Env();
    LispValue* own_slot(const std::string& key);
    const LispValue* own_slot(const std::string& key) const {
        return const_cast<Env*>(this)->own_slot(key);
    }
    friend class EnvPtr;
    friend class EnvTracker;
    friend void detail::destroy_env(detail::HeapObj*) noexcept;

    // A few bindings (function parameters, loop variables) live in a flat list that is quick
    // to make and search; a scope that grows beyond it moves them into a hash map.
    static constexpr std::size_t kFlatBindings = 8;
    std::vector<std::pair<std::string, LispValue>> small_;
    std::unordered_map<std::string, LispValue> large_;
    EnvPtr parent_;
    EnvTracker* tracker_ = nullptr;
    Env* prev_ = nullptr;
    Env* next_ = nullptr;
};

// Keeps a list of the scopes made under one root. A function defined in a scope is stored in
// that very scope, so scope and function keep each other alive; `clear` empties every tracked
// scope that is still alive, which breaks such cycles once a run has finished with them.
class EnvTracker {
public:
    EnvTracker() = default;
    EnvTracker(const EnvTracker&) = delete;
    EnvTracker& operator=(const EnvTracker&) = delete;
    ~EnvTracker() { clear(); }

    void clear();
    std::size_t tracked() const { return count_; }

private:
    friend class Env;
    void link(Env* env);
    void unlink(Env* env);

    Env* head_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace cad::lisp
