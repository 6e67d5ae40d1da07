// ERASE, EXPLODE, ALIGN, DRAWORDER, MATCHPROP and STRETCH: commands that gather objects and make
// one change to them: delete, break into parts, move by point pairs, reorder, copy properties,
// stretch the points inside a crossing window.
#include <algorithm>
#include <memory>
#include <optional>

#include "cad/cmd/command_text.h"
#include "cad/core/entity_store.h"
#include "cad/edit/arrange.h"
#include "cad/edit/explode.h"
#include "cad/edit/transform.h"
#include "commands/select_support.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::core::Point2D;

namespace {

// ---- ERASE and EXPLODE: a selection, then Enter or a right click acts on it ----

class EraseExplodeCommand final : public SelectingCommand {
public:
    explicit EraseExplodeCommand(bool explode) : explode_(explode) {}

    std::string name() const override { return explode_ ? "EXPLODE" : "ERASE"; }
    std::optional<CommandPrompt> prompt() const override {
        if (step_ == 2) return std::nullopt;
        CommandPrompt p = CommandPrompt::selecting(
            selection_.empty()
                ? msg(explode_ ? MsgId::kExplodeSelectPrompt : MsgId::kEraseSelectPrompt)
                : msg(explode_ ? MsgId::kExplodeSelectedPrompt : MsgId::kEraseSelectedPrompt,
                      selection_.size()));
        p.window_ends_step = true;
        return p;
    }
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return act(doc);
            case CommandInput::Kind::Point:
                if (step_ == 2) return CommandResult::unhandled();
                pick_into_selection(doc, input.where());
                return CommandResult::continued();
        }
        return CommandResult::unhandled();
    }
    CommandResult on_window(double x1, double y1, double x2, double y2, bool crossing,
                            cad::core::Document& doc) override {
        if (step_ == 2) return CommandResult::unhandled();
        window_into_selection(doc, x1, y1, x2, y2, crossing);
        return CommandResult::continued();
    }
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        return trim(text).empty() ? act(doc) : CommandResult::unhandled();
    }
    bool apply_arguments(std::string_view text) override {
        const bool added = add_selection_from_arguments(text, selection_);
        if (added && step_ == 0) step_ = 1;
        return added;
    }
    void cancel() override {
        step_ = 2;
        status_ = CommandStatus::Cancelled;
    }
    // A pre-selection is erased at once; an explode waits for the user's confirmation.
    bool confirm_with_selection() const override {
        return !explode_ && step_ == 1 && !selection_.empty();
    }

private:
    CommandResult act(cad::core::Document& doc) {
        if (step_ == 2) return CommandResult::unhandled();
        if (selection_.empty()) {
            return CommandResult::message(
                msg(explode_ ? MsgId::kExplodeNothingSelected : MsgId::kEraseNothingSelected));
        }
        return explode_ ? explode(doc) : erase(doc);
    }
    CommandResult erase(cad::core::Document& doc) {
        std::size_t removed = 0;
        for (const EntityId& id : selection_) {
            const auto* e = cad::core::get_entity(std::as_const(doc), id);
            if (!e || edit::on_locked_layer(doc, *e)) continue;
            removed += cad::core::remove_entity(doc, id).has_value();
        }
        step_ = 2;
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kEraseDone, removed));
    }
    CommandResult explode(cad::core::Document& doc) {
        std::vector<Message> notes;
        std::size_t created = 0, xrefs = 0;
        for (const EntityId& id : selection_) {
            const auto* e = cad::core::get_entity(std::as_const(doc), id);
            if (!e || edit::on_locked_layer(doc, *e)) continue;
            if (const auto* b = cad::core::entity_if<cad::core::BlockEntity>(e);
                b && b->rare().clip_boundary.size() >= 2) {
                notes.push_back(msg(MsgId::kExplodeClipNotApplied));
            }
            auto result = edit::explode_entities(doc, id);
            if (auto* ids = std::get_if<std::vector<EntityId>>(&result)) {
                created += ids->size();
            } else if (std::get<edit::ExplodeError>(result).kind ==
                       edit::ExplodeError::Kind::ExternalReference) {
                ++xrefs;
            }
        }
        step_ = 2;
        status_ = CommandStatus::Completed;
        if (xrefs) notes.push_back(msg(MsgId::kExplodeXrefsSkipped, xrefs));
        std::vector<Message> parts;
        for (auto& n : notes) {
            if (!parts.empty()) parts.push_back(msg(MsgId::kExplodeNoteSeparator));
            parts.push_back(std::move(n));
        }
        if (created == 0) {
            return CommandResult::message(
                parts.empty() ? msg(MsgId::kExplodeNothing)
                              : msg(MsgId::kExplodeNothingNotes, concat(std::move(parts))));
        }
        return CommandResult::message(
            parts.empty() ? msg(MsgId::kExplodeDone, created)
                          : msg(MsgId::kExplodeDoneNotes, created, concat(std::move(parts))));
    }

    bool explode_;
    int step_ = 0;  // 0 selecting, 1 pre-selected, 2 done
};

