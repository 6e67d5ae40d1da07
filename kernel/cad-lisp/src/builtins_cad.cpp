// Command, variable and geometry bindings: COMMAND runs the drawing's commands with the given
// inputs, GETVAR and SETVAR use the drawing's system variables, and the point helpers measure.
#include <fmt/format.h>

#include <cmath>

#include "builtin_defs.h"
#include "cad/lisp/printer.h"
#include "cad/lisp/text.h"
#include "cad_util.h"

namespace cad::lisp::builtins {

namespace {

constexpr const char* kPointText = "point (list of 2 or 3 numbers)";

// Shared check for the measuring functions. The error names the kind of value that arrived, so a
// caller hands it on unchanged.
Result<LispPoint> point_arg(const LispValue& v) {
    auto p = point_value(v);
    if (!p) return LispError::type(kPointText, type_name(v));
    return *p;
}

std::string number_text(double v) { return fmt::format("{}", v); }

// A command input as typed: points as "x,y" (commands work in the plane), numbers as digits,
// texts as they are, nil as Enter.
std::optional<std::string> command_input(const LispValue& v) {
    // The point test comes first because a list has no case in the switch and would end as
    // nullopt. The list (1 2 9) becomes "1,2".
    if (auto p = point_value(v)) {
        return fmt::format("{},{}", number_text(p->x), number_text(p->y));
    }
    switch (v.kind()) {
        case LispKind::Str:
        case LispKind::Sym:
            return v.text();
        case LispKind::Int:
            return fmt::format("{}", v.as_int());
        case LispKind::Float:
            return number_text(v.as_float());
        case LispKind::Nil:
            // An empty text is a real input here, while nullopt below means that the value has no
            // typed form.
            return std::string();
        default:
            return std::nullopt;
    }
}

}  // namespace

// Needs two leading numbers. A missing or non-numeric third item leaves z at 0, and items after
// the third are ignored, so (1 2) and (1 2 "a") both give 1, 2, 0.
std::optional<LispPoint> point_value(const LispValue& v) {
    if (!v.is_cons()) return std::nullopt;
    auto items = list_to_vec(v);
    if (!items || items->size() < 2 || !(*items)[0].is_number() || !(*items)[1].is_number()) {
        return std::nullopt;
    }
    LispPoint p{(*items)[0].number(), (*items)[1].number(), 0};
    if (items->size() >= 3 && (*items)[2].is_number()) p.z = (*items)[2].number();
    return p;
}

LispValue point_list(const LispPoint& p) {
    return list_from_vec({LispValue::real(p.x), LispValue::real(p.y), LispValue::real(p.z)});
}

LispResult command(LispContext& ctx, LispArgs& args) {
    if (auto e = at_least(args, 1)) return *e;
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    // The first argument must look like a command name unless a command is already running; then
    // it may be an answer to that command, such as a point or a number.
    const bool word = args[0].is(LispKind::Str) || args[0].is(LispKind::Sym);
    if (!word && !(*host)->command_running()) {
        return LispError::type("string command name", type_name(args[0]));
    }
    std::vector<std::string> inputs;
    for (const LispValue& a : args) {
        auto text = command_input(a);
        // A value without a typed form adds no input; the others keep their order.
        if (text) inputs.push_back(std::move(*text));
    }
    // One step is charged for each input before the host is called, so a failed charge leaves the
    // command unrun.
    if (auto e = charge_steps(ctx, inputs.size())) return *e;
    auto name = (*host)->command(inputs);
    if (!name) return std::move(name).error();
    return LispValue::string(std::move(*name));
}

LispResult getvar(LispContext& ctx, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (!args[0].is(LispKind::Str))
        return LispError::type("string variable name", type_name(args[0]));
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    auto value = (*host)->get_var(name_key(args[0].text()));
    // A variable the host does not know gives nil, not an error.
    if (!value) return LispValue();
    return std::visit(
        [](const auto& v) -> LispValue {
            using T = std::decay_t<decltype(v)>;
            // The type held by the variant picks the Lisp kind: 64-bit integer to integer, double
            // to real, and what remains to string.
            if constexpr (std::is_same_v<T, std::int64_t>)
                return LispValue::integer(v);
            else if constexpr (std::is_same_v<T, double>)
                return LispValue::real(v);
            else
                return LispValue::string(v);
        },
        *value);
}

LispResult setvar(LispContext& ctx, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    if (!args[0].is(LispKind::Str))
        return LispError::type("string variable name", type_name(args[0]));
    auto host = host_of(ctx);
    if (!host) return std::move(host).error();
    const LispValue& v = args[1];
    // These three kinds have a text in command_input, which is what makes the dereference below
    // valid. Let another kind in only if command_input covers it.
    if (v.is(LispKind::Int) || v.is(LispKind::Float) || v.is(LispKind::Str)) {
        (*host)->set_var(name_key(args[0].text()), *command_input(v));
    }
    return LispValue();
}

LispResult distance(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    auto a = point_arg(args[0]);
    if (!a) return std::move(a).error();
    auto b = point_arg(args[1]);
    if (!b) return std::move(b).error();
    // Heights count here, unlike in the two-point form of GETDIST, which measures in the plane.
    return LispValue::real(std::sqrt((b->x - a->x) * (b->x - a->x) + (b->y - a->y) * (b->y - a->y) +
                                     (b->z - a->z) * (b->z - a->z)));
}

LispResult angle(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    auto a = point_arg(args[0]);
    if (!a) return std::move(a).error();
    auto b = point_arg(args[1]);
    if (!b) return std::move(b).error();
    // Radians from the positive x axis, between -pi and pi, with z left out. From (0 0) to (0 -1)
    // the result is -pi/2.
    return LispValue::real(std::atan2(b->y - a->y, b->x - a->x));
}

LispResult polar(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 3)) return *e;
    auto p = point_arg(args[0]);
    if (!p) return std::move(p).error();
    if (auto e = require_numbers(args, 1)) return *e;
    const double a = args[1].number();
    const double d = args[2].number();
    // The angle is in radians and the height of the start point is kept: from (1 2 5) with angle 0
    // and distance 3 the result is (4 2 5).
    return point_list({p->x + d * std::cos(a), p->y + d * std::sin(a), p->z});
}

