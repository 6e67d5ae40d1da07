// MOVE, COPY, ROTATE, SCALE and MIRROR: objects picked or pre-selected, a base point (the
// mirror line's first point), then a second point, angle or factor that applies the change.
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/cmd/stepped_edit.h"
#include "cad/cmd/steps.h"
#include "cad/core/entity_store.h"
#include "cad/edit/transform.h"
#include "commands/draw_support.h"
#include "commands/select_support.h"

namespace cad::cmd {

using cad::core::Point2D;

namespace {

// MOVE and COPY also end their objects with the word "done".
constexpr StepKeyword kTransformDoneKeyword[] = {{"", "DONE"}};
// The command judges its whole selection against the finite numbers before it edits anything
// (the edit is refused whole), so the edits of its slices need not judge their share again.
constexpr auto kTransformRangeJudged = edit::RangeCheck::Judged;

class TransformCommand final : public EnterStepCommand<TransformCommand, SelectingCommand> {
public:
    enum class Kind { Move, Copy, Rotate, Scale, Mirror };
    explicit TransformCommand(Kind kind);

    std::string name() const override;
    CommandResult on_window(double x1, double y1, double x2, double y2, bool crossing,
                            cad::core::Document& doc) override;
    bool apply_arguments(std::string_view text) override;
    bool apply_selection(const std::vector<cad::core::EntityId>& ids) override {
        if (!add_preselection(selection_, ids)) return false;
        selected_ = true;
        return true;
    }
    std::optional<CommandPreview> preview() const override;
    void cancel() override { finish(CommandStatus::Cancelled); }
    std::unique_ptr<SteppedEdit> take_stepped_edit() override { return std::move(stepped_); }

private:
    const Step<TransformCommand>* step() const override;
    Message prompt_words(const Step<TransformCommand>& s) const override;
    void finish_prompt(CommandPrompt& p, const Step<TransformCommand>& s) const override;
    CommandResult on_pointer(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_enter(const Step<TransformCommand>& s, cad::core::Document& doc) override;

    bool moving() const { return kind_ == Kind::Move || kind_ == Kind::Copy; }
    bool takes_value() const { return kind_ == Kind::Rotate || kind_ == Kind::Scale; }
    CommandResult finish(CommandStatus status) {
        status_ = status;
        return status == CommandStatus::Cancelled ? CommandResult::cancelled()
                                                  : CommandResult::unhandled();
    }
    CommandResult confirm_selection();
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_base(const StepAnswer& a, cad::core::Document& doc);
    CommandResult take_second(const StepAnswer& a, cad::core::Document& doc);
    CommandResult apply_point(const Point2D& p, cad::core::Document& doc);
    CommandResult rotate(double radians, cad::core::Document& doc);
    CommandResult scale(double factor, cad::core::Document& doc);
    CommandResult done(std::size_t count);
    // What the dimensions follow once the objects changed: the ids the edit answers, the
    // selection, or nothing (copies leave the sources as they were).
    enum class Follow { Changed, Selection, None };
    // Edits the selection at once through `apply` (the ids it edits -> the ids it changed or
    // made), or, for a large selection, hands the same calls over slices of it to a stepped edit.
    template <typename Apply>
    CommandResult edit_selection(cad::core::Document& doc, bool adds, Follow follow, Apply apply);
    // `count`: how many objects the edit changed or made; `changed` lists them where they are
    // followed.
    CommandResult followed(cad::core::Document& doc, Follow follow,
                           const std::vector<cad::core::EntityId>& changed, std::size_t count);
    // Whether the map is missing nothing yet would carry the selection beyond the finite
    // numbers (a scale by 1e308): the edit is then refused whole.
    bool leaves_range(const cad::core::Document& doc,
                      const std::optional<edit::PlaneMap>& map) const {
        return map && edit::transform_leaves_range(doc, selection_, *map);
    }
    CommandResult out_of_range() const {
        return CommandResult::error(msg(MsgId::kTransformOutOfRange, name()));
    }

    Kind kind_;
    Step<TransformCommand> steps_[3];  // objects, base point, second point / angle / factor
    bool selected_ = false;            // the objects are chosen; the points follow
    std::optional<Point2D> base_;
    std::optional<Point2D> cursor_;
    std::unique_ptr<SteppedEdit> stepped_;
};

TransformCommand::TransformCommand(Kind kind) : kind_(kind) {
    steps_[0] = {MsgId::kTransformSelectPrompt, Takes::Selection | Takes::Keyword,
                 &TransformCommand::pick};
    if (moving()) steps_[0].keywords = kTransformDoneKeyword;
    steps_[1] = {
        kind == Kind::Mirror ? MsgId::kMirrorFirstPointPrompt : MsgId::kTransformBasePointPrompt,
        Takes::Point, &TransformCommand::take_base};
    MsgId second = MsgId::kTransformSecondPointPrompt;
    if (kind == Kind::Rotate) second = MsgId::kRotateAnglePrompt;
    if (kind == Kind::Scale) second = MsgId::kScaleFactorPrompt;
    if (kind == Kind::Mirror) second = MsgId::kMirrorSecondPointPrompt;
    steps_[2] = {second, takes_value() ? Takes::Point | Takes::Number : Takes::Point,
                 &TransformCommand::take_second};
}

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

auto TransformCommand::step() const -> const Step<TransformCommand>* {
    if (!selected_) return &steps_[0];
    return base_ ? &steps_[2] : &steps_[1];
}

Message TransformCommand::prompt_words(const Step<TransformCommand>& s) const {
    const std::string word = name();
    switch (s.prompt) {
        case MsgId::kTransformSelectPrompt: {
            if (selection_.empty()) return msg(MsgId::kTransformSelectPrompt, word);
            const MsgId next = moving()                ? MsgId::kTransformNextAddOrBase
                               : kind_ == Kind::Mirror ? MsgId::kTransformNextAxis
                                                       : MsgId::kTransformNextBase;
            return msg(MsgId::kTransformSelectedPrompt, word, selection_.size(), msg(next));
        }
        case MsgId::kTransformBasePointPrompt:
        case MsgId::kTransformSecondPointPrompt:
            return msg(s.prompt, word);
        default:
            return msg(s.prompt);
    }
}

void TransformCommand::finish_prompt(CommandPrompt& p, const Step<TransformCommand>& s) const {
    if (&s != &steps_[0]) return;
    // MOVE and COPY also take the word "done" here, which typed text reaches only when the step
    // says it reads words.
    p.requires_input = moving();
    p.window_ends_step = true;
}

CommandResult TransformCommand::confirm_selection() {
    if (selection_.empty()) return CommandResult::unhandled();
    selected_ = true;
    return CommandResult::continued();
}

CommandResult TransformCommand::on_pointer(const CommandInput& input, cad::core::Document&) {
    switch (input.kind) {
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            // The line from the base point follows the pointer while the second point is awaited.
            return preview() ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            return finish(CommandStatus::Cancelled);
        case CommandInput::Kind::RightClick:
            if (!selected_ && !is_finished(status_)) {
                if (!selection_.empty()) return confirm_selection();
                // MOVE and COPY keep waiting for objects; the others give up.
                if (moving()) return CommandResult::unhandled();
            }
            return finish(CommandStatus::Cancelled);
        case CommandInput::Kind::Point:
            break;
    }
    return CommandResult::unhandled();
}

CommandResult TransformCommand::on_enter(const Step<TransformCommand>& s,
                                         cad::core::Document& doc) {
    if (&s == &steps_[0]) return confirm_selection();
    return EnterStepCommand::on_enter(s, doc);
}

CommandResult TransformCommand::on_window(double x1, double y1, double x2, double y2, bool crossing,
                                          cad::core::Document& doc) {
    if (selected_ || is_finished(status_)) return CommandResult::unhandled();
    window_into_selection(doc, x1, y1, x2, y2, crossing);
    return CommandResult::continued();
}

bool TransformCommand::apply_arguments(std::string_view text) {
    const bool added = add_selection_from_arguments(text, selection_);
    if (added) selected_ = true;
    return added;
}

CommandResult TransformCommand::pick(const StepAnswer& a, cad::core::Document& doc) {
    // The only keyword is "done".
    if (a.kind == StepAnswer::Kind::Keyword) return confirm_selection();
    pick_into_selection(doc, a.point);
    return CommandResult::continued();
}

CommandResult TransformCommand::take_base(const StepAnswer& a, cad::core::Document&) {
    base_ = a.point;
    return CommandResult::continued();
}

CommandResult TransformCommand::take_second(const StepAnswer& a, cad::core::Document& doc) {
    if (a.kind == StepAnswer::Kind::Point) return apply_point(a.point, doc);
    if (kind_ == Kind::Rotate) return rotate(a.number * (std::numbers::pi / 180.0), doc);
    return scale(a.number, doc);
}

CommandResult TransformCommand::followed(cad::core::Document& doc, Follow follow,
                                         const std::vector<cad::core::EntityId>& changed,
                                         std::size_t count) {
    if (follow == Follow::Changed) after_geometry_edit(doc, changed);
    if (follow == Follow::Selection) after_geometry_edit(doc, selection_);
    return done(count);
}

template <typename Apply>
CommandResult TransformCommand::edit_selection(cad::core::Document& doc, bool adds, Follow follow,
                                               Apply apply) {
    if (!edit_goes_in_steps(selection_.size())) {
        const auto changed = apply(doc, selection_);
        return followed(doc, follow, changed, changed.size());
    }
    // The objects changed are listed only where something follows them; a copy counts them.
    const bool listed = follow == Follow::Changed;
    auto changed = std::make_shared<std::vector<cad::core::EntityId>>();
    auto counted = std::make_shared<std::size_t>(0);
    const std::size_t count = selection_.size();
    auto prepare = [count, adds, listed, changed](cad::core::Document& d) {
        // Room for the whole edit at once: slices reserving their own share would copy the
        // notes, the store and the list of changed ids over and over.
        if (listed) changed->reserve(count);
        if (adds) cad::core::reserve_entities(d, count);
        cad::core::expect_entity_changes(d, count);
    };
    auto slice = [listed, changed, counted, apply](cad::core::Document& d,
                                                   const std::vector<cad::core::EntityId>& ids) {
        const auto part = apply(d, ids);
        *counted += part.size();
        if (listed) changed->insert(changed->end(), part.begin(), part.end());
    };
    auto finish = [this, changed, counted, follow](cad::core::Document& d) {
        return followed(d, follow, *changed, *counted);
    };
    if (follow != Follow::Selection) {
        // The edit ends the command, and nothing follows the selection after it (a move, turn
        // or scale's dimensions follow what changed, a copy's nothing): the objects are handed
        // over to the edit, and their index goes before the edit's notes grow, which lowers
        // what a whole drawing's edit holds at its peak.
        std::vector<cad::core::EntityId> ids = selection_.release_ids();
        selection_ = cad::core::OrderedIdSet();
        stepped_ = std::make_unique<SteppedEdit>(std::move(ids), std::move(prepare),
                                                 std::move(slice), std::move(finish));
        return CommandResult::continued();
    }
    // A mirror's dimensions follow the selection once it is done: the slices are read from the
    // selection, which nothing changes before the edit is done (the next input finishes it
    // first), rather than from a copy of a whole drawing's ids.
    stepped_ = std::make_unique<SteppedEdit>(
        count, std::move(prepare),
        [this, slice = std::move(slice), part = std::vector<cad::core::EntityId>()](
            cad::core::Document& d, std::size_t begin, std::size_t end) mutable {
            const std::vector<cad::core::EntityId>& all = selection_.ids();
            part.assign(all.begin() + static_cast<std::ptrdiff_t>(begin),
                        all.begin() + static_cast<std::ptrdiff_t>(end));
            slice(d, part);
        },
        std::move(finish));
    return CommandResult::continued();
}

CommandResult TransformCommand::apply_point(const Point2D& p, cad::core::Document& doc) {
    const auto shift = edit::PlaneMap::translation({p.x - base_->x, p.y - base_->y});
    if ((kind_ == Kind::Move || kind_ == Kind::Copy) && leaves_range(doc, shift))
        return out_of_range();
    if (kind_ == Kind::Mirror && leaves_range(doc, edit::PlaneMap::mirroring(*base_, p)))
        return out_of_range();
    const Point2D from = *base_;
    switch (kind_) {
        case Kind::Move:
            return edit_selection(doc, false, Follow::Changed, [from, p](auto& d, const auto& ids) {
                return edit::move_entities(d, ids, from, p, kTransformRangeJudged);
            });
        case Kind::Copy:
            return edit_selection(doc, true, Follow::None, [from, p](auto& d, const auto& ids) {
                return edit::copy_entities(d, ids, from, p, kTransformRangeJudged);
            });
        case Kind::Rotate:
            return rotate(angle_to(*base_, p), doc);
        case Kind::Scale: {
            const double d = distance(*base_, p);
            return scale(d < 1e-12 ? 1.0 : d, doc);
        }
        case Kind::Mirror:
            return edit_selection(
                doc, true, Follow::Selection, [from, p](auto& d, const auto& ids) {
                    return edit::mirror_entities(d, ids, from, p, true, kTransformRangeJudged);
                });
    }
    return CommandResult::unhandled();
}

CommandResult TransformCommand::rotate(double radians, cad::core::Document& doc) {
    if (leaves_range(doc, edit::PlaneMap::rotation(*base_, radians))) return out_of_range();
    const Point2D base = *base_;
    return edit_selection(doc, false, Follow::Changed, [base, radians](auto& d, const auto& ids) {
        return edit::rotate_entities(d, ids, base, radians, kTransformRangeJudged);
    });
}

CommandResult TransformCommand::scale(double factor, cad::core::Document& doc) {
    if (!std::isfinite(factor) || std::abs(factor) < 1e-12) {
        return CommandResult::message(msg(MsgId::kScaleFactorInvalid));
    }
    if (leaves_range(doc, edit::PlaneMap::scaling(*base_, factor))) return out_of_range();
    // A negative factor scales by its size and turns the objects half round the base point, so
    // arcs keep running counter-clockwise.
    const Point2D base = *base_;
    return edit_selection(doc, false, Follow::Changed, [base, factor](auto& d, const auto& ids) {
        return edit::scale_entities(d, ids, base, factor, kTransformRangeJudged);
    });
}

CommandResult TransformCommand::done(std::size_t count) {
    status_ = CommandStatus::Completed;
    return CommandResult::message(msg(MsgId::kTransformDone, name(), count));
}

std::optional<CommandPreview> TransformCommand::preview() const {
    if (is_finished(status_) || !base_ || !cursor_) return std::nullopt;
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
