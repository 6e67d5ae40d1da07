// BEDIT (a session on one block definition through a picked reference: add lines, circles,
// polylines and attribute definitions, delete and move members; save keeps every change, and
// closing without saving takes every change back), DYNBLOCK (switches the visibility state of a
// dynamic block) and XCLIP (clips a block reference to a rectangle or polygon).
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "cad/cmd/command.h"
#include "cad/cmd/command_helpers.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/edit/blocks.h"
#include "cad/edit/transform.h"
#include "cad/geom/boundary_path.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// The block reference whose insertion point is nearest the point, within `reach`; a later one
// only when strictly nearer.
std::optional<EntityId> nearest_reference(const Document& doc, double x, double y, double reach) {
    std::optional<EntityId> best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* b = entity_if<BlockEntity>(e);
        if (!b) continue;
        const double d = std::hypot(b->insert_point.x - x, b->insert_point.y - y);
        if (d <= reach && d < best_d) {
            best_d = d;
            best = b->props.id;
        }
    }
    return best;
}

// World points of the picked reference and the block's own coordinates, both ways.
struct BlockFrame {
    Point3D insert, base;
    double sx = 1, sy = 1, rotation = 0;

    Point2D to_block(double x, double y) const {
        const double dx = x - insert.x, dy = y - insert.y;
        const double c = std::cos(-rotation), s = std::sin(-rotation);
        const double lx = (c * dx - s * dy) / sx, ly = (s * dx + c * dy) / sy;
        return {base.x + lx, base.y + ly};
    }
    double to_block_length(double d) const { return d / std::fabs(sx); }
};

