// DIMLINEAR, DIMALIGNED and DIMORDINATE: one dimension from two extension-line origins and the
// dimension line's place, or from a feature point and a leader end.
#include <cmath>
#include <memory>

#include "cad/cmd/command_text.h"
#include "cad/core/entity_store.h"
#include "dimension_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// DIMLINEAR and DIMALIGNED: the first origin, the second, then the dimension line's place.
class TwoOriginCommand : public DimensionCommand {
public:
    explicit TwoOriginCommand(bool aligned) : aligned_(aligned) {}
    std::string name() const override { return aligned_ ? "DIMALIGNED" : "DIMLINEAR"; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (!first_) {
            return CommandPrompt::point(aligned_ ? "指定第一条尺寸界线的起点"
                                                 : "Specify first extension line origin");
        }
        if (!second_) {
            return CommandPrompt::point(aligned_ ? "指定第二条尺寸界线的起点"
                                                 : "Specify second extension line origin");
        }
        return CommandPrompt::point(aligned_ ? "指定尺寸线位置"
                                             : "Specify dimension line location");
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (input.kind == CommandInput::Kind::Move) return CommandResult::continued();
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
        return aligned_ ? place_aligned(doc, p) : place_linear(doc, p);
    }

private:
    CommandResult place_linear(Document& doc, const Point3D& p) {
        return finish(doc, linear_dimension(doc, *first_, *second_, p));
    }

    CommandResult place_aligned(Document& doc, const Point3D& p) {
        return finish(doc, aligned_dimension(doc, *first_, *second_, p));
    }

    bool aligned_;
    std::optional<Point3D> first_, second_;
};

class OrdinateCommand final : public DimensionCommand {
public:
    std::string name() const override { return "DIMORDINATE"; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (!feature_) return CommandPrompt::point("指定特征点");
        CommandPrompt p = CommandPrompt::point("指定引线端点 (X=沿X轴 / Y=沿Y轴)");
        p.options = {"X", "Y"};
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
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
        dim.actual_measurement = axis == OrdinateAxis::X ? f.x : f.y;
        return finish(doc, std::move(dim));
    }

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

std::unique_ptr<Command> make_dimlinear() { return std::make_unique<TwoOriginCommand>(false); }
std::unique_ptr<Command> make_dimaligned() { return std::make_unique<TwoOriginCommand>(true); }
std::unique_ptr<Command> make_dimordinate() { return std::make_unique<OrdinateCommand>(); }

}  // namespace cad::cmd
