// AREA: areas of picked closed objects, or of a polygon of picked points, shown alone or added
// to and subtracted from a running total.
#include <algorithm>
#include <cmath>
#include <memory>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "commands/inquiry_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Routes each picked point to one of three uses, in this order: the polygon being drawn, the ids
// queued by apply_arguments, or a search for an object near the click. Each measured area, from an
// object or a polygon, ends in apply, where the mode decides how total_ and count_ change. Typed
// words switch the mode, start or close a polygon, or finish the command. Closing a polygon leaves
// the mode in force and goes back to picking objects.
class AreaCommand final : public StatusCommand {
public:
    enum class Mode { Object, Add, Subtract };

    std::string name() const override { return "AREA"; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        p.requires_point = true;
        // While a polygon is open the prompt shows its point count and offers only Done, matching
        // what on_text accepts in that state.
        if (points_) {
            p.say(msg(MsgId::kAreaPointsPrompt, points_->size()));
            p.option(msg(MsgId::kWordDone));
            return p;
        }
        p.say(msg(MsgId::kAreaObjectsPrompt, msg(mode_name()), total_));
        for (const MsgId option : {MsgId::kAreaModeAdd, MsgId::kAreaModeSubtract,
                                   MsgId::kAreaModeObject, MsgId::kWordDone}) {
            p.option(msg(option));
        }
        return p;
    }

    // Only queues the ids, since no document is at hand to measure them; a later point or a typed
    // Done does that. Ids already queued are skipped so that no object counts twice, and the
    // result is true only if something new was added.
    bool apply_arguments(std::string_view text) override {
        bool added = false;
        for (const EntityId& id : argument_ids(text)) {
            if (std::find(pending_.begin(), pending_.end(), id) != pending_.end()) continue;
            pending_.push_back(id);
            added = true;
        }
        // Queued objects are meant to be summed. In Object mode each area would replace the one
        // before, and only the last would remain.
        if (added) mode_ = Mode::Add;
        return added;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // With a polygon open, a right click closes it and the command goes on; without
                // one it ends the command.
                if (points_) return close_polygon();
                status_ = CommandStatus::Completed;
                return CommandResult::message(msg(MsgId::kAreaDoneSteps, total_, count_));
            case CommandInput::Kind::Point:
                break;
        }
        if (points_) {
            points_->push_back({input.x, input.y, 0.0});
            return CommandResult::continued();
        }
        // This click only triggers the measuring of the queue; its position is not used.
        if (!pending_.empty()) return measure_pending(doc);
        auto id = nearest_by_box(doc, input.x, input.y, 5.0);
        if (!id) return CommandResult::message(msg(MsgId::kAreaNothingHit));
        return add_entity_area(doc, *id);
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string w = keyword(text);
        if (points_) {
            // Empty text, a plain Enter, closes the polygon too. keyword has already trimmed and
            // capitalised the input, so "done" matches.
            if (w.empty() || w == "X" || w == "DONE" || w == chinese_text(MsgId::kWordDone))
                return close_polygon();
            return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
        }
        if (w == "A" || w == "ADD" || w == chinese_text(MsgId::kAreaModeAdd)) {
            mode_ = Mode::Add;
            return CommandResult::message(msg(MsgId::kAreaAddMode));
        }
        if (w == "S" || w == "SUBTRACT" || w == chinese_text(MsgId::kAreaModeSubtract)) {
            mode_ = Mode::Subtract;
            return CommandResult::message(msg(MsgId::kAreaSubtractMode));
        }
        if (w == "O" || w == "OBJECT" || w == chinese_text(MsgId::kAreaModeObject)) {
            // Only this mode clears the running total. Add and Subtract keep it, so they can
            // alternate: 50 added and then 8 subtracted leaves 42.
            mode_ = Mode::Object;
            total_ = 0.0;
            count_ = 0;
            return CommandResult::message(msg(MsgId::kAreaObjectMode));
        }
        if (w == "P" || w == "POINTS" || w == chinese_text(MsgId::kAreaModePoints)) {
            // An engaged but empty vector is what marks polygon picking as active. mode_ is
            // untouched, so the finished polygon is added, subtracted or shown alone as the mode
            // says.
            points_.emplace();
            return CommandResult::message(msg(MsgId::kAreaPolygonStarted));
        }
        if (w.empty() || w == "X" || w == "DONE" || w == chinese_text(MsgId::kWordDone)) {
            // The result of measuring is dropped here; its effect on total_ is what the closing
            // message reports.
            if (!pending_.empty()) measure_pending(doc);
            status_ = CommandStatus::Completed;
            return CommandResult::message(msg(MsgId::kAreaDone, total_));
        }
        return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
    }

    std::optional<EntityId> created_id() const override { return std::nullopt; }

