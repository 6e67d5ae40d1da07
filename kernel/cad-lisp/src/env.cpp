// Scopes: bindings by upper-case key, lookup through the parent chain, and the tracker that
// breaks the scope-function cycles DEFUN creates.
#include "cad/lisp/env.h"

#include <vector>

#include "cad/lisp/text.h"

namespace cad::lisp {

namespace {
std::size_t live_envs = 0;
}

namespace detail {
// Deletes through Env*, so ~Env runs and the scope leaves its tracker's list before its memory
// goes.
void destroy_env(HeapObj* obj) noexcept { delete static_cast<Env*>(obj); }
}  // namespace detail

EnvPtr::EnvPtr(const EnvPtr& other) noexcept : env_(other.env_) {
    if (env_) ++env_->refs;
}

EnvPtr& EnvPtr::operator=(const EnvPtr& other) noexcept {
    // The new reference is counted before the old one is dropped, so assigning a pointer to itself
    // can't free the scope midway.
    EnvPtr copy(other);
    std::swap(env_, copy.env_);
    return *this;
}

EnvPtr& EnvPtr::operator=(EnvPtr&& other) noexcept {
    EnvPtr moved(std::move(other));
    std::swap(env_, moved.env_);
    return *this;
}

EnvPtr::~EnvPtr() {
    if (env_ && --env_->refs == 0) {
        detail::release_object(detail::HeapKind::Env, static_cast<detail::HeapObj*>(env_));
    }
}

EnvPtr Env::make(EnvPtr parent, std::size_t expected_bindings) {
    Env* env = new Env();
    if (expected_bindings > 0 && expected_bindings <= kFlatBindings) {
        env->small_.reserve(expected_bindings);
    }
    ++live_envs;
    // A child joins its parent's tracker. This must come before the parent is moved from on the
    // next line. A parent without a tracker gives an untracked child.
    if (parent && parent->tracker_) parent->tracker_->link(env);
    env->parent_ = std::move(parent);
    return EnvPtr(env);
}

EnvPtr Env::make_root(EnvTracker& tracker) {
    Env* env = new Env();
    ++live_envs;
    tracker.link(env);
    return EnvPtr(env);
}

Env::~Env() {
    if (tracker_) tracker_->unlink(this);
    --live_envs;
}

std::size_t Env::live_count() { return live_envs; }

void Env::define(std::string_view name, LispValue value) {
    define_key(name_key(name), std::move(value));
}

// The returned pointer refers into the scope's own storage. Defining a new key in the same scope
// can move that storage, so use the pointer before any further define.
LispValue* Env::own_slot(const std::string& key) {
    // Bindings sit in one store at a time: once large_ holds anything, small_ has been emptied
    // into it and needs no search.
    if (!large_.empty()) {
        auto it = large_.find(key);
        return it == large_.end() ? nullptr : &it->second;
    }
    for (auto& [k, v] : small_) {
        if (k == key) return &v;
    }
    return nullptr;
}

void Env::define_key(const std::string& key, LispValue value) {
    if (LispValue* slot = own_slot(key)) {
        *slot = std::move(value);
        return;
    }
    // A new key stays in the flat vector until it holds kFlatBindings entries. The next new key
    // moves them all to the map and is then added there; later keys go straight to the map.
    if (large_.empty() && small_.size() < kFlatBindings) {
        small_.emplace_back(key, std::move(value));
        return;
    }
    if (large_.empty()) {
        for (auto& [k, v] : small_) large_.emplace(std::move(k), std::move(v));
        small_.clear();
        small_.shrink_to_fit();
    }
    large_.emplace(key, std::move(value));
}

const LispValue* Env::find_key(const std::string& key) const {
    for (const Env* env = this; env; env = env->parent_.get()) {
        if (const LispValue* v = env->own_slot(key)) return v;
    }
    return nullptr;
}

LispValue* Env::find_key_mut(const std::string& key) {
    for (Env* env = this; env; env = env->parent_.get()) {
        if (LispValue* v = env->own_slot(key)) return v;
    }
    return nullptr;
}

Result<LispValue> Env::get(std::string_view name) const {
    if (const LispValue* v = find_key(name_key(name))) return *v;
    return LispError::undefined_variable(std::string(name));
}

LispStatus Env::set(std::string_view name, LispValue value) {
    LispValue* slot = find_key_mut(name_key(name));
    // Unlike define, set never creates a binding: a name missing from the whole chain is an error.
    if (!slot) return LispError::undefined_variable(std::string(name));
    *slot = std::move(value);
    return Unit{};
}

bool Env::contains(std::string_view name) const { return find_key(name_key(name)) != nullptr; }

void EnvTracker::link(Env* env) {
    env->tracker_ = this;
    env->prev_ = nullptr;
    env->next_ = head_;
    if (head_) head_->prev_ = env;
    head_ = env;
    ++count_;
}

void EnvTracker::unlink(Env* env) {
    if (env->prev_)
        env->prev_->next_ = env->next_;
    else
        head_ = env->next_;
    if (env->next_) env->next_->prev_ = env->prev_;
    env->prev_ = env->next_ = nullptr;
    env->tracker_ = nullptr;
    --count_;
}

void EnvTracker::clear() {
    // Hold every scope first: emptying one may free others, which then leave the list.
    std::vector<EnvPtr> held;
    held.reserve(count_);
    for (Env* env = head_; env; env = env->next_) {
        // Adds the count that the held pointer gives back when it is destroyed.
        ++env->refs;
        held.emplace_back(env);
    }
    while (head_) unlink(head_);
    for (EnvPtr& env : held) {
        // The bindings move to locals first, so the scope is already empty when their destructors
        // run and release lambdas, which may in turn release scopes.
        auto small = std::move(env->small_);
        auto large = std::move(env->large_);
        env->small_.clear();
        env->large_.clear();
        EnvPtr parent = std::move(env->parent_);
    }
    // Scopes with no other owner are freed here. They were unlinked above, so ~Env finds no
    // tracker and leaves the list alone.
    held.clear();
}

}  // namespace cad::lisp