// ---- ALIGN: objects, then two source points and two target points ----

class AlignCommand final : public SelectingCommand {
public:
    std::string name() const override { return "ALIGN"; }
    std::optional<CommandPrompt> prompt() const override {
        switch (step_) {
            case 0:
                if (selection_.empty())
                    return CommandPrompt::selecting(msg(MsgId::kTransformSelectPrompt, "ALIGN"));
                return CommandPrompt::selecting(
                    msg(MsgId::kAlignSelectedPrompt, selection_.size()));
            case 1:
                return CommandPrompt::point(msg(MsgId::kAlignFirstSourcePrompt));
            case 2:
                return CommandPrompt::point(msg(MsgId::kAlignSecondSourcePrompt));
            case 3:
                return CommandPrompt::point(msg(MsgId::kAlignFirstTargetPrompt));
            case 4:
                return CommandPrompt::point(msg(MsgId::kAlignSecondTargetPrompt));
            default:
                return std::nullopt;
        }
    }
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return preview() ? CommandResult::continued() : CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ == 0 && !selection_.empty()) {
                    step_ = 1;
                    return CommandResult::continued();
                }
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D p = input.where();
        switch (step_) {
            case 0:
                pick_into_selection(doc, p);
                return CommandResult::continued();
            case 1:
                source_first_ = p;
                step_ = 2;
                return CommandResult::continued();
            case 2:
                source_second_ = p;
                step_ = 3;
                return CommandResult::continued();
            case 3:
                target_first_ = p;
                step_ = 4;
                return CommandResult::continued();
            case 4: {
                auto result = edit::align_entities(doc, selection_, *source_first_, *source_second_,
                                                   *target_first_, p);
                if (auto* error = std::get_if<cad::core::DocumentError>(&result)) {
                    return CommandResult::error(error->message());
                }
                after_geometry_edit(doc, std::get<std::vector<EntityId>>(result));
                step_ = 5;
                status_ = CommandStatus::Completed;
                return CommandResult::created(finished_marker());
            }
            default:
                return CommandResult::unhandled();
        }
    }
    CommandResult on_text(std::string_view text, cad::core::Document&) override {
        if (step_ == 0 && trim(text).empty() && !selection_.empty()) {
            step_ = 1;
            return CommandResult::continued();
        }
        return CommandResult::unhandled();
    }
    bool apply_arguments(std::string_view text) override {
        const bool added = add_selection_from_arguments(text, selection_);
        if (added && step_ == 0) step_ = 1;
        return added;
    }
    std::optional<CommandPreview> preview() const override {
        if (step_ == 2 && source_first_ && cursor_)
            return CommandPreview{{*source_first_, *cursor_}, false, PreviewType::Line};
        if (step_ == 4 && target_first_ && cursor_)
            return CommandPreview{{*target_first_, *cursor_}, false, PreviewType::Line};
        return std::nullopt;
    }
    void cancel() override {
        step_ = 5;
        status_ = CommandStatus::Cancelled;
    }

private:
    int step_ = 0;  // 0 objects, 1-2 source points, 3-4 target points, 5 done
    std::optional<Point2D> source_first_, source_second_, target_first_, cursor_;
};

// ---- DRAWORDER: objects, then front, back, above or under a reference ----

