// MOVE, COPY, ROTATE, SCALE and MIRROR: objects picked or pre-selected, a base point (the
// mirror line's first point), then a second point, angle or factor that applies the change.
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/edit/transform.h"
#include "commands/draw_support.h"
#include "commands/select_support.h"

namespace cad::cmd {

using cad::core::Point2D;

namespace {

class TransformCommand final : public SelectingCommand {
public:
    enum class Kind { Move, Copy, Rotate, Scale, Mirror };
    explicit TransformCommand(Kind kind) : kind_(kind) {}

    std::string name() const override;
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_window(double x1, double y1, double x2, double y2, bool crossing,
                            cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    bool apply_arguments(std::string_view text) override;
    std::optional<CommandPreview> preview() const override;
    void cancel() override { finish(CommandStatus::Cancelled); }

private:
    bool takes_value() const { return kind_ == Kind::Rotate || kind_ == Kind::Scale; }
    CommandResult finish(CommandStatus status) {
        step_ = 3;
        status_ = status;
        return status == CommandStatus::Cancelled ? CommandResult::cancelled()
                                                  : CommandResult::unhandled();
    }
    CommandResult confirm_selection();
    CommandResult apply_point(const Point2D& p, cad::core::Document& doc);
    CommandResult rotate(double radians, cad::core::Document& doc);
    CommandResult scale(double factor, cad::core::Document& doc);
    CommandResult done(std::size_t count);

    Kind kind_;
    int step_ = 0;  // 0 objects, 1 base point, 2 second point / angle / factor, 3 done
    std::optional<Point2D> base_;
    std::optional<Point2D> cursor_;
};

std::string TransformCommand::name() const {
    switch (kind_) {
        case Kind::Move:
            return "MOVE";
        case Kind::Copy:
            return "COPY";
        case Kind::Rotate:
            return "ROTATE";
        case Kind::Scale:
            return "SCALE";
        case Kind::Mirror:
            return "MIRROR";
    }
    return "MOVE";
}

std::optional<CommandPrompt> TransformCommand::prompt() const {
    const std::string word = name();
    const bool moving = kind_ == Kind::Move || kind_ == Kind::Copy;
    switch (step_) {
        case 0: {
            const MsgId next = moving                  ? MsgId::kTransformNextAddOrBase
                               : kind_ == Kind::Mirror ? MsgId::kTransformNextAxis
                                                       : MsgId::kTransformNextBase;
            CommandPrompt p = CommandPrompt::selecting(
                selection_.empty()
                    ? msg(MsgId::kTransformSelectPrompt, word)
                    : msg(MsgId::kTransformSelectedPrompt, word, selection_.size(), msg(next)));
            // MOVE and COPY also take the word "done" here, which typed text reaches only when
            // the step says it reads words.
            p.requires_input = moving;
            p.window_ends_step = true;
            return p;
        }
        case 1:
            return CommandPrompt::point(kind_ == Kind::Mirror
                                            ? msg(MsgId::kMirrorFirstPointPrompt)
                                            : msg(MsgId::kTransformBasePointPrompt, word));
        case 2: {
            CommandPrompt p;
            switch (kind_) {
                case Kind::Rotate:
                    p = CommandPrompt::point(msg(MsgId::kRotateAnglePrompt));
                    break;
                case Kind::Scale:
                    p = CommandPrompt::point(msg(MsgId::kScaleFactorPrompt));
                    break;
                case Kind::Mirror:
                    p = CommandPrompt::point(msg(MsgId::kMirrorSecondPointPrompt));
                    break;
                default:
                    p = CommandPrompt::point(msg(MsgId::kTransformSecondPointPrompt, word));
                    break;
            }
            p.expects_value = takes_value();
            return p;
        }
        default:
            return std::nullopt;
    }
}

CommandResult TransformCommand::confirm_selection() {
    if (selection_.empty()) return CommandResult::unhandled();
    step_ = 1;
    return CommandResult::continued();
}

CommandResult TransformCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            // The line from the base point follows the pointer while the second point is awaited.
            return step_ == 2 && base_ ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            return finish(CommandStatus::Cancelled);
        case CommandInput::Kind::RightClick:
            if (step_ == 0) {
                if (!selection_.empty()) return confirm_selection();
                // MOVE and COPY keep waiting for objects; the others give up.
                if (kind_ == Kind::Move || kind_ == Kind::Copy) return CommandResult::unhandled();
            }
            return finish(CommandStatus::Cancelled);
        case CommandInput::Kind::Point:
            break;
    }
    const Point2D p = input.where();
    switch (step_) {
        case 0:
            pick_into_selection(doc, p);
            return CommandResult::continued();
        case 1:
            base_ = p;
            step_ = 2;
            return CommandResult::continued();
        case 2:
            return apply_point(p, doc);
        default:
            return CommandResult::unhandled();
    }
}

CommandResult TransformCommand::on_window(double x1, double y1, double x2, double y2, bool crossing,
                                          cad::core::Document& doc) {
    if (step_ != 0) return CommandResult::unhandled();
    window_into_selection(doc, x1, y1, x2, y2, crossing);
    return CommandResult::continued();
}

CommandResult TransformCommand::on_text(std::string_view text, cad::core::Document&) {
    if (step_ != 0) return CommandResult::unhandled();
    const std::string word = keyword(text);
    if (word.empty() || ((kind_ == Kind::Move || kind_ == Kind::Copy) && word == "DONE")) {
        return confirm_selection();
    }
    return CommandResult::unhandled();
}

CommandResult TransformCommand::on_number(double value, cad::core::Document& doc) {
    if (step_ != 2 || !base_) return CommandResult::unhandled();
    if (kind_ == Kind::Rotate) return rotate(value * (std::numbers::pi / 180.0), doc);
    if (kind_ == Kind::Scale) return scale(value, doc);
    return CommandResult::unhandled();
}

bool TransformCommand::apply_arguments(std::string_view text) {
    const bool added = add_selection_from_arguments(text, selection_);
    if (added && step_ == 0) step_ = 1;
    return added;
}

CommandResult TransformCommand::apply_point(const Point2D& p, cad::core::Document& doc) {
    if (!base_) return CommandResult::unhandled();
    switch (kind_) {
        case Kind::Move: {
            const auto moved = edit::move_entities(doc, selection_, *base_, p);
            after_geometry_edit(doc, moved);
            return done(moved.size());
        }
        case Kind::Copy:
            return done(edit::copy_entities(doc, selection_, *base_, p).size());
        case Kind::Rotate:
            return rotate(angle_to(*base_, p), doc);
        case Kind::Scale: {
            const double d = distance(*base_, p);
            return scale(d < 1e-12 ? 1.0 : d, doc);
        }
        case Kind::Mirror: {
            const auto made = edit::mirror_entities(doc, selection_, *base_, p, true);
            after_geometry_edit(doc, selection_);
            return done(made.size());
        }
    }
    return CommandResult::unhandled();
}

CommandResult TransformCommand::rotate(double radians, cad::core::Document& doc) {
    const auto turned = edit::rotate_entities(doc, selection_, *base_, radians);
    after_geometry_edit(doc, turned);
    return done(turned.size());
}

CommandResult TransformCommand::scale(double factor, cad::core::Document& doc) {
    if (!std::isfinite(factor) || std::abs(factor) < 1e-12) {
        return CommandResult::message(msg(MsgId::kScaleFactorInvalid));
    }
    // A negative factor scales by its size and turns the objects half round the base point, so
    // arcs keep running counter-clockwise.
    const auto scaled = edit::scale_entities(doc, selection_, *base_, factor);
    after_geometry_edit(doc, scaled);
    return done(scaled.size());
}

CommandResult TransformCommand::done(std::size_t count) {
    step_ = 3;
    status_ = CommandStatus::Completed;
    return CommandResult::message(msg(MsgId::kTransformDone, name(), count));
}

std::optional<CommandPreview> TransformCommand::preview() const {
    if (step_ != 2 || !base_ || !cursor_) return std::nullopt;
    return CommandPreview{{*base_, *cursor_}, false, PreviewType::Line};
}

}  // namespace

std::unique_ptr<Command> make_move() {
    return std::make_unique<TransformCommand>(TransformCommand::Kind::Move);
}
std::unique_ptr<Command> make_copy() {
    return std::make_unique<TransformCommand>(TransformCommand::Kind::Copy);
}
std::unique_ptr<Command> make_rotate() {
    return std::make_unique<TransformCommand>(TransformCommand::Kind::Rotate);
}
std::unique_ptr<Command> make_scale() {
    return std::make_unique<TransformCommand>(TransformCommand::Kind::Scale);
}
std::unique_ptr<Command> make_mirror() {
    return std::make_unique<TransformCommand>(TransformCommand::Kind::Mirror);
}

}  // namespace cad::cmd
