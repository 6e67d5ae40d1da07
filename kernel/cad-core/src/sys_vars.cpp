// The system-variable store and the text rule that types a value typed by the user.
#include "cad/core/sys_vars.h"

#include <charconv>
#include <cmath>

#include <fast_float/fast_float.h>

#include "cad/core/text_case.h"

namespace cad::core {

// Stores variables under upper-cased names and reads them back by type. Setters funnel through
// store and the getters fold the name the same way, so "osmode" and "OSMODE" reach one entry. An
// absent name and a value of an unsuitable type both come back as nullopt, so callers cannot tell
// them apart. parse_sysvar_text stands apart from the store: it only decides which type a text
// becomes.
std::string sysvar_key(std::string_view name) { return to_upper_unicode(name); }

// Compares exactly, so the caller must pass a key already folded by sysvar_key; "osmode" would not
// match.
bool is_sysvar_setting(std::string_view key) {
    static constexpr std::string_view settings[] = {
        "APERTURE", "AUTOSNAP",      "DYNMODE",    "GRIDMODE",  "ORTHOMODE",
        "OSMODE",   "OSNAPOVERRIDE", "OTRACKMODE", "POLARMODE", "SNAPMODE",
    };
    for (std::string_view s : settings) {
        if (s == key) return true;
    }
    return false;
}

void SysVars::store(std::string_view name, SysVarValue value) {
    std::string key = sysvar_key(name);
    // A write to a read-only name is dropped silently, and since the setters return nothing the
    // caller gets no sign of it.
    if (read_only_names.count(key) != 0) return;
    // Replaces the type along with the value: a string set over an integer leaves a string, and
    // get_sysvar_int then finds nothing.
    values.insert_or_assign(std::move(key), std::move(value));
}

void SysVars::set_sysvar_int(std::string_view name, std::int64_t value) { store(name, value); }
void SysVars::set_sysvar_real(std::string_view name, double value) { store(name, value); }
void SysVars::set_sysvar_str(std::string_view name, std::string_view value) {
    store(name, std::string(value));
}

std::optional<SysVarValue> SysVars::get_sysvar_value(std::string_view name) const {
    auto it = values.find(sysvar_key(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
}

template <typename T>
static std::optional<T> typed(const SysVars& vars, std::string_view name) {
    auto it = vars.values.find(sysvar_key(name));
    if (it == vars.values.end()) return std::nullopt;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return std::nullopt;
}

std::optional<std::int64_t> SysVars::get_sysvar_int(std::string_view name) const {
    return typed<std::int64_t>(*this, name);
}
// Unlike the other typed getters this one widens: a stored integer 2 reads as 2.0. The reverse
// does not hold, as get_sysvar_int returns nullopt for a stored 2.0.
std::optional<double> SysVars::get_sysvar_real(std::string_view name) const {
    auto it = values.find(sysvar_key(name));
    if (it == values.end()) return std::nullopt;
    if (const double* v = std::get_if<double>(&it->second)) return *v;
    if (const std::int64_t* v = std::get_if<std::int64_t>(&it->second)) {
        return static_cast<double>(*v);
    }
    return std::nullopt;
}
std::optional<std::string> SysVars::get_sysvar_str(std::string_view name) const {
    return typed<std::string>(*this, name);
}

std::vector<std::string> SysVars::names() const {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const auto& [name, value] : values) out.push_back(name);
    return out;
}

// Tries integer, then real, then keeps the text. "+12" becomes integer 12, "2.50" the real 2.5,
// and "12mm" stays a string because a number must use up the whole text. Empty text gives an empty
// string.
SysVarValue parse_sysvar_text(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    bool all_digits = !digits.empty();
    for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    if (all_digits) {
        std::int64_t v = 0;
        // from_chars takes a leading '-' but not '+'.
        std::string_view number = text.front() == '+' ? text.substr(1) : text;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        // Digits too large for 64 bits fail here and fall through to the real parse, so
        // 9223372036854775808 becomes a double.
        if (ec == std::errc() && end == number.data() + number.size()) return v;
    }
    if (!text.empty()) {
        std::string_view number = text.front() == '+' ? text.substr(1) : text;
        double d = 0;
        auto res = fast_float::from_chars(number.data(), number.data() + number.size(), d,
                                          fast_float::chars_format::general);
        if (res.ec == std::errc() && res.ptr == number.data() + number.size()) return d;
    }
    return std::string(text);
}

}  // namespace cad::core
