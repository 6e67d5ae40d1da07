// ERASE, EXPLODE, ALIGN, DRAWORDER, MATCHPROP and STRETCH: commands that gather objects and make
// one change to them: delete, break into parts, move by point pairs, reorder, copy properties,
// stretch the points inside a crossing window.
#include <algorithm>
#include <memory>
#include <optional>

#include <tsl/robin_set.h>

#include "cad/cmd/command_text.h"
#include "cad/cmd/library_messages.h"
#include "cad/cmd/stepped_edit.h"
#include "cad/cmd/steps.h"
#include "cad/core/entity_store.h"
#include "cad/edit/arrange.h"
#include "cad/edit/explode.h"
#include "cad/edit/transform.h"
#include "commands/select_support.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::core::Point2D;

namespace {

// The ids of the locked layers, gathered once for an erase of many records: finding a record's
// layer in the table walks the table, once per record otherwise. The first layer with an id
// decides, as a look-up by id finds it.
tsl::robin_set<cad::core::LayerId, cad::core::UuidHash> erase_locked_layers(
    const cad::core::Document& doc) {
    tsl::robin_set<cad::core::LayerId, cad::core::UuidHash> seen, locked;
    for (const auto& [name, entry] : doc.layers.entries) {
        // insert reports true just for the first entry with a given id, so a later entry sharing
        // it is ignored whatever its lock state. If two layers share an id and the first is
        // unlocked while the second is locked, the id stays out of the result.
        if (seen.insert(entry.record.id).second && entry.record.locked)
            locked.insert(entry.record.id);
    }
    return locked;
}

// ---- ERASE and EXPLODE: a selection, then Enter or a right click acts on it ----

class EraseExplodeCommand final : public EnterStepCommand<EraseExplodeCommand, SelectingCommand> {
public:
    // One class serves both commands; the flag picks the wording, the action and whether a
    // pre-selection runs unasked.
    explicit EraseExplodeCommand(bool explode) : explode_(explode) {}

