// TRIM and EXTEND: cutting edges or boundaries are gathered by clicks or a fence (a right click
// with none takes every entity), then each picked object is trimmed at the crossings around the
// pick or extended at its nearer end. Edge mode makes the boundaries count as extended.
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/steps.h"
#include "cad/core/entity_store.h"
#include "cad/edit/curve_edit.h"
#include "cad/geom/curve.h"
#include "commands/curve_pick.h"

namespace cad::cmd {

using cad::core::Document;
using cad::core::EntityId;
using cad::core::Point2D;

namespace {

Message edge_text(bool on) { return msg(on ? MsgId::kEdgeExtend : MsgId::kEdgeNone); }

// The words of the boundary step (Edge, Fence) and of the objects step (Fence).
constexpr StepKeyword kBoundaryKeywords[] = {{"E", "EDGE"}, {"F", "FENCE"}};
constexpr StepKeyword kBoundaryFenceKeyword[] = {{"F", "FENCE"}};

// What TRIM and EXTEND share: gathering boundaries by clicks and fences, the Edge toggle, the
// objects phase and the fence through objects.
class BoundaryCommand : public EnterStepCommand<BoundaryCommand> {
public:
    // The command counts as under way from its start.
    BoundaryCommand() { status_ = CommandStatus::Running; }
    // The boundaries stay highlighted while objects are cut against them; when Enter made every
    // entity one, nothing is singled out.
    std::vector<EntityId> picked() const override {
        return all_boundaries_ ? std::vector<EntityId>{} : boundaries_;
    }

protected:
    // Trims or extends the picked object; answers whether it changed.
    virtual bool apply(Document& doc, const EntityId& id, Point2D pick) = 0;
    virtual MsgId boundary_prompt() const = 0;
    virtual MsgId objects_prompt() const = 0;
    // Whether a pick that changed nothing is answered Unhandled (else Continue).
    virtual bool failure_unhandled() const = 0;

    std::vector<EntityId> boundaries_;
    bool edge_extend_ = false;
    int count_ = 0;

private:
    const Step<BoundaryCommand>* step() const override {
        static const Step<BoundaryCommand> kSteps[] = {
            {MsgId::kTrimBoundaryPrompt, Takes::Selection | Takes::Keyword,
             &BoundaryCommand::take_boundary, kBoundaryKeywords},
            {MsgId::kFenceFirstPointPrompt, Takes::Point, &BoundaryCommand::take_fence_first},
            {MsgId::kFenceSecondPointPrompt, Takes::Point, &BoundaryCommand::take_fence_second},
            {MsgId::kTrimObjectsPrompt, Takes::Selection | Takes::Keyword,
             &BoundaryCommand::take_object, kBoundaryFenceKeyword},
        };
        if (fencing_) return fence_first_ ? &kSteps[2] : &kSteps[1];
        return at_objects_ ? &kSteps[3] : &kSteps[0];
    }
    Message prompt_words(const Step<BoundaryCommand>& s) const override {
        switch (s.prompt) {
            case MsgId::kTrimBoundaryPrompt:
                return msg(boundary_prompt(), edge_text(edge_extend_));
            case MsgId::kTrimObjectsPrompt:
                return msg(objects_prompt());
            default:
                return msg(s.prompt);
        }
    }
    void finish_prompt(CommandPrompt& p, const Step<BoundaryCommand>& s) const override {
        if (s.prompt == MsgId::kTrimBoundaryPrompt) {
            // Clicks pick boundaries, but typed text goes to the words.
            p.options = {"Edge", "Fence"};
            p.requires_point = false;
            p.requires_input = true;
        } else if (s.prompt == MsgId::kTrimObjectsPrompt) {
            p.options = {"Fence"};
        }
    }
    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return enter(doc);
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }
    CommandResult on_enter(const Step<BoundaryCommand>&, Document& doc) override {
        return enter(doc);
    }

    // Enter ends the boundaries (none taken: every entity is one) and then the objects.
    CommandResult enter(Document& doc) {
        if (fencing_ || is_finished(status_)) return CommandResult::unhandled();
        if (at_objects_) {
            status_ = CommandStatus::Completed;
            return CommandResult::created(EntityId::random());
        }
        if (boundaries_.empty()) {
            for (const auto* e : cad::core::entities_in_current_space(doc)) {
                boundaries_.push_back(cad::core::entity_id(*e));
            }
            all_boundaries_ = true;
        }
        at_objects_ = true;
        return CommandResult::continued();
    }