class DrawOrderCommand final : public SelectingCommand {
public:
    std::string name() const override { return "DRAWORDER"; }
    std::optional<CommandPrompt> prompt() const override {
        switch (step_) {
            case 0:
                if (selection_.empty())
                    return CommandPrompt::selecting(
                        msg(MsgId::kTransformSelectPrompt, "DRAWORDER"));
                return CommandPrompt::selecting(
                    msg(MsgId::kDrawOrderSelectedPrompt, selection_.size()));
            case 1: {
                CommandPrompt p;
                p.say(msg(MsgId::kDrawOrderOptionPrompt));
                p.options = {"F", "B", "A", "U"};
                p.requires_input = true;
                return p;
            }
            case 2:
                return CommandPrompt::selecting(msg(MsgId::kDrawOrderReferencePrompt));
            default:
                return std::nullopt;
        }
    }
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                if (auto r = take_pending(doc)) return *r;
                return step_ == 0 ? confirm() : CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ == 0) {
            pick_into_selection(doc, input.where());
            if (auto r = take_pending(doc)) return *r;
            return CommandResult::continued();
        }
        if (auto r = take_pending(doc)) return *r;
        if (step_ != 2) return CommandResult::unhandled();
        if (!order_) return CommandResult::error(msg(MsgId::kInternalStateError));
        const auto reference = pick_entity_at_point(doc, input.x, input.y);
        if (!reference) return CommandResult::message(msg(MsgId::kDrawOrderNoReference));
        return apply({*order_, reference}, doc);
    }
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        if (auto r = take_pending(doc)) return *r;
        const std::string word = keyword(text);
        if (step_ == 0) return word.empty() ? confirm() : CommandResult::unhandled();
        if (step_ != 1) return CommandResult::unhandled();
        if (word == "F" || word == "FRONT") return apply({edit::DrawOrderKind::Front, {}}, doc);
        if (word == "B" || word == "BACK") return apply({edit::DrawOrderKind::Back, {}}, doc);
        if (word == "A" || word == "ABOVE" || word == "U" || word == "UNDER") {
            order_ = word.front() == 'A' ? edit::DrawOrderKind::Above : edit::DrawOrderKind::Under;
            step_ = 2;
            return CommandResult::continued();
        }
        return CommandResult::error(msg(MsgId::kDrawOrderInvalidOption));
    }
    bool apply_arguments(std::string_view text) override {
        if (trim(text).substr(0, 4) == "sel:") {
            add_selection_from_arguments(trim(text), selection_);
            if (selection_.empty()) return false;
            if (!pending_ && step_ == 0) step_ = 1;
            return true;
        }
        const std::string word = keyword(text);
        if (word == "F" || word == "FRONT" || word == "DRAWORDERFRONT")
            pending_ = edit::DrawOrderKind::Front;
        else if (word == "B" || word == "BACK" || word == "DRAWORDERBACK")
            pending_ = edit::DrawOrderKind::Back;
        else
            return false;
        return true;
    }
    void cancel() override {
        step_ = 3;
        status_ = CommandStatus::Cancelled;
    }

private:
    // An order given with the command applies as soon as there is something to apply it to.
    std::optional<CommandResult> take_pending(cad::core::Document& doc) {
        if (!pending_ || selection_.empty() || step_ == 3) return std::nullopt;
        const auto kind = *pending_;
        pending_.reset();
        return apply({kind, {}}, doc);
    }
    CommandResult confirm() {
        if (selection_.empty()) return CommandResult::message(msg(MsgId::kSelectObjectsFirst));
        step_ = 1;
        return CommandResult::continued();
    }
    CommandResult apply(const edit::DrawOrderRequest& request, cad::core::Document& doc) {
        edit::reorder_entities(doc, selection_, request);
        step_ = 3;
        status_ = CommandStatus::Completed;
        return CommandResult::created(finished_marker());
    }

    int step_ = 0;  // 0 objects, 1 option, 2 reference, 3 done
    std::optional<edit::DrawOrderKind> order_;
    std::optional<edit::DrawOrderKind> pending_;
};

// ---- MATCHPROP: a source, then targets that take its properties at once ----

class MatchPropCommand final : public StatusCommand {
public:
    std::string name() const override { return "MATCHPROP"; }
    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        return CommandPrompt::selecting(msg(MsgId::kMatchPropPrompt));
    }
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // The right click ends the command; it does not linger waiting for targets.
                status_ = CommandStatus::Completed;
                return CommandResult::created(finished_marker());
            case CommandInput::Kind::Point:
                break;
        }
        const auto hit = pick_entity_at_point(doc, input.x, input.y);
        if (!hit) return CommandResult::continued();
        if (!source_)
            source_ = *hit;
        else
            edit::match_properties(doc, *source_, {*hit});
        return CommandResult::continued();
    }
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        if (!trim(text).empty()) return CommandResult::unhandled();
        return on_input(CommandInput::right_click(0, 0), doc);
    }