    std::string name() const override { return explode_ ? "EXPLODE" : "ERASE"; }
    CommandResult on_window(double x1, double y1, double x2, double y2, bool crossing,
                            cad::core::Document& doc) override {
        // Once the command has ended, a late window must not change the selection that was acted
        // on.
        if (is_finished(status_)) return CommandResult::unhandled();
        window_into_selection(doc, x1, y1, x2, y2, crossing);
        return CommandResult::continued();
    }
    bool apply_arguments(std::string_view text) override {
        const bool added = add_selection_from_arguments(text, selection_);
        // The flag is raised on success and not lowered again, so a later call that adds nothing
        // does not undo an earlier pre-selection.
        if (added) preselected_ = true;
        return added;
    }
    // The ids as they are: a whole drawing's pre-selection is not written out and read back.
    bool apply_selection(const std::vector<EntityId>& ids) override {
        const bool added = add_preselection(selection_, ids);
        if (added) preselected_ = true;
        return added;
    }
    // A pre-selection is erased at once; an explode waits for the user's confirmation.
    bool confirm_with_selection() const override {
        // An empty selection must not confirm: act would just answer that nothing is selected.
        return !explode_ && preselected_ && !is_finished(status_) && !selection_.empty();
    }
    // Ownership passes to the caller and stepped_ is left null, so a second call yields nothing
    // unless in_steps has built another edit.
    std::unique_ptr<SteppedEdit> take_stepped_edit() override { return std::move(stepped_); }

private:
    const Step<EraseExplodeCommand>* step() const override {
        // A single step covers the whole command, so picks keep gathering until Enter or a right
        // click. The static is shared by both commands and holds no object state; its erase prompt
        // is replaced for EXPLODE in prompt_words.
        static const Step<EraseExplodeCommand> kSelect{MsgId::kEraseSelectPrompt, Takes::Selection,
                                                       &EraseExplodeCommand::pick};
        return &kSelect;
    }
    Message prompt_words(const Step<EraseExplodeCommand>&) const override {
        if (selection_.empty())
            return msg(explode_ ? MsgId::kExplodeSelectPrompt : MsgId::kEraseSelectPrompt);
        // The count tells the user how much is gathered: EXPLODE with three objects chosen shows
        // its own selected prompt with 3.
        return msg(explode_ ? MsgId::kExplodeSelectedPrompt : MsgId::kEraseSelectedPrompt,
                   selection_.size());
    }
    void finish_prompt(CommandPrompt& p, const Step<EraseExplodeCommand>&) const override {
        p.window_ends_step = true;
    }
    CommandResult on_pointer(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // A right click takes the same route as Enter, so both share the checks in act.
                return act(doc);
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }
    CommandResult on_enter(const Step<EraseExplodeCommand>&, cad::core::Document& doc) override {
        return act(doc);
    }

    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        pick_into_selection(doc, a.point);
        return CommandResult::continued();
    }
    CommandResult act(cad::core::Document& doc) {
        // Enter and the right click both lead here, so this check keeps a finished command from
        // acting a second time.
        if (is_finished(status_)) return CommandResult::unhandled();
        if (selection_.empty()) {
            // The status is left alone, so the command stays open and the user can still pick
            // objects.
            return CommandResult::message(
                msg(explode_ ? MsgId::kExplodeNothingSelected : MsgId::kEraseNothingSelected));
        }
        // The size of the selection decides between slices and one direct run; both use the same
        // static helpers, so a change to erase_listed or explode_listed affects both.
        if (edit_goes_in_steps(selection_.size())) return in_steps();
        return explode_ ? explode(doc) : erase(doc);
    }
    // The same work as erase and explode over slices of the selection, the answer once at the
    // end.
    CommandResult in_steps() {
        // The tally is shared because the slice callback and the closing callback both need it
        // after this function has returned.
        auto tally = std::make_shared<Tally>();
        // The count and the flag are copied so that the opening callback does not depend on the
        // command object.
        const std::size_t count = selection_.size();
        const bool explode = explode_;
        stepped_ = std::make_unique<SteppedEdit>(
            selection_.ids(),
            [count, explode](cad::core::Document& doc) {
                // An explode announces no counts, just as the direct explode does not; an erase
                // announces the full selection once, before the first slice, rather than slice by
                // slice.
                if (explode) return;
                cad::core::expect_entity_changes(doc, count);
                cad::core::expect_entity_removals(doc, count);
            },
            [tally, explode](cad::core::Document& doc, const std::vector<EntityId>& ids) {
                // Results add up across slices: if two slices erase 400 and 250 objects, the
                // closing message says 650.
                if (explode)
                    explode_listed(doc, ids, *tally);
                else
                    tally->count += erase_listed(doc, ids);
            },
            [this, tally](cad::core::Document&) {
                // This callback captures the command itself, so the command must still exist when
                // the last slice is done. The status turns to Completed here and not when the
                // slices are set up. Moving the tally out empties it, so the answer can be built
                // just once.
                status_ = CommandStatus::Completed;
                if (explode_) return explode_answer(std::move(*tally));
                return CommandResult::message(msg(MsgId::kEraseDone, tally->count));
            });
        // Nothing has been changed yet at this point: the edit waits in stepped_ until
        // take_stepped_edit hands it over.
        return CommandResult::continued();
    }
    // What an explode has made and met so far.
    struct Tally {
        // Notes keep the order in which the objects were met, across slices too.
        std::vector<Message> notes;
        std::size_t count = 0;  // erased, or made by exploding
        std::size_t xrefs = 0;
    };
    static std::size_t erase_listed(cad::core::Document& doc, const std::vector<EntityId>& ids) {
        // The locked layers are gathered anew on each call, so in a sliced erase every slice sees
        // the locks as they are when it starts.
        const auto locked = erase_locked_layers(doc);
        std::size_t removed = 0;
        // The ids are random: their index buckets are read at once, in the buckets' order.
        const std::vector<cad::core::EntityTable::Slot> hints = doc.entities.slot_hints(ids);
        // The guard is a named local so that it lives until the function returns and spans the
        // whole loop; an unnamed temporary would end on this line.
        const cad::core::ParkingMany parking(doc.entities, ids.size());
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const EntityId& id = ids[k];
            // hints runs parallel to ids, so entry k belongs to id k and the two must not be
            // reordered separately. as_const selects the const look-up, matching the const end it
            // is compared with.
            const auto it = std::as_const(doc.entities).find(id, hints[k]);
            // The test for a missing record must come first, since the layer test reads the record
            // through the iterator. With no locked layers the record's properties are not read at
            // all. Skipped ids do not count as removed.
            if (it == std::as_const(doc.entities).end() ||
                (!locked.empty() && locked.count(cad::core::entity_props(it->second).layer)))
                continue;
            // The slot just found is passed along with the id, and the total grows by what
            // drop_entity reports, not by one per id.
            removed += cad::core::drop_entity(doc, id, it.slot());
        }
        return removed;
    }
    CommandResult erase(cad::core::Document& doc) {
        // Both counts are upper limits given before the work starts: ids that are missing or on
        // locked layers are included here but are skipped later.
        cad::core::expect_entity_changes(doc, selection_.size());
        cad::core::expect_entity_removals(doc, selection_.size());
        const std::size_t removed = erase_listed(doc, selection_.ids());
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kEraseDone, removed));
    }
    CommandResult explode(cad::core::Document& doc) {
        Tally tally;
        explode_listed(doc, selection_, tally);
        // The command completes even if no object could be exploded; the answer then says so.
        status_ = CommandStatus::Completed;
        return explode_answer(std::move(tally));
    }
    static void explode_listed(cad::core::Document& doc, const std::vector<EntityId>& ids,
                               Tally& tally) {
        // The ids' index buckets are read at once, in the buckets' order, and each record is
        // then reached by its slot, which exploding the others leaves it in.
        const cad::core::EntityTable& table = doc.entities;
        const std::vector<cad::core::EntityTable::Slot> hints = table.slot_hints(ids);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const EntityId& id = ids[k];
            const auto found = table.find(id, hints[k]);
            // A missing record and one on a locked layer are both passed over without a note, so
            // they show up in the answer only as a lower count.
            if (found == table.end()) continue;
            // The pointer is for the checks before explode_entities; that call changes the
            // document, so the record must not be read through it afterwards.
            const auto* e = &found->second;
            if (edit::on_locked_layer(doc, *e)) continue;
            if (const auto* b = cad::core::entity_if<cad::core::BlockEntity>(e);
                b && b->rare().clip_boundary.size() >= 2) {
                // The note is added before the explode is tried, so it stands whatever the
                // outcome, and each such block adds its own.
                tally.notes.push_back(msg(MsgId::kExplodeClipNotApplied));
            }
            // The result holds either the ids of the new parts or an error. Of the errors, just
            // external references are counted for the answer; the others leave no trace in the
            // tally.
            auto result = edit::explode_entities(doc, id, found.slot());
            if (auto* made = std::get_if<std::vector<EntityId>>(&result)) {
                // Parts are counted, not the objects they came from: one object giving four parts
                // and another giving three make 7.
                tally.count += made->size();
            } else if (std::get<edit::ExplodeError>(result).kind ==
                       edit::ExplodeError::Kind::ExternalReference) {
                ++tally.xrefs;
            }
        }
    }
    static CommandResult explode_answer(Tally tally) {
        std::vector<Message> notes = std::move(tally.notes);
        const std::size_t created = tally.count;
        // Skipped external references share one closing note with their number, unlike the clip
        // notes, which come one per block.
        if (tally.xrefs) notes.push_back(msg(MsgId::kExplodeXrefsSkipped, tally.xrefs));
        std::vector<Message> parts;
        for (auto& n : notes) {
            // A separator goes before every note but the first, so n notes make 2n - 1 parts. Two
            // clip notes and one note on external references give three notes and five parts.
            if (!parts.empty()) parts.push_back(msg(MsgId::kExplodeNoteSeparator));
            parts.push_back(std::move(n));
        }
        // Whether anything was made and whether there are notes choose one of four messages. parts
        // is moved from only in the branch where it is not empty, after that test has been made.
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
    bool preselected_ = false;  // the objects came with the command
    // Filled by in_steps for a large selection and emptied by take_stepped_edit; null otherwise.
    std::unique_ptr<SteppedEdit> stepped_;
};

