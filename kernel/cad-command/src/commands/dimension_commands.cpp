// DIMLINEAR, DIMALIGNED and DIMORDINATE: one dimension from two extension-line origins and the
// dimension line's place, or from a feature point and a leader end.
#include <cmath>
#include <memory>
#include <numbers>

#include "cad/cmd/command_text.h"
#include "cad/core/dimension_overrides.h"
#include "cad/core/entity_store.h"
#include "dimension_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// DIMLINEAR and DIMALIGNED: the first origin, the second, then the dimension line's place. At
// that last step the user may first give the text (Mtext, Text), the text's angle (Angle) and,
// for DIMLINEAR, the dimension line's direction (Horizontal, Vertical, Rotated).
class TwoOriginCommand : public DimensionCommand {
public:
    // The flag selects the name, the options offered and accepted, and the function that builds
    // the record.
    explicit TwoOriginCommand(bool aligned) : aligned_(aligned) {}
    std::string name() const override { return aligned_ ? "DIMALIGNED" : "DIMLINEAR"; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        // Progress is read from which origins are set, so the prompt and on_input test them in the
        // same order.
        if (!first_) {
            return CommandPrompt::point(msg(MsgId::kDimFirstOriginPrompt));
        }
        if (!second_) {
            return CommandPrompt::point(msg(MsgId::kDimSecondOriginPrompt));
        }
        // Matters only once both origins exist, because on_text refuses options before that and
        // asking_ stays at Location.
        switch (asking_) {
            case Asking::Text: {
                CommandPrompt p;
                p.say(msg(MsgId::kDimTextPrompt));
                p.requires_input = true;
                return p;
            }
            case Asking::TextAngle:
            case Asking::LineAngle: {
                CommandPrompt p;
                p.say(msg(asking_ == Asking::TextAngle ? MsgId::kDimTextAnglePrompt
                                                       : MsgId::kDimLineAnglePrompt));
                p.expects_value = true;
                return p;
            }
            case Asking::Location:
                break;
        }
        CommandPrompt p = CommandPrompt::point(msg(MsgId::kDimLineLocationPrompt));
        p.options = {"Mtext", "Text", "Angle"};
        // on_text refuses these three words for DIMALIGNED as well, so the list and the parser
        // must stay in step.
        if (!aligned_) p.options.insert(p.options.end(), {"Horizontal", "Vertical", "Rotated"});
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        // Moves are answered before anything else, so they neither change the state nor count as
        // unhandled.
        if (input.kind == CommandInput::Kind::Move) return CommandResult::continued();
        // Enter at the text prompt keeps the measured value.
        if (asking_ == Asking::Text && input.kind == CommandInput::Kind::RightClick) {
            text_.reset();
            asking_ = Asking::Location;
            return CommandResult::continued();
        }
        if (input.kind != CommandInput::Kind::Point || is_finished(status_)) {
            return CommandResult::unhandled();
        }
        const Point3D p = plane_point(input);
        if (!first_) {
            first_ = p;
            status_ = CommandStatus::Running;
            return CommandResult::continued();
        }
        if (!second_) {
            second_ = p;
            return CommandResult::continued();
        }
        // A click while a text or an angle is awaited must not place the dimension.
        if (asking_ != Asking::Location) return CommandResult::unhandled();
        return aligned_ ? place_aligned(doc, p) : place_linear(doc, p);
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        // The options belong to the last step, so text typed before the second origin is left
        // unhandled.
        if (!second_ || is_finished(status_)) return CommandResult::unhandled();
        if (asking_ == Asking::Text) {
            const std::string_view typed = trim(text);
            // An empty answer or <> stands for the measured value, so it also clears a text given
            // earlier.
            text_ =
                typed.empty() || typed == "<>" ? std::nullopt : std::optional<std::string>(typed);
            asking_ = Asking::Location;
            return CommandResult::continued();
        }
        // An angle typed as text takes the same path as one that arrives through on_number. Text
        // that is not a finite number leaves the question open.
        if (asking_ != Asking::Location) {
            const auto value = parse_finite(trim(text));
            return value ? on_number(*value, doc) : CommandResult::unhandled();
        }
        const std::string word = keyword(text);
        // The whole word is compared with the full name or the single letter; there is no prefix
        // match.
        auto is = [&](const char* full, const char* shortest) {
            return word == shortest || word == full;
        };
        if (is("MTEXT", "M") || is("TEXT", "T")) {
            asking_ = Asking::Text;
        } else if (is("ANGLE", "A")) {
            asking_ = Asking::TextAngle;
        } else if (!aligned_ && is("HORIZONTAL", "H")) {
            // Horizontal and Vertical need no further answer, so asking_ stays at Location. A
            // stored 0.0 differs from an empty optional, which lets the location suggest the
            // direction.
            line_angle_ = 0.0;
        } else if (!aligned_ && is("VERTICAL", "V")) {
            line_angle_ = std::numbers::pi / 2;
        } else if (!aligned_ && is("ROTATED", "R")) {
            asking_ = Asking::LineAngle;
        } else {
            return CommandResult::unhandled();
        }
        return CommandResult::continued();
    }