private:
    std::optional<EntityId> source_;
};

// ---- STRETCH: a crossing window, a base point and a second point ----

class StretchCommand final : public SelectingCommand {
public:
    std::string name() const override { return "STRETCH"; }
    std::optional<CommandPrompt> prompt() const override {
        switch (step_) {
            case 0: {
                // One crossing window says what stretches; the base point follows it.
                CommandPrompt p = CommandPrompt::selecting(msg(MsgId::kStretchSelectPrompt));
                p.window_ends_step = true;
                return p;
            }
            case 1:
                return CommandPrompt::point(msg(MsgId::kTransformBasePointPrompt, name()));
            case 2:
                return CommandPrompt::point(msg(MsgId::kTransformSecondPointPrompt, name()));
            default:
                return std::nullopt;
        }
    }
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return step_ == 2 ? CommandResult::continued() : CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ == 0 && !(selection_.empty() && whole_.empty())) {
                    step_ = 1;
                    return CommandResult::continued();
                }
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D p = input.where();
        switch (step_) {
            case 0:
                // A picked object has every point inside: it moves whole.
                if (auto id = pick_entity_at_point(doc, p.x, p.y)) add_unique(whole_, *id);
                return CommandResult::continued();
            case 1:
                base_ = p;
                step_ = 2;
                return CommandResult::continued();
            case 2:
                return stretch(p, doc);
            default:
                return CommandResult::unhandled();
        }
    }
    CommandResult on_window(double x1, double y1, double x2, double y2, bool,
                            cad::core::Document& doc) override {
        if (step_ != 0) return CommandResult::unhandled();
        // Stretching always takes what the window crosses; the newest window is the one whose
        // inside points move.
        selection_ = entities_in_window(doc, x1, y1, x2, y2, true);
        box_min_ = {std::min(x1, x2), std::min(y1, y2)};
        box_max_ = {std::max(x1, x2), std::max(y1, y2)};
        return CommandResult::continued();
    }
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        if (step_ == 0 && trim(text).empty()) return on_input(CommandInput::right_click(0, 0), doc);
        return CommandResult::unhandled();
    }
    bool apply_arguments(std::string_view text) override {
        return add_selection_from_arguments(text, whole_);
    }
    std::optional<CommandPreview> preview() const override {
        if (step_ != 2 || !base_ || !cursor_) return std::nullopt;
        return CommandPreview{{*base_, *cursor_}, false, PreviewType::Line};
    }
    void cancel() override {
        step_ = 3;
        status_ = CommandStatus::Cancelled;
    }

private:
    CommandResult stretch(const Point2D& to, cad::core::Document& doc) {
        const Point2D d{to.x - base_->x, to.y - base_->y};
        std::vector<EntityId> window_only;
        for (const auto& id : selection_) {
            if (std::find(whole_.begin(), whole_.end(), id) == whole_.end())
                window_only.push_back(id);
        }
        auto changed = edit::stretch_entities(doc, window_only, box_min_, box_max_, d);
        for (const auto& id : edit::move_entities(doc, whole_, *base_, to)) changed.push_back(id);
        after_geometry_edit(doc, changed);
        step_ = 3;
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kTransformDone, name(), changed.size()));
    }

    int step_ = 0;  // 0 objects, 1 base point, 2 second point, 3 done
    std::vector<EntityId> whole_;
    Point2D box_min_{}, box_max_{};
    std::optional<Point2D> base_, cursor_;
};

}  // namespace

std::unique_ptr<Command> make_erase() { return std::make_unique<EraseExplodeCommand>(false); }
std::unique_ptr<Command> make_explode() { return std::make_unique<EraseExplodeCommand>(true); }
std::unique_ptr<Command> make_align() { return std::make_unique<AlignCommand>(); }
std::unique_ptr<Command> make_draworder() { return std::make_unique<DrawOrderCommand>(); }
std::unique_ptr<Command> make_matchprop() { return std::make_unique<MatchPropCommand>(); }
std::unique_ptr<Command> make_stretch() { return std::make_unique<StretchCommand>(); }

}  // namespace cad::cmd
