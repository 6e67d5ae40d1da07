// TRIM and EXTEND: cutting edges or boundaries are gathered by clicks or a fence (a right click
// with none takes every entity), then each picked object is trimmed at the crossings around the
// pick or extended at its nearer end. Edge mode makes the boundaries count as extended.
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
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

// What TRIM and EXTEND share: gathering boundaries by clicks and fences, the Edge toggle, the
// objects phase and the fence through objects.
class BoundaryCommand : public Command {
public:
    CommandStatus status() const override {
        if (step_ == Step::Done) return CommandStatus::Completed;
        if (step_ == Step::Cancelled) return CommandStatus::Cancelled;
        return CommandStatus::Running;
    }
    void cancel() override { step_ = Step::Cancelled; }

    std::optional<CommandPrompt> prompt() const override {
        switch (step_) {
            case Step::FenceFirst:
                return CommandPrompt::point(msg(MsgId::kFenceFirstPointPrompt));
            case Step::FenceSecond:
                return CommandPrompt::point(msg(MsgId::kFenceSecondPointPrompt));
            case Step::Boundaries: {
                CommandPrompt p;
                p.say(msg(boundary_prompt(), edge_text(edge_extend_)));
                p.options = {"Edge", "Fence"};
                p.requires_input = true;
                return p;
            }
            case Step::Objects: {
                CommandPrompt p = CommandPrompt::selecting(msg(objects_prompt()));
                p.options = {"Fence"};
                return p;
            }
            case Step::Done:
            case Step::Cancelled:
                break;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                step_ = Step::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return enter(doc);
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D p = input.where();
        switch (step_) {
            case Step::FenceFirst:
                fence_first_ = p;
                step_ = Step::FenceSecond;
                return CommandResult::continued();
            case Step::FenceSecond:
                return fence(*fence_first_, p, doc);
            case Step::Boundaries:
                if (auto hit = pick_nearest_curve(doc, p)) append_unique(boundaries_, *hit);
                return CommandResult::continued();
            case Step::Objects: {
                auto hit = pick_nearest_curve(doc, p, pickable_exclusions());
                if (!hit) return CommandResult::continued();
                const bool changed = apply(doc, *hit, p);
                return changed || !failure_unhandled() ? CommandResult::continued()
                                                       : CommandResult::unhandled();
            }
            case Step::Done:
            case Step::Cancelled:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string word = keyword(text);
        const bool fencing = step_ == Step::FenceFirst || step_ == Step::FenceSecond;
        if (word.empty()) return fencing ? CommandResult::unhandled() : enter(doc);
        if (fencing) return CommandResult::unhandled();
        if (step_ == Step::Boundaries && (word == "E" || word == "EDGE")) {
            edge_extend_ = !edge_extend_;
            return CommandResult::continued();
        }
        if ((step_ == Step::Boundaries || step_ == Step::Objects) &&
            (word == "F" || word == "FENCE")) {
            fence_first_.reset();
            fence_return_ = step_;
            step_ = Step::FenceFirst;
            return CommandResult::continued();
        }
        return CommandResult::unhandled();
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
    enum class Step { Boundaries, FenceFirst, FenceSecond, Objects, Done, Cancelled };

    CommandResult enter(Document& doc) {
        if (step_ == Step::Objects) {
            step_ = Step::Done;
            return CommandResult::created(EntityId::random());
        }
        if (step_ != Step::Boundaries) return CommandResult::unhandled();
        if (boundaries_.empty()) {
            for (const auto* e : cad::core::entities_in_current_space(doc)) {
                boundaries_.push_back(cad::core::entity_id(*e));
            }
            all_boundaries_ = true;
        }
        step_ = Step::Objects;
        return CommandResult::continued();
    }

    // A fence while gathering boundaries adds every curve it crosses; in the objects phase it
    // trims or extends each crossed object at the crossing.
    CommandResult fence(Point2D a, Point2D b, Document& doc) {
        fence_first_.reset();
        step_ = fence_return_;
        if (step_ == Step::Boundaries) {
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

    Step step_ = Step::Boundaries;
    bool all_boundaries_ = false;
    Step fence_return_ = Step::Boundaries;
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
