// run_lisp: shape forms, evaluation of the rest in a fresh global scope with one undo step per
// top-level form, the stop for user input, and the JSON reply.
#include "cad/lisp/run.h"

#include <new>
#include <nlohmann/json.hpp>

#include "cad/lisp/env.h"
#include "cad/lisp/eval.h"
#include "cad/lisp/reader.h"
#include "cad/lisp/text.h"

namespace cad::lisp {

namespace {

struct Outcome {
    std::optional<LispError> error;
    bool waiting = false;
};

// Reads and evaluates the text form by form; every form's drawing changes are one undo step.
Outcome evaluate(std::string_view text, LispRuntime& runtime, LispHost& host, LispInput& input,
                 std::string& output) {
    BuiltinTable& table = builtin_table();
    register_lisp_builtins(table);

    // Declared before the scope so that it outlives it: clearing it breaks the cycles that
    // functions defined in a scope form with that scope.
    EnvTracker tracker;
    EnvPtr global = make_global_env(tracker, table);
    if (text.empty()) return {};

    auto forms = read_all(text);
    if (!forms) return {std::move(forms).error()};
    LispContext ctx{table, runtime.gensym_counter, runtime.limits, &output, &host, &input};
    detail::take_work();  // reading the program is not the program's work
    for (const LispValue& form : forms.value()) {
        host.begin_form();
        auto v = eval(form, global, ctx);
        host.end_form();
        if (input.pending) return {std::nullopt, true};
        if (!v) return {std::move(v).error()};
    }
    return {};
}

LispRunReply run_session(LispSession& session, LispHost& host, LispRuntime& runtime) {
    runtime.gensym_counter = session.gensym_start;
    LispInput input;
    input.answers = session.answers;
    std::string output;

    host.begin_run();
    std::string_view working = trim_blanks(session.text);
    ShapeScan scan = scan_shape_forms(working);
    LispRunReply reply;
    if (scan.refused) {
        host.rollback_run();
        reply.ok = false;
        reply.message = LispError::eval("bad argument: (" + *scan.refused +
                                        "): numbers must be finite and a radius greater than 0")
                            .message();
        return reply;
    }
    for (const LispShape& s : scan.shapes) host.create_entity(s);
    std::string_view rest = scan.shapes.empty() ? working : trim_blanks(scan.remainder);

    Outcome outcome;
    try {
        outcome = evaluate(rest, runtime, host, input, output);
    } catch (const std::bad_alloc&) {
        outcome.error = LispError::eval("out of memory");
    }
    if (output.size() > session.output_shown) {
        reply.output = output.substr(session.output_shown);
        session.output_shown = output.size();
    }
    // A program that waits keeps its changes on show until the answer comes; the host takes
    // them back before the next run makes them again. One that fails changes nothing.
    if (outcome.waiting) {
        reply.input = input.pending;
        return reply;
    }
    if (outcome.error) {
        host.rollback_run();
        reply.ok = false;
        reply.message = outcome.error->message();
        return reply;
    }
    host.end_run();
    reply.ids = host.created_ids();
    return reply;
}

}  // namespace

EnvPtr make_global_env(EnvTracker& tracker, const BuiltinTable& table) {
    EnvPtr global = Env::make_root(tracker);
    for (const std::string& name : table.names())
        global->define_key(name, LispValue::builtin(name));
    for (const char* name : {"MAPCAR", "APPLY", "REPEAT", "SET", "FOREACH"}) {
        global->define_key(name, LispValue::builtin(name));
    }
    return global;
}

LispRuntime& process_lisp_runtime() {
    static LispRuntime* runtime = new LispRuntime();  // lives as long as the kernel
    return *runtime;
}

std::string LispRunReply::to_json() const {
    nlohmann::json out;
    if (input) {
        out["input"] = input->kind;
        out["prompt"] = input->prompt;
        out["status"] = "input";
    } else if (ok) {
        out["created"] = ids.size();
        out["ids"] = ids;
        out["status"] = "ok";
    } else {
        out["message"] = message;
        out["status"] = "error";
    }
    if (!output.empty()) out["output"] = output;
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LispRunReply run_lisp(LispSession& session, std::string_view text, LispHost& host,
                      LispRuntime& runtime) {
    session = LispSession{};
    session.text = std::string(text);
    session.gensym_start = runtime.gensym_counter;
    return run_session(session, host, runtime);
}

LispRunReply rerun_lisp(LispSession& session, LispHost& host, LispRuntime& runtime) {
    return run_session(session, host, runtime);
}

}  // namespace cad::lisp