class BeditCommand final : public StatusCommand {
public:
    std::string name() const override { return "BEDIT"; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (!open_) {
            // A block name may be typed instead of a pick.
            CommandPrompt pick = CommandPrompt::point(msg(MsgId::kBeditPickPrompt));
            pick.requires_input = true;
            return pick;
        }
        CommandPrompt p;
        switch (tool_) {
            case Tool::AttTag:
                p.say(msg(MsgId::kBeditAttTagPrompt));
                p.requires_input = true;
                return p;
            case Tool::AttPrompt:
                p.say(msg(MsgId::kBeditAttPromptPrompt));
                p.requires_input = true;
                return p;
            case Tool::AttDefault:
                p.say(msg(MsgId::kBeditAttDefaultPrompt));
                p.requires_input = true;
                return p;
            default:
                break;
        }
        Message message;
        switch (tool_) {
            case Tool::Line:
                message = msg(points_.empty() ? MsgId::kBeditLineStartPrompt
                                              : MsgId::kBeditLineEndPrompt);
                break;
            case Tool::Circle:
                message = msg(points_.empty() ? MsgId::kBeditCircleCenterPrompt
                                              : MsgId::kBeditCircleRadiusPrompt);
                break;
            case Tool::Pline:
                message = msg(points_.empty() ? MsgId::kBeditPlineFirstPrompt
                                              : MsgId::kBeditPlineNextPrompt);
                break;
            case Tool::Delete:
                message = msg(MsgId::kBeditDeletePrompt);
                break;
            case Tool::Move:
                message = msg(moving_ ? MsgId::kBeditMoveTarget : MsgId::kBeditMovePickPrompt);
                break;
            case Tool::AttPoint:
                message = msg(MsgId::kBeditAttPointPrompt);
                break;
            default:
                message = msg(MsgId::kBeditToolPrompt, block_.empty() ? "?" : block_);
        }
        p = CommandPrompt::point(message);
        p.options = {"LINE", "CIRCLE", "PLINE", "ATTDEF", "Delete", "Move", "Save", "Cancel"};
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                return close_without_saving(doc);
            case CommandInput::Kind::RightClick:
                if (!open_) {
                    cancel();
                    return CommandResult::cancelled();
                }
                if (tool_ == Tool::Pline && points_.size() >= 2) return finish_pline(doc, true);
                return save();
            case CommandInput::Kind::Point:
                break;
        }
        if (!open_) {
            auto id = nearest_reference(doc, input.x, input.y, 25.0);
            if (!id) return CommandResult::error(msg(MsgId::kBeditNoReference));
            return open(doc, entity_get<BlockEntity>(*get_entity(std::as_const(doc), *id)));
        }
        const Point2D p = frame_.to_block(input.x, input.y);
        switch (tool_) {
            case Tool::Line:
                if (points_.empty()) {
                    points_.push_back(p);
                    return CommandResult::continued();
                }
                add_member(doc, Entity{new_line({points_[0].x, points_[0].y, 0}, {p.x, p.y, 0})});
                points_.clear();
                tool_ = Tool::None;
                return CommandResult::message(msg(MsgId::kBeditLineAdded, block_));
            case Tool::Circle: {
                if (points_.empty()) {
                    points_.push_back(p);
                    return CommandResult::continued();
                }
                const double r = std::hypot(p.x - points_[0].x, p.y - points_[0].y);
                if (!(r > 0)) return CommandResult::error(msg(MsgId::kBeditRadiusNotPositive));
                add_member(doc, Entity{new_circle({points_[0].x, points_[0].y, 0}, r)});
                points_.clear();
                tool_ = Tool::None;
                return CommandResult::message(msg(MsgId::kBeditCircleAdded, block_));
            }
            case Tool::Pline:
                points_.push_back(p);
                return CommandResult::continued();
            case Tool::Delete:
                return delete_at(doc, p);
            case Tool::Move:
                return move_at(doc, p);
            case Tool::AttPoint:
                return place_attribute(doc, p);
            default:
                return CommandResult::message(msg(MsgId::kBeditChooseToolFirst));
        }
    }

    CommandResult on_text(std::string_view raw, Document& doc) override {
        if (!open_) {
            // The block can be named instead of picking a reference of it.
            const std::string typed(trim(raw));
            if (typed.empty()) return CommandResult::unhandled();
            for (const Entity* e : collect_entities_in_order(doc)) {
                if (const auto* b = entity_if<BlockEntity>(e); b && b->name == typed)
                    return open(doc, *b);
            }
            if (const BlockDefinition* def = find_block_definition(doc, typed)) {
                BlockEntity at_base = new_block_entity(typed, def->base_point, {});
                return open(doc, at_base);
            }
            return CommandResult::error(msg(MsgId::kBeditNoDefinition));
        }
        if (tool_ == Tool::AttTag || tool_ == Tool::AttPrompt || tool_ == Tool::AttDefault)
            return attribute_text(std::string(trim(raw)));
        const std::string w = keyword(raw);
        if (w.empty()) {
            if (tool_ == Tool::Pline && points_.size() >= 2) return finish_pline(doc, false);
            return save();
        }
        points_.clear();
        moving_.reset();
        if (w == "L" || w == "LINE") return pick_tool(Tool::Line, MsgId::kBeditLineTool);
        if (w == "C" || w == "CIRCLE") return pick_tool(Tool::Circle, MsgId::kBeditCircleTool);
        if (w == "P" || w == "PLINE" || w == "POLYLINE")
            return pick_tool(Tool::Pline, MsgId::kBeditPlineTool);
        if (w == "A" || w == "ATT" || w == "ATTDEF") {
            tool_ = Tool::AttTag;
            return CommandResult::continued();
        }
        if (w == "D" || w == "DELETE") return pick_tool(Tool::Delete, MsgId::kBeditDeleteTool);
        if (w == "M" || w == "MOVE") return pick_tool(Tool::Move, MsgId::kBeditMoveTool);
        if (w == "S" || w == "SAVE") return save();
        if (w == "ESC" || w == "CANCEL") return close_without_saving(doc);
        return CommandResult::unhandled();
    }

    void discard(Document& doc) override {
        if (open_ && !is_finished(status_)) restore(doc);
    }