// ---- ALIGN: objects, then two source points and two target points ----

class AlignCommand final : public EnterStepCommand<AlignCommand, SelectingCommand> {
public:
    std::string name() const override { return "ALIGN"; }
    bool apply_arguments(std::string_view text) override {
        const bool added = add_selection_from_arguments(text, selection_);
        // A selection that comes with the command counts as confirmed, so step() goes straight to
        // the first source point.
        if (added) selected_ = true;
        return added;
    }
    bool apply_selection(const std::vector<EntityId>& ids) override {
        const bool added = add_preselection(selection_, ids);
        if (added) selected_ = true;
        return added;
    }
    std::optional<CommandPreview> preview() const override {
        // Without a pointer position there is no second end for the line.
        if (is_finished(status_) || !cursor_) return std::nullopt;
        // The line from the first point of a pair follows the pointer to its second.
        if (selected_ && source_first_ && !source_second_)
            return CommandPreview{{*source_first_, *cursor_}, false, PreviewType::Line};
        // No line shows between the second source point and the first target point, because the
        // first test has stopped holding and this one does not hold yet.
        if (target_first_)
            return CommandPreview{{*target_first_, *cursor_}, false, PreviewType::Line};
        return std::nullopt;
    }

private:
    const Step<AlignCommand>* step() const override {
        static const Step<AlignCommand> kSteps[] = {
            {MsgId::kAlignSelectedPrompt, Takes::Selection, &AlignCommand::pick},
            {MsgId::kAlignFirstSourcePrompt, Takes::Point, &AlignCommand::take_point},
            {MsgId::kAlignSecondSourcePrompt, Takes::Point, &AlignCommand::take_point},
            {MsgId::kAlignFirstTargetPrompt, Takes::Point, &AlignCommand::take_point},
            {MsgId::kAlignSecondTargetPrompt, Takes::Point, &AlignCommand::align},
        };
        // The step follows from which fields are filled, with no separate counter. The order of
        // these tests must match the order in which take_point fills the points.
        if (!selected_) return &kSteps[0];
        if (!source_first_) return &kSteps[1];
        if (!source_second_) return &kSteps[2];
        if (!target_first_) return &kSteps[3];
        return &kSteps[4];
    }
    Message prompt_words(const Step<AlignCommand>& s) const override {
        if (s.prompt != MsgId::kAlignSelectedPrompt) return msg(s.prompt);
        // With nothing chosen yet the shared select prompt is used, given the command's name;
        // after that the prompt carries the count.
        if (selection_.empty()) return msg(MsgId::kTransformSelectPrompt, "ALIGN");
        return msg(MsgId::kAlignSelectedPrompt, selection_.size());
    }
    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                // The position must be stored before preview() is asked, because preview() draws
                // to it. A move that has no line to show is reported as unhandled.
                cursor_ = input.where();
                return preview() ? CommandResult::continued() : CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                // A right click closes a non-empty selection; with nothing chosen, or once the
                // points have begun, it cancels.
                if (!selected_ && !selection_.empty()) return confirm();
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }
    CommandResult on_enter(const Step<AlignCommand>&, cad::core::Document&) override {
        if (!selected_ && !selection_.empty()) return confirm();
        // Unlike the right click, Enter does not cancel here: with no objects, or among the
        // points, it is left unhandled.
        return CommandResult::unhandled();
    }

    CommandResult confirm() {
        selected_ = true;
        return CommandResult::continued();
    }
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        pick_into_selection(doc, a.point);
        return CommandResult::continued();
    }
    CommandResult take_point(const StepAnswer& a, cad::core::Document&) {
        // Three steps share this method, and each point goes to the first empty field. The fourth
        // point is not stored: it goes straight to align.
        if (!source_first_)
            source_first_ = a.point;
        else if (!source_second_)
            source_second_ = a.point;
        else
            target_first_ = a.point;
        return CommandResult::continued();
    }
    CommandResult align(const StepAnswer& a, cad::core::Document& doc) {
        // The three stored points can be read without a test, because step() offers this step only
        // once all of them are set.
        auto result = edit::align_entities(doc, selection_, *source_first_, *source_second_,
                                           *target_first_, a.point);
        if (auto* error = std::get_if<cad::core::DocumentError>(&result)) {
            // On an error the status and the stored points stay as they are, so the command
            // remains at the second target point.
            return CommandResult::error(document_error_message(*error));
        }
        // This follows the edit because it needs the ids that the edit returns.
        after_geometry_edit(doc, std::get<std::vector<EntityId>>(result));
        status_ = CommandStatus::Completed;
        return CommandResult::created(finished_marker());
    }

    bool selected_ = false;  // the objects are chosen; the points follow
    std::optional<Point2D> source_first_, source_second_, target_first_, cursor_;
};

