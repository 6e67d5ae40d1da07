// Wrappers that say how a document member takes part in undo. A Journaled member can be read
// freely but changed only through edit_member (document_edit.h), which lets the attached change
// journal keep its before-image first; a Derived member is a cache or flag rebuilt from the
// authored data, so it is left out of undo and of document equality.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace cad::core {

struct JournaledAccess;

template <typename T>
class Journaled {
public:
    using value_type = T;

    Journaled() = default;
    // Explicit, so that assigning a new value to the member does not compile: that would go past
    // the journal.
    explicit Journaled(T value) : value_(std::move(value)) {}

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    operator const T&() const { return value_; }  // NOLINT: reads pass it on as the value

    // Container reads, so that look-ups and loops read as on the container itself.
    auto begin() const requires requires(const T& t) { t.begin(); }
    { return value_.begin(); }
    auto end() const requires requires(const T& t) { t.end(); }
    { return value_.end(); }
    auto size() const requires requires(const T& t) { t.size(); }
    { return value_.size(); }
    bool empty() const requires requires(const T& t) { t.empty(); }
    { return value_.empty(); }
    decltype(auto) operator[](std::size_t i) const requires requires(const T& t) { t[i]; }
    { return value_[i]; }
    template <typename K>
    auto find(const K& key) const requires requires(const T& t) {
        t.find(key);
    }
    { return value_.find(key); }
    template <typename K>
    auto count(const K& key) const requires requires(const T& t) {
        t.count(key);
    }
    { return value_.count(key); }
    template <typename K>
    decltype(auto) at(const K& key) const requires requires(const T& t) {
        t.at(key);
    }
    { return value_.at(key); }
    template <typename K>
    bool contains(const K& key) const requires requires(const T& t) {
        t.count(key);
    }
    { return value_.count(key) != 0; }

    bool operator==(const Journaled&) const = default;
    template <typename U>
    requires(!std::is_same_v<U, Journaled>) && requires(const T& t, const U& u) { t == u; }
    friend bool operator==(const Journaled& a, const U& b) { return a.value_ == b; }

private:
    friend struct JournaledAccess;
    T value_{};
};

// The one way to the writable value; used by edit_member and by undo and redo, which put
// before-images back.
struct JournaledAccess {
    template <typename T>
    static T& value(Journaled<T>& member) {
        return member.value_;
    }
};

template <typename T>
inline constexpr bool is_journaled_v = false;
template <typename T>
inline constexpr bool is_journaled_v<Journaled<T>> = true;

// A class-type cache: reads and writes as the value itself, compares equal to any other.
template <typename T, bool = std::is_class_v<T>>
struct Derived : T {
    using T::T;
    using T::operator=;
    Derived() = default;
    Derived(const T& v) : T(v) {}        // NOLINT
    Derived(T&& v) : T(std::move(v)) {}  // NOLINT
    bool operator==(const Derived&) const { return true; }
};

// A scalar flag or counter kept beside the authored data.
template <typename T>
struct Derived<T, false> {
    T value{};

    Derived() = default;
    Derived(T v) : value(v) {}  // NOLINT
    Derived& operator=(T v) {
        value = v;
        return *this;
    }
    operator T() const { return value; }  // NOLINT
    bool operator==(const Derived&) const { return true; }
};

template <typename T>
inline constexpr bool is_derived_v = false;
template <typename T, bool C>
inline constexpr bool is_derived_v<Derived<T, C>> = true;

}  // namespace cad::core
