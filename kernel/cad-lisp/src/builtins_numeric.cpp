// Numeric and comparison builtins. Arithmetic on integers alone is exact in 64 bits and fails
// on overflow instead of wrapping or losing digits; as soon as a real takes part it runs in
// doubles with the IEEE results (infinities included), division by zero being an error.
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>

#include "builtin_defs.h"
#include "builtin_util.h"

namespace cad::lisp::builtins {

namespace {

// Selects the operation in both the integer and the real loop. Add and Mul start from a neutral
// value, while the other four start from the first argument.
enum class Op { Add, Sub, Mul, Div, Min, Max };

LispError overflow() { return LispError::eval("integer overflow"); }

// True for an empty argument list too, which sends a call without arguments down the integer path.
bool all_ints(const LispArgs& args) {
    for (const LispValue& v : args) {
        if (!v.is(LispKind::Int)) return false;
    }
    return true;
}

// The exact integer result, or nothing on overflow; division by zero is reported apart.
std::optional<std::int64_t> int_step(Op op, std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    switch (op) {
        case Op::Add:
            // The builtin returns true on overflow and leaves the wrapped result in r, so r is
            // used only when it returns false. Signed overflow in plain C++ arithmetic would be
            // undefined.
            if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
            return r;
        case Op::Sub:
            if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
            return r;
        case Op::Mul:
            if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
            return r;
        case Op::Div:
            // The quotient would be 2^63, one more than the largest 64-bit integer, and C++ leaves
            // that division undefined.
            if (a == std::numeric_limits<std::int64_t>::min() && b == -1) return std::nullopt;
            // The caller must have ruled out b == 0. Division cuts toward zero: 7 / 2 is 3 and -7
            // / 2 is -3.
            return a / b;
        case Op::Min:
            return a < b ? a : b;
        case Op::Max:
            return a > b ? a : b;
    }
    // Each of the six operators returns inside the switch, so this line only ends the path for a
    // value outside the enum.
    return r;
}

// Folds from left to right and needs every argument to be an integer. For operators other than Add
// and Mul there must be at least one argument, as args[0] is read without a check; the public
// builtins see to that. For 10, 3, 2 under Sub, acc goes 10, 7, 5.
LispResult accumulate_ints(Op op, const LispArgs& args) {
    std::int64_t acc = op == Op::Mul ? 1 : 0;
    std::size_t first = 0;
    if (op != Op::Add && op != Op::Mul) {
        acc = args[0].as_int();
        first = 1;
    }
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::int64_t x = args[i].as_int();
        // Zero is caught before int_step, whose empty result stands for overflow alone.
        if (op == Op::Div && x == 0) return LispError::division_by_zero();
        // Overflow is tested at each step and not on the final sum. The largest integer plus 1
        // plus -1 fails, though the full sum would fit.
        auto next = int_step(op, acc, x);
        if (!next) return overflow();
        acc = *next;
    }
    return LispValue::integer(acc);
}

LispResult accumulate(Op op, LispArgs& args) {
    if (auto e = require_numbers(args)) return *e;
    // The path is chosen once for the whole call, so a single real anywhere puts every step in
    // doubles. Dividing 7 by 2 and then by 2.0 gives 1.75, where an integer first step would have
    // led to 1.5.
    if (all_ints(args)) return accumulate_ints(op, args);
    double acc = 0.0;
    std::size_t first = 0;
    if (op == Op::Mul) acc = 1.0;
    // Sub, Div, Min and Max take the first argument as the starting value, so their callers must
    // make sure that one exists.
    if (op != Op::Add && op != Op::Mul) {
        acc = args[0].number();
        first = 1;
    }
    for (std::size_t i = first; i < args.size(); ++i) {
        double x = args[i].number();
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
                // A real divisor counts as zero when its magnitude is below 1e-15, so 1e-16 is
                // refused along with 0.0. ZEROP uses the same bound for reals.
                if (std::fabs(x) < 1e-15) return LispError::division_by_zero();
                acc /= x;
                break;
            case Op::Min:
                // A comparison with NaN is false, so a NaN after the first argument leaves acc
                // alone, while a NaN in first place stays to the end. The same holds for Max.
                if (acc > x) acc = x;
                break;
            case Op::Max:
                if (acc < x) acc = x;
                break;
        }
    }
    // The result is a real even when an integer argument wins: the smaller of 1 and 2.5 comes back
    // as 1.0.
    return LispValue::real(acc);
}

