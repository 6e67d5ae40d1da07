// UNDO and REDO as command objects (the engine itself steps its history when they are started),
// and GROUP: named groups of entities created, listed, deleted, added to and removed from.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/cmd/steps.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "commands/select_support.h"

namespace cad::cmd {

using cad::core::EntityId;

namespace {

using cad::core::Document;

// Steps are named `cmd::Step`: another command file built in the same unity batch may declare
// a `Step` of its own in its anonymous namespace.

// The engine answers the words UNDO, U and REDO from its own history before any object runs;
// the objects only say what is happening while they live.
class HistoryCommand final : public StatusCommand {
public:
    explicit HistoryCommand(bool redo) : redo_(redo) {}
    std::string name() const override { return redo_ ? "REDO" : "UNDO"; }
    std::optional<CommandPrompt> prompt() const override {
        if (status_ != CommandStatus::Active) return std::nullopt;
        CommandPrompt p;
        p.message = redo_ ? "Redoing last operation..." : "Undoing last operation...";
        return p;
    }
    // Nothing is stepped here: input of every kind is answered Unhandled, and Cancel ends the
    // object first.
    CommandResult on_input(const CommandInput& input, cad::core::Document&) override {
        if (input.kind == CommandInput::Kind::Cancel) cancel();
        return CommandResult::unhandled();
    }

private:
    bool redo_;
};

// The entity whose box centre is nearest to the point within 3 units, in drawing order (a later
// one only when strictly nearer).
std::optional<EntityId> pick_nearest_by_centre(const cad::core::Document& doc, double x, double y) {
    const double reach = 3.0;
    std::optional<EntityId> best;
    // Starting at infinity lets the first entity within reach win without a separate test for an
    // empty best.
    double best_distance = std::numeric_limits<double>::infinity();
    for (const auto* e : cad::core::entities_in_current_space(doc)) {
        const auto b = cad::core::entity_bounds(*e);
        // The distance runs to the middle of the box, not to the drawn shape. For a box from (0,0)
        // to (4,2) the centre is (2,1), so a click at (2,4) is exactly 3 away and still counts; a
        // click on the corner of a 10 by 10 box is about 7.07 away and misses.
        const double d = std::hypot(x - (b.min_x + b.max_x) / 2, y - (b.min_y + b.max_y) / 2);
        if (d <= reach && d < best_distance) {
            best_distance = d;
            best = cad::core::entity_id(*e);
        }
    }
    return best;
}

// The options of GROUP, in the order the prompt lists them; CREATE and ? are second words.
constexpr StepKeyword kGroupOptions[] = {
    {"N", "NEW", MsgId::kGroupOptionNew, MsgId::kGroupOptionNew},
    {"L", "LIST", MsgId::kGroupOptionList, MsgId::kGroupOptionList},
    {"D", "DELETE", MsgId::kGroupOptionDelete, MsgId::kGroupOptionDelete},
    {"A", "ADD", MsgId::kGroupOptionAdd, MsgId::kGroupOptionAdd},
    {"R", "REMOVE", MsgId::kGroupOptionRemove, MsgId::kGroupOptionRemove},
    {"CREATE", {}},
    {"?", {}},
};
// The values are positions in kGroupOptions, so the two lists must keep the same order. The last
// word, ?, has index 6 and no name here; choose handles it in its default case.
enum GroupOptionWord { kGroupNew, kGroupList, kGroupDelete, kGroupAdd, kGroupRemove, kGroupCreate };

// C, DONE or 完成 ends the picks, as Enter and a right click do.
constexpr StepKeyword kGroupDone[] = {{"C", "DONE", MsgId::kWordDone, MsgId::kWordDone}};

// GROUP: an option, then a group name and, for a new group or one added to or removed from,
// the picks until Done. A name typed at the options with objects pre-selected makes that group.
// Clicks before the picks are answered with a reply.
class GroupCommand final : public EnterStepCommand<GroupCommand> {
public:
    std::string name() const override { return "GROUP"; }
    std::vector<EntityId> picked() const override {
        // A finished command reports no picks, though ids_ still holds them.
        if (is_finished(status())) return {};
        return ids_.ids();
    }

    bool apply_arguments(std::string_view text) override {
        const bool added = add_selection_from_arguments(text, ids_);
        // Objects given with the command skip the options and go straight to naming a new group. A
        // step other than the options is left alone.
        if (added && at_ == &kOption) at_ = &kNewName;
        return added;
    }

private:
    const cmd::Step<GroupCommand>* step() const override { return at_; }

    Message prompt_words(const cmd::Step<GroupCommand>& s) const override {
        // Steps are recognised by address. Only the new group's prompt takes the number of picks
        // so far, so its words change as ids_ grows.
        if (&s == &kNewPicks) return msg(s.prompt, name_, ids_.size());
        if (&s == &kAddPicks || &s == &kRemovePicks) return msg(s.prompt, name_);
        return msg(s.prompt);
    }