private:
    enum class Tool {
        None,
        Line,
        Circle,
        Pline,
        Delete,
        Move,
        AttTag,
        AttPrompt,
        AttDefault,
        AttPoint
    };

    CommandResult pick_tool(Tool tool, MsgId message) {
        tool_ = tool;
        return CommandResult::message(msg(message));
    }

    CommandResult open(Document& doc, const BlockEntity& ref) {
        const BlockDefinition* def = find_block_definition(doc, ref.name);
        if (!def) {
            cancel();
            return CommandResult::error(msg(MsgId::kBeditNoDefinition));
        }
        if (def->is_xref) {
            cancel();
            return CommandResult::error(msg(MsgId::kBeditXref));
        }
        block_ = ref.name;
        frame_ = {ref.insert_point, def->base_point, ref.scale_x == 0 ? 1 : ref.scale_x,
                  ref.scale_y == 0 ? 1 : ref.scale_y, ref.rotation};
        original_members_ = def->entity_ids;
        for (const EntityId& id : def->entity_ids) {
            if (const Entity* e = get_entity(std::as_const(doc), id))
                original_records_.push_back(*e);
        }
        if (auto it = doc.block_attribute_definitions.find(block_);
            it != doc.block_attribute_definitions.end())
            original_attributes_ = it->second;
        open_ = true;
        status_ = CommandStatus::Running;
        return CommandResult::message(msg(MsgId::kBeditOpened, block_));
    }

    std::vector<EntityId> members(const Document& doc) const {
        const BlockDefinition* def = find_block_definition(doc, block_);
        return def ? def->entity_ids : std::vector<EntityId>{};
    }

    void add_member(Document& doc, Entity e) {
        apply_current_properties(doc, e);
        const EntityId id = add_entity(doc, std::move(e));
        auto list = members(doc);
        list.push_back(id);
        edit::replace_block_members(doc, block_, std::move(list));
    }

    CommandResult finish_pline(Document& doc, bool closed) {
        std::vector<Point3D> vertices;
        for (const auto& p : points_) vertices.push_back({p.x, p.y, 0});
        add_member(doc, Entity{new_polyline(std::move(vertices), closed)});
        points_.clear();
        tool_ = Tool::None;
        return CommandResult::message(msg(MsgId::kBeditPolylineAdded, block_));
    }

    // The member nearest the point (by its box), within a few units of the block's space.
    std::optional<EntityId> member_at(const Document& doc, Point2D p) const {
        std::optional<EntityId> best;
        double best_d = frame_.to_block_length(5.0);
        for (const EntityId& id : members(doc)) {
            const Entity* e = get_entity(doc, id);
            if (!e) continue;
            const Bounds b = entity_bounds(*e);
            const double dx = std::max({b.min_x - p.x, 0.0, p.x - b.max_x});
            const double dy = std::max({b.min_y - p.y, 0.0, p.y - b.max_y});
            const double d = std::hypot(dx, dy);
            if (d <= best_d) {
                best_d = d;
                best = id;
            }
        }
        return best;
    }

    CommandResult delete_at(Document& doc, Point2D p) {
        auto list = members(doc);
        if (list.empty()) return CommandResult::message(msg(MsgId::kBeditEmpty));
        auto hit = member_at(doc, p);
        if (!hit) return CommandResult::message(msg(MsgId::kBeditNothingNear));
        std::erase(list, *hit);
        edit::replace_block_members(doc, block_, std::move(list));
        return CommandResult::message(msg(MsgId::kBeditDeleted, block_));
    }

    CommandResult move_at(Document& doc, Point2D p) {
        if (!moving_) {
            auto hit = member_at(doc, p);
            if (!hit) return CommandResult::message(msg(MsgId::kBeditMoveNothingNear));
            moving_ = *hit;
            move_from_ = p;
            return CommandResult::message(msg(MsgId::kBeditMoveTarget));
        }
        const EntityId id = *moving_;
        moving_.reset();
        if (!get_entity(std::as_const(doc), id))
            return CommandResult::message(msg(MsgId::kBeditMoveGone));
        Entity* e = get_entity(doc, id);
        edit::transform_record(
            *e, edit::PlaneMap::translation({p.x - move_from_.x, p.y - move_from_.y}));
        reindex_entity(doc, id);
        return CommandResult::message(msg(MsgId::kBeditMoved, block_));
    }

    CommandResult attribute_text(const std::string& text) {
        switch (tool_) {
            case Tool::AttTag:
                if (text.empty()) return CommandResult::error(msg(MsgId::kAttdefTagEmpty));
                att_tag_ = upper(text);
                tool_ = Tool::AttPrompt;
                return CommandResult::continued();
            case Tool::AttPrompt:
                att_prompt_ = text;
                tool_ = Tool::AttDefault;
                return CommandResult::continued();
            default:
                att_default_ = text;
                tool_ = Tool::AttPoint;
                return CommandResult::continued();
        }
    }

    CommandResult place_attribute(Document& doc, Point2D p) {
        std::vector<BlockAttributeDefinition> list;
        if (auto it = doc.block_attribute_definitions.find(block_);
            it != doc.block_attribute_definitions.end())
            list = it->second;
        list.push_back({{p.x, p.y, 0}, 2.5, 0, att_tag_, att_prompt_, att_default_});
        put_block_attribute_definitions(doc, block_, std::move(list));
        tool_ = Tool::None;
        return CommandResult::message(msg(MsgId::kBeditAttributeAdded, att_tag_, block_));
    }

    CommandResult save() {
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kBeditSaved, block_));
    }

    CommandResult close_without_saving(Document& doc) {
        const bool was_open = open_;
        if (open_) restore(doc);
        status_ = CommandStatus::Cancelled;
        if (!was_open) return CommandResult::cancelled();
        return CommandResult::message(msg(MsgId::kBeditCancelled, block_));
    }

    // Every member as it was when the session opened: added ones erased, deleted ones filed
    // again, changed ones put back; the attribute definitions too.
    void restore(Document& doc) {
        for (const Entity& e : original_records_) {
            const EntityId& id = entity_id(e);
            const Entity* now = get_entity(std::as_const(doc), id);
            if (!now) {
                add_entity(doc, e);
            } else if (!(*now == e)) {
                replace_entity(doc, id, e);
            }
        }
        edit::replace_block_members(doc, block_, original_members_);
        const auto it = doc.block_attribute_definitions.find(block_);
        const bool had = !original_attributes_.empty();
        if (it != doc.block_attribute_definitions.end() && it->second != original_attributes_) {
            if (had) {
                put_block_attribute_definitions(doc, block_, original_attributes_);
            } else {
                edit_member<&Document::block_attribute_definitions>(doc).erase(block_);
            }
        }
        open_ = false;
    }

    bool open_ = false;
    std::string block_;
    BlockFrame frame_;
    Tool tool_ = Tool::None;
    std::vector<Point2D> points_;
    std::optional<EntityId> moving_;
    Point2D move_from_;
    std::string att_tag_, att_prompt_, att_default_;
    std::vector<EntityId> original_members_;
    std::vector<Entity> original_records_;
    std::vector<BlockAttributeDefinition> original_attributes_;
};