LispResult inters(LispContext&, LispArgs& args) {
    if (auto e = check_count(args, 4, 5, 4)) return *e;
    LispPoint p[4];
    for (int i = 0; i < 4; ++i) {
        auto v = point_arg(args[i]);
        if (!v) return std::move(v).error();
        p[i] = *v;
    }
    // Without a fifth argument, or with a non-nil one, the crossing must lie on both segments; nil
    // lets the lines run on past their ends.
    const bool on_segments = args.size() < 5 || args[4].truthy();
    const double dx1 = p[1].x - p[0].x, dy1 = p[1].y - p[0].y;
    const double dx2 = p[3].x - p[2].x, dy2 = p[3].y - p[2].y;
    // Cross product of the two directions. It is zero for parallel lines and for a line whose ends
    // coincide, and the division by it below needs the test that follows.
    const double den = dx1 * dy2 - dy1 * dx2;
    if (std::fabs(den) < 1e-12) return LispValue();
    // t and u are the crossing's places along the first and second line, 0 at the start and 1 at
    // the end. For (0 0)-(4 4) and (0 4)-(4 0), den is -32 and both are 0.5, giving (2 2).
    const double t = ((p[2].x - p[0].x) * dy2 - (p[2].y - p[0].y) * dx2) / den;
    const double u = ((p[2].x - p[0].x) * dy1 - (p[2].y - p[0].y) * dx1) / den;
    constexpr double eps = 1e-12;
    // The small tolerance keeps a crossing exactly at an end point from being lost to rounding.
    if (on_segments && (t < -eps || t > 1 + eps || u < -eps || u > 1 + eps)) return LispValue();
    // The height is taken along the first line only, so lines that cross in plan at different
    // heights still give a point.
    return point_list({p[0].x + t * dx1, p[0].y + t * dy1, p[0].z + t * (p[1].z - p[0].z)});
}

LispResult prompt(LispContext& ctx, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto s = string_arg(args[0]);
    if (!s) return std::move(s).error();
    // Output is optional: without a sink the text is dropped and the call still returns its
    // argument.
    if (ctx.output) *ctx.output += **s;
    return args[0];
}

}  // namespace cad::lisp::builtins
