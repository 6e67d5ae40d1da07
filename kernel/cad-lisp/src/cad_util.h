// Shared pieces of the CAD bindings: the drawing, points, entity names and user input.
#pragma once

#include <optional>
#include <string>

#include "builtin_util.h"
#include "cad/lisp/host.h"
#include "cad/lisp/input.h"

namespace cad::lisp::builtins {

inline Result<LispHost*> host_of(LispContext& ctx) {
    if (!ctx.host) return LispError::eval("no drawing is open");
    return ctx.host;
}

// A proper list whose first two elements are numbers, with an optional third as z.
std::optional<LispPoint> point_value(const LispValue& v);
LispValue point_list(const LispPoint& p);

// The entity an entity-name string names in the drawing, or none.
std::optional<core::EntityId> entity_of(const LispHost& host, const std::string& name);

// The next answer of the user for an input function; a null answer where nobody can answer
// (the function then gives nil). Without an answer yet the run stops with the request;
// Escape ends the program with an error.
Result<const LispAnswer*> next_answer(LispContext& ctx, const char* kind, std::string prompt,
                                      LispDefaultPrompt default_prompt = LispDefaultPrompt::None);

// Whether an error only marks the stop of a run for input.
inline bool waiting_for_input(const LispContext& ctx) { return ctx.input && ctx.input->pending; }

}  // namespace cad::lisp::builtins
