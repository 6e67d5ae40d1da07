// DIMBASELINE, DIMCONTINUE and QDIM: dimensions placed in relation to others — stacked from a
// shared base point, continued from a previous end, or chained along picked lines.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/steps.h"
#include "cad/core/entity_store.h"
#include "dimension_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Builds new dimensions from points and lines already in the drawing. In each command step() picks
// the next question from what has been answered so far, and that step's handler stores the answer
// or finishes the work. The two chained commands hold no memory of earlier dimensions: they search
// the document for linear ones touching the first point when they build. QDIM instead collects
// line ids and adds a whole run of dimensions at once. This tolerance decides when points coincide
// and when a rotation counts as zero.
constexpr double kSame = 1e-9;

// The linear dimensions of the drawing with an extension-line origin at p.
std::vector<const DimensionEntity*> linear_dimensions_from(const Document& doc, const Point3D& p) {
    // Results keep drawing order, and ContinueCommand relies on that when it takes the last one.
    // They point at entities of the document, so use them before it changes.
    std::vector<const DimensionEntity*> out;
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* dim = entity_if<DimensionEntity>(e);
        const auto* linear = dim ? std::get_if<DimLinear>(&dim->dimension_type) : nullptr;
        // A null linear covers both entities that are no dimension and dimensions of another type.
        if (linear && (plane_distance(linear->start, p) <= kSame ||
                       plane_distance(linear->end, p) <= kSame)) {
            out.push_back(dim);
        }
    }
    return out;
}

// DIMBASELINE and DIMCONTINUE: the point the new dimension measures from, then the point it
// measures to. They differ only in the dimension they build from the two.
class ChainedDimensionCommand : public StepCommand<ChainedDimensionCommand, DimensionCommand> {
protected:
    explicit ChainedDimensionCommand(MsgId from_prompt)
        : steps_{{from_prompt, Takes::Point, &ChainedDimensionCommand::take_from},
                 {MsgId::kDimTextLocationPrompt, Takes::Point, &ChainedDimensionCommand::take_to}} {
    }

    // The dimension from the first point to the second, ready to be added.
    virtual DimensionEntity build(const Document& doc, const Point3D& from,
                                  const Point3D& to) const = 0;

private:
    // Progress is read from which points are set, so no counter has to be kept in step with them.
    // Null means nothing is left to ask.
    const Step<ChainedDimensionCommand>* step() const override {
        if (!from_) return &steps_[0];
        if (!to_) return &steps_[1];
        return nullptr;
    }

    CommandResult take_from(const StepAnswer& a, Document&) {
        from_ = a.plane_point();
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }

    CommandResult take_to(const StepAnswer& a, Document& doc) {
        to_ = a.plane_point();
        // build only reads the document; the change is left to finish, after the search for
        // earlier dimensions is over.
        return finish(doc, build(doc, *from_, *to_));
    }

    // step() hands out addresses of these elements, so they live as long as the command, and their
    // order is the order of the questions.
    const Step<ChainedDimensionCommand> steps_[2];
    std::optional<Point3D> from_, to_;
};

// DIMBASELINE: the new horizontal dimension stacks `spacing` beyond the farthest linear dimension
// already measured from the base (above both points when there is none).
class BaselineCommand final : public ChainedDimensionCommand {
public:
    BaselineCommand() : ChainedDimensionCommand(MsgId::kDimBaselineStartPrompt) {}
    std::string name() const override { return "DIMBASELINE"; }

private:
    // With base (0,0), second point (10,0) and no earlier dimension, the line lies at y = 5. With
    // earlier lines at 5 and 10 it goes to 15, and with a single one at -5 it goes to -10.
    DimensionEntity build(const Document& doc, const Point3D& b, const Point3D& p) const override {
        double line_y = std::max(b.y, p.y) + spacing_;
        const DimensionEntity* farthest = nullptr;
        for (const DimensionEntity* d : linear_dimensions_from(doc, b)) {
            // Stacking moves along y alone, so only unrotated dimensions can serve as the
            // reference.
            if (std::fabs(d->rotation) > kSame) continue;
            // Distance counts on either side of the base: lines at 5 and -10 put the new one at
            // -15. Of two equally far, the earlier in drawing order stays.
            if (!farthest || std::fabs(d->definition_point.y - b.y) >
                                 std::fabs(farthest->definition_point.y - b.y)) {
                farthest = d;
            }
        }
        if (farthest) {
            const double side = farthest->definition_point.y >= b.y ? 1.0 : -1.0;
            line_y = farthest->definition_point.y + side * spacing_;
        }
        DimensionEntity dim = new_dimension(DimLinear{b, p}, {(b.x + p.x) / 2, line_y, 0.0});
        if (farthest) dim.style_name = farthest->style_name;
        // Only the horizontal run is measured, so (0,0) to (3,4) gives 3.
        dim.actual_measurement = std::fabs(p.x - b.x);
        dim.association = line_association(doc, b, p, AssociationKind::Linear);
        return dim;
    }

