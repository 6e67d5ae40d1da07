// What the interpreter needs of the drawing: reading it, changing it as undoable steps, running
// commands, system variables, the user's selection and picks. The engine implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/lisp/error.h"

namespace cad::lisp {

struct LispPoint {
    double x = 0;
    double y = 0;
    double z = 0;
};

// One entity of a shape form: a Line (a to b), a Circle (centre a, radius), an Arc (centre a,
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

using LispVariable = std::variant<std::int64_t, double, std::string>;

class LispHost {
public:
    virtual ~LispHost() = default;

    // Adds the entity with a default header as one undo step of its own; gives its id text
    // (36-character hyphenated lower case).
    virtual std::string create_entity(const LispShape& shape) = 0;
    // The next display-list delta must be a full one.
    virtual void request_full_resync() = 0;

    // The drawing, read only: every change goes through the calls below, which record undo.
    virtual const core::Document& document() const = 0;
    // Adds a complete record (its header made by the caller); gives its id.
    virtual core::EntityId add_entity(core::Entity entity) = 0;
    // Stores a changed record in place of the one with the same id.
    virtual void replace_entity(core::Entity entity) = 0;
    virtual bool erase_entity(const core::EntityId& id) = 0;
    // The layer of that name, made with the defaults of a new layer when missing.
    virtual core::LayerId layer_named(const std::string& name) = 0;

    // Runs command input as typed: a command word when no command of this program runs, then
    // its inputs ("x,y" points, numbers, words, "" for Enter). Gives the command's name.
    virtual Result<std::string> command(const std::vector<std::string>& inputs) = 0;
    virtual bool command_running() const = 0;
    virtual std::optional<LispVariable> get_var(const std::string& name) const = 0;
    virtual void set_var(const std::string& name, const std::string& text) = 0;

    // The engine's selection, the entity at a point, the entities of a window.
    virtual std::vector<core::EntityId> selection() const = 0;
    virtual std::optional<core::EntityId> pick(double x, double y) const = 0;
    virtual std::vector<core::EntityId> window(double x1, double y1, double x2, double y2,
                                               bool crossing) const = 0;

    // Undo: a run starts; the changes of each top-level form become one step; a run that fails
    // or stops for input takes back everything it changed since it started.
    virtual void begin_run() = 0;
    virtual void begin_form() = 0;
    virtual void end_form() = 0;
    virtual void rollback_run() = 0;
    // The run finished without error.
    virtual void end_run() = 0;
    // The entities the run added that are still in the drawing, in drawing order.
    virtual std::vector<std::string> created_ids() const = 0;
};

}  // namespace cad::lisp