// Turns the empty result of int_step into the overflow error for the one-argument builtins, which
// do not go through accumulate.
LispResult checked_int(std::optional<std::int64_t> v) {
    if (!v) return overflow();
    return LispValue::integer(*v);
}

// One number in, one real out.
template <class F>
LispResult real_function(LispArgs& args, F f) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    // The argument reaches f as a double even if it was an integer. The function returns a
    // LispResult, so it can refuse a value outside its domain.
    return f(args[0].number());
}

template <class Cmp>
LispResult compare(LispArgs& args, Cmp cmp) {
    if (auto e = exactly(args, 2)) return *e;
    if (auto e = require_numbers(args)) return *e;
    // Both numbers are compared as doubles, so integers and reals can be mixed. With a NaN on
    // either side all four order comparisons answer false.
    return LispValue::boolean(cmp(args[0].number(), args[1].number()));
}

}  // namespace

// No minimum count is needed here: without arguments the integer loop returns its starting value,
// 0 for add and 1 for multiply.
LispResult add(LispContext&, LispArgs& args) { return accumulate(Op::Add, args); }
LispResult multiply(LispContext&, LispArgs& args) { return accumulate(Op::Mul, args); }

LispResult subtract(LispContext&, LispArgs& args) {
    // The accumulator reads args[0] as its starting value for Sub, so an empty call has to be
    // stopped here.
    if (auto e = at_least(args, 1)) return *e;
    if (args.size() == 1) {
        if (auto e = require_numbers(args)) return *e;
        // A single argument is negated as 0 - x with the overflow test, because the smallest
        // 64-bit integer has no positive counterpart.
        if (args[0].is(LispKind::Int)) return checked_int(int_step(Op::Sub, 0, args[0].as_int()));
        // Negating directly, and not subtracting from 0.0, turns 0.0 into -0.0 as IEEE negation
        // does.
        return LispValue::real(-args[0].as_float());
    }
    return accumulate(Op::Sub, args);
}

LispResult divide(LispContext&, LispArgs& args) {
    // Two arguments are the least allowed, so there is no one-argument reciprocal form to match
    // the negation in subtract.
    if (auto e = at_least(args, 2)) return *e;
    return accumulate(Op::Div, args);
}

LispResult min(LispContext&, LispArgs& args) {
    // Needed because accumulate starts from args[0]. A single number passes through with no
    // comparison.
    if (auto e = at_least(args, 1)) return *e;
    return accumulate(Op::Min, args);
}

LispResult max(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 1)) return *e;
    return accumulate(Op::Max, args);
}

LispResult equal(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 2)) return *e;
    // There is no number check, so values of any kind can be compared, unlike in the order
    // comparisons below.
    return LispValue::boolean(lisp_equal(args[0], args[1]));
}

LispResult not_equal(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    return LispValue::boolean(!lisp_equal(args[0], args[1]));
}

LispResult less(LispContext&, LispArgs& args) {
    // The count, the number check and the conversion to double happen in compare; the lambda
    // supplies only the relation. The next three builtins work the same way.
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
    // Adding 1 to the largest 64-bit integer gives the overflow error and does not switch to a
    // real.
    if (args[0].is(LispKind::Int)) return checked_int(int_step(Op::Add, args[0].as_int(), 1));
    return LispValue::real(args[0].as_float() + 1.0);
}

LispResult one_minus(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    // The same guard at the other end: the smallest 64-bit integer minus 1 is an overflow error.
    if (args[0].is(LispKind::Int)) return checked_int(int_step(Op::Sub, args[0].as_int(), 1));
    return LispValue::real(args[0].as_float() - 1.0);
}

LispResult abs(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args[0].is(LispKind::Int)) {
        std::int64_t v = args[0].as_int();
        // The negation goes through int_step because the magnitude of the smallest integer, 2^63,
        // does not fit. That one value gives the overflow error.
        return v < 0 ? checked_int(int_step(Op::Sub, 0, v)) : LispValue::integer(v);
    }
    return LispValue::real(std::fabs(args[0].as_float()));
}

LispResult fix(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args[0].is(LispKind::Int)) return args[0];
    // Reals outside the 64-bit range (infinities and NaN among them) have no integer part.
    const double d = std::trunc(args[0].as_float());
    // The bounds are -2^63, included, and 2^63, excluded, and a double holds both exactly. Writing
    // the test as a negated range also catches NaN, for which both comparisons are false. The
    // check must precede the cast, since converting an out-of-range double to an integer is
    // undefined.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return overflow();
    return LispValue::integer(static_cast<std::int64_t>(d));
}