    // Every step takes a click and typed words, but asks only for what it wants.
    void finish_prompt(CommandPrompt& p, const cmd::Step<GroupCommand>& s) const override {
        if (takes(s.accepts, Takes::Selection))
            p.requires_input = false;
        else
            p.requires_point = false;
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // A new group exists only in name_ and ids_ until this point, so it must be
                // written now. Adding and removing change the group at each pick, which leaves
                // only the status to set.
                if (at_ == &kNewPicks) return create_group(doc);
                if (at_ == &kAddPicks || at_ == &kRemovePicks) return finish();
                return CommandResult::unhandled();
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult choose(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point)
            return CommandResult::message(msg(MsgId::kGroupChooseFirst));
        if (a.kind == StepAnswer::Kind::Keyword) {
            switch (a.keyword) {
                case kGroupNew:
                case kGroupCreate:
                    // NEW and CREATE differ as words but lead to the same step.
                    return go(&kNewName);
                case kGroupDelete:
                    return go(&kDeleteName);
                case kGroupAdd:
                    return go(&kAddName);
                case kGroupRemove:
                    return go(&kRemoveName);
                default:
                    // LIST and ? both arrive here.
                    return list(doc);
            }
        }
        if (!a.text.empty() && !ids_.empty()) {
            name_ = std::string(a.text);
            return create_group(doc);
        }
        return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
    }

    CommandResult take_new_name(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point)
            return CommandResult::message(msg(MsgId::kGroupChooseFirst));
        if (a.text.empty()) return CommandResult::error(msg(MsgId::kGroupNameEmpty));
        name_ = std::string(a.text);
        // With objects already selected there is nothing left to pick. If the name is taken,
        // create_group answers with an error and this step stays current, so another name can be
        // typed.
        if (!ids_.empty()) return create_group(doc);
        return go(&kNewPicks);
    }

