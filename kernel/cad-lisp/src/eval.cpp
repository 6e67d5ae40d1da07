// The evaluator loop. Expressions in tail position replace the current expression and scope
// instead of nesting; everything else nests, counted against the depth limit, and every step
// is counted against the step budget.
#include "cad/lisp/eval.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "cad/lisp/printer.h"

namespace cad::lisp {

namespace {

// What a special form leaves for the loop: a finished value, or an expression to continue
// with in tail position (in `env` when set, else in the current scope).
struct Next {
    LispValue value;
    // An empty pointer means "stay in the current scope". A lambda call sets it to the scope it
    // has just filled.
    EnvPtr env;
    bool tail = false;
};

using Step = Result<Next>;

Next done(LispValue v) { return Next{std::move(v), {}, false}; }
// The expression is taken by value, so it stays alive when the loop drops the form it came from.
Next tail(LispValue expr, EnvPtr env = {}) { return Next{std::move(expr), std::move(env), true}; }

LispError bad_syntax(const char* form) {
    return LispError::eval(fmt::format("{}: bad syntax", form));
}

// The elements of a form's argument list, as pointers into the form, which outlives them;
// short lists need no allocation.
class FormArgs {
public:
    // False when the list is not proper.
    bool collect(const LispValue& list) {
        // Call this once on a fresh object: n_ and more_ are never reset. On a false return the
        // elements before the bad tail have already been stored.
        const LispValue* cur = &list;
        for (; cur->is_cons(); cur = &cur->cdr()) {
            if (n_ < inline_.size()) {
                inline_[n_] = &cur->car();
            } else {
                // On the ninth element the eight inline pointers are copied over first, so more_
                // then holds the complete list and not just the overflow. Later elements find it
                // filled and are only appended.
                if (more_.empty()) more_.assign(inline_.begin(), inline_.end());
                more_.push_back(&cur->car());
            }
            ++n_;
        }
        // The walk stops at the first value that is not a cons. Nil there means a proper list; (a
        // . b) stops at b and gives false.
        return cur->is_nil();
    }
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const LispValue& operator[](std::size_t i) const {
        // The total count picks the store for every index: with 8 elements all reads use inline_,
        // with 9 all use more_, even for index 0.
        return *(n_ <= inline_.size() ? inline_[i] : more_[i]);
    }
    // Needs at least one element, because n_ - 1 would wrap around on an empty list. form_progn
    // checks empty() first.
    const LispValue& back() const { return (*this)[n_ - 1]; }
    std::vector<LispValue> values_from(std::size_t first) const {
        // Copies the values out of the form, because a lambda body built from them can outlive the
        // form that the pointers refer to.
        std::vector<LispValue> out;
        for (std::size_t i = first; i < n_; ++i) out.push_back((*this)[i]);
        return out;
    }

private:
    std::array<const LispValue*, 8> inline_{};
    std::vector<const LispValue*> more_;
    std::size_t n_ = 0;
};

// Number of elements of a proper list, or nothing for any other value.
std::optional<std::size_t> proper_length(const LispValue& list) {
    std::size_t n = 0;
    const LispValue* cur = &list;
    for (; cur->is_cons(); cur = &cur->cdr()) ++n;
    if (!cur->is_nil()) return std::nullopt;
    return n;
}

// Counts one level of nesting for as long as a run call is active. The destructor gives the level
// back on every return path, errors included. Copying is disabled because a copy would decrement
// without having incremented.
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
    // With no binding anywhere in the chain, the name is created in the scope passed in, not in
    // the root. A setq of a new name inside a function therefore stays local to that call.
    if (LispValue* slot = env->find_key_mut(sym.key())) {
        *slot = std::move(value);
    } else {
        env->define_key(sym.key(), std::move(value));
    }
}

// Truncates a real toward zero into 64 bits; NaN gives 0, out-of-range values saturate.
std::int64_t saturate(double d) {
    if (std::isnan(d)) return 0;
    // As a double, this constant rounds up to 2^63, one more than the largest 64-bit value. The
    // comparison must include equality, since casting 2^63 would be undefined behaviour.
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    // The checks above leave only values that fit, so the cast is defined: 2.9 gives 2 and -2.9
    // gives -2.
    return static_cast<std::int64_t>(d);
}

Result<Lambda> make_lambda(const LispValue& params, std::vector<LispValue> body, const EnvPtr& env,
                           const char* form) {
    Lambda fn;
    auto items = list_to_vec(params);
    if (!items) return LispError::eval(fmt::format("{}: bad param list", form));
    bool locals = false;
    for (const LispValue& p : *items) {
        if (!p.is(LispKind::Sym)) {
            return LispError::eval(fmt::format("{}: params must be symbols", form));
        }
        // The first "/" separates parameters from local variables: (x y / i) gives params x and y
        // and the local key i. Only params count towards the number of arguments. A second "/" is
        // treated as a local name.
        if (!locals && p.text() == "/") {
            locals = true;
            continue;
        }
        if (locals) {
            fn.local_keys.push_back(p.key());
            continue;
        }
        // Names and keys are added in pairs, so params[i] and param_keys[i] describe the same
        // parameter. The call code checks the count against params but binds by param_keys.
        fn.params.push_back(p.text());
        fn.param_keys.push_back(p.key());
    }
    fn.body = std::move(body);
    // The lambda keeps its defining scope alive and later uses it as the parent of every call
    // scope; free names in the body resolve there, not in the caller.
    fn.env = env;
    return fn;
}

// The functions on the path of nested evaluation are noexcept and kept apart: under the
// WebAssembly build's exception model a call that may throw passes through a JavaScript
// wrapper frame, and frames on this path pile up once per nesting level; small separate frames
// also let far more levels fit in the browser's stack than one large inlined function.
class Evaluator {
public:
    explicit Evaluator(LispContext& ctx) : ctx_(ctx) {}