    double spacing_ = 5.0;
};

// DIMCONTINUE: when a linear dimension ends at the previous end, the new one continues on its
// dimension line with its direction; otherwise it is an aligned dimension whose line runs
// through the second point.
class ContinueCommand final : public ChainedDimensionCommand {
public:
    ContinueCommand() : ChainedDimensionCommand(MsgId::kDimContinuePreviousEndPrompt) {}
    std::string name() const override { return "DIMCONTINUE"; }

private:
    DimensionEntity build(const Document& doc, const Point3D& s, const Point3D& p) const override {
        const auto previous = linear_dimensions_from(doc, s);
        if (previous.empty()) {
            DimensionEntity dim = new_dimension(DimAligned{s, p}, p);
            dim.actual_measurement = plane_distance(s, p);
            return dim;
        }
        // Among several matches the latest in drawing order is continued. The empty case has
        // returned above, so back() is valid.
        const DimensionEntity& last = *previous.back();
        const double ux = std::cos(last.rotation), uy = std::sin(last.rotation);
        // The foot of p on the previous dimension line.
        const Point3D d = last.definition_point;
        // (ux, uy) has length 1, so this product is the signed distance along the line. With d =
        // (5,5), rotation 0 and p = (30,2) it is 25, and the foot is (30,5).
        const double along = (p.x - d.x) * ux + (p.y - d.y) * uy;
        DimensionEntity dim =
            new_dimension(DimLinear{s, p}, {d.x + ux * along, d.y + uy * along, 0.0});
        dim.rotation = last.rotation;
        dim.style_name = last.style_name;
        // Measured along the inherited direction, not straight between the points: (10,0) to
        // (30,2) at rotation 0 gives 20.
        dim.actual_measurement = std::fabs((p.x - s.x) * ux + (p.y - s.y) * uy);
        dim.association = line_association(doc, s, p, AssociationKind::Linear);
        return dim;
    }
};

// QDIM: pick lines, right click, then click the offset of the chain of dimensions.
class QdimCommand final : public StepCommand<QdimCommand> {
public:
    std::string name() const override { return "QDIM"; }

private:
    // The steps are static because the returned pointer has to outlive this call.
    const Step<QdimCommand>* step() const override {
        static const Step<QdimCommand> kSelect{MsgId::kQdimSelectPrompt, Takes::Point,
                                               &QdimCommand::pick};
        static const Step<QdimCommand> kPlace{MsgId::kQdimOffsetPrompt, Takes::Point,
                                              &QdimCommand::place};
        return placing_ ? &kPlace : &kSelect;
    }

    Message prompt_words(const Step<QdimCommand>& s) const override {
        if (s.prompt == MsgId::kQdimSelectPrompt) return msg(s.prompt, selection_.size());
        return msg(s.prompt);
    }

