// The entry of LISP text into the kernel: shape forms, evaluation in a fresh global scope and
// the entities the scratch store asks for. The drawing is reached only through LispHost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cad/lisp/builtins.h"
#include "cad/lisp/cad_state.h"
#include "cad/lisp/env.h"

namespace cad::lisp {

struct LispPoint {
    double x = 0;
    double y = 0;
    double z = 0;
};

// One entity to create: a Line (a to b), a Circle (centre a, radius), an Arc (centre a,
// radius, angles in radians, counter-clockwise) or a Point (at a).
struct LispShape {
    enum class Kind : std::uint8_t { Line, Circle, Arc, Point };
    Kind kind = Kind::Point;
    LispPoint a;
    LispPoint b;
    double radius = 0;
    double start_angle = 0;
    double end_angle = 0;
};

// What the entry needs of the drawing, and nothing more.
class LispHost {
public:
    virtual ~LispHost() = default;
    // Adds the entity with a default header as one undo step of its own; gives its id text
    // (36-character hyphenated lower case).
    virtual std::string create_entity(const LispShape& shape) = 0;
    // The next display-list delta must be a full one.
    virtual void request_full_resync() = 0;
};

// State that outlives one call: the scratch store (reset by every call), the GENSYM counter
// and the evaluation bounds.
struct LispRuntime {
    LispCadState cad_state;
    std::uint64_t gensym_counter = 1;
    EvalLimits limits{};
    std::string* output = nullptr;
};

// The kernel's runtime.
LispRuntime& process_lisp_runtime();

struct LispRunReply {
    bool ok = true;
    std::vector<std::string> ids;  // shape forms first, then materialised records
    std::string message;           // the error's display text when not ok

    // {"created":N,"ids":[...],"status":"ok"} or {"message":"...","status":"error"}.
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
};
ShapeScan scan_shape_forms(std::string_view text);

// Evaluates one typed text. Entities are created only when the whole text succeeds: a failing
// text leaves the drawing as it was.
LispRunReply run_lisp(std::string_view text, LispHost& host,
                      LispRuntime& runtime = process_lisp_runtime());

}  // namespace cad::lisp
