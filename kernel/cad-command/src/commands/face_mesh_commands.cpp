// 3DFACE and 3DMESH: a three- or four-cornered face, and an M × N grid of vertices, both at the
// current elevation.
#include <cmath>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

Point3D at_elevation(const Document& doc, const CommandInput& input) {
    return {input.x, input.y, doc.sys_vars->get_sysvar_real("ELEVATION").value_or(0.0)};
}

class FaceCommand final : public StatusCommand {
public:
    std::string name() const override { return "3DFACE"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        static constexpr MsgId kPrompts[] = {
            MsgId::kFaceFirstPointPrompt, MsgId::kFaceSecondPointPrompt,
            MsgId::kFaceThirdPointPrompt, MsgId::kFaceFourthPointPrompt};
        if (step_ >= 4 || is_finished(status_)) return std::nullopt;
        return CommandPrompt::point(msg(kPrompts[step_]));
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Cancel:
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                if (step_ == 3) return make_face(doc);
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ >= 4) return CommandResult::unhandled();
        corners_[step_] = at_elevation(doc, input);
        if (step_ == 0) status_ = CommandStatus::Running;
        if (++step_ < 4) return CommandResult::continued();
        return make_face(doc);
    }

private:
    CommandResult make_face(Document& doc) {
        if (!corners_[0]) return CommandResult::error(msg(MsgId::kFaceMissingFirst));
        if (!corners_[1]) return CommandResult::error(msg(MsgId::kFaceMissingSecond));
        if (!corners_[2]) return CommandResult::error(msg(MsgId::kFaceMissingThird));
        SolidEntity face = corners_[3]
                               ? new_solid(*corners_[0], *corners_[1], *corners_[2], *corners_[3])
                               : new_solid_triangle(*corners_[0], *corners_[1], *corners_[2]);
        face.is_3dface = true;
        const EntityId id = add_with_current_properties(doc, std::move(face));
        created_ = id;
        step_ = 4;
        status_ = CommandStatus::Completed;
        return CommandResult::created(id);
    }

    std::optional<Point3D> corners_[4];
    int step_ = 0;
    std::optional<EntityId> created_;
};

class MeshCommand final : public StatusCommand {
public:
    std::string name() const override { return "3DMESH"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_) || step_ >= 3) return std::nullopt;
        if (step_ < 2) {
            CommandPrompt p;
            p.say(msg(step_ == 0 ? MsgId::kMeshMSizePrompt : MsgId::kMeshNSizePrompt));
            p.expects_value = true;
            return p;
        }
        return CommandPrompt::point(msg(MsgId::kMeshVertexPrompt, vertices_.size() + 1, m_ * n_));
    }

    CommandResult on_number(double value, Document&) override {
        if (step_ >= 2) return CommandResult::unhandled();
        const double whole = std::trunc(value);
        if (!(whole >= 2 && whole <= 200)) {
            return CommandResult::error(
                msg(step_ == 0 ? MsgId::kMeshMOutOfRange : MsgId::kMeshNOutOfRange));
        }
        (step_ == 0 ? m_ : n_) = static_cast<Count>(whole);
        ++step_;
        return CommandResult::continued();
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Cancel:
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                if (step_ != 2) {
                    status_ = CommandStatus::Cancelled;
                    return CommandResult::cancelled();
                }
                if (vertices_.size() < m_ * n_) {
                    return CommandResult::error(
                        msg(MsgId::kMeshNeedsVertices, m_ * n_, vertices_.size()));
                }
                return make_mesh(doc);
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ != 2) return CommandResult::unhandled();
        vertices_.push_back(at_elevation(doc, input));
        if (vertices_.size() < m_ * n_) return CommandResult::continued();
        return make_mesh(doc);
    }

private:
    CommandResult make_mesh(Document& doc) {
        const EntityId id =
            add_with_current_properties(doc, new_polymesh(m_, n_, vertices_, false, false));
        created_ = id;
        step_ = 3;
        status_ = CommandStatus::Completed;
        return CommandResult::created(id);
    }

    Count m_ = 0, n_ = 0;
    std::vector<Point3D> vertices_;
    int step_ = 0;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_3dface() { return std::make_unique<FaceCommand>(); }
std::unique_ptr<Command> make_3dmesh() { return std::make_unique<MeshCommand>(); }

}  // namespace cad::cmd