// ---- DRAWORDER: objects, then front, back, above or under a reference ----

class DrawOrderCommand final : public EnterStepCommand<DrawOrderCommand, SelectingCommand> {
public:
    std::string name() const override { return "DRAWORDER"; }
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                // A move must not reach take_pending below, or merely moving the pointer would
                // carry out the order.
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                // A pick joins the objects before an order given with the command applies.
                if (!confirmed_) return EnterStepCommand::on_input(input, doc);
                break;
            case CommandInput::Kind::RightClick:
                break;
        }
        // If a pending order applies, the click is used up by it and is not passed on as a pick or
        // a confirmation.
        if (auto r = take_pending(doc)) return *r;
        return EnterStepCommand::on_input(input, doc);
    }
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        // The pending order goes first here too, so text that arrives while one can be applied is
        // not read as an option.
        if (auto r = take_pending(doc)) return *r;
        return EnterStepCommand::on_text(text, doc);
    }
    bool apply_arguments(std::string_view text) override {
        if (trim(text).substr(0, 4) == "sel:") {
            add_selection_from_arguments(trim(text), selection_);
            // The test is on the whole selection and not on the helper's answer, so objects
            // gathered earlier are enough for success.
            if (selection_.empty()) return false;
            // With an order already waiting, the objects stay unconfirmed, so a further click can
            // still add to them before the order runs. Without one, the command moves on to ask
            // for the order.
            if (!pending_) confirmed_ = true;
            return true;
        }
        const std::string word = keyword(text);
        // Only front and back can be given in advance, since above and under also need a reference
        // object.
        if (word == "F" || word == "FRONT" || word == "DRAWORDERFRONT")
            pending_ = edit::DrawOrderKind::Front;
        else if (word == "B" || word == "BACK" || word == "DRAWORDERBACK")
            pending_ = edit::DrawOrderKind::Back;
        else
            return false;
        return true;
    }

