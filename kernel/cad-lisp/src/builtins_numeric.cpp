// Numeric and comparison builtins. Accumulating arithmetic runs in doubles and gives an Int
// when no real took part; the single-number forms on Int wrap in 64 bits.
#include <fmt/format.h>

#include <cmath>

#include "builtin_defs.h"
#include "builtin_util.h"

namespace cad::lisp::builtins {

namespace {

enum class Op { Add, Sub, Mul, Div, Min, Max };

LispResult accumulate(Op op, LispArgs& args) {
    if (auto e = require_numbers(args)) return *e;
    double acc = 0.0;
    bool real = false;
    std::size_t first = 0;
    if (op == Op::Mul) acc = 1.0;
    if (op != Op::Add && op != Op::Mul) {
        acc = args[0].number();
        real = args[0].is(LispKind::Float);
        first = 1;
    }
    for (std::size_t i = first; i < args.size(); ++i) {
        double x = args[i].number();
        real = real || args[i].is(LispKind::Float);
        switch (op) {
            case Op::Add:
                acc += x;
                break;
            case Op::Sub:
                acc -= x;
                break;
            case Op::Mul:
                acc *= x;
                break;
            case Op::Div:
                if (std::fabs(x) < 1e-15) return LispError::division_by_zero();
                acc /= x;
                break;
            case Op::Min:
                if (acc > x) acc = x;
                break;
            case Op::Max:
                if (acc < x) acc = x;
                break;
        }
    }
    return real ? LispValue::real(acc) : LispValue::integer(saturate(acc));
}

std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t wrap_neg(std::int64_t a) {
    return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a));
}

// One number in, one real out.
template <class F>
LispResult real_function(LispArgs& args, F f) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    return f(args[0].number());
}

template <class Cmp>
LispResult compare(LispArgs& args, Cmp cmp) {
    if (auto e = exactly(args, 2)) return *e;
    if (auto e = require_numbers(args)) return *e;
    return LispValue::boolean(cmp(args[0].number(), args[1].number()));
}

}  // namespace

LispResult add(LispContext&, LispArgs& args) { return accumulate(Op::Add, args); }
LispResult multiply(LispContext&, LispArgs& args) { return accumulate(Op::Mul, args); }

LispResult subtract(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 1)) return *e;
    if (args.size() == 1) {
        if (auto e = require_numbers(args)) return *e;
        if (args[0].is(LispKind::Int)) return LispValue::integer(wrap_neg(args[0].as_int()));
        return LispValue::real(-args[0].as_float());
    }
    return accumulate(Op::Sub, args);
}

LispResult divide(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 2)) return *e;
    return accumulate(Op::Div, args);
}

LispResult min(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 1)) return *e;
    return accumulate(Op::Min, args);
}

LispResult max(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 1)) return *e;
    return accumulate(Op::Max, args);
}

LispResult equal(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 2)) return *e;
    return LispValue::boolean(lisp_equal(args[0], args[1]));
}

LispResult not_equal(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    return LispValue::boolean(!lisp_equal(args[0], args[1]));
}

LispResult less(LispContext&, LispArgs& args) {
    return compare(args, [](double a, double b) { return a < b; });
}
LispResult greater(LispContext&, LispArgs& args) {
    return compare(args, [](double a, double b) { return a > b; });
}
LispResult less_equal(LispContext&, LispArgs& args) {
    return compare(args, [](double a, double b) { return a <= b; });
}
LispResult greater_equal(LispContext&, LispArgs& args) {
    return compare(args, [](double a, double b) { return a >= b; });
}

LispResult one_plus(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args[0].is(LispKind::Int)) return LispValue::integer(wrap_add(args[0].as_int(), 1));
    return LispValue::real(args[0].as_float() + 1.0);
}

LispResult one_minus(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args[0].is(LispKind::Int)) return LispValue::integer(wrap_add(args[0].as_int(), -1));
    return LispValue::real(args[0].as_float() - 1.0);
}

LispResult abs(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args[0].is(LispKind::Int)) {
        std::int64_t v = args[0].as_int();
        return LispValue::integer(v < 0 ? wrap_neg(v) : v);
    }
    return LispValue::real(std::fabs(args[0].as_float()));
}

LispResult fix(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args[0].is(LispKind::Int)) return args[0];
    return LispValue::integer(saturate(args[0].as_float()));
}

LispResult to_float(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    return LispValue::real(args[0].number());
}

LispResult minusp(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args[0].is(LispKind::Int)) return LispValue::boolean(args[0].as_int() < 0);
    return LispValue::boolean(args[0].as_float() < 0.0);
}

LispResult zerop(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args[0].is(LispKind::Int)) return LispValue::boolean(args[0].as_int() == 0);
    return LispValue::boolean(std::fabs(args[0].as_float()) < 1e-15);
}

LispResult sin(LispContext&, LispArgs& args) {
    return real_function(args, [](double x) -> LispResult { return LispValue::real(std::sin(x)); });
}

LispResult cos(LispContext&, LispArgs& args) {
    return real_function(args, [](double x) -> LispResult { return LispValue::real(std::cos(x)); });
}

LispResult sqrt(LispContext&, LispArgs& args) {
    return real_function(args, [](double x) -> LispResult {
        if (x < 0.0) return LispError::eval("sqrt: negative argument");
        return LispValue::real(std::sqrt(x));
    });
}

LispResult log(LispContext&, LispArgs& args) {
    return real_function(args, [](double x) -> LispResult {
        if (x <= 0.0) return LispError::eval("log: non-positive argument");
        return LispValue::real(std::log(x));
    });
}

LispResult atan(LispContext&, LispArgs& args) {
    if (auto e = check_count(args, 1, 2, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args.size() == 1) return LispValue::real(std::atan(args[0].number()));
    return LispValue::real(std::atan2(args[0].number(), args[1].number()));
}

LispResult expt(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    if (auto e = require_numbers(args)) return *e;
    return LispValue::real(std::pow(args[0].number(), args[1].number()));
}

LispResult rem(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    if (auto e = require_numbers(args)) return *e;
    double divisor = args[1].number();
    if (divisor == 0.0) return LispError::eval("rem: division by zero");
    double r = std::fmod(args[0].number(), divisor);
    if (args[0].is(LispKind::Int) && args[1].is(LispKind::Int)) {
        return LispValue::integer(saturate(r));
    }
    return LispValue::real(r);
}

LispResult boole(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 3)) return *e;
    auto code = integer_arg(args[0], "integer function code");
    if (!code) return std::move(code).error();
    if (*code < 0 || *code > 15) {
        return LispError::eval(fmt::format("BOOLE: function code {} out of range 0-15", *code));
    }
    auto first = integer_arg(args[1], "integer");
    if (!first) return std::move(first).error();
    std::int64_t a = *first;
    for (std::size_t i = 2; i < args.size(); ++i) {
        auto next = integer_arg(args[i], "integer");
        if (!next) return std::move(next).error();
        std::int64_t b = *next;
        switch (*code) {
            case 0:
                a = 0;
                break;
            case 1:
                a = a & b;
                break;
            case 2:
                a = b & ~a;
                break;
            case 3:
                a = ~a;
                break;
            case 4:
                a = ~(a & b);
                break;
            case 5:
            case 10:
                a = ~b;
                break;
            case 6:
                a = a & ~b;
                break;
            case 8:
                a = ~(a | b);
                break;
            case 9:
                a = a ^ b;
                break;
            case 15:
                a = -1;
                break;
            default:
                a = a | b;
                break;  // 7 and 11 to 14
        }
    }
    return LispValue::integer(a);
}

}  // namespace cad::lisp::builtins
