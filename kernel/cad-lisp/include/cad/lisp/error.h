// The interpreter's one error type, whose display text is what the user finally sees, and the
// small result type every LISP operation returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace cad::lisp {

enum class LispErrorKind : std::uint8_t {
    ParseError,
    TypeError,
    UndefinedVariable,
    UndefinedFunction,
    ArgCount,
    NotAFunction,
    EvalError,
    StackOverflow,
    DivisionByZero,
    IndexOutOfBounds,
    IoError,
};

struct LispError {
    LispErrorKind kind = LispErrorKind::EvalError;
    std::string text;                // message, name, expected type or diagnostic text, by kind
    std::string got;                 // TypeError only
    std::size_t expected_count = 0;  // ArgCount only
    std::size_t got_count = 0;       // ArgCount only

    static LispError parse(std::string message);
    static LispError type(std::string expected, std::string got);
    static LispError undefined_variable(std::string name);
    static LispError undefined_function(std::string name);
    static LispError arg_count(std::size_t expected, std::size_t got);
    static LispError not_a_function(std::string text);
    static LispError eval(std::string message);
    static LispError stack_overflow();
    static LispError division_by_zero();
    static LispError index_out_of_bounds(std::string text);
    static LispError io(std::string message);

    // The displayed text, for example "Wrong number of arguments: expected 2, got 1".
    std::string message() const;
};

struct Unit {};

// A value or the error that stopped the operation.
template <class T>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(LispError error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    T* operator->() { return &value(); }

    const LispError& error() const& { return std::get<1>(v_); }
    LispError&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, LispError> v_;
};

using LispStatus = Result<Unit>;

}  // namespace cad::lisp