private:
    // The words of the option step, in the order `choose` reads them.
    static constexpr StepKeyword kDrawOrderKeywords[] = {
        {"F", "FRONT"}, {"B", "BACK"}, {"A", "ABOVE"}, {"U", "UNDER"}};

    const Step<DrawOrderCommand>* step() const override {
        static const Step<DrawOrderCommand> kSteps[] = {
            {MsgId::kDrawOrderSelectedPrompt, Takes::Selection, &DrawOrderCommand::pick},
            {MsgId::kDrawOrderOptionPrompt, Takes::Keyword | Takes::Text, &DrawOrderCommand::choose,
             kDrawOrderKeywords},
            {MsgId::kDrawOrderReferencePrompt, Takes::Selection, &DrawOrderCommand::reference},
        };
        if (!confirmed_) return &kSteps[0];
        // order_ is filled just for above and under, so once it is set the sole thing left to ask
        // for is the reference.
        return order_ ? &kSteps[2] : &kSteps[1];
    }
    Message prompt_words(const Step<DrawOrderCommand>& s) const override {
        if (s.prompt != MsgId::kDrawOrderSelectedPrompt) return msg(s.prompt);
        if (selection_.empty()) return msg(MsgId::kTransformSelectPrompt, "DRAWORDER");
        return msg(MsgId::kDrawOrderSelectedPrompt, selection_.size());
    }
    void finish_prompt(CommandPrompt& p, const Step<DrawOrderCommand>& s) const override {
        // The options show as the letters the step takes.
        if (s.prompt == MsgId::kDrawOrderOptionPrompt) p.options = {"F", "B", "A", "U"};
    }
    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        if (input.kind == CommandInput::Kind::RightClick && !confirmed_ && !is_finished(status_))
            return confirm();
        // After confirmation a right click has no meaning of its own; a waiting order has already
        // been tried in on_input.
        return CommandResult::unhandled();
    }
    CommandResult on_enter(const Step<DrawOrderCommand>& s, cad::core::Document& doc) override {
        if (!confirmed_) return confirm();
        return EnterStepCommand::on_enter(s, doc);
    }

    // An order given with the command applies as soon as there is something to apply it to.
    std::optional<CommandResult> take_pending(cad::core::Document& doc) {
        // An empty result means that nothing was applied and the caller should carry on with its
        // input. The order itself is kept, so it can still apply once something is selected.
        if (!pending_ || selection_.empty() || is_finished(status_)) return std::nullopt;
        // The value is copied out first, because the reset on the next line destroys it. Clearing
        // it before applying makes the order good for one use.
        const auto kind = *pending_;
        pending_.reset();
        return apply({kind, {}}, doc);
    }
    CommandResult confirm() {
        // Confirming nothing leaves the command at its first step with a message, where STRETCH
        // would give up.
        if (selection_.empty()) return CommandResult::message(msg(MsgId::kSelectObjectsFirst));
        confirmed_ = true;
        return CommandResult::continued();
    }
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        pick_into_selection(doc, a.point);
        // With an order waiting, the first pick that puts an object in the selection finishes the
        // command. A miss on an empty selection leaves the order waiting for the next click.
        if (auto r = take_pending(doc)) return *r;
        return CommandResult::continued();
    }
    CommandResult choose(const StepAnswer& a, cad::core::Document& doc) {
        // The keyword number is the position in kDrawOrderKeywords, so the table and these cases
        // must change together: U is the fourth entry and arrives as 3. Plain text becomes -1 and
        // falls through to the error.
        switch (a.kind == StepAnswer::Kind::Keyword ? a.keyword : -1) {
            case 0:
                return apply({edit::DrawOrderKind::Front, {}}, doc);
            case 1:
                return apply({edit::DrawOrderKind::Back, {}}, doc);
            case 2:
                // Nothing is reordered yet: setting order_ makes step() ask for the reference
                // object.
                order_ = edit::DrawOrderKind::Above;
                return CommandResult::continued();
            case 3:
                order_ = edit::DrawOrderKind::Under;
                return CommandResult::continued();
            default:
                return CommandResult::error(msg(MsgId::kDrawOrderInvalidOption));
        }
    }
    CommandResult reference(const StepAnswer& a, cad::core::Document& doc) {
        const auto hit = pick_entity_at_point(doc, a.point.x, a.point.y);
        // A miss keeps order_, so the user can click again for the reference.
        if (!hit) return CommandResult::message(msg(MsgId::kDrawOrderNoReference));
        return apply({*order_, hit}, doc);
    }
    // All four orders end here; for front and back the request carries an empty reference.
    CommandResult apply(const edit::DrawOrderRequest& request, cad::core::Document& doc) {
        edit::reorder_entities(doc, selection_, request);
        status_ = CommandStatus::Completed;
        return CommandResult::created(finished_marker());
    }

    bool confirmed_ = false;  // the objects are chosen
    std::optional<edit::DrawOrderKind> order_;
    // Holds a front or back order given as an argument, until take_pending uses it. It is kept
    // apart from order_, which would make step() ask for a reference.
    std::optional<edit::DrawOrderKind> pending_;
};

