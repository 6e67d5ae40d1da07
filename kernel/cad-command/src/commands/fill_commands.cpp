// SOLID and WIPEOUT: a filled triangle or quadrilateral from clicked corners, and a mask over a
// rectangle or polygon, with or without its frame.
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/current_properties.h"
#include "cad/cmd/steps.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "draw_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Steps are named `cmd::Step`: another command file built in the same unity batch may declare
// a `Step` of its own in its anonymous namespace.

// C, DONE or 完成 ends the outline with the points given; so does Enter.
constexpr StepKeyword kFillDone[] = {{"C", "DONE", MsgId::kWordDone, MsgId::kWordDone}};

// SOLID: three or four corners; at the fourth, Enter, C or a right click makes a triangle. Words
// typed at a corner are refused with a reply.
class SolidCommand final : public EnterStepCommand<SolidCommand> {
public:
    std::string name() const override { return "SOLID"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPreview> preview() const override {
        // Needs one corner and a known cursor position, as a single point gives no line to draw.
        if (is_finished(status_) || !cursor_ || points_.empty()) return std::nullopt;
        CommandPreview p;
        p.points = points_;
        p.points.push_back(*cursor_);
        // One corner and the cursor make an open line; from two corners on, the cursor completes a
        // triangle or quadrilateral, drawn closed in click order.
        p.closed = points_.size() > 1;
        p.preview_type = PreviewType::Polyline;
        return p;
    }

private:
    const cmd::Step<SolidCommand>* step() const override {
        // The number of corners held picks the next prompt, so the order of kCorners must follow
        // the order of the clicks.
        return points_.size() < 4 ? &kCorners[points_.size()] : nullptr;
    }

    void finish_prompt(CommandPrompt& p, const cmd::Step<SolidCommand>&) const override {
        p.requires_input = false;
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return CommandResult::continued();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // Only the fourth prompt, reached with three corners in hand, lets a right click
                // finish the shape.
                return step() == &kCorners[3] ? triangle(doc) : CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult take_corner(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Point) {
            // Enter arrives as empty text and counts as done like the keyword. With fewer than
            // three corners it gets the same reply as any other word: a request for a point.
            const bool done = a.kind == StepAnswer::Kind::Keyword || a.text.empty();
            if (done && points_.size() == 3) return triangle(doc);
            return CommandResult::error(msg(MsgId::kSpecifyPoint));
        }
        // A second corner on top of the first is dropped with a message, and the same prompt
        // stays. Later corners are not compared.
        if (points_.size() == 1 && distance(points_[0], a.point) < kCoincident)
            return CommandResult::message(msg(MsgId::kPointsCoincide));
        // Clicks are kept in the order made, round the outline: (0,0), (4,0), (4,3), (0,3). The
        // swap of the last two happens only when the solid is built, which stores (0,0), (4,0),
        // (0,3), (4,3).
        points_.push_back(a.point);
        if (points_.size() < 4) return CommandResult::continued();
        // The fourth click closes the outline; SOLID stores its corners in zigzag order.
        return add(
            doc, new_solid(flat(points_[0]), flat(points_[1]), flat(points_[3]), flat(points_[2])));
    }

    CommandResult triangle(Document& doc) {
        if (points_.size() < 3) return CommandResult::error(msg(MsgId::kSolidNeedsThreePoints));
        return add(doc, new_solid_triangle(flat(points_[0]), flat(points_[1]), flat(points_[2])));
    }

    // Both shapes end here, so the current properties, the created id and the completed status are
    // set the same way for each.
    CommandResult add(Document& doc, SolidEntity solid) {
        created_ = add_with_current_properties(doc, std::move(solid));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    // Text is accepted at each corner so that Enter and stray words reach take_corner, which
    // decides on the reply.
    static constexpr Takes kCorner = Takes::Point | Takes::Text;
    // Only the last entry offers the done keyword, and on_pointer relies on that entry being at
    // index 3.
    static constexpr cmd::Step<SolidCommand> kCorners[] = {
        {MsgId::kFaceFirstPointPrompt, kCorner, &SolidCommand::take_corner},
        {MsgId::kFaceSecondPointPrompt, kCorner, &SolidCommand::take_corner},
        {MsgId::kFaceThirdPointPrompt, kCorner, &SolidCommand::take_corner},
        {MsgId::kSolidFourthPointPrompt, kCorner | Takes::Keyword, &SolidCommand::take_corner,
         kFillDone},
    };

    std::vector<Point2D> points_;
    // Last pointer position, read only by preview(); it never becomes a corner.
    std::optional<Point2D> cursor_;
    std::optional<EntityId> created_;
};

constexpr StepKeyword kWipeoutOptions[] = {
    {"P", "POLYGON", MsgId::kWipeoutPolygon, MsgId::kWipeoutPolygon},
    {"F", "FRAME", MsgId::kWipeoutFrame, MsgId::kWipeoutFrame},
};

// WIPEOUT: two corners of a rectangle, or (after P) the vertices of a polygon until Enter, C or a
// right click. F switches the frame.
class WipeoutCommand final : public EnterStepCommand<WipeoutCommand> {
public:
    std::string name() const override { return "WIPEOUT"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPreview> preview() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPreview p;
        p.preview_type = PreviewType::Polyline;
        // Being at the opposite-corner step means corner_ is set, so it can be dereferenced here.
        if (step() == &kOpposite && cursor_) {
            const Point2D c = *corner_, q = *cursor_;
            // The other two corners mix the coordinates of the diagonal: (1,1) and (5,4) give
            // (1,1), (5,1), (5,4), (1,4), in order round the rectangle.
            p.points = {c, {q.x, c.y}, q, {c.x, q.y}};
            p.closed = true;
            return p;
        }
        // The polygon is shown as an open line through its vertices to the cursor, since it closes
        // only when the user ends it.
        if (step() == &kVertex && !vertices_.empty()) {
            p.points = vertices_;
            if (cursor_) p.points.push_back(*cursor_);
            return p;
        }
        return std::nullopt;
    }

private:
    // The fields alone decide the step. Polygon mode is tested first and nothing resets it, so
    // after P the rectangle steps are out of reach.
    const cmd::Step<WipeoutCommand>* step() const override {
        if (polygon_) return &kVertex;
        return corner_ ? &kOpposite : &kCorner;
    }

    Message prompt_words(const cmd::Step<WipeoutCommand>& s) const override {
        if (&s == &kCorner)
            return msg(s.prompt, msg(polygon_ ? MsgId::kWipeoutPolygon : MsgId::kWipeoutRectangle),
                       msg(frame_ ? MsgId::kOn : MsgId::kOff));
        // The first vertex has its own prompt; later ones show how many are in and that the
        // outline can be ended.
        if (&s == &kVertex && !vertices_.empty())
            return msg(MsgId::kNextPointOrDonePrompt, vertices_.size());
        return msg(s.prompt);
    }

    // Words other than the options are refused with a reply; the steps ask for clicks.
    void finish_prompt(CommandPrompt& p, const cmd::Step<WipeoutCommand>&) const override {
        p.requires_input = false;
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return CommandResult::continued();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // With fewer than three vertices the right click is left unhandled. The finished
                // test matters because the vertices remain after the build, and a further click
                // would otherwise add a second wipeout.
                if (!is_finished(status_) && step() == &kVertex && vertices_.size() >= 3)
                    return finish(doc, vertices_);
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult take_corner(const StepAnswer& a, Document&) {
        switch (a.kind) {
            case StepAnswer::Kind::Point:
                corner_ = a.point;
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            case StepAnswer::Kind::Keyword:
                // a.keyword is the position in kWipeoutOptions, 0 for P and 1 for F, so reordering
                // that table means changing this test.
                if (a.keyword == 0) {
                    polygon_ = true;
                    status_ = CommandStatus::Running;
                    return CommandResult::continued();
                }
                // The step does not change, so the prompt returns with the new frame setting. F is
                // offered only here, which means the frame must be chosen before the first corner
                // or P.
                frame_ = !frame_;
                return CommandResult::message(
                    msg(MsgId::kWipeoutFrameSet, msg(frame_ ? MsgId::kOn : MsgId::kOff)));
            // Typed text, including Enter, has no meaning before the first corner and falls
            // through to the error below.
            case StepAnswer::Kind::Number:
            case StepAnswer::Kind::Text:
                break;
        }
        return CommandResult::error(msg(MsgId::kWipeoutCornerOrOption));
    }

    CommandResult take_opposite(const StepAnswer& a, Document& doc) {
        // Refused before anything changes: the first corner stays and another opposite corner can
        // be picked.
        if (distance(*corner_, a.point) < kCoincident)
            return CommandResult::error(msg(MsgId::kOppositeCornerCoincides));
        const Point2D c = *corner_, p = a.point;
        return finish(doc, {c, {p.x, c.y}, p, {c.x, p.y}});
    }

    CommandResult take_vertex(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point) {
            vertices_.push_back(a.point);
            return CommandResult::continued();
        }
        // Past this test the answer is the done keyword or Enter, and both mean the outline is
        // complete.
        if (a.kind != StepAnswer::Kind::Keyword && !a.text.empty())
            return CommandResult::error(msg(MsgId::kSpecifyPointOrDone));
        // Too few vertices gives only a message; those already picked are kept and picking
        // continues.
        if (vertices_.size() < 3) return CommandResult::message(msg(MsgId::kNeedsThreeVertices));
        return finish(doc, vertices_);
    }

    // Common end of the rectangle and polygon paths; the outline is a list of corners without the
    // first one repeated at the end.
    CommandResult finish(Document& doc, const std::vector<Point2D>& outline) {
        if (outline.size() < 3) return CommandResult::error(msg(MsgId::kNeedsThreeVertices));
        std::vector<Point3D> boundary;
        boundary.reserve(outline.size());
        for (const Point2D& q : outline) boundary.push_back(flat(q));
        WipeoutEntity w = new_wipeout(std::move(boundary));
        // Takes the setting as last switched by F; without F the wipeout has no frame.
        w.draw_frame = frame_;
        created_ = add_with_current_properties(doc, std::move(w));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    // step() returns the addresses of these constants and the other methods compare against them,
    // so each step must remain a single object.
    static constexpr cmd::Step<WipeoutCommand> kCorner{
        MsgId::kWipeoutFirstCornerPrompt, Takes::Point | Takes::Keyword | Takes::Text,
        &WipeoutCommand::take_corner, kWipeoutOptions};
    static constexpr cmd::Step<WipeoutCommand> kOpposite{MsgId::kOppositeCornerPrompt, Takes::Point,
                                                         &WipeoutCommand::take_opposite};
    static constexpr cmd::Step<WipeoutCommand> kVertex{MsgId::kWipeoutPolygonVertexPrompt,
                                                       Takes::Point | Takes::Keyword | Takes::Text,
                                                       &WipeoutCommand::take_vertex, kFillDone};

    // corner_ is the rectangle's first corner and stays empty in polygon mode; cursor_ serves only
    // the preview.
    std::optional<Point2D> corner_, cursor_;
    std::vector<Point2D> vertices_;
    bool polygon_ = false, frame_ = false;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_solid() { return std::make_unique<SolidCommand>(); }
std::unique_ptr<Command> make_wipeout() { return std::make_unique<WipeoutCommand>(); }

}  // namespace cad::cmd