    CommandResult start_fence() {
        fence_first_.reset();
        fencing_ = true;
        return CommandResult::continued();
    }
    CommandResult take_boundary(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Keyword) {
            if (a.keyword == 1) return start_fence();
            edge_extend_ = !edge_extend_;
            return CommandResult::continued();
        }
        if (auto hit = pick_nearest_curve(doc, a.point)) append_unique(boundaries_, *hit);
        return CommandResult::continued();
    }
    CommandResult take_object(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Keyword) return start_fence();
        auto hit = pick_nearest_curve(doc, a.point, pickable_exclusions());
        if (!hit) return CommandResult::continued();
        const bool changed = apply(doc, *hit, a.point);
        return changed || !failure_unhandled() ? CommandResult::continued()
                                               : CommandResult::unhandled();
    }
    CommandResult take_fence_first(const StepAnswer& a, Document&) {
        fence_first_ = a.point;
        return CommandResult::continued();
    }
    CommandResult take_fence_second(const StepAnswer& a, Document& doc) {
        return fence(*fence_first_, a.point, doc);
    }

    // A fence while gathering boundaries adds every curve it crosses; in the objects phase it
    // trims or extends each crossed object at the crossing.
    CommandResult fence(Point2D a, Point2D b, Document& doc) {
        fence_first_.reset();
        fencing_ = false;
        if (!at_objects_) {
            for (const FenceHit& hit : fence_crossings(doc, a, b))
                append_unique(boundaries_, hit.id);
        } else {
            for (const FenceHit& hit : fence_crossings(doc, a, b, pickable_exclusions())) {
                if (cad::core::get_entity(doc, hit.id)) apply(doc, hit.id, hit.point);
            }
        }
        return CommandResult::continued();
    }

    // Picked boundaries are not picked again as objects; when every entity is a boundary, every
    // entity can be picked (each cut by the others), or nothing could be trimmed at all.
    std::vector<EntityId> pickable_exclusions() const {
        return all_boundaries_ ? std::vector<EntityId>{} : boundaries_;
    }

    bool at_objects_ = false;  // the boundaries are chosen; picks now trim or extend
    bool all_boundaries_ = false;
    bool fencing_ = false;  // a fence's two points are awaited; it returns to the phase it left
    std::optional<Point2D> fence_first_;
};

class TrimCommand final : public BoundaryCommand {
public:
    std::string name() const override { return "TRIM"; }

protected:
    bool apply(Document& doc, const EntityId& id, Point2D pick) override {
        const bool existed = cad::core::get_entity(doc, id) != nullptr;
        const auto kept = cad::edit::trim_entity(doc, boundaries_, {id}, pick, edge_extend_);
        // Trimmed when the target now holds its first kept piece, or was trimmed away whole.
        const bool trimmed = !kept.empty() || (existed && !cad::core::get_entity(doc, id));
        count_ += trimmed ? 1 : 0;
        return trimmed;
    }
    MsgId boundary_prompt() const override { return MsgId::kTrimBoundaryPrompt; }
    MsgId objects_prompt() const override { return MsgId::kTrimObjectsPrompt; }
    bool failure_unhandled() const override { return false; }
};

class ExtendCommand final : public BoundaryCommand {
public:
    std::string name() const override { return "EXTEND"; }

protected:
    bool apply(Document& doc, const EntityId& id, Point2D pick) override {
        const cad::core::Entity* e = cad::core::get_entity(doc, id);
        if (!e) return false;
        // The end nearer the pick moves; a ray has only its origin to move.
        bool at_start = cad::core::entity_is<cad::core::Ray>(*e);
        if (const auto cv = cad::geom::Curve::of(*e); cv && !at_start && !cv->closed()) {
            at_start = cad::geom::dist(pick, cv->point(cv->lo())) <
                       cad::geom::dist(pick, cv->point(cv->hi()));
        }
        if (cad::edit::extend_entity(doc, id, boundaries_, at_start, edge_extend_)) return false;
        ++count_;
        return true;
    }
    MsgId boundary_prompt() const override { return MsgId::kExtendBoundaryPrompt; }
    MsgId objects_prompt() const override { return MsgId::kExtendObjectsPrompt; }
    bool failure_unhandled() const override { return true; }
};

}  // namespace

std::unique_ptr<Command> make_trim() { return std::make_unique<TrimCommand>(); }
std::unique_ptr<Command> make_extend() { return std::make_unique<ExtendCommand>(); }

}  // namespace cad::cmd
