// The interface of every interactive command object and the values that pass between an object
// and the engine that drives it: input events, answers, prompts and rubber-band previews.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/cmd/messages.h"
#include "cad/core/entity.h"
#include "cad/core/geometry.h"
#include "cad/core/ids.h"

namespace cad::core {
struct Document;
}

namespace cad::cmd {

struct CommandSession;
class SteppedEdit;

enum class CommandStatus : std::uint8_t {
    Inactive = 0,
    Active = 1,
    Running = 2,
    Completed = 3,
    Cancelled = 4,
};

// "Inactive", "Active", "Running", "Completed", "Cancelled".
std::string_view status_name(CommandStatus status);

inline bool is_finished(CommandStatus status) {
    return status == CommandStatus::Completed || status == CommandStatus::Cancelled;
}

// A pointer event in world coordinates. Cancel carries no point and is never sent by the engine.
struct CommandInput {
    enum class Kind : std::uint8_t { Point = 0, Move = 1, RightClick = 2, Cancel = 3 };
    Kind kind = Kind::Point;
    double x = 0.0;
    double y = 0.0;

    static CommandInput point(double x, double y) { return {Kind::Point, x, y}; }
    static CommandInput move(double x, double y) { return {Kind::Move, x, y}; }
    static CommandInput right_click(double x, double y) { return {Kind::RightClick, x, y}; }
    static CommandInput cancel() { return {Kind::Cancel, 0.0, 0.0}; }
    cad::core::Point2D where() const { return {x, y}; }
};

// The answer of every input operation.
struct CommandResult {
    enum class Kind : std::uint8_t {
        Unhandled = 0,
        Continue = 1,
        Created = 2,
        Cancelled = 3,
        Error = 4,
        Message = 5,
    };
    Kind kind = Kind::Unhandled;
    cad::core::EntityId id{};  // Created
    std::string text;          // Error, Message: in the system's own language
    Message msg;               // what `text` says, for showing it in another language

    static CommandResult unhandled() { return {}; }
    static CommandResult continued() { return {Kind::Continue, {}, {}, {}}; }
    static CommandResult created(const cad::core::EntityId& id) {
        return {Kind::Created, id, {}, {}};
    }
    static CommandResult cancelled() { return {Kind::Cancelled, {}, {}, {}}; }
    static CommandResult error(std::string text) { return {Kind::Error, {}, std::move(text), {}}; }
    static CommandResult error(Message m) {
        std::string text = message_text(m);
        return {Kind::Error, {}, std::move(text), std::move(m)};
    }
    static CommandResult message(std::string text) {
        return {Kind::Message, {}, std::move(text), {}};
    }
    static CommandResult message(Message m) {
        std::string text = message_text(m);
        return {Kind::Message, {}, std::move(text), std::move(m)};
    }

    // Two results are alike when they say the same: a text built here and one from the
    // catalogue compare by their words.
    bool operator==(const CommandResult& other) const {
        return kind == other.kind && id == other.id && text == other.text;
    }
};

struct CommandPrompt {
    std::string message;  // in the system's own language
    Message msg;          // what `message` says, for showing it in another language
    // Beside `options`, for those added by `option`: the catalogue label to show instead.
    std::vector<Message> option_msgs;
    std::vector<std::string> options;
    bool requires_point = false;
    bool requires_input = false;
    bool expects_value = false;
    // The step collects objects: its clicks pick entities as they are, never moved by object
    // snap, and the page may show a pick box in place of the cross-hair.
    bool selects_objects = false;
    // A window dragged at this step ends it, as Enter would: the step collects one window's worth
    // of objects. Steps that say Enter ends them keep collecting after a window.
    bool window_ends_step = false;

