// Predicates, TYPE, the writers, EVAL, READ, GENSYM and TRANS.
#include "builtin_defs.h"
#include "builtin_util.h"
#include "cad/lisp/printer.h"
#include "cad/lisp/reader.h"

namespace cad::lisp::builtins {

namespace {

// Holds the count check for the one-argument tests below, so each lambda can rely on getting a
// value.
template <class Pred>
LispResult predicate(LispArgs& args, Pred pred) {
    if (auto e = exactly(args, 1)) return *e;
    return LispValue::boolean(pred(args[0]));
}

void write(LispContext& ctx, const std::string& text) {
    // Without an output buffer the text is dropped silently, and the calling builtin still returns
    // its normal value.
    if (ctx.output) *ctx.output += text;
}

}  // namespace

LispResult atom(LispContext&, LispArgs& args) {
    // Nil is not a cons cell, so it counts as an atom; it also passes LISTP.
    return predicate(args, [](const LispValue& v) { return !v.is_cons(); });
}
LispResult null(LispContext&, LispArgs& args) {
    return predicate(args, [](const LispValue& v) { return !v.truthy(); });
}
LispResult numberp(LispContext&, LispArgs& args) {
    return predicate(args, [](const LispValue& v) { return v.is_number(); });
}
LispResult stringp(LispContext&, LispArgs& args) {
    return predicate(args, [](const LispValue& v) { return v.is(LispKind::Str); });
}
LispResult listp(LispContext&, LispArgs& args) {
    // Only the first cell is looked at, so a dotted pair such as (1 . 2) passes although it is not
    // a proper list.
    return predicate(args, [](const LispValue& v) { return v.is_cons() || v.is_nil(); });
}
LispResult symbolp(LispContext&, LispArgs& args) {
    return predicate(args, [](const LispValue& v) { return v.is(LispKind::Sym); });
}
LispResult integerp(LispContext&, LispArgs& args) {
    // The kind must match exactly: 3 passes here and fails REALP, and 3.0 does the reverse.
    return predicate(args, [](const LispValue& v) { return v.is(LispKind::Int); });
}
LispResult realp(LispContext&, LispArgs& args) {
    return predicate(args, [](const LispValue& v) { return v.is(LispKind::Float); });
}

LispResult eq(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    // Compares with lisp_equal, the same function that the numeric equal uses, and not by object
    // identity.
    return LispValue::boolean(lisp_equal(args[0], args[1]));
}

LispResult type(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    const LispValue& v = args[0];
    // A value that is not truthy is named NIL before type_name is asked, so this agrees with what
    // NULL tests.
    const char* name = v.truthy() ? type_name(v) : "NIL";
    return LispValue::symbol(name);
}

LispResult print(LispContext& ctx, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    // The text must be written before the next line moves the value out of args[0].
    write(ctx, lisp_value_to_string(args[0]) + "\n");
    return std::move(args[0]);
}

LispResult princ(LispContext& ctx, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    // No line end is added, so the output of successive calls runs together on one line.
    write(ctx, lisp_value_to_string(args[0]));
    return std::move(args[0]);
}

LispResult terpri(LispContext& ctx, LispArgs&) {
    write(ctx, "\n");
    return LispValue();
}

LispResult eval(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    return LispError::eval("eval requires interpreter context");
}

LispResult read(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    if (!args[0].is(LispKind::Str)) {
        return LispError::type("read: argument must be a string", "non-string");
    }
    auto forms = read_all(args[0].text());
    // The message from the reader is kept behind a "read: " prefix. An error that read_all reports
    // fails the call, even though only the first form would be used.
    if (!forms) return LispError::parse("read: " + forms.error().message());
    // Text that holds no form gives Nil, and this test also keeps front() below from being called
    // on an empty vector.
    if (forms->empty()) return LispValue();
    return std::move(forms->front());
}

LispResult gensym(LispContext& ctx, LispArgs& args) {
    // A first argument that is not a string is ignored, not refused, and the prefix falls back to
    // "_".
    std::string prefix = !args.empty() && args[0].is(LispKind::Str) ? args[0].text() : "_";
    // The counter lives in the context and moves on with each call, whatever the prefix: at 5, the
    // prefix "x" gives x5, and a call with "y" then gives y6.
    std::uint64_t n = ctx.gensym_counter++;
    return LispValue::symbol(prefix + std::to_string(n));
}

LispResult trans(LispContext&, LispArgs& args) {
    if (auto e = check_count(args, 3, 4, 3)) return *e;
    // A first argument that list_to_vec refuses ends the call here, before the other arguments are
    // looked at.
    if (!list_to_vec(args[0])) return LispError::type("point", type_name(args[0]));
    for (std::size_t i = 1; i < 3; ++i) {
        if (!args[i].is_number()) return LispError::type("integer", type_name(args[i]));
    }
    return std::move(args[0]);
}

}  // namespace cad::lisp::builtins