LispResult to_float(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    return LispValue::real(args[0].number());
}

LispResult minusp(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    // Each kind is read through its own accessor, so an integer is tested exactly and not by way
    // of a double.
    if (args[0].is(LispKind::Int)) return LispValue::boolean(args[0].as_int() < 0);
    return LispValue::boolean(args[0].as_float() < 0.0);
}

LispResult zerop(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args[0].is(LispKind::Int)) return LispValue::boolean(args[0].as_int() == 0);
    // A real is zero when it lies within 1e-15 of it, so 1e-16 answers true. An integer must be
    // exactly 0, and NaN is not zero.
    return LispValue::boolean(std::fabs(args[0].as_float()) < 1e-15);
}

LispResult sin(LispContext&, LispArgs& args) {
    // The angle is in radians, as std::sin expects.
    return real_function(args, [](double x) -> LispResult { return LispValue::real(std::sin(x)); });
}

LispResult cos(LispContext&, LispArgs& args) {
    return real_function(args, [](double x) -> LispResult { return LispValue::real(std::cos(x)); });
}

LispResult sqrt(LispContext&, LispArgs& args) {
    // The return type is written out because the two return statements yield different types, an
    // error and a value, and a lambda cannot deduce one from them.
    return real_function(args, [](double x) -> LispResult {
        // Both -0.0 and NaN get past this test, as neither is less than zero, and std::sqrt
        // returns them as they are.
        if (x < 0.0) return LispError::eval("sqrt: negative argument");
        return LispValue::real(std::sqrt(x));
    });
}

LispResult log(LispContext&, LispArgs& args) {
    return real_function(args, [](double x) -> LispResult {
        // Zero is refused too, where std::log would return minus infinity.
        if (x <= 0.0) return LispError::eval("log: non-positive argument");
        return LispValue::real(std::log(x));
    });
}

LispResult atan(LispContext&, LispArgs& args) {
    if (auto e = check_count(args, 1, 2, 1)) return *e;
    if (auto e = require_numbers(args)) return *e;
    if (args.size() == 1) return LispValue::real(std::atan(args[0].number()));
    // With two arguments their signs pick the quadrant: 1 and -1 give about 2.356 (three quarters
    // of pi), while the single argument -1 gives about -0.785.
    return LispValue::real(std::atan2(args[0].number(), args[1].number()));
}

LispResult expt(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    if (auto e = require_numbers(args)) return *e;
    // The result is a real even for two integers: 2 and 3 give 8.0. A negative base with a
    // fractional exponent gives NaN, as std::pow does.
    return LispValue::real(std::pow(args[0].number(), args[1].number()));
}

LispResult rem(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    if (auto e = require_numbers(args)) return *e;
    double divisor = args[1].number();
    // One test on the converted divisor serves both paths below, since an integer 0 converts to
    // 0.0.
    if (divisor == 0.0) return LispError::eval("rem: division by zero");
    if (args[0].is(LispKind::Int) && args[1].is(LispKind::Int)) {
        const std::int64_t b = args[1].as_int();
        // The smallest integer modulo -1 is undefined in C++ because the matching quotient
        // overflows, and any remainder by -1 is 0 anyway. Otherwise the sign follows the first
        // argument: -7 and 3 give -1. The fmod call below treats signs the same way.
        return LispValue::integer(b == -1 ? 0 : args[0].as_int() % b);
    }
    double r = std::fmod(args[0].number(), divisor);
    return LispValue::real(r);
}

LispResult boole(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 3)) return *e;
    auto code = integer_arg(args[0], "integer function code");
    if (!code) return std::move(code).error();
    // With the code held to 0-15 here, the default branch of the switch is reached only by the
    // codes named in its comment.
    if (*code < 0 || *code > 15) {
        return LispError::eval(fmt::format("BOOLE: function code {} out of range 0-15", *code));
    }
    auto first = integer_arg(args[1], "integer");
    if (!first) return std::move(first).error();
    std::int64_t a = *first;
    // Folds from left to right, with a as the running result. For code 1 and operands 12, 10 and
    // 8, a goes 12, 8, 8. Each operand is checked for its kind, even under codes whose result does
    // not depend on it.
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
                // The operand b plays no part in the value, but each further operand flips a once
                // more, so two of them restore the first integer.
                a = ~a;
                break;
            case 4:
                a = ~(a & b);
                break;
            case 5:
            case 10:
                // The running value is discarded, so with several operands only the last one
                // decides the result.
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
                // In two's complement, -1 has all 64 bits set.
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
