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
                    selection_.empty()
                        ? std::string("OFFSET: 选择对象（点击添加，右键/Enter 确认）: ")
                        : fmt::format("OFFSET: 已选 {} 个（右键/Enter 输入距离）: ",
                                      selection_.size()));
            case Step::Distance:
                p.message = "OFFSET: 输入偏移距离: ";
                p.options = {"Through", "Erase", "Layer"};
                p.expects_value = true;
                return p;
            case Step::Side:
                return CommandPrompt::point(through_ ? "OFFSET: 指定通过点: "
                                                     : "OFFSET: 指定偏移方向一侧: ");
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
        if (word == "T" || word == "THROUGH" || word == "通过") {
            through_ = true;
            step_ = Step::Side;
            return CommandResult::continued();
        }
        if (word == "E" || word == "ERASE" || word == "删除") {
            erase_ = !erase_;
            return CommandResult::message(
                fmt::format("OFFSET: 偏移后删除源对象 = {}", erase_ ? "是" : "否"));
        }
        if (word == "L" || word == "LAYER" || word == "图层") {
            current_layer_ = !current_layer_;
            return CommandResult::message(fmt::format("OFFSET: 偏移对象的图层 = {}",
                                                      current_layer_ ? "当前图层" : "源对象图层"));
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
        return CommandResult::message(fmt::format("OFFSET 完成: {} 个对象", made.size()));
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