// The names of the visibility states of the block's parameter "visibility", in order.
std::vector<std::string> visibility_state_names(const Document& doc, const std::string& block) {
    std::vector<std::string> out;
    const DynamicBlockData* data = dynamic_block_definition(doc, block);
    if (!data) return out;
    for (const auto& [name, param] : data->parameters) {
        if (param.kind != DynamicBlockParameter::kVisibility) continue;
        for (const auto& st : param.states) out.push_back(st.name);
    }
    return out;
}

std::optional<Message> set_visibility_state(Document& doc, const std::string& block,
                                            const std::string& parameter,
                                            const std::string& state) {
    const DynamicBlockData* data = dynamic_block_definition(doc, block);
    if (!data) return msg(MsgId::kDynblockNotFound, block);
    auto it = data->parameters.find(parameter);
    if (it == data->parameters.end() || it->second.kind != DynamicBlockParameter::kVisibility)
        return msg(MsgId::kDynblockSetFailed,
                   msg(MsgId::kDynblockNotVisibilityParameter, parameter));
    const auto& states = it->second.states;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].name != state) continue;
        edit_member<&Document::dynamic_blocks>(doc)[block].parameters[parameter].current =
            static_cast<std::uint32_t>(i);
        return std::nullopt;
    }
    return msg(MsgId::kDynblockSetFailed, msg(MsgId::kDynblockStateNotFound, state));
}

