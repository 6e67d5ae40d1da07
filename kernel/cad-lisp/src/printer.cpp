// Printed and diagnostic forms of values, written with an explicit work stack so that lists of
// any length or depth print without recursion.
#include "cad/lisp/printer.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

namespace cad::lisp {

namespace {

// Shortest round-trip decimal digits of a finite, non-zero magnitude: value = 0.DIGITS x 10^point.
struct Decimal {
    // Holds no leading or trailing zeros: 1200 is kept as 12 with point 4, and 0.00123 as 123 with
    // point -2.
    std::string digits;
    int point = 0;
};

// Takes the digits from fmt's default format, which is the shortest that reads back to the same
// double, and then works on text alone. Zero must be handled by the caller: it has no non-zero
// digit, so lead below would be npos.
Decimal shortest_decimal(double magnitude) {
    std::string text = fmt::format("{}", magnitude);
    Decimal d;
    std::size_t e = text.find_first_of("eE");
    std::string mantissa = text.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
    std::size_t dot = mantissa.find('.');
    int int_digits = static_cast<int>(dot == std::string::npos ? mantissa.size() : dot);
    for (char c : mantissa)
        if (c != '.') d.digits.push_back(c);
    // Without the dot, the point lies after the integer digits, moved by the exponent: 1.5e-05 has
    // one integer digit, so point is 1 - 5 = -4.
    d.point = int_digits + exponent;
    std::size_t lead = d.digits.find_first_not_of('0');
    d.digits.erase(0, lead);
    // Each leading zero dropped moves the point one place: 0.00123 starts as 000123 with point 1
    // and ends as 123 with point -2. Trailing zeros can go without a correction because the point
    // is counted from the front.
    d.point -= static_cast<int>(lead);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Writes the number without an exponent, whatever its size. The point may fall before the digits
// (123, -2 gives 0.00123), after them (12, 4 gives 1200) or among them (12345, 2 gives 12.345).
std::string positional(const Decimal& d) {
    int n = static_cast<int>(d.digits.size());
    if (d.point <= 0) return "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
    if (d.point >= n) return d.digits + std::string(static_cast<std::size_t>(d.point - n), '0');
    return d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
           d.digits.substr(static_cast<std::size_t>(d.point));
}

// Quoted text with the escapes of the diagnostic form; C0 and C1 controls as \u{hex}.
std::string escape_debug(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // A continue in these cases moves on to the next byte of the text; the break in default
        // leads to the range tests below.
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            // Other bytes pass through unchanged, which keeps multi-byte characters whole.
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
    return out;
}

// ListRest is what follows an element already printed inside an open parenthesis; LambdaName
// prints the escaped name of a lambda.
enum class Task : std::uint8_t { Value, ListRest, Literal, LambdaName };

struct PrintStep {
    Task task;
    // Borrowed from the value being printed, which must stay alive and unchanged until the stack
    // is empty. Null for Literal steps, just as literal is null for the others.
    const LispValue* value;
    const char* literal;
};

// Appends everything but a cons, whose parts the caller schedules on its own stack.
void append_atom_printed(std::string& out, const LispValue& v) {
    switch (v.kind()) {
        case LispKind::Int:
            out += fmt::format("{}", v.as_int());
            break;
        case LispKind::Float:
            out += format_real(v.as_float());
            break;
        case LispKind::Str:
            // The text goes between the quotes unescaped, unlike in the diagnostic form.
            out.push_back('"');
            out += v.text();
            out.push_back('"');
            break;
        case LispKind::Sym:
            out += v.text();
            break;
        case LispKind::Bool:
            // False prints the same as Nil; diagnostic_form keeps the two apart.
            out += v.as_bool() ? "T" : "nil";
            break;
        case LispKind::Nil:
            out += "nil";
            break;
        case LispKind::Lambda: {
            out += "(lambda (";
            const auto& params = v.lambda().params;
            for (std::size_t i = 0; i < params.size(); ++i) {
                if (i) out.push_back(' ');
                out += params[i];
            }
            out += ") ...)";
            break;
        }
        case LispKind::Builtin:
            out += "<builtin:" + v.text() + ">";
            break;
        case LispKind::Cons:
            break;
    }
}

}  // namespace

// A whole number gets no decimal point, so 3.0 prints as 3, just like the integer.
std::string format_real(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    // signbit also sees the sign of negative zero, which x < 0 would miss; -0.0 prints as -0.
    std::string sign = std::signbit(x) ? "-" : "";
    if (x == 0) return sign + "0";
    return sign + positional(shortest_decimal(std::fabs(x)));
}

std::string format_real_diagnostic(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    std::string sign = std::signbit(x) ? "-" : "";
    if (x == 0) return sign + "0.0";
    double m = std::fabs(x);
    Decimal d = shortest_decimal(m);
    // Inside this range the number is written out, with .0 added to whole values so that it still
    // reads as a float: 3.0 gives 3.0. From 1e16 up and below 1e-4 it takes an exponent.
    if (m >= 1e-4 && m < 1e16) {
        std::string text = positional(d);
        if (text.find('.') == std::string::npos) text += ".0";
        return sign + text;
    }
    std::string text = sign + d.digits.substr(0, 1);
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    // Decimal puts the point before the first digit, while this form puts it after, hence the
    // minus one: 1e16 has point 17 and prints as 1e16.
    return text + "e" + std::to_string(d.point - 1);
}

std::string lisp_value_to_string(const LispValue& v) {
    std::string out;
    std::vector<PrintStep> stack;
    stack.push_back({Task::Value, &v, nullptr});
    while (!stack.empty()) {
        // Copied, not referenced, because the pushes below may reallocate the stack.
        PrintStep s = stack.back();
        stack.pop_back();
        if (s.task == Task::Literal) {
            out += s.literal;
        } else if (s.task == Task::Value) {
            if (s.value->is_cons()) {
                out.push_back('(');
                // The last step pushed runs first, so the rest goes in before the car. For a cons
                // of 1 and Nil the output grows as "(", "1", ")".
                stack.push_back({Task::ListRest, &s.value->cdr(), nullptr});
                stack.push_back({Task::Value, &s.value->car(), nullptr});
            } else {
                append_atom_printed(out, *s.value);
            }
        } else if (s.value->is_cons()) {
            out.push_back(' ');
            stack.push_back({Task::ListRest, &s.value->cdr(), nullptr});
            stack.push_back({Task::Value, &s.value->car(), nullptr});
        } else if (s.value->is_nil()) {
            out.push_back(')');
        } else {
            // A tail that is neither cons nor nil makes a dotted pair, such as (1 . 2). The
            // closing parenthesis is pushed first so that it follows the tail.
            out += " . ";
            stack.push_back({Task::Literal, nullptr, ")"});
            stack.push_back({Task::Value, s.value, nullptr});
        }
    }
    return out;
}

std::string diagnostic_form(const LispValue& v) {
    std::string out;
    std::vector<PrintStep> stack;
    stack.push_back({Task::Value, &v, nullptr});
    while (!stack.empty()) {
        PrintStep s = stack.back();
        stack.pop_back();
        if (s.task == Task::Literal) {
            out += s.literal;
            continue;
        }
        if (s.task == Task::LambdaName) {
            // The name is escaped when its step is reached, since a Literal step can hold just a
            // pointer to fixed text.
            out += escape_debug(*s.value->lambda().name);
            continue;
        }
        const LispValue& x = *s.value;
        switch (x.kind()) {
            case LispKind::Int:
                out += fmt::format("Int({})", x.as_int());
                break;
            case LispKind::Float:
                out += "Float(" + format_real_diagnostic(x.as_float()) + ")";
                break;
            case LispKind::Str:
                out += "Str(" + escape_debug(x.text()) + ")";
                break;
            case LispKind::Sym:
                out += "Sym(" + escape_debug(x.text()) + ")";
                break;
            case LispKind::Bool:
                out += x.as_bool() ? "Bool(true)" : "Bool(false)";
                break;
            case LispKind::Nil:
                out += "Nil";
                break;
            case LispKind::Builtin:
                out += "Builtin(" + escape_debug(x.text()) + ")";
                break;
            case LispKind::Cons:
                out += "Cons(";
                // Pushed in reverse of the printed order: car, comma, cdr, parenthesis. A list
                // therefore shows as nested pairs, and its depth costs stack entries instead of
                // recursion.
                stack.push_back({Task::Literal, nullptr, ")"});
                stack.push_back({Task::Value, &x.cdr(), nullptr});
                stack.push_back({Task::Literal, nullptr, ", "});
                stack.push_back({Task::Value, &x.car(), nullptr});
                break;
            case LispKind::Lambda: {
                const Lambda& fn = x.lambda();
                out += "Lambda(Lambda { params: [";
                for (std::size_t i = 0; i < fn.params.size(); ++i) {
                    if (i) out += ", ";
                    out += escape_debug(fn.params[i]);
                }
                out += "], body: [";
                // The environment is shown without its bindings: a DEFUN function's scope
                // holds the function itself.
                stack.push_back({Task::Literal, nullptr,
                                 fn.is_macro ? ", is_macro: true })" : ", is_macro: false })"});
                if (fn.name) {
                    stack.push_back({Task::Literal, nullptr, ")"});
                    stack.push_back({Task::LambdaName, &x, nullptr});
                    stack.push_back({Task::Literal, nullptr, "], env: Env { .. }, name: Some("});
                } else {
                    stack.push_back({Task::Literal, nullptr, "], env: Env { .. }, name: None"});
                }
                // Body forms go on last to first, above the closing parts, so they print first and
                // in source order. The test before the decrement lets the unsigned index stop at
                // 0.
                for (std::size_t i = fn.body.size(); i-- > 0;) {
                    stack.push_back({Task::Value, &fn.body[i], nullptr});
                    // Lies above form i and so prints just before it; form 0 gets no comma.
                    if (i) stack.push_back({Task::Literal, nullptr, ", "});
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace cad::lisp
