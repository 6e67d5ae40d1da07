// LINE, XLINE, RAY and POINT. LINE follows ORTHOMODE; chaining segments is the engine's job.
#include "commands/line_commands.h"

#include <memory>

#include "cad/cmd/current_properties.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "commands/draw_support.h"

namespace cad::cmd {

using cad::core::Point2D;
using cad::core::Point3D;

// ---- LINE ----

std::optional<CommandPrompt> LineCommand::prompt() const {
    if (status_ == CommandStatus::Active) return CommandPrompt::point("指定起点");
    if (status_ == CommandStatus::Running) return CommandPrompt::point("指定终点");
    return std::nullopt;
}

Point2D LineCommand::ortho(const Point2D& p, const cad::core::Document& doc) const {
    auto mode = doc.sys_vars.get_sysvar_int("ORTHOMODE");
    if (!mode || *mode == 0 || !start_) return p;
    if (std::abs(p.x - start_->x) > std::abs(p.y - start_->y)) return {p.x, start_->y};
    return {start_->x, p.y};
}

CommandResult LineCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            if (!start_) {
                start_ = input.where();
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            }
            end_ = ortho(input.where(), doc);
            auto id = add_with_current_properties(doc, cad::core::new_line(flat(*start_), flat(*end_)));
            created_ = id;
            status_ = CommandStatus::Completed;
            return CommandResult::created(id);
        }
        case CommandInput::Kind::Move:
            cursor_ = ortho(input.where(), doc);
            return start_ ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

std::optional<CommandPreview> LineCommand::preview() const {
    if (!start_ || !cursor_ || status_ != CommandStatus::Running) return std::nullopt;
    return CommandPreview{{*start_, *cursor_}, false, PreviewType::Line};
}

bool LineCommand::start_at_point(double x, double y) {
    if (start_) return false;
    start_ = Point2D{x, y};
    status_ = CommandStatus::Running;
    return true;
}

// ---- XLINE and RAY ----

std::optional<CommandPrompt> DirectedLineCommand::prompt() const {
    if (status_ == CommandStatus::Active) return CommandPrompt::point("指定起点");
    if (status_ == CommandStatus::Running) return CommandPrompt::point(second_prompt());
    return std::nullopt;
}

CommandResult DirectedLineCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            Point2D p = input.where();
            if (!base_) {
                base_ = p;
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            }
            if (std::hypot(p.x - base_->x, p.y - base_->y) < kCoincident) {
                return CommandResult::error("方向点不能与起点重合");
            }
            Point3D direction{p.x - base_->x, p.y - base_->y, 0.0};
            auto id = add_with_current_properties(doc, make_record(flat(*base_), direction));
            created_ = id;
            status_ = CommandStatus::Completed;
            return CommandResult::created(id);
        }
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return base_ ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

std::optional<CommandPreview> DirectedLineCommand::preview() const {
    if (!base_ || !cursor_ || status_ != CommandStatus::Running) return std::nullopt;
    return CommandPreview{{*base_, *cursor_}, false, preview_type()};
}

cad::core::Entity XLineCommand::make_record(const Point3D& origin, const Point3D& direction) const {
    return cad::core::new_xline(origin, direction);
}

cad::core::Entity RayCommand::make_record(const Point3D& origin, const Point3D& direction) const {
    return cad::core::new_ray(origin, direction);
}

// ---- POINT ----

std::optional<CommandPrompt> PointCommand::prompt() const {
    if (status_ == CommandStatus::Active) return CommandPrompt::point("指定点位置");
    return std::nullopt;
}

CommandResult PointCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            auto id = add_with_current_properties(doc, cad::core::new_point(flat(input.where())));
            created_ = id;
            status_ = CommandStatus::Completed;
            return CommandResult::created(id);
        }
        case CommandInput::Kind::Move:
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

std::unique_ptr<Command> make_line() { return std::make_unique<LineCommand>(); }
std::unique_ptr<Command> make_xline() { return std::make_unique<XLineCommand>(); }
std::unique_ptr<Command> make_ray() { return std::make_unique<RayCommand>(); }
std::unique_ptr<Command> make_point() { return std::make_unique<PointCommand>(); }

}  // namespace cad::cmd