class DynblockCommand final : public StatusCommand {
public:
    std::string name() const override { return "DYNBLOCK"; }
    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (!selected_) return CommandPrompt::point(msg(MsgId::kDynblockPickPrompt));
        CommandPrompt p;
        p.say(msg(MsgId::kDynblockStatePrompt));
        p.requires_input = true;
        return p;
    }
    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        if (selected_) return CommandResult::error(msg(MsgId::kDynblockExpectedText));
        auto id = nearest_reference(doc, input.x, input.y, 5.0);
        if (!id) return CommandResult::error(msg(MsgId::kDynblockNoReference));
        const auto& ref = entity_get<BlockEntity>(*get_entity(std::as_const(doc), *id));
        if (!dynamic_block_definition(doc, ref.name)) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::error(msg(MsgId::kDynblockNotDynamic, ref.name));
        }
        block_ = ref.name;
        selected_ = true;
        status_ = CommandStatus::Running;
        std::string states;
        for (const auto& n : visibility_state_names(doc, block_))
            states += (states.empty() ? "" : ", ") + n;
        return CommandResult::message(msg(MsgId::kDynblockSelected, block_, states));
    }
    CommandResult on_number(double value, Document& doc) override {
        return on_text(number_text(value), doc);
    }
    CommandResult on_text(std::string_view raw, Document& doc) override {
        if (!selected_) return CommandResult::error(msg(MsgId::kDynblockExpectedPoint));
        const std::string text(trim(raw));
        std::string_view digits = text;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        const bool index = !digits.empty() && digits.size() <= 9 &&
                           digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (index) {
            const std::size_t i = std::stoul(std::string(digits));
            const DynamicBlockData* data = dynamic_block_definition(doc, block_);
            std::optional<Message> err;
            if (!data) {
                err = msg(MsgId::kDynblockNotFound, block_);
            } else if (auto it = data->parameters.find("visibility");
                       it == data->parameters.end()) {
                err = msg(MsgId::kDynblockParameterNotFound, "visibility");
            } else if (it->second.kind != DynamicBlockParameter::kVisibility) {
                err = msg(MsgId::kDynblockNotVisibilityParameter, "visibility");
            } else if (i >= it->second.states.size()) {
                err = msg(MsgId::kDynblockIndexOutOfRange, i);
            } else {
                err = set_visibility_state(doc, block_, "visibility", it->second.states[i].name);
            }
            if (err) {
                status_ = CommandStatus::Cancelled;
                return CommandResult::error(msg(MsgId::kDynblockSetByIndexFailed, *err));
            }
            status_ = CommandStatus::Completed;
            return CommandResult::message(msg(MsgId::kDynblockSwitchedIndex, i));
        }
        if (auto err = set_visibility_state(doc, block_, "visibility", text)) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::error(msg(MsgId::kDynblockSetNamedFailed, text, *err));
        }
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kDynblockSwitchedNamed, text));
    }

private:
    bool selected_ = false;
    std::string block_;
};

// XCLIP: the clip of a block reference, kept on the reference itself (boundary in drawing
// coordinates, inverted and on/off flags), so that it travels with the reference when it is
// copied, saved or undone.
class XclipCommand final : public StatusCommand {
public:
    enum class Option { Select, NewRectangle, NewPolygon, Invert, On, Off, Delete };