private:
    MsgId mode_name() const {
        return mode_ == Mode::Add        ? MsgId::kAreaModeAdd
               : mode_ == Mode::Subtract ? MsgId::kAreaModeSubtract
                                         : MsgId::kAreaModeObject;
    }

    // Returns only the last object's result. The queue is cleared even when some ids could not be
    // measured, so none is tried twice.
    CommandResult measure_pending(Document& doc) {
        CommandResult last;
        for (const EntityId& id : pending_) last = add_entity_area(doc, id);
        pending_.clear();
        return last;
    }

    CommandResult add_entity_area(const Document& doc, const EntityId& id) {
        const Entity* e = get_entity(doc, id);
        // An id that no longer exists, or an entity without an area, leaves total and count as
        // they were.
        if (!e) return CommandResult::message(msg(MsgId::kAreaNoObject));
        const auto area = entity_area(*e);
        if (!area) return CommandResult::message(msg(MsgId::kAreaNeedsClosed));
        return apply(*area);
    }

    // The polygon of the picked points (at least three) measured like a picked object.
    CommandResult close_polygon() {
        std::vector<Point3D> pts = std::move(*points_);
        // Moving the vector out leaves the optional engaged, so the reset is what ends polygon
        // picking. It comes before the size test, so a polygon with too few points is discarded as
        // well.
        points_.reset();
        if (pts.size() < 3) return CommandResult::message(msg(MsgId::kAreaTooFewPoints));
        // Shoelace sum, with the modulo supplying the closing edge. The points (0,0), (4,0), (4,3)
        // give 0 + 12 + 0, so the area is 6.
        double sum = 0.0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point3D& a = pts[i];
            const Point3D& b = pts[(i + 1) % pts.size()];
            sum += a.x * b.y - b.x * a.y;
        }
        return apply(std::fabs(sum) / 2.0);
    }

    // Adding 20 and then subtracting 5 leaves a total of 15 and a count of 2, and the second step
    // is shown as -5.
    CommandResult apply(double a) {
        switch (mode_) {
            case Mode::Add:
                total_ += a;
                ++count_;
                return CommandResult::message(msg(MsgId::kAreaStep, a, total_, count_));
            case Mode::Subtract:
                total_ -= a;
                ++count_;
                return CommandResult::message(msg(MsgId::kAreaStep, -a, total_, count_));
            case Mode::Object:
                break;
        }
        // Object mode replaces the total, so a later switch to Add or Subtract carries on from the
        // last area shown.
        total_ = a;
        count_ = 1;
        return CommandResult::message(msg(MsgId::kAreaValue, std::fabs(a)));
    }

    Mode mode_ = Mode::Object;
    // Signed: subtracting more than was added takes it below zero.
    double total_ = 0.0;
    unsigned count_ = 0;
    // Ids rather than pointers, looked up in the document only when they are measured.
    std::vector<EntityId> pending_;
    std::optional<std::vector<Point3D>> points_;  // while a polygon is being picked
};

}  // namespace

// The class is local to this file, so other code gets the command through this function, as a base
// pointer it owns.
std::unique_ptr<Command> make_area() { return std::make_unique<AreaCommand>(); }

}  // namespace cad::cmd
