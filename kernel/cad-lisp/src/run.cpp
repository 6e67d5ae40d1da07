// run_lisp: shape forms, evaluation of the rest in a fresh global scope, materialisation of
// the scratch records, and the JSON reply.
#include "cad/lisp/run.h"

#include <new>
#include <nlohmann/json.hpp>

#include "cad/lisp/env.h"
#include "cad/lisp/eval.h"
#include "cad/lisp/reader.h"
#include "cad/lisp/text.h"

namespace cad::lisp {

namespace {

constexpr double kDegree = 0.017453292519943295;

// The first pair with the code: a number as a real; any other value, or no pair, gives 0.
double code_value(const LispEntity& e, std::int32_t code) {
    for (const auto& [c, v] : e.pairs) {
        if (c == code) return v.is_number() ? v.number() : 0.0;
    }
    return 0.0;
}

// LINE, then CIRCLE, then ARC, then POINT records, each group in store order.
std::vector<LispShape> materialise(const LispCadState& state) {
    std::vector<LispShape> out;
    const char* order[] = {"LINE", "CIRCLE", "ARC", "POINT"};
    for (const char* type : order) {
        for (const LispEntity& e : state.entities) {
            if (e.entity_type != type) continue;
            LispShape s;
            s.a = {code_value(e, 10), code_value(e, 20), code_value(e, 30)};
            if (e.entity_type == "LINE") {
                s.kind = LispShape::Kind::Line;
                s.b = {code_value(e, 11), code_value(e, 21), code_value(e, 31)};
            } else if (e.entity_type == "CIRCLE") {
                s.kind = LispShape::Kind::Circle;
                s.radius = code_value(e, 40);
            } else if (e.entity_type == "ARC") {
                s.kind = LispShape::Kind::Arc;
                s.radius = code_value(e, 40);
                s.start_angle = code_value(e, 50) * kDegree;
                s.end_angle = code_value(e, 51) * kDegree;
            } else {
                s.kind = LispShape::Kind::Point;
            }
            out.push_back(s);
        }
    }
    return out;
}

LispRunReply failure(const LispError& e) {
    LispRunReply reply;
    reply.ok = false;
    reply.message = e.message();
    return reply;
}

// Reads and evaluates the text; on success the scratch store holds what the bindings left.
std::optional<LispError> evaluate(std::string_view text, LispRuntime& runtime) {
    BuiltinTable& table = builtin_table();
    register_lisp_builtins(table);

    // Declared before the scope so that it outlives it: clearing it breaks the cycles that
    // functions defined in a scope form with that scope.
    EnvTracker tracker;
    EnvPtr global = make_global_env(tracker, table);
    if (text.empty()) return std::nullopt;

    auto forms = read_all(text);
    if (!forms) return std::move(forms).error();
    LispContext ctx{table, runtime.cad_state, runtime.gensym_counter, runtime.limits,
                    runtime.output};
    for (const LispValue& form : forms.value()) {
        auto v = eval(form, global, ctx);
        if (!v) return std::move(v).error();
    }
    return std::nullopt;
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
    if (ok) {
        out["created"] = ids.size();
        out["ids"] = ids;
        out["status"] = "ok";
    } else {
        out["message"] = message;
        out["status"] = "error";
    }
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LispRunReply run_lisp(std::string_view text, LispHost& host, LispRuntime& runtime) {
    std::string_view working = trim_blanks(text);
    ShapeScan scan = scan_shape_forms(working);
    runtime.cad_state.reset();
    std::string_view rest = scan.shapes.empty() ? working : trim_blanks(scan.remainder);

    std::optional<LispError> error;
    try {
        error = evaluate(rest, runtime);
    } catch (const std::bad_alloc&) {
        error = LispError::eval("out of memory");
    }
    if (error) return failure(*error);

    // Nothing reaches the drawing before the whole text has succeeded.
    LispRunReply reply;
    for (const LispShape& s : scan.shapes) reply.ids.push_back(host.create_entity(s));
    std::vector<LispShape> records = materialise(runtime.cad_state);
    for (const LispShape& s : records) reply.ids.push_back(host.create_entity(s));
    if (!records.empty()) host.request_full_resync();
    return reply;
}

}  // namespace cad::lisp
