// The entry of LISP text into the kernel: shape forms, then evaluation in a fresh global scope
// with the drawing reached through LispHost. A program that asks the user for input stops with
// the request and runs again from the start once the answer is there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/lisp/builtins.h"
#include "cad/lisp/env.h"
#include "cad/lisp/host.h"
#include "cad/lisp/input.h"

namespace cad::lisp {

// State that outlives one call: the GENSYM counter and the evaluation bounds.
struct LispRuntime {
    std::uint64_t gensym_counter = 1;
    EvalLimits limits{};
};

// The kernel's runtime.
LispRuntime& process_lisp_runtime();

struct LispRunReply {
    bool ok = true;
    std::vector<std::string> ids;           // entities of the shape forms
    std::string message;                    // the error's display text when not ok
    std::string output;                     // new text written by PRINC, PRINT, PROMPT and friends
    std::optional<LispInputRequest> input;  // the program waits for this

    // {"created":N,"ids":[...],"status":"ok"}, {"message":"...","status":"error"} or
    // {"input":kind,"prompt":"...","status":"input"}, with "output" when there is any.
    std::string to_json() const;
};

// A fresh global scope: every registered builtin bound under its name, and the names of the
// special forms MAPCAR, APPLY, REPEAT, SET and FOREACH bound to builtin values of their own.
EnvPtr make_global_env(EnvTracker& tracker, const BuiltinTable& table);

// Top-level shape forms of a text (line, circle, point, arc with literal numbers) and the text
// left for the evaluator.
struct ShapeScan {
    std::vector<LispShape> shapes;
    std::string remainder;
    // The first form whose numbers no drawing may hold (not finite, a radius not above 0); the
    // run then makes nothing and answers an error naming it.
    std::optional<std::string> refused;
};
ShapeScan scan_shape_forms(std::string_view text);

// One program and the answers the user has given it so far.
struct LispSession {
    std::string text;
    std::vector<LispAnswer> answers;
    std::uint64_t gensym_start = 0;
    std::size_t output_shown = 0;  // bytes of output already handed to the page
};

// Starts a session for a typed text and runs it.
LispRunReply run_lisp(LispSession& session, std::string_view text, LispHost& host,
                      LispRuntime& runtime = process_lisp_runtime());
// Runs the session's program again from the start with the answers it holds.
LispRunReply rerun_lisp(LispSession& session, LispHost& host,
                        LispRuntime& runtime = process_lisp_runtime());

}  // namespace cad::lisp