    // Being noexcept, this path must report failures as results: an exception that escapes ends
    // the program through std::terminate.
    LispResult run(const LispValue& expr_in, const EnvPtr& env_in) noexcept;

private:
    LispResult nested(const LispValue& expr, const EnvPtr& env) noexcept { return run(expr, env); }
    [[gnu::noinline]] Step special(SpecialForm form, const LispValue& expr,
                                   const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step apply(const LispValue& expr, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Result<LispArgs> eval_args(const LispValue& exprs, std::size_t count,
                                                 const EnvPtr& env) noexcept;

    [[gnu::noinline]] Step form_if(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_cond(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_while(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_setq(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_set(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_and(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_or(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_progn(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_lambda(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_defun(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_foreach(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_repeat(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_mapcar(const FormArgs& a, const EnvPtr& env) noexcept;
    [[gnu::noinline]] Step form_apply(const FormArgs& a, const EnvPtr& env) noexcept;

    LispContext& ctx_;
};

LispResult Evaluator::run(const LispValue& expr_in, const EnvPtr& env_in) noexcept {
    DepthGuard guard(ctx_);
    // The guard has already counted this call, so max_depth nested levels are allowed and the next
    // one fails. Its destructor still lowers the depth on this return.
    if (ctx_.depth > ctx_.limits.max_depth) return LispError::stack_overflow();
    // The loop works on its own copies, because a tail step replaces both the expression and the
    // scope while the caller's references must stay as they are.
    LispValue expr = expr_in;
    EnvPtr env = env_in;
    for (;;) {
        // Sixteen units of work on values cost about what one evaluation does.
        ctx_.steps += 1 + detail::take_work() / 16;
        if (ctx_.steps > ctx_.limits.max_steps) {
            return step_limit_error(ctx_);
        }
        // Checked on every pass rather than at each allocation, so growth inside a builtin is
        // noticed at the next evaluation.
        if (detail::live_values() > ctx_.limits.max_values ||
            detail::live_text_bytes() > ctx_.limits.max_text_bytes) {
            return LispError::eval("memory limit exceeded; evaluation stopped");
        }
        switch (expr.kind()) {
            case LispKind::Int:
            case LispKind::Float:
            case LispKind::Str:
            case LispKind::Bool:
            case LispKind::Nil:
                return expr;
            case LispKind::Sym: {
                if (const LispValue* v = env->find_key(expr.key())) return *v;
                return LispError::undefined_variable(expr.text());
            }
            case LispKind::Lambda:
            case LispKind::Builtin:
                return LispError::eval("Cannot eval: " + diagnostic_form(expr));
            case LispKind::Cons:
                break;
        }
        const LispValue& head = expr.car();
        // The form is chosen from the head symbol before any scope is searched, so a variable with
        // the same name as a special form does not change what the call does.
        SpecialForm form = head.is(LispKind::Sym) ? head.special_form() : SpecialForm::None;
        Step step = form != SpecialForm::None ? special(form, expr, env) : apply(expr, env);
        if (!step) return std::move(step).error();
        Next& next = step.value();
        if (!next.tail) return std::move(next.value);
        // Replaces the old expression, and may free it, so head must not be used after this. Going
        // round the loop instead of calling run keeps the depth unchanged: a function whose last
        // expression calls itself can repeat until the step budget ends it without a stack
        // overflow.
        expr = std::move(next.value);
        if (next.env) env = std::move(next.env);
    }
}

Result<LispArgs> Evaluator::eval_args(const LispValue& exprs, std::size_t count,
                                      const EnvPtr& env) noexcept {
    LispArgs values;
    values.reserve(count);
    // Evaluates left to right and stops at the first error, so later arguments have no effects.
    // The caller has already checked that the list is proper and passes its length for the
    // reservation.
    for (const LispValue* e = &exprs; e->is_cons(); e = &e->cdr()) {
        auto v = nested(e->car(), env);
        if (!v) return std::move(v).error();
        values.push_back(std::move(v).value());
    }
    return values;
}

Step Evaluator::apply(const LispValue& expr, const EnvPtr& env) noexcept {
    const LispValue& head = expr.car();
    LispValue fn;
    if (head.is(LispKind::Sym)) {
        const LispValue* bound = env->find_key(head.key());
        if (!bound) return LispError::undefined_variable(head.text());
        // Copied, not referenced: evaluating the arguments may rebind the name or move the scope's
        // storage, and the function being called must survive that.
        fn = *bound;
    } else {
        auto v = nested(head, env);
        if (!v) return std::move(v).error();
        fn = std::move(v).value();
    }
    // Checked before any argument runs, so a call such as (f 1 . 2) fails without evaluating the
    // 1. The head has already been resolved by then.
    auto count = proper_length(expr.cdr());
    if (!count) return LispError::eval("bad function call");

    if (fn.is(LispKind::Lambda)) {
        const Lambda& lambda = fn.lambda();
        // A wrong count is reported before any argument is evaluated. Lambdas take exactly their
        // declared number; locals after "/" are not included.
        if (*count != lambda.params.size())
            return LispError::arg_count(lambda.params.size(), *count);
        // Arguments are evaluated in the caller's scope, in order, straight into the new scope,
        // which nothing can see before the body runs.
        EnvPtr scope = Env::make(lambda.env, *count + lambda.local_keys.size());
        // Locals start as nil and are defined before the arguments. A name listed both as
        // parameter and local therefore ends up with the argument's value, since define_key
        // overwrites.
        for (const std::string& key : lambda.local_keys) scope->define_key(key, LispValue());
        std::size_t i = 0;
        for (const LispValue* e = &expr.cdr(); e->is_cons(); e = &e->cdr(), ++i) {
            auto v = nested(e->car(), env);
            if (!v) return std::move(v).error();
            scope->define_key(lambda.param_keys[i], std::move(v).value());
        }
        // Both the loop bound and back() below need a non-empty body.
        if (lambda.body.empty()) return done(LispValue());
        for (std::size_t i = 0; i + 1 < lambda.body.size(); ++i) {
            auto v = nested(lambda.body[i], scope);
            if (!v) return std::move(v).error();
        }
        // The last body expression is handed to the loop together with the new scope, so it runs
        // there without nesting one level deeper.
        return tail(lambda.body.back(), std::move(scope));
    }
    if (fn.is(LispKind::Builtin)) {
        auto args = eval_args(expr.cdr(), *count, env);
        if (!args) return std::move(args).error();
        // A builtin may read every byte of the texts it is given (searching, comparing).
        for (const LispValue& a : args.value()) {
            // A text of 4096 bytes is charged 256 units, which the loop in run prices at 16 steps.
            // Without this, repeated calls on long texts would cost no more than calls on short
            // ones.
            if (a.is(LispKind::Str)) detail::charge_work(a.text().size() / 16);
        }
        // The lookup comes after the arguments, so their effects have happened even when the name
        // turns out to have no implementation.
        BuiltinFn op = ctx_.builtins.find(fn.key(), fn.builtin_cache());
        if (!op) return LispError::undefined_function(fn.key());
        auto v = op(ctx_, args.value());
        if (!v) return std::move(v).error();
        return done(std::move(v).value());
    }
    return LispError::not_a_function(lisp_value_to_string(fn));
}

Step Evaluator::special(SpecialForm form, const LispValue& expr, const EnvPtr& env) noexcept {
    // Handled before the arguments are collected, because quote returns its first argument
    // unevaluated and needs no proper list or count check.
    if (form == SpecialForm::Quote) {
        auto v = lisp_car(expr.cdr());
        if (!v) return std::move(v).error();
        return done(std::move(v).value());
    }
    FormArgs a;
    if (!a.collect(expr.cdr())) {
        // Indexed by the numeric value of the form, so the order must match the SpecialForm
        // enumerators. A form added there needs its name at the same position here, or the error
        // names the wrong form or reads past the end.
        static constexpr const char* names[] = {
            "quote", "if",     "cond",   "while",  "setq",  "foreach", "or",    "and",
            "set",   "lambda", "repeat", "mapcar", "defun", "progn",   "apply",
        };
        return bad_syntax(names[static_cast<int>(form)]);
    }
    switch (form) {
        case SpecialForm::If:
            return form_if(a, env);
        case SpecialForm::Cond:
            return form_cond(a, env);
        case SpecialForm::While:
            return form_while(a, env);
        case SpecialForm::Setq:
            return form_setq(a, env);
        case SpecialForm::Foreach:
            return form_foreach(a, env);
        case SpecialForm::Or:
            return form_or(a, env);
        case SpecialForm::And:
            return form_and(a, env);
        case SpecialForm::Set:
            return form_set(a, env);
        case SpecialForm::Lambda:
            return form_lambda(a, env);
        case SpecialForm::Repeat:
            return form_repeat(a, env);
        case SpecialForm::Mapcar:
            return form_mapcar(a, env);
        case SpecialForm::Defun:
            return form_defun(a, env);
        case SpecialForm::Progn:
            return form_progn(a, env);
        case SpecialForm::Apply:
            return form_apply(a, env);
        default:
            break;
    }
    return LispError::eval("unknown special form");
}

Step Evaluator::form_if(const FormArgs& a, const EnvPtr& env) noexcept {
    if (a.size() < 2) return LispError::arg_count(3, a.size());
    auto test = nested(a[0], env);
    if (!test) return std::move(test).error();
    // Only the chosen branch is evaluated, as a tail expression. A false test without a third
    // argument gives nil, and arguments after the third are ignored.
    if (test.value().truthy()) return tail(a[1]);
    if (a.size() >= 3) return tail(a[2]);
    return done(LispValue());
}

Step Evaluator::form_cond(const FormArgs& a, const EnvPtr& env) noexcept {
    for (std::size_t k = 0; k < a.size(); ++k) {
        const LispValue& clause = a[k];
        if (clause.is_nil()) continue;
        if (!clause.is_cons()) return LispError::eval("cond: bad clause");
        // The whole clause is checked before its test runs, so a malformed clause has no effects.
        // Clauses after the chosen one are never checked.
        const LispValue* tail_check = &clause;
        while (tail_check->is_cons()) tail_check = &tail_check->cdr();
        if (!tail_check->is_nil()) return LispError::eval("cond: bad clause");
        auto test = nested(clause.car(), env);
        if (!test) return std::move(test).error();
        if (!test.value().truthy()) continue;
        // A clause with only a test gives the test's own value, which is not evaluated a second
        // time: (cond (5)) gives 5.
        if (clause.cdr().is_nil()) return done(std::move(test).value());
        // Every expression of the chosen clause runs in order; the last one gives the value.
        const LispValue* e = &clause.cdr();
        // Stops at the last cell, leaving its expression for the tail step. For the clause (test a
        // b c), a and b are evaluated here and c continues in the loop.
        for (; e->cdr().is_cons(); e = &e->cdr()) {
            auto v = nested(e->car(), env);
            if (!v) return std::move(v).error();
        }
        return tail(e->car());
    }
    return done(LispValue());
}

Step Evaluator::form_while(const FormArgs& a, const EnvPtr& env) noexcept {
    if (a.size() < 2) return LispError::arg_count(2, a.size());
    LispValue last;
    // There is no iteration limit of its own: every test is a nested evaluation that costs at
    // least one step, so an endless loop ends with the step limit error. The result is the last
    // body value, or nil if the body never ran.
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

Step Evaluator::form_setq(const FormArgs& a, const EnvPtr& env) noexcept {
    // An odd count is rejected before anything is assigned. An error in a later pair, however,
    // leaves the earlier assignments in place.
    if (a.size() % 2 != 0) return LispError::eval("setq: requires even number of arguments");
    LispValue last;
    for (std::size_t i = 0; i < a.size(); i += 2) {
        if (!a[i].is(LispKind::Sym)) return LispError::eval("setq: first arg must be symbol");
        auto v = nested(a[i + 1], env);
        if (!v) return std::move(v).error();
        last = std::move(v).value();
        // Each pair is assigned before the next is evaluated, so (setq a 1 b a) gives b the value
        // 1.
        assign(env, a[i], last);
    }
    return done(std::move(last));
}

Step Evaluator::form_set(const FormArgs& a, const EnvPtr& env) noexcept {
    if (a.size() != 2) return LispError::arg_count(2, a.size());
    auto name = nested(a[0], env);
    if (!name) return std::move(name).error();
    auto value = nested(a[1], env);
    if (!value) return std::move(value).error();
    // Both arguments are evaluated before the name is checked, so the effects of the second remain
    // even when the first did not give a symbol.
    if (!name.value().is(LispKind::Sym)) return LispError::type("symbol", type_name(name.value()));
    assign(env, name.value(), value.value());
    return done(std::move(value).value());
}

Step Evaluator::form_and(const FormArgs& a, const EnvPtr& env) noexcept {
    // With no arguments the result is true. Otherwise it is the last value, not a plain boolean:
    // (and 1 2) gives 2. The first false value ends the evaluation and gives nil.
    LispValue last = LispValue::boolean(true);
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto v = nested(a[i], env);
        if (!v) return std::move(v).error();
        if (!v.value().truthy()) return done(LispValue());
        last = std::move(v).value();
    }
    return done(std::move(last));
}

Step Evaluator::form_or(const FormArgs& a, const EnvPtr& env) noexcept {
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto v = nested(a[i], env);
        if (!v) return std::move(v).error();
        // Returns the value itself and leaves the remaining arguments unevaluated: (or nil 3 4)
        // gives 3. With no true value the result is nil.
        if (v.value().truthy()) return done(std::move(v).value());
    }
    return done(LispValue());
}

Step Evaluator::form_progn(const FormArgs& a, const EnvPtr& env) noexcept {
    if (a.empty()) return done(LispValue());
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        auto v = nested(a[i], env);
        if (!v) return std::move(v).error();
    }
    // The last expression continues in the loop, so a progn at the end of a function keeps the
    // call in tail position.
    return tail(a.back());
}

Step Evaluator::form_lambda(const FormArgs& a, const EnvPtr& env) noexcept {
    if (a.size() < 2) return LispError::eval("lambda: requires params and body");
    auto fn = make_lambda(a[0], a.values_from(1), env, "lambda");
    if (!fn) return std::move(fn).error();
    return done(LispValue::lambda(std::move(fn).value()));
}

Step Evaluator::form_defun(const FormArgs& a, const EnvPtr& env) noexcept {
    if (a.size() < 3) return LispError::eval("defun: requires name, params, and body");
    if (!a[0].is(LispKind::Sym)) return LispError::eval("defun: first arg must be symbol");
    auto fn = make_lambda(a[1], a.values_from(2), env, "defun");
    if (!fn) return std::move(fn).error();
    fn.value().name = a[0].text();
    // Defined in the current scope even when an outer scope has the same name, so a defun inside a
    // function is local to that call. The scope now holds a lambda that holds the scope, a cycle
    // that reference counts alone can't free and that EnvTracker::clear breaks.
    env->define_key(a[0].key(), LispValue::lambda(std::move(fn).value()));
    return done(LispValue::symbol(a[0].key()));
}

Step Evaluator::form_foreach(const FormArgs& a, const EnvPtr& env) noexcept {
    if (a.size() < 3) return LispError::arg_count(3, a.size());
    if (!a[0].is(LispKind::Sym)) return LispError::eval("foreach: first arg must be symbol");
    auto list = nested(a[1], env);
    if (!list) return std::move(list).error();
    // Iterates over a separate vector, so rebinding the list's variable in the body does not
    // change which items are visited.
    auto items = list_to_vec(list.value());
    if (!items) return expected_list_error(list.value());
    // One child scope serves all items. It keeps an outer variable with the loop variable's name
    // untouched, and names first assigned in the body disappear with it. Lambdas created in the
    // body share this scope, so after the loop they all see the last item.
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

Step Evaluator::form_repeat(const FormArgs& a, const EnvPtr& env) noexcept {
    if (a.size() < 2) return LispError::arg_count(2, a.size());
    auto count_v = nested(a[0], env);
    if (!count_v) return std::move(count_v).error();
    std::int64_t count = 0;
    if (count_v.value().is(LispKind::Int)) {
        count = count_v.value().as_int();
    } else if (count_v.value().is(LispKind::Float)) {
        // Reals are cut towards zero: 2.9 repeats twice. NaN, zero and negative counts skip the
        // body and give nil.
        count = saturate(count_v.value().as_float());
    } else {
        return LispError::type("integer", type_name(count_v.value()));
    }
    LispValue last;
    for (std::int64_t n = 0; n < count; ++n) {
        for (std::size_t i = 1; i < a.size(); ++i) {
            // The body runs in the caller's scope, unlike foreach, so names it assigns remain
            // after the loop.
            auto v = nested(a[i], env);
            if (!v) return std::move(v).error();
            last = std::move(v).value();
        }
    }
    return done(std::move(last));
}

Step Evaluator::form_mapcar(const FormArgs& a, const EnvPtr& env) noexcept {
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

Step Evaluator::form_apply(const FormArgs& a, const EnvPtr& env) noexcept {
    if (a.size() < 2) return LispError::arg_count(2, a.size());
    auto fn = nested(a[0], env);
    if (!fn) return std::move(fn).error();
    auto list = nested(a[1], env);
    if (!list) return std::move(list).error();
    // Only the check matters and the vector is dropped: the list itself becomes the argument list
    // of the call, so it has to be proper.
    if (!list_to_vec(list.value())) return expected_list_error(list.value());
    // For a name f and the list (1 2) this builds (f 1 2). As in mapcar, the elements are
    // evaluated again when the call runs.
    LispValue call = LispValue::cons(std::move(fn).value(), std::move(list).value());
    auto v = nested(call, env);
    if (!v) return std::move(v).error();
    return done(std::move(v).value());
}

}  // namespace

LispResult eval(const LispValue& expr, const EnvPtr& env, LispContext& ctx) {
    // The evaluator holds only a reference to the context, so depth and steps carry over: a
    // builtin that calls eval again with the same context continues the same counts.
    return Evaluator(ctx).run(expr, env);
}

}  // namespace cad::lisp
