// The evaluator loop. Expressions in tail position replace the current expression and scope
// instead of nesting; everything else nests, counted against the depth limit, and every step
// is counted against the step budget.
#include "cad/lisp/eval.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cad/lisp/printer.h"

namespace cad::lisp {

namespace {

// What a special form leaves for the loop: a finished value, or an expression to continue
// with in tail position (in `env` when set, else in the current scope).
struct Next {
    LispValue value;
    EnvPtr env;
    bool tail = false;
};

using Step = Result<Next>;

Next done(LispValue v) { return Next{std::move(v), {}, false}; }
Next tail(LispValue expr, EnvPtr env = {}) { return Next{std::move(expr), std::move(env), true}; }

LispError bad_syntax(const char* form) { return LispError::eval(fmt::format("{}: bad syntax", form)); }

class DepthGuard {
public:
    explicit DepthGuard(LispContext& ctx) : ctx_(ctx) { ++ctx_.depth; }
    ~DepthGuard() { --ctx_.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    LispContext& ctx_;
};

// Assignment: the innermost existing binding, else a new one in the current scope.
void assign(const EnvPtr& env, const LispValue& sym, LispValue value) {
    if (LispValue* slot = env->find_key_mut(sym.key())) {
        *slot = std::move(value);
    } else {
        env->define_key(sym.key(), std::move(value));
    }
}

// Truncates a real toward zero into 64 bits; NaN gives 0, out-of-range values saturate.
std::int64_t saturate(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

Result<Lambda> make_lambda(const LispValue& params, std::vector<LispValue> body,
                           const EnvPtr& env, const char* form) {
    Lambda fn;
    auto items = list_to_vec(params);
    if (!items) return LispError::eval(fmt::format("{}: bad param list", form));
    for (const LispValue& p : *items) {
        if (!p.is(LispKind::Sym)) {
            return LispError::eval(fmt::format("{}: params must be symbols", form));
        }
        fn.params.push_back(p.text());
        fn.param_keys.push_back(p.key());
    }
    fn.body = std::move(body);
    fn.env = env;
    return fn;
}

class Evaluator {
public:
    explicit Evaluator(LispContext& ctx) : ctx_(ctx) {}

    LispResult run(const LispValue& expr_in, const EnvPtr& env_in);

private:
    LispResult nested(const LispValue& expr, const EnvPtr& env) { return run(expr, env); }
    Step special(SpecialForm form, const LispValue& expr, const EnvPtr& env);
    Step apply(const LispValue& expr, const EnvPtr& env);
    Result<LispArgs> eval_args(const std::vector<LispValue>& exprs, const EnvPtr& env);

    Step form_if(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_cond(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_while(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_setq(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_set(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_and(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_or(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_progn(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_lambda(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_defun(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_foreach(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_repeat(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_mapcar(const std::vector<LispValue>& a, const EnvPtr& env);
    Step form_apply(const std::vector<LispValue>& a, const EnvPtr& env);

    LispContext& ctx_;
};

LispResult Evaluator::run(const LispValue& expr_in, const EnvPtr& env_in) {
    DepthGuard guard(ctx_);
    if (ctx_.depth > ctx_.limits.max_depth) return LispError::stack_overflow();
    LispValue expr = expr_in;
    EnvPtr env = env_in;
    for (;;) {
        if (++ctx_.steps > ctx_.limits.max_steps) {
            return LispError::eval(
                fmt::format("step limit of {} exceeded; evaluation stopped", ctx_.limits.max_steps));
        }
        switch (expr.kind()) {
            case LispKind::Int:
            case LispKind::Float:
            case LispKind::Str:
            case LispKind::Bool:
            case LispKind::Nil: return expr;
            case LispKind::Sym: {
                if (const LispValue* v = env->find_key(expr.key())) return *v;
                return LispError::undefined_variable(expr.text());
            }
            case LispKind::Lambda:
            case LispKind::Builtin:
                return LispError::eval("Cannot eval: " + diagnostic_form(expr));
            case LispKind::Cons: break;
        }
        const LispValue& head = expr.car();
        SpecialForm form = head.is(LispKind::Sym) ? head.special_form() : SpecialForm::None;
        Step step = form != SpecialForm::None ? special(form, expr, env) : apply(expr, env);
        if (!step) return std::move(step).error();
        Next& next = step.value();
        if (!next.tail) return std::move(next.value);
        expr = std::move(next.value);
        if (next.env) env = std::move(next.env);
    }
}

Result<LispArgs> Evaluator::eval_args(const std::vector<LispValue>& exprs, const EnvPtr& env) {
    LispArgs values;
    values.reserve(exprs.size());
    for (const LispValue& e : exprs) {
        auto v = nested(e, env);
        if (!v) return std::move(v).error();
        values.push_back(std::move(v).value());
    }
    return values;
}

Step Evaluator::apply(const LispValue& expr, const EnvPtr& env) {
    const LispValue& head = expr.car();
    LispValue fn;
    if (head.is(LispKind::Sym)) {
        const LispValue* bound = env->find_key(head.key());
        if (!bound) return LispError::undefined_variable(head.text());
        fn = *bound;
    } else {
        auto v = nested(head, env);
        if (!v) return std::move(v).error();
        fn = std::move(v).value();
    }
    auto arg_exprs = list_to_vec(expr.cdr());
    if (!arg_exprs) return LispError::eval("bad function call");

    if (fn.is(LispKind::Lambda)) {
        const Lambda& lambda = fn.lambda();
        if (arg_exprs->size() != lambda.params.size()) {
            return LispError::arg_count(lambda.params.size(), arg_exprs->size());
        }
        auto args = eval_args(*arg_exprs, env);
        if (!args) return std::move(args).error();
        EnvPtr scope = Env::make(lambda.env);
        for (std::size_t i = 0; i < lambda.param_keys.size(); ++i) {
            scope->define_key(lambda.param_keys[i], std::move(args.value()[i]));
        }
        if (lambda.body.empty()) return done(LispValue());
        for (std::size_t i = 0; i + 1 < lambda.body.size(); ++i) {
            auto v = nested(lambda.body[i], scope);
            if (!v) return std::move(v).error();
        }
        return tail(lambda.body.back(), std::move(scope));
    }
    if (fn.is(LispKind::Builtin)) {
        auto args = eval_args(*arg_exprs, env);
        if (!args) return std::move(args).error();
        BuiltinFn op = ctx_.builtins.find(fn.key());
        if (!op) return LispError::undefined_function(fn.key());
        auto v = op(ctx_, args.value());
        if (!v) return std::move(v).error();
        return done(std::move(v).value());
    }
    return LispError::not_a_function(lisp_value_to_string(fn));
}

Step Evaluator::special(SpecialForm form, const LispValue& expr, const EnvPtr& env) {
    if (form == SpecialForm::Quote) {
        auto v = lisp_car(expr.cdr());
        if (!v) return std::move(v).error();
        return done(std::move(v).value());
    }
    auto args = list_to_vec(expr.cdr());
    if (!args) {
        static constexpr const char* names[] = {
            "quote",  "if",     "cond",   "while", "setq",  "foreach", "or",    "and",
            "set",    "lambda", "repeat", "mapcar", "defun", "progn", "apply",
        };
        return bad_syntax(names[static_cast<int>(form)]);
    }
    const std::vector<LispValue>& a = *args;
    switch (form) {
        case SpecialForm::If: return form_if(a, env);
        case SpecialForm::Cond: return form_cond(a, env);
        case SpecialForm::While: return form_while(a, env);
        case SpecialForm::Setq: return form_setq(a, env);
        case SpecialForm::Foreach: return form_foreach(a, env);
        case SpecialForm::Or: return form_or(a, env);
        case SpecialForm::And: return form_and(a, env);
        case SpecialForm::Set: return form_set(a, env);
        case SpecialForm::Lambda: return form_lambda(a, env);
        case SpecialForm::Repeat: return form_repeat(a, env);
        case SpecialForm::Mapcar: return form_mapcar(a, env);
        case SpecialForm::Defun: return form_defun(a, env);
        case SpecialForm::Progn: return form_progn(a, env);
        case SpecialForm::Apply: return form_apply(a, env);
        default: break;
    }
    return LispError::eval("unknown special form");
}

Step Evaluator::form_if(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() < 2) return LispError::arg_count(3, a.size());
    auto test = nested(a[0], env);
    if (!test) return std::move(test).error();
    if (test.value().truthy()) return tail(a[1]);
    if (a.size() >= 3) return tail(a[2]);
    return done(LispValue());
}

Step Evaluator::form_cond(const std::vector<LispValue>& a, const EnvPtr& env) {
    for (const LispValue& clause : a) {
        if (clause.is_nil()) continue;
        if (!clause.is_cons()) return LispError::eval("cond: bad clause");
        // Only the test and the chosen expression are used; the rest of a clause is ignored,
        // but the clause must still be a proper list.
        const LispValue* tail_check = &clause;
        while (tail_check->is_cons()) tail_check = &tail_check->cdr();
        if (!tail_check->is_nil()) return LispError::eval("cond: bad clause");
        auto test = nested(clause.car(), env);
        if (!test) return std::move(test).error();
        if (!test.value().truthy()) continue;
        if (clause.cdr().is_nil()) return done(std::move(test).value());
        return tail(clause.cdr().car());
    }
    return done(LispValue());
}

Step Evaluator::form_while(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() < 2) return LispError::arg_count(2, a.size());
    LispValue last;
    for (;;) {
        auto test = nested(a[0], env);
        if (!test) return std::move(test).error();
        if (!test.value().truthy()) return done(std::move(last));
        for (std::size_t i = 1; i < a.size(); ++i) {
            auto v = nested(a[i], env);
            if (!v) return std::move(v).error();
            last = std::move(v).value();
        }
    }
}

Step Evaluator::form_setq(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() % 2 != 0) return LispError::eval("setq: requires even number of arguments");
    LispValue last;
    for (std::size_t i = 0; i < a.size(); i += 2) {
        if (!a[i].is(LispKind::Sym)) return LispError::eval("setq: first arg must be symbol");
        auto v = nested(a[i + 1], env);
        if (!v) return std::move(v).error();
        last = std::move(v).value();
        assign(env, a[i], last);
    }
    return done(std::move(last));
}

Step Evaluator::form_set(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() != 2) return LispError::arg_count(2, a.size());
    auto name = nested(a[0], env);
    if (!name) return std::move(name).error();
    auto value = nested(a[1], env);
    if (!value) return std::move(value).error();
    if (!name.value().is(LispKind::Sym)) return LispError::type("symbol", type_name(name.value()));
    assign(env, name.value(), value.value());
    return done(std::move(value).value());
}

Step Evaluator::form_and(const std::vector<LispValue>& a, const EnvPtr& env) {
    LispValue last = LispValue::boolean(true);
    for (const LispValue& e : a) {
        auto v = nested(e, env);
        if (!v) return std::move(v).error();
        if (!v.value().truthy()) return done(LispValue());
        last = std::move(v).value();
    }
    return done(std::move(last));
}

Step Evaluator::form_or(const std::vector<LispValue>& a, const EnvPtr& env) {
    for (const LispValue& e : a) {
        auto v = nested(e, env);
        if (!v) return std::move(v).error();
        if (v.value().truthy()) return done(std::move(v).value());
    }
    return done(LispValue());
}

Step Evaluator::form_progn(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.empty()) return done(LispValue());
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        auto v = nested(a[i], env);
        if (!v) return std::move(v).error();
    }
    return tail(a.back());
}

Step Evaluator::form_lambda(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() < 2) return LispError::eval("lambda: requires params and body");
    auto fn = make_lambda(a[0], std::vector<LispValue>(a.begin() + 1, a.end()), env, "lambda");
    if (!fn) return std::move(fn).error();
    return done(LispValue::lambda(std::move(fn).value()));
}

Step Evaluator::form_defun(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() < 3) return LispError::eval("defun: requires name, params, and body");
    if (!a[0].is(LispKind::Sym)) return LispError::eval("defun: first arg must be symbol");
    auto fn = make_lambda(a[1], std::vector<LispValue>(a.begin() + 2, a.end()), env, "defun");
    if (!fn) return std::move(fn).error();
    fn.value().name = a[0].text();
    env->define_key(a[0].key(), LispValue::lambda(std::move(fn).value()));
    return done(LispValue::symbol(a[0].key()));
}

Step Evaluator::form_foreach(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() < 3) return LispError::arg_count(3, a.size());
    if (!a[0].is(LispKind::Sym)) return LispError::eval("foreach: first arg must be symbol");
    auto list = nested(a[1], env);
    if (!list) return std::move(list).error();
    auto items = list_to_vec(list.value());
    if (!items) return expected_list_error(list.value());
    EnvPtr scope = Env::make(env);
    LispValue last;
    for (LispValue& item : *items) {
        scope->define_key(a[0].key(), std::move(item));
        for (std::size_t i = 2; i < a.size(); ++i) {
            auto v = nested(a[i], scope);
            if (!v) return std::move(v).error();
            last = std::move(v).value();
        }
    }
    return done(std::move(last));
}

Step Evaluator::form_repeat(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() < 2) return LispError::arg_count(2, a.size());
    auto count_v = nested(a[0], env);
    if (!count_v) return std::move(count_v).error();
    std::int64_t count = 0;
    if (count_v.value().is(LispKind::Int)) {
        count = count_v.value().as_int();
    } else if (count_v.value().is(LispKind::Float)) {
        count = saturate(count_v.value().as_float());
    } else {
        return LispError::type("integer", type_name(count_v.value()));
    }
    LispValue last;
    for (std::int64_t n = 0; n < count; ++n) {
        for (std::size_t i = 1; i < a.size(); ++i) {
            auto v = nested(a[i], env);
            if (!v) return std::move(v).error();
            last = std::move(v).value();
        }
    }
    return done(std::move(last));
}

Step Evaluator::form_mapcar(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() < 2) return LispError::arg_count(2, a.size());
    auto fn = nested(a[0], env);
    if (!fn) return std::move(fn).error();
    auto list = nested(a[1], env);
    if (!list) return std::move(list).error();
    auto items = list_to_vec(list.value());
    if (!items) return expected_list_error(list.value());
    ListBuilder out;
    for (LispValue& item : *items) {
        // The call is built from values and evaluated again, as the language defines it.
        LispValue call = LispValue::cons(fn.value(), LispValue::cons(std::move(item), LispValue()));
        auto v = nested(call, env);
        if (!v) return std::move(v).error();
        out.push(std::move(v).value());
    }
    return done(out.finish());
}

Step Evaluator::form_apply(const std::vector<LispValue>& a, const EnvPtr& env) {
    if (a.size() < 2) return LispError::arg_count(2, a.size());
    auto fn = nested(a[0], env);
    if (!fn) return std::move(fn).error();
    auto list = nested(a[1], env);
    if (!list) return std::move(list).error();
    if (!list_to_vec(list.value())) return expected_list_error(list.value());
    LispValue call = LispValue::cons(std::move(fn).value(), std::move(list).value());
    auto v = nested(call, env);
    if (!v) return std::move(v).error();
    return done(std::move(v).value());
}

}  // namespace

LispResult eval(const LispValue& expr, const EnvPtr& env, LispContext& ctx) {
    return Evaluator(ctx).run(expr, env);
}

}  // namespace cad::lisp
