// DIVIDE and MEASURE: points (or block references, aligned with the curve or not) placed along a
// curve at equal arc lengths, by a number of segments or by a segment length. Lengths are true
// arc lengths of lines, circles, arcs, ellipses, bulged polylines and splines.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <variant>

#include "cad/cmd/current_properties.h"
#include "cad/cmd/steps.h"
#include "cad/core/block_operations.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/edit/transform.h"
#include "cad/geom/curve.h"
#include "commands/inquiry_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Steps are named `cmd::Step`: another command file built in the same unity batch may declare
// a `Step` of its own in its anonymous namespace.

bool is_measurable(const Entity& e) {
    return entity_is<Line>(e) || entity_is<Circle>(e) || entity_is<Arc>(e) ||
           entity_is<Polyline>(e) || entity_is<Spline>(e) || entity_is<Ellipse>(e);
}

// Closed smooth curves get a point at their start; closed polylines do not (their start vertex
// already marks a division).
bool starts_with_a_point(const Entity& e) {
    if (entity_is<Circle>(e)) return true;
    if (entity_is<Ellipse>(e)) {
        auto c = geom::Curve::of(e);
        return c && c->closed();
    }
    return false;
}

struct Placement {
    Point2D at;
    double angle = 0.0;  // direction of the curve there
};

// A curve walked by arc length: each distance maps to its piece, and inside a piece of constant
// speed (line, arc) straight to its parameter; ellipse and spline pieces are searched.
class ArcLengthWalk {
public:
    explicit ArcLengthWalk(const geom::Curve& curve) : curve_(curve) {
        double sum = 0.0;
        for (const geom::Piece& p : curve.pieces()) {
            starts_.push_back(sum);
            lengths_.push_back(curve.length(p.t0, p.t1));
            sum += lengths_.back();
        }
        total_ = sum;
    }

    double total() const { return total_; }

    Placement at(double s) const {
        if (curve_.closed()) {
            s = std::fmod(s, total_);
            if (s < 0) s += total_;
        }
        s = std::clamp(s, 0.0, total_);
        const auto& pieces = curve_.pieces();
        std::size_t k = 0;
        while (k + 1 < pieces.size() && s > starts_[k] + lengths_[k]) ++k;
        const geom::Piece& p = pieces[k];
        const double local = std::clamp(s - starts_[k], 0.0, lengths_[k]);
        double t;
        if (p.kind == geom::Piece::Kind::Line || p.kind == geom::Piece::Kind::Arc) {
            t = lengths_[k] > 0 ? p.t0 + (p.t1 - p.t0) * (local / lengths_[k]) : p.t0;
        } else {
            double a = p.t0, b = p.t1;
            for (int i = 0; i < 200 && b - a > 1e-15 * (1.0 + std::fabs(a)); ++i) {
                const double m = (a + b) / 2;
                (curve_.length(p.t0, m) > local ? b : a) = m;
            }
            t = (a + b) / 2;
        }
        const Point2D d = p.derivative(t);
        return {p.point(t), std::atan2(d.y, d.x)};
    }

private:
    const geom::Curve& curve_;
    std::vector<double> starts_, lengths_;
    double total_ = 0.0;
};

enum class Mode { Divide, Measure };

constexpr StepKeyword kMeasureDivideBlockWord[] = {
    {"B", "BLOCK", MsgId::kMeasureDivideOptionBlock, MsgId::kMeasureDivideOptionBlock}};
constexpr StepKeyword kMeasureDivideYesNo[] = {{"Y", "YES", MsgId::kWordYes, MsgId::kWordYes},
                                               {"N", "NO", MsgId::kWordNo, MsgId::kWordNo}};

// DIVIDE and MEASURE: the curve, then the number of segments or their length; B first asks for
// a block to place instead of points and whether it turns with the curve.
class MeasureDivideCommand final : public EnterStepCommand<MeasureDivideCommand> {
public:
    explicit MeasureDivideCommand(Mode mode)
        : mode_(mode),
          select_{mode == Mode::Divide ? MsgId::kDivideSelectPrompt : MsgId::kMeasureSelectPrompt,
                  Takes::Selection | Takes::Number | Takes::Text, &MeasureDivideCommand::pick},
          value_{mode == Mode::Divide ? MsgId::kDivideCountPrompt : MsgId::kMeasureLengthPrompt,
                 Takes::Number | Takes::Keyword | Takes::Text, &MeasureDivideCommand::take_value,
                 kMeasureDivideBlockWord} {}

    std::string name() const override { return mode_ == Mode::Divide ? "DIVIDE" : "MEASURE"; }

    bool apply_arguments(std::string_view text) override {
        const auto ids = argument_ids(text);
        if (ids.empty()) return false;
        selected_ = ids.front();
        return true;
    }

    std::optional<EntityId> created_id() const override { return created_; }
    // The curve is shown while its count or length is given.
    std::vector<EntityId> picked() const override {
        if (is_finished(status_)) return {};
        return picked_one(selected_);
    }

private:
    const cmd::Step<MeasureDivideCommand>* step() const override {
        if (!selected_) return &select_;
        return option_ ? option_ : &value_;
    }

    // The pick answers a typed value with a reply without asking for one; the value step asks
    // for a number and its option only.
    void finish_prompt(CommandPrompt& p, const cmd::Step<MeasureDivideCommand>& s) const override {
        if (&s == &select_) p.expects_value = false;
        if (&s == &select_ || &s == &value_) p.requires_input = false;
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        status_ = CommandStatus::Cancelled;
        return CommandResult::cancelled();
    }

