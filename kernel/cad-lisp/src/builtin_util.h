// Argument checks shared by the builtins: counts, numbers and integers with the texts the
// type errors name.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "cad/lisp/builtins.h"

namespace cad::lisp::builtins {

// Truncates toward zero into 64 bits; NaN gives 0, out-of-range values saturate.
inline std::int64_t saturate(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// An error when the count lies outside [min, max]; `expected` is the count the message names.
inline std::optional<LispError> check_count(const LispArgs& a, std::size_t min, std::size_t max,
                                            std::size_t expected) {
    if (a.size() < min || a.size() > max) return LispError::arg_count(expected, a.size());
    return std::nullopt;
}
inline std::optional<LispError> exactly(const LispArgs& a, std::size_t n) {
    return check_count(a, n, n, n);
}
inline std::optional<LispError> at_least(const LispArgs& a, std::size_t n) {
    return check_count(a, n, static_cast<std::size_t>(-1), n);
}

inline std::optional<LispError> require_numbers(const LispArgs& a, std::size_t from = 0) {
    for (std::size_t i = from; i < a.size(); ++i) {
        if (!a[i].is_number()) return LispError::type("number", type_name(a[i]));
    }
    return std::nullopt;
}

// An Int as it is or a Float truncated toward zero (saturating).
inline Result<std::int64_t> integer_arg(const LispValue& v, const char* type_text) {
    if (v.is(LispKind::Int)) return v.as_int();
    if (v.is(LispKind::Float)) return saturate(v.as_float());
    return LispError::type(type_text, type_name(v));
}

inline Result<std::vector<LispValue>> list_arg(const LispValue& v) {
    auto items = list_to_vec(v);
    if (!items) return expected_list_error(v);
    return std::move(*items);
}

inline Result<const std::string*> string_arg(const LispValue& v) {
    if (!v.is(LispKind::Str)) return LispError::type("string", type_name(v));
    return &v.text();
}

}  // namespace cad::lisp::builtins