    // A step that wants a point and nothing else.
    static CommandPrompt point(std::string message) {
        CommandPrompt p;
        p.message = std::move(message);
        p.requires_point = true;
        return p;
    }
    static CommandPrompt point(Message m) {
        CommandPrompt p;
        p.say(std::move(m));
        p.requires_point = true;
        return p;
    }
    // A step that picks objects by clicks and windows.
    static CommandPrompt selecting(std::string message) {
        CommandPrompt p = point(std::move(message));
        p.selects_objects = true;
        return p;
    }
    static CommandPrompt selecting(Message m) {
        CommandPrompt p = point(std::move(m));
        p.selects_objects = true;
        return p;
    }
    // Adds an option whose label comes from the catalogue.
    void option(Message m) {
        option_msgs.resize(options.size());
        options.push_back(message_text(m));
        option_msgs.push_back(std::move(m));
    }
    // Sets the prompt's words from the catalogue.
    void say(Message m) {
        message = message_text(m);
        msg = std::move(m);
    }
    bool operator==(const CommandPrompt& other) const {
        return message == other.message && options == other.options &&
               requires_point == other.requires_point && requires_input == other.requires_input &&
               expects_value == other.expects_value && selects_objects == other.selects_objects &&
               window_ends_step == other.window_ends_step;
    }
};

enum class PreviewType : std::uint8_t {
    Line,
    Circle,
    Arc,
    Rectangle,
    Polygon,
    Polyline,
    Ellipse,
    Spline,
    XLine,
    Point,
};

// The lower-case name the page reads as "previewType": "line", "circle", ...
std::string_view preview_type_name(PreviewType type);

struct CommandPreview {
    std::vector<cad::core::Point2D> points;
    bool closed = false;
    PreviewType preview_type = PreviewType::Line;
    bool operator==(const CommandPreview&) const = default;
};

// One running interactive command. The engine owns it, feeds it input step by step and drops it
// once `status` is Completed or Cancelled. Objects change the drawing only through the document
// they are handed (its store and table operations); they never see the engine's selection, view
// or undo history. Undo needs nothing from them: the engine runs every step under the change
// journal, which sees whatever the step changed.
class Command {
public:
    virtual ~Command() = default;

    virtual std::string name() const = 0;
    virtual CommandStatus status() const = 0;
    // No shared default: every object says what it waits for (none when it waits for nothing).
    virtual std::optional<CommandPrompt> prompt() const = 0;
    virtual CommandResult on_input(const CommandInput& input, cad::core::Document& doc) = 0;
    // A selection window dragged while the command runs; Unhandled lets the engine select.
    virtual CommandResult on_window(double x1, double y1, double x2, double y2, bool crossing,
                                    cad::core::Document& doc);
    virtual CommandResult on_text(std::string_view text, cad::core::Document& doc);
    virtual CommandResult on_number(double value, cad::core::Document& doc);
    // The rest of the command line, or "sel:" followed by the pre-selected ids.
    virtual bool apply_arguments(std::string_view text);
    // The pre-selection, as apply_arguments takes it in "sel:" text: the ids in their order.
    // Objects that gather many ids take the list itself, so that a selection of a whole
    // drawing is not written out as text and read back.
    virtual bool apply_selection(const std::vector<cad::core::EntityId>& ids);
    // Once, after the arguments and before the first prompt is shown: an object that shows a
    // value of the drawing in its prompts (a current setting) reads it here, and one that keeps
    // settings between runs or calls the program's services takes the session (which outlives
    // the object).
    virtual void begin(const cad::core::Document&, CommandSession&) {}
    virtual std::optional<CommandPreview> preview() const;
    virtual void cancel() = 0;
    // The engine drops the object before it ended (Escape, another command started): the object
    // may take back what its earlier steps changed. The engine records it with the rest of the
    // run, right before `cancel`.
    virtual void discard(cad::core::Document&) {}
    virtual std::optional<cad::core::EntityId> created_id() const;
    virtual bool start_at_point(double x, double y);
    // Right after construction and arguments: the object can run to its end at once (the engine
    // then sends it an empty text within the start).
    virtual bool confirm_with_selection() const { return false; }
    // The objects the command has picked and is still working on, which the page highlights as
    // the idle prompt's selection is highlighted: what a selecting step has gathered so far, or
    // the one object a later step acts on (the line BREAK cuts, the source MATCHPROP copies).
    // None for a command that selects nothing, and none once its steps no longer concern them.
    virtual std::vector<cad::core::EntityId> picked() const { return {}; }
    // Right after an input: the edit that input started on a large selection, to be worked
    // through in steps (none for an input that did its work at once). The object's status stays
    // Active until the edit's last step has run.
    virtual std::unique_ptr<SteppedEdit> take_stepped_edit();
};

// The one object a command holds, as `picked` answers it.
inline std::vector<cad::core::EntityId> picked_one(const std::optional<cad::core::EntityId>& id) {
    if (!id) return {};
    return {*id};
}

// The common layout of most objects: a status byte that starts Active, and a cancel that sets it
// to Cancelled.
class StatusCommand : public Command {
public:
    CommandStatus status() const override { return status_; }
    void cancel() override { status_ = CommandStatus::Cancelled; }

protected:
    CommandStatus status_ = CommandStatus::Active;
};

}  // namespace cad::cmd
