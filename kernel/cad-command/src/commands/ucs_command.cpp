// UCS: makes a user coordinate system current — the world system, one moved to a new origin, or
// one given by an origin, a point on its x axis and a point in its xy plane. The change of the
// table and its mirror variables is one undo step.
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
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

class UcsCommand final : public Command {
public:
    std::string name() const override { return "UCS"; }
    CommandStatus status() const override { return status_; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        p.requires_input = true;
        if (mode_ == Mode::None) {
            p.say(msg(MsgId::kUcsOptionPrompt));
            return p;
        }
        p.requires_point = true;
        if (mode_ == Mode::Origin && step_ == 0) {
            p.say(msg(MsgId::kUcsOriginPrompt));
        } else if (mode_ == Mode::ThreePoint && step_ == 0) {
            p.say(msg(MsgId::kUcsOriginPrompt));
        } else if (mode_ == Mode::ThreePoint && step_ == 1) {
            p.say(msg(MsgId::kUcsXAxisPrompt));
        } else if (mode_ == Mode::ThreePoint && step_ == 2) {
            p.say(msg(MsgId::kUcsXYPlanePrompt));
        } else {
            return std::nullopt;
        }
        return p;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
            case CommandInput::Kind::RightClick:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        const Point3D p{input.x, input.y, 0.0};
        if (mode_ != Mode::ThreePoint) {
            mode_ = Mode::Origin;
            Ucs moved = cad::core::new_world_ucs();
            moved.name = "Origin";
            moved.origin = p;
            return apply(doc, moved);
        }
        if (step_ == 0) {
            origin_ = p;
            step_ = 1;
            status_ = CommandStatus::Running;
            return CommandResult::continued();
        }
        if (step_ == 1) {
            x_point_ = p;
            step_ = 2;
            return CommandResult::continued();
        }
        if (!origin_) return CommandResult::error(msg(MsgId::kUcsMissingOrigin));
        if (!x_point_) return CommandResult::error(msg(MsgId::kUcsMissingXPoint));
        const Point3D x = unit(minus(*x_point_, *origin_));
        const Point3D v = unit(minus(p, *origin_));
        const Point3D z = unit(cross(x, v));
        Ucs three;
        three.origin = *origin_;
        three.x_direction = x;
        three.y_direction = unit(cross(z, x));
        three.name = "3Point";
        return apply(doc, three);
    }

    CommandResult on_text(std::string_view raw, cad::core::Document& doc) override {
        if (mode_ != Mode::None) return CommandResult::unhandled();
        const std::string word = upper(trim(raw));
        if (word.empty() || word == "W" || word == "WORLD")
            return apply(doc, cad::core::new_world_ucs());
        if (word == "O" || word == "ORIGIN") {
            mode_ = Mode::Origin;
        } else if (word == "3" || word == "3POINT" || word == "THREE") {
            mode_ = Mode::ThreePoint;
        } else {
            return CommandResult::error(msg(MsgId::kUcsInvalidOption));
        }
        step_ = 0;
        status_ = CommandStatus::Running;
        return CommandResult::continued();
    }

    void cancel() override { status_ = CommandStatus::Cancelled; }

private:
    enum class Mode { None, Origin, ThreePoint };

    CommandResult apply(cad::core::Document& doc, const Ucs& record) {
        status_ = CommandStatus::Completed;
        cad::core::make_ucs_current(core::edit_member<&core::Document::ucs>(doc),
                                    core::edit_member<&core::Document::sys_vars>(doc), record);
        doc.modified = true;
        return CommandResult::created(cad::core::EntityId::random());
    }

    std::optional<Point3D> origin_;
    std::optional<Point3D> x_point_;
    int step_ = 0;
    Mode mode_ = Mode::None;
    CommandStatus status_ = CommandStatus::Active;
};

}  // namespace

std::unique_ptr<Command> make_ucs() { return std::make_unique<UcsCommand>(); }

}  // namespace cad::cmd