    CommandResult pick(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Number)
            return CommandResult::message(msg(MsgId::kSelectObjectsFirst));
        if (a.kind == StepAnswer::Kind::Text) return CommandResult::error(msg(MsgId::kEnterNumber));
        auto id = nearest_by_box(doc, a.point.x, a.point.y, 4.0, is_measurable);
        if (!id) return CommandResult::message(msg(MsgId::kMeasureDividePickCurve));
        selected_ = id;
        return CommandResult::continued();
    }

    CommandResult take_value(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Keyword) {
            option_ = &kBlockName;
            return CommandResult::continued();
        }
        if (a.kind == StepAnswer::Kind::Text) return CommandResult::error(msg(MsgId::kEnterNumber));
        return run(a.number, doc);
    }

    CommandResult take_block(const StepAnswer& a, Document& doc) {
        const std::string name(a.text);
        if (name.empty()) return CommandResult::error(msg(MsgId::kMeasureDivideEnterBlockName));
        if (!find_block_definition(doc, name))
            return CommandResult::error(msg(MsgId::kMeasureDivideNoBlock, name));
        block_ = name;
        option_ = &kAlign;
        return CommandResult::continued();
    }

    // Enter aligns.
    CommandResult take_alignment(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Keyword) {
            aligned_ = a.keyword == 0;
        } else if (a.text.empty()) {
            aligned_ = true;
        } else {
            return CommandResult::error(msg(MsgId::kMeasureDivideEnterYesNo));
        }
        option_ = nullptr;
        return CommandResult::continued();
    }

    CommandResult run(double v, Document& doc) {
        if (!selected_) return CommandResult::error(msg(MsgId::kNoObjectSelected));
        const Entity* e = get_entity(std::as_const(doc), *selected_);
        if (!e)
            return CommandResult::error(msg(MsgId::kMeasureDivideNoEntity, selected_->to_string()));
        if (!is_measurable(*e)) return CommandResult::error(msg(MsgId::kMeasureDivideUnsupported));
        const auto curve = geom::Curve::of(*e);
        // A degenerate curve (zero length, zero radius) measures 0.
        const std::optional<ArcLengthWalk> walk =
            curve ? std::optional<ArcLengthWalk>(std::in_place, *curve) : std::nullopt;
        const double length = walk ? walk->total() : 0.0;

        double spacing;
        std::uint32_t count;
        std::uint32_t offset = 0;
        if (mode_ == Mode::Measure) {
            if (!(v > 1e-12)) return CommandResult::error(msg(MsgId::kMeasureSpacingNotPositive));
            const double n = std::floor(length / v);
            count = n >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(n);
            if (count == 0) return CommandResult::error(msg(MsgId::kMeasureSpacingTooLong));
            spacing = v;
        } else {
            const double r = std::round(v);
            const std::uint32_t n = !(r > 0)            ? 0u
                                    : r >= 4294967295.0 ? 4294967295u
                                                        : static_cast<std::uint32_t>(r);
            if (n < 2) return CommandResult::error(msg(MsgId::kDivideTooFewSegments));
            if (!(length > 1e-12)) return CommandResult::error(msg(MsgId::kDivideZeroLength));
            spacing = length / n;
            if (starts_with_a_point(*e)) {
                count = n;
                offset = 1;
            } else {
                count = n - 1;
            }
        }
        if (!walk) return CommandResult::error(msg(MsgId::kMeasureDivideNoPlacement));
        // Far more marks than anyone can see would only exhaust memory.
        if (count > edit::kMaxNewEntities) {
            return CommandResult::error(
                msg(MsgId::kMeasureDivideTooManyMarks, count, edit::kMaxNewEntities));
        }

        const BlockDefinition* def = block_ ? find_block_definition(doc, *block_) : nullptr;
        if (block_ && !def) return CommandResult::error(msg(MsgId::kMeasureDivideNoBlock, *block_));
        std::vector<Placement> places;
        places.reserve(count);
        for (std::uint32_t i = 1; i <= count; ++i) {
            places.push_back(walk->at(spacing * (static_cast<double>(i) - offset)));
        }
        EntityId last;
        for (const Placement& p : places) {
            if (def) {
                BlockEntity ref = new_block_entity(*block_, {p.at.x, p.at.y, 0.0}, def->entity_ids);
                ref.rotation = aligned_ ? p.angle : 0.0;
                last = add_with_current_properties(doc, Entity{std::move(ref)});
                link_block_reference(doc, last);
            } else {
                last = add_with_current_properties(doc, Entity{new_point({p.at.x, p.at.y, 0.0})});
            }
        }
        placed_ = static_cast<std::uint32_t>(places.size());
        created_ = last;
        status_ = CommandStatus::Completed;
        return CommandResult::created(last);
    }

    static constexpr cmd::Step<MeasureDivideCommand> kBlockName{
        MsgId::kMeasureDivideBlockNamePrompt, Takes::Text, &MeasureDivideCommand::take_block};
    static constexpr cmd::Step<MeasureDivideCommand> kAlign{
        MsgId::kMeasureDivideAlignPrompt, Takes::Keyword | Takes::Text,
        &MeasureDivideCommand::take_alignment, kMeasureDivideYesNo};

    Mode mode_;
    const cmd::Step<MeasureDivideCommand> select_, value_;
    const cmd::Step<MeasureDivideCommand>* option_ = nullptr;  // the block's name or alignment
    std::optional<EntityId> selected_;
    std::optional<std::string> block_;
    bool aligned_ = true;
    std::uint32_t placed_ = 0;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_divide() {
    return std::make_unique<MeasureDivideCommand>(Mode::Divide);
}
std::unique_ptr<Command> make_measure() {
    return std::make_unique<MeasureDivideCommand>(Mode::Measure);
}

}  // namespace cad::cmd
