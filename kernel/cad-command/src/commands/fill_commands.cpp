// SOLID and WIPEOUT: a filled triangle or quadrilateral from clicked corners, and a mask over a
// rectangle or polygon, with or without its frame.
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "draw_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

bool is_done_word(const std::string& word) {
    return word.empty() || word == "C" || word == "DONE" || word == chinese_text(MsgId::kWordDone);
}

class SolidCommand final : public StatusCommand {
public:
    std::string name() const override { return "SOLID"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        static constexpr MsgId kPrompts[] = {
            MsgId::kFaceFirstPointPrompt, MsgId::kFaceSecondPointPrompt,
            MsgId::kFaceThirdPointPrompt, MsgId::kSolidFourthPointPrompt};
        if (step_ >= 4 || is_finished(status_)) return std::nullopt;
        CommandPrompt p = CommandPrompt::point(msg(kPrompts[step_]));
        if (step_ == 3) p.option(msg(MsgId::kWordDone));
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return CommandResult::continued();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return step_ == 3 ? triangle(doc) : CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ >= 4) return CommandResult::unhandled();
        const Point2D p = input.where();
        if (step_ == 1 && distance(points_[0], p) < kCoincident) {
            return CommandResult::message(msg(MsgId::kPointsCoincide));
        }
        points_.push_back(p);
        if (++step_ < 4) return CommandResult::continued();
        // The fourth click closes the outline; SOLID stores its corners in zigzag order.
        return add(
            doc, new_solid(flat(points_[0]), flat(points_[1]), flat(points_[3]), flat(points_[2])));
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (step_ == 3 && is_done_word(keyword(text))) return triangle(doc);
        return CommandResult::error(msg(MsgId::kSpecifyPoint));
    }

    std::optional<CommandPreview> preview() const override {
        if (!cursor_ || points_.empty() || step_ >= 4) return std::nullopt;
        CommandPreview p;
        p.points = points_;
        p.points.push_back(*cursor_);
        p.closed = points_.size() > 1;
        p.preview_type = PreviewType::Polyline;
        return p;
    }

private:
    CommandResult triangle(Document& doc) {
        if (points_.size() < 3) return CommandResult::error(msg(MsgId::kSolidNeedsThreePoints));
        return add(doc, new_solid_triangle(flat(points_[0]), flat(points_[1]), flat(points_[2])));
    }

    CommandResult add(Document& doc, SolidEntity solid) {
        created_ = add_with_current_properties(doc, std::move(solid));
        step_ = 4;
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    std::vector<Point2D> points_;
    std::optional<Point2D> cursor_;
    int step_ = 0;
    std::optional<EntityId> created_;
};

class WipeoutCommand final : public StatusCommand {
public:
    std::string name() const override { return "WIPEOUT"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        switch (step_) {
            case 0: {
                CommandPrompt p = CommandPrompt::point(
                    msg(MsgId::kWipeoutFirstCornerPrompt,
                        msg(polygon_ ? MsgId::kWipeoutPolygon : MsgId::kWipeoutRectangle),
                        msg(frame_ ? MsgId::kOn : MsgId::kOff)));
                p.option(msg(MsgId::kWipeoutPolygon));
                p.option(msg(MsgId::kWipeoutFrame));
                return p;
            }
            case 2:
                return CommandPrompt::point(msg(MsgId::kOppositeCornerPrompt));
            case 3: {
                CommandPrompt p = CommandPrompt::point(
                    vertices_.empty() ? msg(MsgId::kWipeoutPolygonVertexPrompt)
                                      : msg(MsgId::kNextPointOrDonePrompt, vertices_.size()));
                p.option(msg(MsgId::kWordDone));
                return p;
            }
            default:
                return std::nullopt;
        }
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string word = keyword(text);
        if (step_ == 0) {
            if (word == "P" || word == "POLYGON" || word == chinese_text(MsgId::kWipeoutPolygon)) {
                polygon_ = true;
                status_ = CommandStatus::Running;
                step_ = 3;
                return CommandResult::continued();
            }
            if (word == "F" || word == "FRAME" || word == chinese_text(MsgId::kWipeoutFrame)) {
                frame_ = !frame_;
                return CommandResult::message(
                    msg(MsgId::kWipeoutFrameSet, msg(frame_ ? MsgId::kOn : MsgId::kOff)));
            }
            return CommandResult::error(msg(MsgId::kWipeoutCornerOrOption));
        }
        if (step_ != 3) return CommandResult::unhandled();
        if (!is_done_word(word)) return CommandResult::error(msg(MsgId::kSpecifyPointOrDone));
        if (vertices_.size() < 3) return CommandResult::message(msg(MsgId::kNeedsThreeVertices));
        return finish(doc, vertices_);
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return CommandResult::continued();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                step_ = 4;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ == 3 && vertices_.size() >= 3) return finish(doc, vertices_);
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D p = input.where();
        switch (step_) {
            case 0:
                corner_ = p;
                polygon_ = false;
                status_ = CommandStatus::Running;
                step_ = 2;
                return CommandResult::continued();
            case 2: {
                if (!corner_) return CommandResult::error(msg(MsgId::kMissingFirstCorner));
                if (distance(*corner_, p) < kCoincident) {
                    return CommandResult::error(msg(MsgId::kOppositeCornerCoincides));
                }
                const Point2D c = *corner_;
                return finish(doc, {c, {p.x, c.y}, p, {c.x, p.y}});
            }
            case 3:
                vertices_.push_back(p);
                return CommandResult::continued();
            default:
                return CommandResult::unhandled();
        }
    }

    std::optional<CommandPreview> preview() const override {
        CommandPreview p;
        p.preview_type = PreviewType::Polyline;
        if (step_ == 2 && corner_ && cursor_) {
            const Point2D c = *corner_, q = *cursor_;
            p.points = {c, {q.x, c.y}, q, {c.x, q.y}};
            p.closed = true;
            return p;
        }
        if (step_ == 3 && !vertices_.empty()) {
            p.points = vertices_;
            if (cursor_) p.points.push_back(*cursor_);
            return p;
        }
        return std::nullopt;
    }

private:
    CommandResult finish(Document& doc, const std::vector<Point2D>& outline) {
        if (outline.size() < 3) return CommandResult::error(msg(MsgId::kNeedsThreeVertices));
        std::vector<Point3D> boundary;
        boundary.reserve(outline.size());
        for (const Point2D& q : outline) boundary.push_back(flat(q));
        WipeoutEntity w = new_wipeout(std::move(boundary));
        w.draw_frame = frame_;
        created_ = add_with_current_properties(doc, std::move(w));
        status_ = CommandStatus::Completed;
        step_ = 4;
        return CommandResult::created(*created_);
    }

    std::optional<Point2D> corner_, cursor_;
    std::vector<Point2D> vertices_;
    bool polygon_ = false, frame_ = false;
    int step_ = 0;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_solid() { return std::make_unique<SolidCommand>(); }
std::unique_ptr<Command> make_wipeout() { return std::make_unique<WipeoutCommand>(); }

}  // namespace cad::cmd
