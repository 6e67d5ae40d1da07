// InternedName: a style or block name held as a 4-byte number into one process-wide pool of the
// names seen, so that records repeating the same few names carry no string each. It reads and
// compares like a string.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace cad::core {

class InternedName {
public:
    // Names every process holds from the start, at fixed numbers, so that records can default to
    // them without touching the pool.
    enum class Preset : std::uint32_t { Empty = 0, Standard = 1, StandardUpper = 2 };

    constexpr InternedName() = default;
    constexpr InternedName(Preset p) : id_(static_cast<std::uint32_t>(p)) {}  // NOLINT: implicit
    // NOLINTBEGIN: implicit so that a name reads like the string it replaced
    InternedName(std::string_view name) : id_(intern(name)) {}
    InternedName(const std::string& name) : id_(intern(name)) {}
    InternedName(const char* name) : id_(intern(name)) {}
    // NOLINTEND

    // The name's text, as it was first added (case kept). The reference stays valid for the
    // life of the process.
    const std::string& str() const { return text_of(id_); }
    operator const std::string&() const { return str(); }  // NOLINT: implicit by design
    operator std::string_view() const { return str(); }    // NOLINT: implicit by design
    std::string_view view() const { return str(); }

    bool empty() const { return id_ == 0; }
    void clear() { id_ = 0; }
    std::size_t size() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }

    // The pool's number of this name; equal numbers are equal names.
    std::uint32_t id() const { return id_; }

    // Equal texts are one entry of the pool, so names compare by number.
    friend bool operator==(const InternedName& a, const InternedName& b) { return a.id_ == b.id_; }
    friend bool operator==(const InternedName& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const InternedName& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const InternedName& a, const char* b) { return a.view() == b; }
    // Text order, as the strings the names replaced sorted.
    friend std::strong_ordering operator<=>(const InternedName& a, const InternedName& b) {
        if (a.id_ == b.id_) return std::strong_ordering::equal;
        return a.view().compare(b.view()) <=> 0;
    }
    friend std::strong_ordering operator<=>(const InternedName& a, std::string_view b) {
        return a.view().compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const InternedName& a, const std::string& b) {
        return a.view().compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const InternedName& a, const char* b) {
        return a.view().compare(b) <=> 0;
    }

    friend std::string operator+(const InternedName& a, std::string_view b) {
        std::string out(a.view());
        out += b;
        return out;
    }
    friend std::string operator+(std::string_view a, const InternedName& b) {
        std::string out(a);
        out += b.view();
        return out;
    }
    friend std::ostream& operator<<(std::ostream& os, const InternedName& n) {
        return os << n.view();
    }

    // How many names the pool holds (the presets included).
    static std::size_t pool_size();

private:
    // Adds the name to the pool when it is new; safe from any thread.
    static std::uint32_t intern(std::string_view name);
    // Lock-free: a number handed out is readable from every thread that was given it.
    static const std::string& text_of(std::uint32_t id);

    std::uint32_t id_ = 0;
};

inline constexpr InternedName kStandardName{InternedName::Preset::Standard};
inline constexpr InternedName kStandardUpperName{InternedName::Preset::StandardUpper};

}  // namespace cad::core

template <>
struct std::hash<cad::core::InternedName> {
    std::size_t operator()(const cad::core::InternedName& n) const noexcept {
        return std::hash<std::uint32_t>{}(n.id());
    }
};

template <>
struct fmt::formatter<cad::core::InternedName> : fmt::formatter<fmt::string_view> {
    template <typename Context>
    auto format(const cad::core::InternedName& n, Context& ctx) const {
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(n.data(), n.size()), ctx);
    }
};