    CommandResult on_number(double degrees, Document&) override {
        if (asking_ != Asking::TextAngle && asking_ != Asking::LineAngle) {
            return CommandResult::unhandled();
        }
        // Angles are typed in degrees and kept in radians: 90 becomes about 1.5708. The
        // conditional below picks the field to write, so asking_ may be reset only after it.
        const double radians = degrees * std::numbers::pi / 180.0;
        (asking_ == Asking::TextAngle ? text_angle_ : line_angle_) = radians;
        asking_ = Asking::Location;
        return CommandResult::continued();
    }

private:
    enum class Asking { Location, Text, TextAngle, LineAngle };

    CommandResult place_linear(Document& doc, const Point3D& p) {
        DimensionEntity dim = linear_dimension(doc, *first_, *second_, p);
        if (line_angle_) {
            // A chosen direction replaces the one the location suggests; the value is measured
            // along it.
            dim.rotation = *line_angle_;
            // The vector between the origins is projected on the chosen direction, and fabs makes
            // the order of the origins irrelevant. From (0,0) to (3,4), Horizontal gives 3,
            // Vertical 4 and a rotation of 45° about 4.95.
            dim.actual_measurement = std::fabs((second_->x - first_->x) * std::cos(dim.rotation) +
                                               (second_->y - first_->y) * std::sin(dim.rotation));
        }
        return place(doc, std::move(dim));
    }

    CommandResult place_aligned(Document& doc, const Point3D& p) {
        // No line angle is applied here, since on_text accepts the direction words for DIMLINEAR
        // alone.
        return place(doc, aligned_dimension(doc, *first_, *second_, p));
    }

    // Both kinds end here, so the text and its angle are applied in one place, after the geometry
    // is built and before finish moves the record into the document.
    CommandResult place(Document& doc, DimensionEntity dim) {
        if (text_) dim.text_override = *text_;
        if (text_angle_) {
            // The override set is optional on a record and must exist before a value can be
            // written into it.
            if (!dim.overrides) dim.overrides.emplace();
            dim.overrides->values[kTextAngleOverride] = *text_angle_;
        }
        return finish(doc, std::move(dim));
    }

    bool aligned_;
    std::optional<Point3D> first_, second_;
    // Leaves Location when an option needs an answer and returns there once the answer is taken.
    Asking asking_ = Asking::Location;
    std::optional<std::string> text_;
    // Both are in radians; empty means that the user chose none.
    std::optional<double> text_angle_, line_angle_;
};

// Two clicks make the record: the feature point, then the leader end, which is also the definition
// point. A typed X or Y settles the axis, and without one the leader's offset from the feature
// decides.
class OrdinateCommand final : public DimensionCommand {
public:
    std::string name() const override { return "DIMORDINATE"; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (!feature_) return CommandPrompt::point(msg(MsgId::kDimOrdinateFeaturePrompt));
        CommandPrompt p = CommandPrompt::point(msg(MsgId::kDimOrdinateLeaderPrompt));
        p.options = {"X", "Y"};
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        // The call also has an effect: a Cancel input sets the status to Cancelled before it is
        // returned as unhandled.
        if (!clicked(input)) return CommandResult::unhandled();
        const Point3D p = plane_point(input);
        if (!feature_) {
            feature_ = p;
            status_ = CommandStatus::Running;
            return CommandResult::continued();
        }
        const Point3D f = *feature_;
        const OrdinateAxis axis = axis_.value_or(
            std::fabs(p.x - f.x) >= std::fabs(p.y - f.y) ? OrdinateAxis::X : OrdinateAxis::Y);
        DimensionEntity dim = new_dimension(DimOrdinate{f, p, axis}, p);
        // The value is the feature's own coordinate, not a distance to the leader: with axis X a
        // feature at (12,5) measures 12.
        dim.actual_measurement = axis == OrdinateAxis::X ? f.x : f.y;
        return finish(doc, std::move(dim));
    }

    // The axis is stored without ending the command, so the leader click is still needed, and a
    // later word replaces an earlier one.
    CommandResult on_text(std::string_view text, Document&) override {
        const std::string word = keyword(text);
        if (word == "X")
            axis_ = OrdinateAxis::X;
        else if (word == "Y")
            axis_ = OrdinateAxis::Y;
        else
            return CommandResult::unhandled();
        return CommandResult::continued();
    }

private:
    std::optional<Point3D> feature_;
    std::optional<OrdinateAxis> axis_;
};

}  // namespace

// The flag is `aligned`: false builds DIMLINEAR, true DIMALIGNED.
std::unique_ptr<Command> make_dimlinear() { return std::make_unique<TwoOriginCommand>(false); }
std::unique_ptr<Command> make_dimaligned() { return std::make_unique<TwoOriginCommand>(true); }
std::unique_ptr<Command> make_dimordinate() { return std::make_unique<OrdinateCommand>(); }

}  // namespace cad::cmd