    // The right click ends the selection.
    CommandResult on_pointer(const CommandInput& input, Document&) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (placing_) return CommandResult::unhandled();
                // An empty selection leaves placing_ false, so the command goes on asking for
                // lines.
                if (selection_.empty())
                    return CommandResult::error(msg(MsgId::kSelectObjectsFirst));
                placing_ = true;
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult pick(const StepAnswer& a, Document& doc) {
        const Point2D input = a.point;
        std::optional<EntityId> best;
        double best_distance = 0.0;
        for (const Entity* e : collect_entities_in_order(doc)) {
            const auto* line = entity_if<Line>(e);
            if (!line) continue;
            const double dx = line->end.x - line->start.x, dy = line->end.y - line->start.y;
            const double length2 = dx * dx + dy * dy;
            double fx = line->start.x, fy = line->start.y;
            // A line shorter than 1e-9 is treated as its start point, which avoids dividing by
            // almost nothing.
            if (length2 >= 1e-18) {
                // Clamping keeps the foot on the segment. For a line (0,0) to (10,0) and a click
                // at (13,4), t drops from 1.3 to 1, the foot is (10,0) and the distance is 5.
                const double t = std::clamp(
                    ((input.x - line->start.x) * dx + (input.y - line->start.y) * dy) / length2,
                    0.0, 1.0);
                fx += t * dx, fy += t * dy;
            }
            const double distance = std::hypot(input.x - fx, input.y - fy);
            // The strict comparison gives a tie to the earlier line in drawing order.
            if (distance <= 8.0 && (!best || distance < best_distance)) {
                best = line->props.id;
                best_distance = distance;
            }
        }
        if (!best) return CommandResult::error(msg(MsgId::kQdimNoSegmentHit));
        // Picking a line again is accepted but changes nothing, so it keeps its first place in the
        // chain.
        if (std::find(selection_.begin(), selection_.end(), *best) == selection_.end()) {
            selection_.push_back(*best);
        }
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }

    CommandResult place(const StepAnswer& a, Document& doc) {
        const Point2D input = a.point;
        if (selection_.empty()) return CommandResult::error(msg(MsgId::kNoObjectSelected));
        // Null when the id no longer leads to a line. Looking up afresh for each id means no line
        // pointer is held across add_entity.
        auto line_of = [&](const EntityId& id) -> const Line* {
            const Entity* e = get_entity(std::as_const(doc), id);
            return e ? entity_if<Line>(e) : nullptr;
        };
        double offset = 5.0;
        if (const Line* first = line_of(selection_.front())) {
            // The signed height of the click over the middle of the first line, applied to every
            // line of the chain: a click 12 below gives -12 throughout.
            offset = input.y - (first->start.y + first->end.y) / 2;
        }
        std::optional<EntityId> first_added;
        std::optional<Point3D> previous_end;
        for (const EntityId& id : selection_) {
            const Line* line = line_of(id);
            if (!line) continue;
            // Each dimension starts where the previous one ended, which bridges gaps. Lines from x
            // = 0 to 10 and from 12 to 20 give dimensions 0 to 10 and 10 to 20.
            const Point3D start = previous_end.value_or(line->start), end = line->end;
            previous_end = end;
            DimensionEntity dim = new_dimension(
                DimLinear{start, end},
                {(start.x + end.x) / 2, offset + (start.y + end.y) / 2, (start.z + end.z) / 2});
            // Measured along its own run, so that the text shows the length it stores.
            if (plane_distance(start, end) > kSame) dim.rotation = direction_angle(start, end);
            dim.actual_measurement = plane_distance(start, end);
            dim.association = association_with(doc, id, AssociationKind::Linear);
            const EntityId added = add_entity(doc, std::move(dim));
            if (!first_added) first_added = added;
        }
        status_ = CommandStatus::Completed;
        if (!first_added) return CommandResult::error(msg(MsgId::kDimNotCreated));
        // The result carries one id, that of the first dimension, even when several were added.
        return CommandResult::created(*first_added);
    }

    // Kept in the order of picking, which is also the order of the chain.
    std::vector<EntityId> selection_;
    bool placing_ = false;
};

}  // namespace

// The command classes are local to this file, so other code obtains them through these functions.
std::unique_ptr<Command> make_dimbaseline() { return std::make_unique<BaselineCommand>(); }
std::unique_ptr<Command> make_dimcontinue() { return std::make_unique<ContinueCommand>(); }
std::unique_ptr<Command> make_qdim() { return std::make_unique<QdimCommand>(); }

}  // namespace cad::cmd
