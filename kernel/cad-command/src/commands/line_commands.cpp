// LINE, XLINE, RAY and POINT. LINE's rubber band follows ORTHOMODE; chaining segments is the
// engine's job, and each segment carries the run before it so that U and C can act on the whole
// run.
#include "commands/line_commands.h"

#include <memory>

#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/steps.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "commands/draw_support.h"

namespace cad::cmd {

using cad::core::Point2D;
using cad::core::Point3D;

// ---- LINE ----

std::optional<CommandPrompt> LineCommand::prompt() const {
    if (status_ == CommandStatus::Active) return CommandPrompt::point(msg(MsgId::kLineStartPrompt));
    if (status_ != CommandStatus::Running) return std::nullopt;
    CommandPrompt p = CommandPrompt::point(msg(MsgId::kLineEndPrompt));
    // chain_ holds only the segments before the one being drawn. Two of them make three corners,
    // the fewest a closing segment can turn into a triangle, while undo needs just one.
    if (chain_.size() >= 2) p.option(msg(MsgId::kOptionClose));
    if (!chain_.empty()) p.option(msg(MsgId::kOptionUndo));
    return p;
}

Point2D LineCommand::ortho(const Point2D& p, const cad::core::Document& doc) const {
    // The point comes back unchanged when ORTHOMODE is missing or 0, or when there is no start
    // point to square against.
    auto mode = doc.sys_vars->get_sysvar_int("ORTHOMODE");
    if (!mode || *mode == 0 || !start_) return p;
    // The longer offset wins and a tie goes vertical. From a start at (0, 0), (7, 3) becomes (7,
    // 0), (3, 7) becomes (0, 7) and (5, 5) becomes (0, 5).
    if (std::abs(p.x - start_->x) > std::abs(p.y - start_->y)) return {p.x, start_->y};
    return {start_->x, p.y};
}

CommandResult LineCommand::add_segment(const Point2D& end, cad::core::Document& doc) {
    // Needs start_ to be set. One command object draws one segment and completes; start_ is kept
    // as it is, because chain() still reads it as the start of this segment.
    end_ = end;
    auto id = add_with_current_properties(doc, cad::core::new_line(flat(*start_), flat(*end_)));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult LineCommand::undo_segment(cad::core::Document& doc) {
    if (chain_.empty()) return CommandResult::error(msg(MsgId::kLineNothingToUndo));
    const Segment last = chain_.back();
    chain_.pop_back();
    // The segment may be gone already (erased by a transparent edit): its start still counts.
    if (cad::core::get_entity(doc, last.id)) cad::core::remove_entity(doc, last.id);
    // Drawing resumes where the removed segment began. With A-B and B-C in the chain and C as the
    // start, undo removes B-C and makes B the start, and the status stays Running.
    start_ = last.start;
    // The old cursor belongs to the previous start, so the rubber band stays hidden until the next
    // move.
    cursor_.reset();
    return CommandResult::continued();
}

CommandResult LineCommand::end_run() {
    // Ending counts as success only if earlier segments exist. A run with just a start point has
    // drawn nothing and ends as cancelled.
    status_ = chain_.empty() ? CommandStatus::Cancelled : CommandStatus::Completed;
    return CommandResult::unhandled();
}

CommandResult LineCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            if (!start_) {
                start_ = input.where();
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            }
            // A point reaches LINE as given: the pointer handler squares clicks under
            // ORTHOMODE, and a typed or programmed coordinate is exact.
            return add_segment(input.where(), doc);
        }
        case CommandInput::Kind::Move:
            // Only the preview position is squared here. Before the start point is set, ortho
            // returns the position as it is.
            cursor_ = ortho(input.where(), doc);
            return start_ ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return end_run();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

CommandResult LineCommand::on_text(std::string_view text, cad::core::Document& doc) {
    const std::string word = keyword(text);
    // Enter is tested before the status, so it ends the run even when no start point has been
    // given.
    if (word.empty()) return end_run();
    if (status_ != CommandStatus::Running) return CommandResult::unhandled();
    if (is_undo_keyword(word)) return undo_segment(doc);
    if ((word == "C" || word == "CLOSE" || word == chinese_text(MsgId::kWordClose)) &&
        chain_.size() >= 2) {
        // Closes to the start of the first segment in the run: after A-B and B-C, with C as the
        // start, it draws C-A. With fewer than two earlier segments the word falls through as
        // unhandled.
        CommandResult r = add_segment(chain_.front().start, doc);
        closed_ = true;
        return r;
    }
    return CommandResult::unhandled();
}

std::optional<CommandPreview> LineCommand::preview() const {
    if (!start_ || !cursor_ || status_ != CommandStatus::Running) return std::nullopt;
    return CommandPreview{{*start_, *cursor_}, false, PreviewType::Line};
}

bool LineCommand::start_at_point(double x, double y) {
    // An existing start point is never replaced, and the false result tells the caller that
    // nothing changed.
    if (start_) return false;
    start_ = Point2D{x, y};
    status_ = CommandStatus::Running;
    return true;
}

std::vector<LineCommand::Segment> LineCommand::chain() const {
    std::vector<Segment> out = chain_;
    // Adds the segment this command has just drawn as the last one, so the result can be passed to
    // continue_chain of the following command and undo there takes the newest first.
    if (created_ && start_) out.push_back({*created_, *start_});
    return out;
}

void LineCommand::continue_chain(std::vector<Segment> chain, const Point2D& from) {
    chain_ = std::move(chain);
    // Has no effect on the start if one is already set, although the chain has been replaced by
    // then.
    start_at_point(from.x, from.y);
}

// ---- XLINE and RAY ----

std::optional<CommandPrompt> DirectedLineCommand::prompt() const {
    if (status_ == CommandStatus::Active) return CommandPrompt::point(msg(MsgId::kLineStartPrompt));
    if (status_ == CommandStatus::Running) return CommandPrompt::point(msg(second_prompt()));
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
            // Two points this close give no usable direction. The base point and the Running
            // status are kept, so another click can supply the direction.
            if (std::hypot(p.x - base_->x, p.y - base_->y) < kCoincident) {
                return CommandResult::error(msg(MsgId::kXlineDirectionSameAsStart));
            }
            // The direction is the plain offset and is not scaled to unit length: base (1, 2) and
            // a click at (4, 6) give (3, 4, 0).
            Point3D direction{p.x - base_->x, p.y - base_->y, 0.0};
            // make_record is where XLINE and RAY part ways; the point handling around it is
            // shared.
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
    // Both points are needed, so nothing is shown between the base click and the first move unless
    // the pointer had already moved before that click.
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
    if (status_ == CommandStatus::Active)
        return CommandPrompt::point(msg(MsgId::kPointLocationPrompt));
    return std::nullopt;
}

CommandResult PointCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            // A single click completes the command, so there is no Running step and no preview
            // position to keep.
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