    std::string name() const override { return "XCLIP"; }
    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPrompt p;
        switch (step_) {
            case 0:
                p = CommandPrompt::selecting(msg(MsgId::kXclipSelectPrompt));
                p.requires_input = true;
                return p;
            case 1:
                p.say(msg(MsgId::kXclipOptionPrompt));
                p.options = {"S", "NR", "NP", "I", "ON", "OFF", "D"};
                p.requires_input = true;
                return p;
            case 2:
                return CommandPrompt::point(msg(MsgId::kXclipFirstCornerPrompt));
            case 3:
                return CommandPrompt::point(msg(MsgId::kXclipOtherCornerPrompt));
            case 5:
                return CommandPrompt::selecting(msg(MsgId::kXclipPolylinePrompt));
            default:
                if (polygon_.size() < 3)
                    return CommandPrompt::point(
                        msg(MsgId::kXclipPolygonVertexPrompt, polygon_.size()));
                p = CommandPrompt::point(msg(MsgId::kXclipNextPointPrompt));
                p.requires_input = true;
                p.options = {"C"};
                return p;
        }
    }
    std::optional<CommandPreview> preview() const override {
        if (step_ == 3 && first_)
            return CommandPreview{{*first_, *first_}, false, PreviewType::Rectangle};
        if (step_ == 4 && !polygon_.empty())
            return CommandPreview{polygon_, false, PreviewType::Polyline};
        return std::nullopt;
    }
    // A pre-selected reference is the target; option words given with the command word choose
    // the option.
    bool apply_arguments(std::string_view text) override {
        text = trim(text);
        if (text.substr(0, 4) == "sel:") {
            for (std::string_view piece : split_words(text.substr(4))) {
                for (std::size_t from = 0; from <= piece.size();) {
                    const std::size_t cut = piece.find_first_of(",;", from);
                    const std::string_view part = trim(piece.substr(from, cut - from));
                    if (auto id = parse_entity_id(part)) {
                        target_ = *id;
                        step_ = option_ ? step_for(*option_) : 1;
                        return true;
                    }
                    if (cut == std::string_view::npos) break;
                    from = cut + 1;
                }
            }
            return false;
        }
        auto option = option_of(keyword(text));
        if (!option) return false;
        option_ = option;
        if (target_) step_ = step_for(*option);
        return true;
    }
    bool confirm_with_selection() const override {
        return target_ && option_ && immediate(*option_) && !is_finished(status_);
    }
    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ == 4) return close_polygon(doc);
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D p = input.where();
        switch (step_) {
            case 0: {
                auto id = nearest_reference(doc, p.x, p.y, 8.0);
                if (!id) return CommandResult::message(msg(MsgId::kXclipClickReference));
                target_ = *id;
                step_ = option_ ? step_for(*option_) : 1;
                if (option_ && immediate(*option_)) return change_state(doc, *option_);
                return CommandResult::continued();
            }
            case 2:
                first_ = p;
                step_ = 3;
                return CommandResult::continued();
            case 3: {
                if (!first_) return CommandResult::error(msg(MsgId::kXclipFirstCornerMissing));
                const double x0 = std::min(first_->x, p.x), x1 = std::max(first_->x, p.x);
                const double y0 = std::min(first_->y, p.y), y1 = std::max(first_->y, p.y);
                return set_boundary(doc, {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
            }
            case 4:
                polygon_.push_back(p);
                return CommandResult::continued();
            case 5: {
                auto hit = pick_entity_at_point(doc, p.x, p.y);
                const auto* pl =
                    hit ? entity_if<Polyline>(get_entity(std::as_const(doc), *hit)) : nullptr;
                if (!pl || !pl->closed || pl->vertices.size() < 3)
                    return CommandResult::error(msg(MsgId::kXclipPickClosedPolyline));
                // Arc segments become chords short enough to follow the arc.
                std::vector<Point3D> loop = geom::bulge_path_loop(pl->vertices, pl->bulges, true);
                if (loop.size() > 1 && loop.front() == loop.back()) loop.pop_back();
                return set_boundary(doc, std::move(loop));
            }
            default:
                return CommandResult::unhandled();
        }
    }
    CommandResult on_text(std::string_view raw, Document& doc) override {
        const std::string w = keyword(raw);
        if (step_ == 1 && option_ && immediate(*option_) && w.empty())
            return change_state(doc, *option_);
        switch (step_) {
            case 0:
                if (target_ && option_ && immediate(*option_)) return change_state(doc, *option_);
                return CommandResult::message(msg(MsgId::kXclipClickToSelect));
            case 1: {
                auto option = option_of(w);
                if (!option) return CommandResult::error(msg(MsgId::kXclipInvalidOption));
                option_ = option;
                if (immediate(*option)) return change_state(doc, *option);
                polygon_.clear();
                first_.reset();
                step_ = step_for(*option);
                return CommandResult::continued();
            }
            case 4:
                if (w == "C" || w == "CLOSE" || w.empty()) return close_polygon(doc);
                return CommandResult::error(msg(MsgId::kXclipPointOrClose));
            default:
                return CommandResult::unhandled();
        }
    }

private:
    static std::optional<Option> option_of(const std::string& w) {
        if (w == "S" || w == "SELECT") return Option::Select;
        if (w == "N" || w == "NR" || w == "NEW" || w == "NEWRECT") return Option::NewRectangle;
        if (w == "NP" || w == "NEWPOLY") return Option::NewPolygon;
        if (w == "I" || w == "INVERT") return Option::Invert;
        if (w == "ON") return Option::On;
        if (w == "OFF" || w == "0") return Option::Off;
        if (w == "D" || w == "DELETE") return Option::Delete;
        return std::nullopt;
    }
    static bool immediate(Option o) {
        return o == Option::Invert || o == Option::On || o == Option::Off || o == Option::Delete;
    }
    static int step_for(Option o) {
        switch (o) {
            case Option::Select:
                return 5;
            case Option::NewRectangle:
                return 2;
            case Option::NewPolygon:
                return 4;
            default:
                return 1;
        }
    }
    BlockEntity* reference(Document& doc, Message& error) const {
        if (!target_ || !get_entity(std::as_const(doc), *target_)) {
            error = msg(MsgId::kXclipNoReference);
            return nullptr;
        }
        auto* ref = entity_if<BlockEntity>(get_entity(doc, *target_));
        if (!ref) error = msg(MsgId::kXclipNotReference);
        return ref;
    }
    CommandResult close_polygon(Document& doc) {
        if (polygon_.size() < 3) return CommandResult::error(msg(MsgId::kXclipTooFewVertices));
        std::vector<Point3D> points;
        for (const auto& q : polygon_) points.push_back({q.x, q.y, 0});
        return set_boundary(doc, std::move(points));
    }
    // A new boundary clips the ordinary way (inside kept) and is on.
    CommandResult set_boundary(Document& doc, std::vector<Point3D> boundary) {
        Message error;
        BlockEntity* ref = reference(doc, error);
        if (!ref) return CommandResult::error(error);
        RareBlockFields& rare = ref->edit_rare();
        rare.clip_boundary = std::move(boundary);
        rare.clip_inverted = false;
        rare.clip_enabled = true;
        reindex_entity(doc, *target_);
        return finish(CommandResult::created(*target_));
    }
    CommandResult change_state(Document& doc, Option option) {
        Message error;
        BlockEntity* ref = reference(doc, error);
        if (!ref) return CommandResult::error(error);
        const bool has_boundary = ref->rare().clip_boundary.size() >= 2;
        if (!has_boundary && option != Option::Delete)
            return CommandResult::error(msg(MsgId::kXclipNoBoundary, ref->name));
        RareBlockFields& rare = ref->edit_rare();
        MsgId text = MsgId::kXclipDeleted;
        switch (option) {
            case Option::Invert:
                rare.clip_inverted = !rare.clip_inverted;
                text = rare.clip_inverted ? MsgId::kXclipInverted : MsgId::kXclipNotInverted;
                break;
            case Option::On:
                rare.clip_enabled = true;
                text = MsgId::kXclipOn;
                break;
            case Option::Off:
                rare.clip_enabled = false;
                text = MsgId::kXclipOff;
                break;
            default:
                rare.clip_boundary.clear();
                rare.clip_inverted = false;
                rare.clip_enabled = true;
                text = MsgId::kXclipDeleted;
                break;
        }
        reindex_entity(doc, *target_);
        return finish(CommandResult::message(msg(text, ref->name)));
    }
    CommandResult finish(CommandResult result) {
        status_ = CommandStatus::Completed;
        step_ = 6;
        return result;
    }

    int step_ = 0;
    std::optional<Option> option_;
    std::optional<Point2D> first_;
    std::vector<Point2D> polygon_;
    std::optional<EntityId> target_;
};

}  // namespace

std::unique_ptr<Command> make_bedit() { return std::make_unique<BeditCommand>(); }
std::unique_ptr<Command> make_dynblock() { return std::make_unique<DynblockCommand>(); }
std::unique_ptr<Command> make_xclip() { return std::make_unique<XclipCommand>(); }

}  // namespace cad::cmd
