// Evaluates LISP text the way the entry does and shows the last value printed, or the error.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "cad/lisp/eval.h"
#include "cad/lisp/printer.h"
#include "cad/lisp/reader.h"
#include "cad/lisp/run.h"

namespace cad::lisp::testing {

// The whole text is read before anything is evaluated, so a parse error at the end hides the
// results of earlier forms. Text without any form gives nil.
inline std::string eval_text(const std::string& text, EvalLimits limits = {},
                             std::string* output = nullptr) {
    BuiltinTable& table = builtin_table();
    register_lisp_builtins(table);
    // Declared before the global environment so that it is destroyed after it.
    EnvTracker tracker;
    EnvPtr global = make_global_env(tracker, table);
    auto forms = read_all(text);
    if (!forms) return forms.error().message();
    LispRuntime& rt = process_lisp_runtime();
    LispContext ctx{table, rt.gensym_counter, limits, output};
    std::string last = "nil";
    // The first failing form ends the run, and its message replaces any earlier value.
    for (const LispValue& form : forms.value()) {
        auto v = eval(form, global, ctx);
        if (!v) return v.error().message();
        last = lisp_value_to_string(v.value());
    }
    return last;
}

struct EvalCase {
    const char* text;
    const char* expected;  // printed value or error text
};

inline void check(const EvalCase* begin, const EvalCase* end) {
    for (const EvalCase* c = begin; c != end; ++c)
        EXPECT_EQ(eval_text(c->text), c->expected) << c->text;
}

// Deduces the table size, so a new case needs no count to be updated.
template <std::size_t N>
void check(const EvalCase (&cases)[N]) {
    check(cases, cases + N);
}

}  // namespace cad::lisp::testing
