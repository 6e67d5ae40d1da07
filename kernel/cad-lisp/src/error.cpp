// Constructors and display texts of the interpreter's errors.
#include "cad/lisp/error.h"

#include <fmt/format.h>

namespace cad::lisp {

namespace {

// Sets only the kind and the text; callers fill in the other fields. What the text means depends
// on the kind: a name, a message or an expected type.
LispError make(LispErrorKind kind, std::string text = {}) {
    LispError e;
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

}  // namespace

LispError LispError::parse(std::string message) {
    return make(LispErrorKind::ParseError, std::move(message));
}
LispError LispError::type(std::string expected, std::string got) {
    // The expected type travels in text and the actual one in got: type("symbol", "integer") reads
    // "Type error: expected symbol, got integer".
    LispError e = make(LispErrorKind::TypeError, std::move(expected));
    e.got = std::move(got);
    return e;
}
LispError LispError::undefined_variable(std::string name) {
    return make(LispErrorKind::UndefinedVariable, std::move(name));
}
LispError LispError::undefined_function(std::string name) {
    return make(LispErrorKind::UndefinedFunction, std::move(name));
}
LispError LispError::arg_count(std::size_t expected, std::size_t got) {
    // Text stays empty here; only the two counts matter. arg_count(2, 3) reads "Wrong number of
    // arguments: expected 2, got 3".
    LispError e = make(LispErrorKind::ArgCount);
    e.expected_count = expected;
    e.got_count = got;
    return e;
}
LispError LispError::not_a_function(std::string text) {
    return make(LispErrorKind::NotAFunction, std::move(text));
}
LispError LispError::eval(std::string message) {
    // Pass the message without a prefix, since message() adds it: "setq: bad syntax" is shown as
    // "Evaluation error: setq: bad syntax".
    return make(LispErrorKind::EvalError, std::move(message));
}
// This kind and division by zero carry no details, so their display texts are fixed.
LispError LispError::stack_overflow() { return make(LispErrorKind::StackOverflow); }
LispError LispError::division_by_zero() { return make(LispErrorKind::DivisionByZero); }
LispError LispError::index_out_of_bounds(std::string text) {
    return make(LispErrorKind::IndexOutOfBounds, std::move(text));
}
LispError LispError::io(std::string message) {
    return make(LispErrorKind::IoError, std::move(message));
}

std::string LispError::message() const {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new kind that lacks a text here.
    switch (kind) {
        case LispErrorKind::ParseError:
            return "Parse error: " + text;
        case LispErrorKind::TypeError:
            return fmt::format("Type error: expected {}, got {}", text, got);
        case LispErrorKind::UndefinedVariable:
            return "Undefined variable: " + text;
        case LispErrorKind::UndefinedFunction:
            return "Undefined function: " + text;
        case LispErrorKind::ArgCount:
            return fmt::format("Wrong number of arguments: expected {}, got {}", expected_count,
                               got_count);
        case LispErrorKind::NotAFunction:
            return "Not a function: " + text;
        case LispErrorKind::EvalError:
            return "Evaluation error: " + text;
        case LispErrorKind::StackOverflow:
            return "Stack overflow";
        case LispErrorKind::DivisionByZero:
            return "Division by zero";
        case LispErrorKind::IndexOutOfBounds:
            return "Index out of bounds: " + text;
        case LispErrorKind::IoError:
            return "IO error: " + text;
    }
    // Reached only when kind matches none of the cases; the text is then returned without a
    // prefix.
    return text;
}

}  // namespace cad::lisp
