// The two renderings of a value: the printed form that PRINC and error texts show, and the
// diagnostic form that the texts "Cannot eval: {}" and "car of non-cons: {}" embed.
#pragma once

#include <string>

#include "cad/lisp/value.h"

namespace cad::lisp {

// Printed form: (1 2.5 sym T nil), "text", (lambda (x) ...), <builtin:CAR>. Never fails.
std::string lisp_value_to_string(const LispValue& v);

// Diagnostic form: Cons(Int(1), Nil), Float(1.0), Str("a\n"), Builtin("CAR"), ...
std::string diagnostic_form(const LispValue& v);

// A real as the printed form writes it: shortest round-trip digits, never an exponent,
// no fraction when whole (1e20 gives 100000000000000000000, -0.0 gives -0).
std::string format_real(double x);

// A real as the diagnostic form writes it: 1.0, 0.0001, 1e-5, 1.2345678901234568e17, NaN.
std::string format_real_diagnostic(double x);

}  // namespace cad::lisp