// ---- MATCHPROP: a source, then targets that take its properties at once ----

class MatchPropCommand final : public EnterStepCommand<MatchPropCommand> {
public:
    std::string name() const override { return "MATCHPROP"; }
    // The source is shown while the targets take its properties.
    std::vector<EntityId> picked() const override { return picked_one(source_); }

private:
    const Step<MatchPropCommand>* step() const override {
        static const Step<MatchPropCommand> kPick{MsgId::kMatchPropPrompt, Takes::Selection,
                                                  &MatchPropCommand::pick};
        return &kPick;
    }
    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return end();
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }
    CommandResult on_enter(const Step<MatchPropCommand>&, cad::core::Document&) override {
        return end();
    }

    // The right click ends the command; it does not linger waiting for targets.
    CommandResult end() {
        // This also completes the command when no source was picked, in which case nothing has
        // changed.
        status_ = CommandStatus::Completed;
        return CommandResult::created(finished_marker());
    }
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        const auto hit = pick_entity_at_point(doc, a.point.x, a.point.y);
        // A click that hits nothing is ignored without a message, and the source, if there is one,
        // is kept.
        if (!hit) return CommandResult::continued();
        // The first hit becomes the source and each later one a target: clicking A, B and C gives
        // A's properties first to B and then to C. The source is not replaced during the command.
        if (!source_)
            source_ = *hit;
        else
            edit::match_properties(doc, *source_, {*hit});
        return CommandResult::continued();
    }

    std::optional<EntityId> source_;
};

// ---- STRETCH: a crossing window, a base point and a second point ----

