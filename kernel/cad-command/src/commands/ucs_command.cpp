// UCS: makes a user coordinate system current — the world system, one moved to a new origin, or
// one given by an origin, a point on its x axis and a point in its xy plane. The change of the
// table and its mirror variables is one undo step.
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/steps.h"
#include "cad/core/change_journal.h"
#include "cad/core/document.h"
#include "cad/core/ucs.h"

namespace cad::cmd {

namespace {

using cad::core::Point3D;
using cad::core::Ucs;

Point3D minus(const Point3D& a, const Point3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Point3D cross(const Point3D& a, const Point3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The vector scaled to length 1, or the zero vector when it has no length to speak of.
Point3D unit(const Point3D& w) {
    const double len = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    if (len <= 1e-12) return {0.0, 0.0, 0.0};
    return {w.x / len, w.y / len, w.z / len};
}

// The options of the first step; Enter takes World.
constexpr StepKeyword kUcsOptions[] = {
    {"W", "WORLD"},
    {"O", "ORIGIN"},
    {"3", "3POINT"},
    {"", "THREE"},
};
enum UcsOptionIndex : int { kUcsWorld, kUcsOrigin, kUcsThreePoint, kUcsThree };

// The point steps show that they take typed coordinates; other text they leave to the engine.
class UcsCommand final : public ShownStepCommand<UcsCommand> {
public:
    using S = cad::cmd::Step<UcsCommand>;
    static const S kOption, kOrigin, kThreeOrigin, kXAxis, kXYPlane;

    std::string name() const override { return "UCS"; }

private:
    const S* step() const override { return at_; }

    // A click at the option step moves the origin at once, though the prompt asks for an option.
    Takes shown(const S& s) const override {
        return &s == &kOption ? Takes::Keyword | Takes::Text : s.accepts;
    }

    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult option(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind == StepAnswer::Kind::Point) return origin(a, doc);
        const int chosen = a.kind == StepAnswer::Kind::Keyword ? a.keyword
                           : a.text.empty()                    ? kUcsWorld
                                                               : -1;
        switch (chosen) {
            case kUcsWorld:
                return apply(doc, cad::core::new_world_ucs());
            case kUcsOrigin:
                at_ = &kOrigin;
                break;
            case kUcsThreePoint:
            case kUcsThree:
                at_ = &kThreeOrigin;
                break;
            default:
                return CommandResult::error(msg(MsgId::kUcsInvalidOption));
        }
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }

    CommandResult origin(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind != StepAnswer::Kind::Point) return CommandResult::unhandled();
        Ucs moved = cad::core::new_world_ucs();
        moved.name = "Origin";
        moved.origin = a.plane_point();
        return apply(doc, moved);
    }

    CommandResult three_origin(const StepAnswer& a, cad::core::Document&) {
        if (a.kind != StepAnswer::Kind::Point) return CommandResult::unhandled();
        origin_ = a.plane_point();
        at_ = &kXAxis;
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }

    CommandResult x_axis(const StepAnswer& a, cad::core::Document&) {
        if (a.kind != StepAnswer::Kind::Point) return CommandResult::unhandled();
        x_point_ = a.plane_point();
        at_ = &kXYPlane;
        return CommandResult::continued();
    }

    CommandResult xy_plane(const StepAnswer& a, cad::core::Document& doc) {
        if (a.kind != StepAnswer::Kind::Point) return CommandResult::unhandled();
        if (!origin_) return CommandResult::error(msg(MsgId::kUcsMissingOrigin));
        if (!x_point_) return CommandResult::error(msg(MsgId::kUcsMissingXPoint));
        const Point3D x = unit(minus(*x_point_, *origin_));
        const Point3D v = unit(minus(a.plane_point(), *origin_));
        const Point3D z = unit(cross(x, v));
        Ucs three;
        three.origin = *origin_;
        three.x_direction = x;
        three.y_direction = unit(cross(z, x));
        three.name = "3Point";
        return apply(doc, three);
    }

    CommandResult apply(cad::core::Document& doc, const Ucs& record) {
        status_ = CommandStatus::Completed;
        cad::core::make_ucs_current(core::edit_member<&core::Document::ucs>(doc),
                                    core::edit_member<&core::Document::sys_vars>(doc), record);
        doc.modified = true;
        return CommandResult::created(cad::core::EntityId::random());
    }

    const S* at_ = &kOption;
    std::optional<Point3D> origin_;
    std::optional<Point3D> x_point_;
};

constexpr Takes kUcsPointOrText = Takes::Point | Takes::Text;
const UcsCommand::S UcsCommand::kOption{MsgId::kUcsOptionPrompt,
                                        Takes::Point | Takes::Keyword | Takes::Text,
                                        &UcsCommand::option, kUcsOptions};
const UcsCommand::S UcsCommand::kOrigin{MsgId::kUcsOriginPrompt, kUcsPointOrText,
                                        &UcsCommand::origin};
const UcsCommand::S UcsCommand::kThreeOrigin{MsgId::kUcsOriginPrompt, kUcsPointOrText,
                                             &UcsCommand::three_origin};
const UcsCommand::S UcsCommand::kXAxis{MsgId::kUcsXAxisPrompt, kUcsPointOrText,
                                       &UcsCommand::x_axis};
const UcsCommand::S UcsCommand::kXYPlane{MsgId::kUcsXYPlanePrompt, kUcsPointOrText,
                                         &UcsCommand::xy_plane};

}  // namespace

std::unique_ptr<Command> make_ucs() { return std::make_unique<UcsCommand>(); }

}  // namespace cad::cmd
