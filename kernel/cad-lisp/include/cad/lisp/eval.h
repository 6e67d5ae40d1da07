// The evaluator: values of expressions in a scope, the fifteen special forms, user functions
// with tail calls in constant stack, and builtin calls through the registry.
#pragma once

#include "cad/lisp/builtins.h"
#include "cad/lisp/env.h"
#include "cad/lisp/value.h"

namespace cad::lisp {

LispResult eval(const LispValue& expr, const EnvPtr& env, LispContext& ctx);

}  // namespace cad::lisp
