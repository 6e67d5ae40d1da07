// OFFSET: choose objects, give a distance (or T to pass through a point), then click the side.
// E makes the copies replace their sources, L puts them on the current layer.
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_helpers.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/steps.h"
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

// The words of the distance step, in the order `take_distance` reads them.
constexpr StepKeyword kOffsetKeywords[] = {{"T", "THROUGH", MsgId::kWordThrough},
                                           {"E", "ERASE", MsgId::kWordErase},
                                           {"L", "LAYER", MsgId::kWordLayer}};

// Three steps run in order: choose objects, give a distance, click the side. No step number is
// stored; `step()` works it out from `selected_` and `at_side_`, so a handler moves the command on
// by setting one of these flags. Arguments given with the command word set the same flags and can
// skip steps. All changes to the document wait for the side click, which ends in `offset`.
class OffsetCommand final : public EnterStepCommand<OffsetCommand> {
public:
    std::string name() const override { return "OFFSET"; }
    // The objects to offset are shown until the copies are made.
    std::vector<EntityId> picked() const override {
        // After completion the list may hold sources that were erased, so it is no longer
        // reported.
        if (is_finished(status_)) return {};
        return selection_;
    }

    bool apply_arguments(std::string_view text) override {
        if (auto ids = selection_argument(text)) {
            // An empty set of ids is refused before `selection_` or the flags are touched.
            if (ids->empty()) return false;
            // The argument's ids come each once, and they come first.
            if (selection_.empty())
                selection_ = std::move(*ids);
            else
                for (const auto& id : *ids) append_unique(selection_, id);
            // Objects named in an argument need no confirming, so the distance step comes next.
            selected_ = true;
            return true;
        }
        if (auto n = parse_finite(trim(text))) {
            // The sign is dropped because the side point gives the direction: -5 is stored as 5.
            distance_ = std::fabs(*n);
            // Objects chosen already go straight to the side.
            if (!selection_.empty()) selected_ = at_side_ = true;
            return true;
        }
        return false;
    }

private:
    // `step()` picks rows by index, so their order must match the flags tested below. The table is
    // static, so the returned pointer stays valid after the call. The prompt ids also tell the
    // steps apart in `prompt_words` and `finish_prompt`.
    const Step<OffsetCommand>* step() const override {
        static const Step<OffsetCommand> kSteps[] = {
            {MsgId::kOffsetSelectPrompt, Takes::Selection, &OffsetCommand::pick},
            {MsgId::kOffsetDistancePrompt, Takes::Number | Takes::Keyword,
             &OffsetCommand::take_distance, kOffsetKeywords},
            {MsgId::kOffsetSidePrompt, Takes::Point, &OffsetCommand::take_side},
        };
        // `selected_` is tested first: without chosen objects the other flag has no effect.
        if (!selected_) return &kSteps[0];
        return at_side_ ? &kSteps[2] : &kSteps[1];
    }
    Message prompt_words(const Step<OffsetCommand>& s) const override {
        switch (s.prompt) {
            case MsgId::kOffsetSelectPrompt:
                return selection_.empty() ? msg(MsgId::kOffsetSelectPrompt)
                                          : msg(MsgId::kOffsetSelectedPrompt, selection_.size());
            case MsgId::kOffsetSidePrompt:
                // The side step serves both modes; with `through_` set, the same click is the
                // point the copies pass through.
                return msg(through_ ? MsgId::kOffsetThroughPrompt : MsgId::kOffsetSidePrompt);
            default:
                return msg(s.prompt);
        }
    }
    void finish_prompt(CommandPrompt& p, const Step<OffsetCommand>& s) const override {
        if (s.prompt == MsgId::kOffsetDistancePrompt) p.options = {"Through", "Erase", "Layer"};
    }
    CommandResult on_pointer(const CommandInput& input, Document&) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // A right click confirms only while objects are being chosen and at least one is
                // picked. In every other state it cancels.
                if (!selected_ && !selection_.empty()) return confirm();
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }
    CommandResult on_enter(const Step<OffsetCommand>&, Document&) override {
        if (!selected_) return selection_.empty() ? CommandResult::unhandled() : confirm();
        // Enter keeps a distance given with the command word.
        if (!at_side_ && distance_) {
            at_side_ = true;
            return CommandResult::continued();
        }
        return CommandResult::unhandled();
    }

    CommandResult confirm() {
        selected_ = true;
        return CommandResult::continued();
    }
    // A click that hits nothing changes nothing, and a second click on the same object adds no
    // duplicate. `selected_` stays false, so further clicks keep adding until Enter or a right
    // click confirms.
    CommandResult pick(const StepAnswer& a, Document& doc) {
        if (auto hit = pick_entity_at_point(doc, a.point.x, a.point.y))
            append_unique(selection_, *hit);
        return CommandResult::continued();
    }
    CommandResult take_distance(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Number) {
            distance_ = std::fabs(a.number);
            through_ = false;
            at_side_ = true;
            return CommandResult::continued();
        }
        // The keyword is an index into `kOffsetKeywords`: 0 is T, 1 is E, and 2 (L) falls to the
        // default. Reordering that table changes what these cases do.
        switch (a.keyword) {
            case 0:
                through_ = true;
                at_side_ = true;
                return CommandResult::continued();
            case 1:
                // E and L are switches that leave `at_side_` alone, so the distance is asked
                // again; giving E twice restores the first setting.
                erase_ = !erase_;
                return CommandResult::message(
                    msg(MsgId::kOffsetEraseSource, msg(erase_ ? MsgId::kWordYes : MsgId::kWordNo)));
            default:
                current_layer_ = !current_layer_;
                return CommandResult::message(
                    msg(current_layer_ ? MsgId::kOffsetLayerCurrent : MsgId::kOffsetLayerSource));
        }
    }
    CommandResult take_side(const StepAnswer& a, Document& doc) { return offset(doc, a.point); }

    // One side point serves every selected object. An object that is gone or cannot be offset is
    // skipped, and the rest still go through.
    CommandResult offset(Document& doc, Point2D side) {
        std::vector<EntityId> made;
        for (const EntityId& id : selection_) {
            const cad::core::Entity* e = cad::core::get_entity(doc, id);
            if (!e) continue;
            // In through mode `distance_` may be empty; the fallback is then replaced by the
            // measured distance.
            double d = distance_.value_or(1.0);
            if (through_) {
                const auto cv = cad::geom::Curve::of(*e);
                if (!cv) continue;
                // The distance is measured for each object separately: with the point 3 units from
                // one curve and 7 from another, they are offset by 3 and 7.
                d = cv->distance(side);
            }
            const auto copies = cad::edit::offset_entity(doc, {id}, d, side);
            if (copies.empty()) continue;
            made.insert(made.end(), copies.begin(), copies.end());
            // The source goes only after its copies exist, so an object that gave no copies is
            // kept even with erase on.
            if (erase_) cad::core::remove_entity(doc, id);
        }
        // The layer is changed after all copies are made, from one reading of the current
        // properties. Only the layer is taken from them; the copies keep their other properties.
        if (current_layer_) {
            const auto current =
                cad::core::current_properties_from_sysvars(doc.sys_vars, doc.layers);
            for (const EntityId& id : made) {
                if (auto* e = cad::core::get_entity(doc, id)) {
                    // The change is made on a copy of the entity and handed back through
                    // `replace_entity`, not written into the stored one.
                    cad::core::Entity changed = *e;
                    cad::core::entity_props(changed).layer = current.layer;
                    cad::core::replace_entity(doc, id, std::move(changed));
                }
            }
        }
        // The command completes even if nothing was made; the message then reports 0.
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kOffsetDone, made.size()));
    }

    std::vector<EntityId> selection_;
    bool selected_ = false;  // the objects are chosen
    bool at_side_ = false;   // the distance (or through) is given; the side follows
    // Empty until a number is given, and never negative, since both places that set it take the
    // absolute value.
    std::optional<double> distance_;
    // When set, `offset` measures each distance from the clicked point and ignores `distance_`.
    bool through_ = false;
    bool erase_ = false;
    bool current_layer_ = false;
};

}  // namespace

std::unique_ptr<Command> make_offset() { return std::make_unique<OffsetCommand>(); }

}  // namespace cad::cmd