    CommandResult take_deleted_name(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point)
            return CommandResult::message(msg(MsgId::kGroupChooseFirst));
        if (a.text.empty()) return CommandResult::error(msg(MsgId::kGroupNameEmpty));
        const std::string group(a.text);
        // The name is checked by a plain read first; edit_member is called only when there is a
        // group to erase.
        if (!doc.groups.contains(group))
            return CommandResult::error(msg(MsgId::kGroupNotFound, group));
        core::edit_member<&core::Document::groups>(doc).erase(group);
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kGroupDeleted, group));
    }

    // The group whose members are added or removed next.
    CommandResult take_edited_name(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point)
            return CommandResult::message(msg(MsgId::kGroupChooseFirst));
        if (a.text.empty()) return CommandResult::error(msg(MsgId::kGroupNameEmpty));
        const std::string group(a.text);
        if (!doc.groups.count(group)) return CommandResult::error(msg(MsgId::kGroupMissing, group));
        name_ = group;
        // Both name steps share this handler, and at_ still tells which one was answered. It has
        // to be read before go replaces it.
        return go(at_ == &kAddName ? &kAddPicks : &kRemovePicks);
    }

    // Serves all three pick steps, with at_ deciding what a hit does. Done or empty text ends the
    // picks; other text is an error that leaves the step and the earlier picks as they are.
    CommandResult pick(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Point) {
            if (a.kind != StepAnswer::Kind::Keyword && !a.text.empty())
                return CommandResult::error(msg(MsgId::kGroupPickOrDone));
            return at_ == &kNewPicks ? create_group(doc) : finish();
        }
        // The search covers the whole current space, not just the members of the group.
        const auto hit = pick_nearest_by_centre(doc, a.point.x, a.point.y);
        if (!hit) return CommandResult::message(msg(MsgId::kNoObjectHit));
        if (at_ == &kRemovePicks) {
            // The group is looked up again at each pick because at() would throw if the name were
            // no longer there.
            if (doc.groups.contains(name_)) {
                auto& members =
                    core::edit_member<&core::Document::groups>(doc).at(name_).entity_ids;
                // Erasing an entity that is not a member changes nothing, and a group that loses
                // its last member stays in the document with an empty list.
                std::erase(members, *hit);
            }
            return CommandResult::continued();
        }
        // Picks to be added are kept here too, so picked() reports them; removed entities never
        // enter ids_.
        add_unique(ids_, *hit);
        if (at_ == &kAddPicks) {
            // Membership is tested by reading, and edit access is taken only for an entity the
            // group lacks. Picking the same entity twice therefore adds it once and makes no
            // second edit.
            if (auto it = doc.groups.find(name_);
                it != doc.groups.end() &&
                std::find(it->second.entity_ids.begin(), it->second.entity_ids.end(), *hit) ==
                    it->second.entity_ids.end()) {
                core::edit_member<&core::Document::groups>(doc).at(name_).entity_ids.push_back(
                    *hit);
            }
        }
        return CommandResult::continued();
    }

    CommandResult go(const cmd::Step<GroupCommand>* next) {
        at_ = next;
        return CommandResult::continued();
    }
    // All checks come before the edit, and a failed one leaves status_, at_ and ids_ untouched.
    // Done with nothing picked, for example, gives a message and the picks go on.
    CommandResult create_group(Document& doc) {
        if (name_.empty()) return CommandResult::error(msg(MsgId::kGroupNameEmpty));
        if (ids_.empty()) return CommandResult::message(msg(MsgId::kGroupNeedsObject));
        if (doc.groups.count(name_)) return CommandResult::error(msg(MsgId::kGroupExists, name_));
        cad::core::Group group;
        group.name = name_;
        group.entity_ids = ids_.ids();
        // emplace would silently keep an existing group of this name, so the check above is what
        // lets the user know.
        core::edit_member<&core::Document::groups>(doc).emplace(name_, std::move(group));
        return finish();
    }
    CommandResult finish() {
        status_ = CommandStatus::Completed;
        return CommandResult::created(finished_marker());
    }
    CommandResult list(const Document& doc) {
        // Listing ends the command whether or not there are groups to show.
        status_ = CommandStatus::Completed;
        if (doc.groups.empty()) return CommandResult::message(msg(MsgId::kGroupNoneNamed));
        std::vector<Message> lines;
        for (const auto& [group, record] : doc.groups) {  // std::map: names in byte order
            // The break goes before each row except the first, so two groups give row, break, row
            // with nothing trailing.
            if (!lines.empty()) lines.push_back(msg(MsgId::kNewline));
            lines.push_back(msg(MsgId::kGroupListRow, group, record.entity_ids.size()));
        }
        return CommandResult::message(msg(MsgId::kGroupList, concat(std::move(lines))));
    }

    // Name steps accept points so that a click reaches the handler and gets its reply.
    static constexpr Takes kGroupName = Takes::Point | Takes::Text;
    // Text is accepted besides the Done words so that a mistyped word reaches pick and is answered
    // there.
    static constexpr Takes kGroupPicks = Takes::Selection | Takes::Keyword | Takes::Text;
    // The steps are static because at_ holds their addresses and the handlers compare them; each
    // must stay one distinct object.
    static constexpr cmd::Step<GroupCommand> kOption{MsgId::kGroupOptionPrompt,
                                                     kGroupName | Takes::Keyword,
                                                     &GroupCommand::choose, kGroupOptions};
    static constexpr cmd::Step<GroupCommand> kNewName{MsgId::kGroupNamePrompt, kGroupName,
                                                      &GroupCommand::take_new_name};
    static constexpr cmd::Step<GroupCommand> kNewPicks{MsgId::kGroupSelectPrompt, kGroupPicks,
                                                       &GroupCommand::pick, kGroupDone};
    static constexpr cmd::Step<GroupCommand> kDeleteName{MsgId::kGroupNamePrompt, kGroupName,
                                                         &GroupCommand::take_deleted_name};
    static constexpr cmd::Step<GroupCommand> kAddName{MsgId::kGroupNamePrompt, kGroupName,
                                                      &GroupCommand::take_edited_name};
    static constexpr cmd::Step<GroupCommand> kAddPicks{MsgId::kGroupAddPrompt, kGroupPicks,
                                                       &GroupCommand::pick, kGroupDone};
    // Equal to kAddName in every field. Only its address sends take_edited_name on to the removing
    // picks, so the two cannot be merged.
    static constexpr cmd::Step<GroupCommand> kRemoveName{MsgId::kGroupNamePrompt, kGroupName,
                                                         &GroupCommand::take_edited_name};
    static constexpr cmd::Step<GroupCommand> kRemovePicks{MsgId::kGroupRemovePrompt, kGroupPicks,
                                                          &GroupCommand::pick, kGroupDone};

    // Set by a name step before picking starts; pick and create_group rely on it.
    std::string name_;
    // Objects selected beforehand and those clicked for a new or growing group, without repeats; a
    // new group takes its members from here.
    cad::core::OrderedIdSet ids_;
    // The current step, never null; it changes only through go and apply_arguments.
    const cmd::Step<GroupCommand>* at_ = &kOption;
};

}  // namespace

std::unique_ptr<Command> make_undo() { return std::make_unique<HistoryCommand>(false); }
std::unique_ptr<Command> make_redo() { return std::make_unique<HistoryCommand>(true); }
std::unique_ptr<Command> make_group() { return std::make_unique<GroupCommand>(); }

}  // namespace cad::cmd
