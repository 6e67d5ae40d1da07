// UNDO and REDO as command objects (the engine itself steps its history when they are started),
// and GROUP: named groups of entities created, listed, deleted, added to and removed from.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "commands/select_support.h"

namespace cad::cmd {

using cad::core::EntityId;

namespace {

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
    double best_distance = std::numeric_limits<double>::infinity();
    for (const auto* e : cad::core::entities_in_current_space(doc)) {
        const auto b = cad::core::entity_bounds(*e);
        const double d = std::hypot(x - (b.min_x + b.max_x) / 2, y - (b.min_y + b.max_y) / 2);
        if (d <= reach && d < best_distance) {
            best_distance = d;
            best = cad::core::entity_id(*e);
        }
    }
    return best;
}

bool is_done_word(const std::string& word) {
    return word.empty() || word == "C" || word == chinese_text(MsgId::kWordDone) || word == "DONE";
}

class GroupCommand final : public StatusCommand {
public:
    std::string name() const override { return "GROUP"; }
    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case 0:
                p.say(msg(MsgId::kGroupOptionPrompt));
                for (const MsgId option :
                     {MsgId::kGroupOptionNew, MsgId::kGroupOptionList, MsgId::kGroupOptionDelete,
                      MsgId::kGroupOptionAdd, MsgId::kGroupOptionRemove}) {
                    p.option(msg(option));
                }
                p.requires_input = true;
                return p;
            case 1:
            case 3:
            case 4:
            case 6:
                p.say(msg(MsgId::kGroupNamePrompt));
                p.requires_input = true;
                return p;
            case 2:
                p = CommandPrompt::selecting(msg(MsgId::kGroupSelectPrompt, name_, ids_.size()));
                break;
            case 5:
                p = CommandPrompt::selecting(msg(MsgId::kGroupAddPrompt, name_));
                break;
            case 7:
                p = CommandPrompt::selecting(msg(MsgId::kGroupRemovePrompt, name_));
                break;
            default:
                return std::nullopt;
        }
        p.option(msg(MsgId::kWordDone));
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
                if (step_ == 2) return create_group(doc);
                if (step_ == 5 || step_ == 7) return finish_editing();
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ != 2 && step_ != 5 && step_ != 7)
            return CommandResult::message(msg(MsgId::kGroupChooseFirst));
        const auto hit = pick_nearest_by_centre(doc, input.x, input.y);
        if (!hit) return CommandResult::message(msg(MsgId::kNoObjectHit));
        if (step_ == 7) {
            if (doc.groups.contains(name_)) {
                auto& members =
                    core::edit_member<&core::Document::groups>(doc).at(name_).entity_ids;
                std::erase(members, *hit);
            }
            return CommandResult::continued();
        }
        add_unique(ids_, *hit);
        if (step_ == 5) {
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
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        const std::string_view typed = trim(text);
        const std::string word = upper(typed);
        switch (step_) {
            case 0:
                if (word == "?" || word == "L" || word == "LIST" ||
                    word == chinese_text(MsgId::kGroupOptionList))
                    return list(doc);
                if (word == "N" || word == "NEW" || word == "CREATE" ||
                    word == chinese_text(MsgId::kGroupOptionNew))
                    return go(1);
                if (word == "D" || word == "DELETE" ||
                    word == chinese_text(MsgId::kGroupOptionDelete))
                    return go(3);
                if (word == "A" || word == "ADD" || word == chinese_text(MsgId::kGroupOptionAdd))
                    return go(4);
                if (word == "R" || word == "REMOVE" ||
                    word == chinese_text(MsgId::kGroupOptionRemove))
                    return go(6);
                if (!typed.empty() && !ids_.empty()) {
                    name_ = std::string(typed);
                    return create_group(doc);
                }
                return CommandResult::error(msg(MsgId::kUnknownOptionPlain));
            case 1:
                if (typed.empty()) return CommandResult::error(msg(MsgId::kGroupNameEmpty));
                name_ = std::string(typed);
                if (!ids_.empty()) return create_group(doc);
                return go(2);
            case 2:
                if (is_done_word(word)) return create_group(doc);
                return CommandResult::error(msg(MsgId::kGroupPickOrDone));
            case 3: {
                if (typed.empty()) return CommandResult::error(msg(MsgId::kGroupNameEmpty));
                const std::string group(typed);
                if (!doc.groups.contains(group))
                    return CommandResult::error(fmt::format("key not found: {}", group));
                core::edit_member<&core::Document::groups>(doc).erase(group);
                status_ = CommandStatus::Completed;
                step_ = 8;
                return CommandResult::message(msg(MsgId::kGroupDeleted, group));
            }
            case 4:
            case 6: {
                if (typed.empty()) return CommandResult::error(msg(MsgId::kGroupNameEmpty));
                const std::string group(typed);
                if (!doc.groups.count(group))
                    return CommandResult::error(msg(MsgId::kGroupMissing, group));
                name_ = group;
                return go(step_ == 4 ? 5 : 7);
            }
            case 5:
            case 7:
                if (is_done_word(word)) return finish_editing();
                return CommandResult::error(msg(MsgId::kGroupPickOrDone));
            default:
                return CommandResult::unhandled();
        }
    }
    bool apply_arguments(std::string_view text) override {
        const bool added = add_selection_from_arguments(text, ids_);
        if (added && step_ == 0) step_ = 1;
        return added;
    }

private:
    CommandResult go(int step) {
        step_ = step;
        return CommandResult::continued();
    }
    CommandResult create_group(cad::core::Document& doc) {
        if (name_.empty()) return CommandResult::error(msg(MsgId::kGroupNameEmpty));
        if (ids_.empty()) return CommandResult::message(msg(MsgId::kGroupNeedsObject));
        if (doc.groups.count(name_))
            return CommandResult::error(fmt::format("group '{}' already exists", name_));
        cad::core::Group group;
        group.name = name_;
        group.entity_ids = ids_;
        core::edit_member<&core::Document::groups>(doc).emplace(name_, std::move(group));
        status_ = CommandStatus::Completed;
        step_ = 8;
        return CommandResult::created(finished_marker());
    }
    CommandResult finish_editing() {
        status_ = CommandStatus::Completed;
        step_ = 8;
        return CommandResult::created(finished_marker());
    }
    CommandResult list(const cad::core::Document& doc) {
        status_ = CommandStatus::Completed;
        step_ = 8;
        if (doc.groups.empty()) return CommandResult::message(msg(MsgId::kGroupNoneNamed));
        std::vector<Message> lines;
        for (const auto& [group, record] : doc.groups) {  // std::map: names in byte order
            if (!lines.empty()) lines.push_back(msg(MsgId::kNewline));
            lines.push_back(msg(MsgId::kGroupListRow, group, record.entity_ids.size()));
        }
        return CommandResult::message(msg(MsgId::kGroupList, concat(std::move(lines))));
    }

    std::string name_;
    std::vector<EntityId> ids_;
    int step_ = 0;  // 0 option, 1 new name, 2 pick, 3 delete name, 4/5 add, 6/7 remove, 8 done
};

}  // namespace

std::unique_ptr<Command> make_undo() { return std::make_unique<HistoryCommand>(false); }
std::unique_ptr<Command> make_redo() { return std::make_unique<HistoryCommand>(true); }
std::unique_ptr<Command> make_group() { return std::make_unique<GroupCommand>(); }

}  // namespace cad::cmd