class StretchCommand final : public EnterStepCommand<StretchCommand, SelectingCommand> {
public:
    std::string name() const override { return "STRETCH"; }
    CommandResult on_window(double x1, double y1, double x2, double y2, bool,
                            cad::core::Document& doc) override {
        // Once the points have begun, a new window must not change the objects or the box that
        // goes with them.
        if (selected_ || is_finished(status_)) return CommandResult::unhandled();
        // Stretching always takes what the window crosses; the newest window is the one whose
        // inside points move.
        selection_ = entities_in_window(doc, x1, y1, x2, y2, true);
        // The corners may come in any order, so they are sorted on each axis: a window from (10,
        // 2) to (4, 8) gives a minimum of (4, 2) and a maximum of (10, 8). The box is replaced
        // along with the selection and must keep describing the same window.
        box_min_ = {std::min(x1, x2), std::min(y1, y2)};
        box_max_ = {std::max(x1, x2), std::max(y1, y2)};
        return CommandResult::continued();
    }
    bool apply_arguments(std::string_view text) override {
        // Objects given with the command join those that move whole, since no window says which of
        // their points to move. selected_ stays false, so a window can still be added.
        return add_selection_from_arguments(text, whole_);
    }
    bool apply_selection(const std::vector<EntityId>& ids) override {
        return add_preselection(whole_, ids);
    }
    std::optional<CommandPreview> preview() const override {
        if (is_finished(status_) || !base_ || !cursor_) return std::nullopt;
        return CommandPreview{{*base_, *cursor_}, false, PreviewType::Line};
    }

private:
    const Step<StretchCommand>* step() const override {
        static const Step<StretchCommand> kSteps[] = {
            {MsgId::kStretchSelectPrompt, Takes::Selection, &StretchCommand::pick},
            {MsgId::kTransformBasePointPrompt, Takes::Point, &StretchCommand::take_base},
            {MsgId::kTransformSecondPointPrompt, Takes::Point, &StretchCommand::stretch},
        };
        if (!selected_) return &kSteps[0];
        return base_ ? &kSteps[2] : &kSteps[1];
    }
    Message prompt_words(const Step<StretchCommand>& s) const override {
        // The two point prompts are shared with other commands and need this one's name filled in.
        if (s.prompt == MsgId::kStretchSelectPrompt) return msg(s.prompt);
        return msg(s.prompt, name());
    }
    void finish_prompt(CommandPrompt& p, const Step<StretchCommand>& s) const override {
        // One crossing window says what stretches; the base point follows it.
        p.window_ends_step = s.prompt == MsgId::kStretchSelectPrompt;
    }
    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return preview() ? CommandResult::continued() : CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return confirm();
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }
    CommandResult on_enter(const Step<StretchCommand>& s, cad::core::Document& doc) override {
        if (!selected_) return confirm();
        // After the objects are confirmed Enter is left to the base class, while a right click at
        // that stage cancels through confirm.
        return EnterStepCommand::on_enter(s, doc);
    }

    // Enter or a right click ends the objects; with nothing chosen, or later, it gives up.
    CommandResult confirm() {
        // A window or picked objects alone are enough; only when both lists are empty is there
        // nothing to go on with.
        if (!selected_ && !is_finished(status_) && !(selection_.empty() && whole_.empty())) {
            selected_ = true;
            return CommandResult::continued();
        }
        cancel();
        return CommandResult::cancelled();
    }
    CommandResult pick(const StepAnswer& a, cad::core::Document& doc) {
        // A picked object has every point inside: it moves whole.
        if (auto id = pick_entity_at_point(doc, a.point.x, a.point.y)) add_unique(whole_, *id);
        return CommandResult::continued();
    }
    CommandResult take_base(const StepAnswer& a, cad::core::Document&) {
        base_ = a.point;
        return CommandResult::continued();
    }
    CommandResult stretch(const StepAnswer& a, cad::core::Document& doc) {
        const Point2D to = a.point;
        // The shift is the second point less the base point: from (2, 3) to (7, 1) it is (5, -2).
        const Point2D d{to.x - base_->x, to.y - base_->y};
        std::vector<EntityId> window_only;
        for (const auto& id : selection_) {
            // An object both picked and crossed by the window is left to the whole move. Otherwise
            // it would be shifted twice, once by the stretch and once by the move, and could be
            // counted twice. With A, B and C in the window and B picked, the stretch gets A and C.
            if (!whole_.contains(id)) window_only.push_back(id);
        }
        auto changed = edit::stretch_entities(doc, window_only, box_min_, box_max_, d);
        // The ids of both edits go into one list, so the follow-up runs once for all of them and
        // the message gives their total.
        for (const auto& id : edit::move_entities(doc, whole_, *base_, to)) changed.push_back(id);
        after_geometry_edit(doc, changed);
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kTransformDone, name(), changed.size()));
    }

    bool selected_ = false;  // the window and picks are done; the points follow
    cad::core::OrderedIdSet whole_;
    // The sorted corners of the newest window; they stay at zero when objects were picked without
    // one, and then the list to stretch is empty.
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
