// OFFSET: choose objects, give a distance (or T to pass through a point), then click the side.
// E makes the copies replace their sources, L puts them on the current layer.
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_helpers.h"
#include "cad/cmd/command_text.h"
#include "cad/core/current_properties.h"
#include "cad/core/entity_store.h"
#include "cad/edit/curve_edit.h"
#include "cad/geom/curve.h"
#include "commands/curve_pick.h"

namespace cad::cmd {

using cad::core::Document;
using cad::core::EntityId;
using cad::core::Point2D;

namespace {

class OffsetCommand final : public Command {
public:
    std::string name() const override { return "OFFSET"; }
    CommandStatus status() const override { return status_; }
    void cancel() override { status_ = CommandStatus::Cancelled; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPrompt p;
        switch (step_) {
            case Step::Select:
                return CommandPrompt::selecting(
                    selection_.empty() ? msg(MsgId::kOffsetSelectPrompt)
                                       : msg(MsgId::kOffsetSelectedPrompt, selection_.size()));
            case Step::Distance:
                p.say(msg(MsgId::kOffsetDistancePrompt));
                p.options = {"Through", "Erase", "Layer"};
                p.expects_value = true;
                return p;
            case Step::Side:
                return CommandPrompt::point(
                    msg(through_ ? MsgId::kOffsetThroughPrompt : MsgId::kOffsetSidePrompt));
            case Step::Done:
                break;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ == Step::Select && !selection_.empty()) {
                    step_ = Step::Distance;
                    return CommandResult::continued();
                }
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ == Step::Select) {
            if (auto hit = pick_entity_at_point(doc, input.x, input.y))
                append_unique(selection_, *hit);
            return CommandResult::continued();
        }
        if (step_ != Step::Side) return CommandResult::unhandled();
        return offset(doc, input.where());
    }

    CommandResult on_text(std::string_view text, Document&) override {
        const std::string word = keyword(text);
        if (word.empty()) {
            if (step_ == Step::Select && !selection_.empty()) {
                step_ = Step::Distance;
                return CommandResult::continued();
            }
            // Enter keeps a distance given with the command word.
            if (step_ == Step::Distance && distance_) {
                step_ = Step::Side;
                return CommandResult::continued();
            }
            return CommandResult::unhandled();
        }
        if (step_ != Step::Distance) return CommandResult::unhandled();
        if (word == "T" || word == "THROUGH" || word == chinese_text(MsgId::kWordThrough)) {
            through_ = true;
            step_ = Step::Side;
            return CommandResult::continued();
        }
        if (word == "E" || word == "ERASE" || word == chinese_text(MsgId::kWordErase)) {
            erase_ = !erase_;
            return CommandResult::message(
                msg(MsgId::kOffsetEraseSource, msg(erase_ ? MsgId::kWordYes : MsgId::kWordNo)));
        }
        if (word == "L" || word == "LAYER" || word == chinese_text(MsgId::kWordLayer)) {
            current_layer_ = !current_layer_;
            return CommandResult::message(
                msg(current_layer_ ? MsgId::kOffsetLayerCurrent : MsgId::kOffsetLayerSource));
        }
        return CommandResult::unhandled();
    }

    CommandResult on_number(double value, Document&) override {
        if (step_ != Step::Distance) return CommandResult::unhandled();
        distance_ = std::fabs(value);
        through_ = false;
        step_ = Step::Side;
        return CommandResult::continued();
    }

    bool apply_arguments(std::string_view text) override {
        if (auto ids = selection_argument(text)) {
            if (ids->empty()) return false;
            for (const auto& id : *ids) append_unique(selection_, id);
            step_ = Step::Distance;
            return true;
        }
        if (auto n = parse_finite(trim(text))) {
            distance_ = std::fabs(*n);
            // Objects chosen already go straight to the side.
            if (!selection_.empty()) step_ = Step::Side;
            return true;
        }
        return false;
    }

private:
    enum class Step { Select, Distance, Side, Done };

    CommandResult offset(Document& doc, Point2D side) {
        std::vector<EntityId> made;
        for (const EntityId& id : selection_) {
            const cad::core::Entity* e = cad::core::get_entity(doc, id);
            if (!e) continue;
            double d = distance_.value_or(1.0);
            if (through_) {
                const auto cv = cad::geom::Curve::of(*e);
                if (!cv) continue;
                d = cv->distance(side);
            }
            const auto copies = cad::edit::offset_entity(doc, {id}, d, side);
            if (copies.empty()) continue;
            made.insert(made.end(), copies.begin(), copies.end());
            if (erase_) cad::core::remove_entity(doc, id);
        }
        if (current_layer_) {
            const auto current =
                cad::core::current_properties_from_sysvars(doc.sys_vars, doc.layers);
            for (const EntityId& id : made) {
                if (auto* e = cad::core::get_entity(doc, id)) {
                    cad::core::Entity changed = *e;
                    cad::core::entity_props(changed).layer = current.layer;
                    cad::core::replace_entity(doc, id, std::move(changed));
                }
            }
        }
        step_ = Step::Done;
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kOffsetDone, made.size()));
    }

    CommandStatus status_ = CommandStatus::Active;
    Step step_ = Step::Select;
    std::vector<EntityId> selection_;
    std::optional<double> distance_;
    bool through_ = false;
    bool erase_ = false;
    bool current_layer_ = false;
};

}  // namespace

std::unique_ptr<Command> make_offset() { return std::make_unique<OffsetCommand>(); }

}  // namespace cad::cmd
