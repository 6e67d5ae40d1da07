// BEDIT (a session on one block definition through a picked reference: add lines, circles,
// polylines and attribute definitions, delete and move members; save keeps every change, and
// closing without saving takes every change back), DYNBLOCK (switches the visibility state of a
// dynamic block) and XCLIP (clips a block reference to a rectangle or polygon).
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include <fmt/format.h>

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
            CommandPrompt pick = CommandPrompt::point("Select a block reference to edit:");
            pick.requires_input = true;
            return pick;
        }
        CommandPrompt p;
        switch (tool_) {
            case Tool::AttTag:
                p.message = "Attribute tag:";
                p.requires_input = true;
                return p;
            case Tool::AttPrompt:
                p.message = "Attribute prompt:";
                p.requires_input = true;
                return p;
            case Tool::AttDefault:
                p.message = "Attribute default value:";
                p.requires_input = true;
                return p;
            default:
                break;
        }
        const char* texts[] = {
            "Block editor [{}]: LINE/CIRCLE/PLINE/ATTDEF/D/M or click (Right-click=Save, "
            "Escape=Cancel):",
            "Specify end point of line:",
            "Specify radius of circle:",
            "Specify next vertex or Right-click to close polyline:",
        };
        std::string message;
        switch (tool_) {
            case Tool::Line:
                message = points_.empty() ? "Specify start point of line:" : texts[1];
                break;
            case Tool::Circle:
                message = points_.empty() ? "Specify center of circle:" : texts[2];
                break;
            case Tool::Pline:
                message = points_.empty() ? "Specify first vertex:" : texts[3];
                break;
            case Tool::Delete:
                message = "Click an entity of the block to delete:";
                break;
            case Tool::Move:
                message = moving_ ? "Move: now click target point." : "Click an entity to move:";
                break;
            case Tool::AttPoint:
                message = "Specify attribute position:";
                break;
            default:
                message = fmt::format(fmt::runtime(texts[0]), block_.empty() ? "?" : block_);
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
            if (!id) return CommandResult::error("No block reference found at that point.");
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
                return CommandResult::message(fmt::format("Line added to block '{}'.", block_));
            case Tool::Circle: {
                if (points_.empty()) {
                    points_.push_back(p);
                    return CommandResult::continued();
                }
                const double r = std::hypot(p.x - points_[0].x, p.y - points_[0].y);
                if (!(r > 0)) return CommandResult::error("Radius must be above 0.");
                add_member(doc, Entity{new_circle({points_[0].x, points_[0].y, 0}, r)});
                points_.clear();
                tool_ = Tool::None;
                return CommandResult::message(fmt::format("Circle added to block '{}'.", block_));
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
                return CommandResult::message(
                    "Choose LINE, CIRCLE, PLINE, ATTDEF, D or M first; right-click saves.");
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
            return CommandResult::error("Block definition not found");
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
        if (w == "L" || w == "LINE")
            return pick_tool(Tool::Line, "LINE: click to specify start point.");
        if (w == "C" || w == "CIRCLE")
            return pick_tool(Tool::Circle, "CIRCLE: click to specify center.");
        if (w == "P" || w == "PLINE" || w == "POLYLINE")
            return pick_tool(Tool::Pline, "PLINE: click to specify first vertex.");
        if (w == "A" || w == "ATT" || w == "ATTDEF") {
            tool_ = Tool::AttTag;
            return CommandResult::continued();
        }
        if (w == "D" || w == "DELETE")
            return pick_tool(Tool::Delete,
                             "Delete mode: click on an entity in the block to delete it.");
        if (w == "M" || w == "MOVE")
            return pick_tool(Tool::Move, "Move mode: click entity, then click target point.");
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

    CommandResult pick_tool(Tool tool, const char* message) {
        tool_ = tool;
        return CommandResult::message(message);
    }

    CommandResult open(Document& doc, const BlockEntity& ref) {
        const BlockDefinition* def = find_block_definition(doc, ref.name);
        if (!def) {
            cancel();
            return CommandResult::error("Block definition not found");
        }
        if (def->is_xref) {
            cancel();
            return CommandResult::error("External references are edited in their own drawing.");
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
        return CommandResult::message(fmt::format(
            "BEDIT: editing block definition '{}'. LINE/CIRCLE/PLINE/ATTDEF to add; D=delete; "
            "M=move; Right-click=Save; Escape=Cancel.",
            block_));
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
        return CommandResult::message(fmt::format("Polyline added to block '{}'.", block_));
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
        if (list.empty())
            return CommandResult::message("Block definition is empty, nothing to delete.");
        auto hit = member_at(doc, p);
        if (!hit)
            return CommandResult::message(
                "No entity found near click point. Click closer to an entity.");
        std::erase(list, *hit);
        edit::replace_block_members(doc, block_, std::move(list));
        return CommandResult::message(
            fmt::format("Deleted entity from block definition '{}'.", block_));
    }

    CommandResult move_at(Document& doc, Point2D p) {
        if (!moving_) {
            auto hit = member_at(doc, p);
            if (!hit) return CommandResult::message("Move: no entity near click; try again.");
            moving_ = *hit;
            move_from_ = p;
            return CommandResult::message("Move: now click target point.");
        }
        const EntityId id = *moving_;
        moving_.reset();
        if (!get_entity(std::as_const(doc), id))
            return CommandResult::message("Move: entity gone.");
        Entity* e = get_entity(doc, id);
        edit::transform_record(
            *e, edit::PlaneMap::translation({p.x - move_from_.x, p.y - move_from_.y}));
        reindex_entity(doc, id);
        return CommandResult::message(
            fmt::format("Moved entity in block definition '{}'.", block_));
    }

    CommandResult attribute_text(const std::string& text) {
        switch (tool_) {
            case Tool::AttTag:
                if (text.empty()) return CommandResult::error("标签不能为空");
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
        return CommandResult::message(
            fmt::format("Attribute definition {} added to block '{}'.", att_tag_, block_));
    }

    CommandResult save() {
        status_ = CommandStatus::Completed;
        return CommandResult::message(
            fmt::format("BEDIT: saved changes to block definition '{}'. All existing INSERT "
                        "references updated.",
                        block_));
    }

    CommandResult close_without_saving(Document& doc) {
        const bool was_open = open_;
        if (open_) restore(doc);
        status_ = CommandStatus::Cancelled;
        if (!was_open) return CommandResult::cancelled();
        return CommandResult::message(fmt::format(
            "BEDIT: cancelled — block definition '{}' restored to original state.", block_));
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

std::optional<std::string> set_visibility_state(Document& doc, const std::string& block,
                                                const std::string& parameter,
                                                const std::string& state) {
    const DynamicBlockData* data = dynamic_block_definition(doc, block);
    if (!data) return fmt::format("Dynamic block '{}' not found", block);
    auto it = data->parameters.find(parameter);
    if (it == data->parameters.end() || it->second.kind != DynamicBlockParameter::kVisibility)
        return fmt::format("Failed to set visibility state: {}",
                           fmt::format("Parameter '{}' is not a visibility parameter", parameter));
    const auto& states = it->second.states;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].name != state) continue;
        edit_member<&Document::dynamic_blocks>(doc)[block].parameters[parameter].current =
            static_cast<std::uint32_t>(i);
        return std::nullopt;
    }
    return fmt::format("Failed to set visibility state: {}",
                       fmt::format("Visibility state '{}' not found", state));
}

class DynblockCommand final : public StatusCommand {
public:
    std::string name() const override { return "DYNBLOCK"; }
    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (!selected_) return CommandPrompt::point("Select dynamic block reference: ");
        CommandPrompt p;
        p.message = "Enter visibility state (name or index): ";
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
        if (selected_) return CommandResult::error("Expected text input for visibility state");
        auto id = nearest_reference(doc, input.x, input.y, 5.0);
        if (!id) return CommandResult::error("No block reference found at that point");
        const auto& ref = entity_get<BlockEntity>(*get_entity(std::as_const(doc), *id));
        if (!dynamic_block_definition(doc, ref.name)) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::error(fmt::format(
                "Block '{}' is not a dynamic block (no visibility parameters)", ref.name));
        }
        block_ = ref.name;
        selected_ = true;
        status_ = CommandStatus::Running;
        std::string states;
        for (const auto& n : visibility_state_names(doc, block_))
            states += (states.empty() ? "" : ", ") + n;
        return CommandResult::message(
            fmt::format("DYNBLOCK: selected block '{}'. Available states: {}", block_, states));
    }
    CommandResult on_number(double value, Document& doc) override {
        return on_text(number_text(value), doc);
    }
    CommandResult on_text(std::string_view raw, Document& doc) override {
        if (!selected_) return CommandResult::error("Expected point input for block selection");
        const std::string text(trim(raw));
        std::string_view digits = text;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        const bool index = !digits.empty() && digits.size() <= 9 &&
                           digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (index) {
            const std::size_t i = std::stoul(std::string(digits));
            const DynamicBlockData* data = dynamic_block_definition(doc, block_);
            std::optional<std::string> err;
            if (!data) {
                err = fmt::format("Dynamic block '{}' not found", block_);
            } else if (auto it = data->parameters.find("visibility");
                       it == data->parameters.end()) {
                err = fmt::format("Parameter '{}' not found", "visibility");
            } else if (it->second.kind != DynamicBlockParameter::kVisibility) {
                err = fmt::format("Parameter '{}' is not a visibility parameter", "visibility");
            } else if (i >= it->second.states.size()) {
                err = fmt::format("Visibility state index {} out of range", i);
            } else {
                err = set_visibility_state(doc, block_, "visibility", it->second.states[i].name);
            }
            if (err) {
                status_ = CommandStatus::Cancelled;
                return CommandResult::error(
                    fmt::format("Failed to set visibility state by index: {}", *err));
            }
            status_ = CommandStatus::Completed;
            return CommandResult::message(
                fmt::format("DYNBLOCK: switched to visibility state index {}", i));
        }
        if (auto err = set_visibility_state(doc, block_, "visibility", text)) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::error(
                fmt::format("Failed to set visibility state '{}': {}", text, *err));
        }
        status_ = CommandStatus::Completed;
        return CommandResult::message(
            fmt::format("DYNBLOCK: switched to visibility state '{}'", text));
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
                p = CommandPrompt::selecting("选择要剪裁的外部参照");
                p.requires_input = true;
                return p;
            case 1:
                p.message =
                    "输入选项 "
                    "[选择边界(S)/新建矩形(NR)/新建多边形(NP)/反转(I)/开(ON)/关(OFF)/删除(D)]";
                p.options = {"S", "NR", "NP", "I", "ON", "OFF", "D"};
                p.requires_input = true;
                return p;
            case 2:
                return CommandPrompt::point("指定第一角点");
            case 3:
                return CommandPrompt::point("指定对角点");
            case 5:
                return CommandPrompt::selecting("选择闭合多段线作为剪裁边界");
            default:
                if (polygon_.size() < 3)
                    return CommandPrompt::point(
                        fmt::format("指定多边形顶点 ({}/3 最少)", polygon_.size()));
                p = CommandPrompt::point("指定下一点或 [闭合(C)]");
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
                if (!id) return CommandResult::message("XCLIP: 请点击块参照 / INSERT");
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
                if (!first_) return CommandResult::error("缺少第一角点");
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
                    return CommandResult::error("请选择闭合多段线");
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
                return CommandResult::message("XCLIP: 请点击选择块参照");
            case 1: {
                auto option = option_of(w);
                if (!option) return CommandResult::error("无效选项");
                option_ = option;
                if (immediate(*option)) return change_state(doc, *option);
                polygon_.clear();
                first_.reset();
                step_ = step_for(*option);
                return CommandResult::continued();
            }
            case 4:
                if (w == "C" || w == "CLOSE" || w.empty()) return close_polygon(doc);
                return CommandResult::error("输入点坐标或 [闭合(C)]");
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
    BlockEntity* reference(Document& doc, std::string& error) const {
        if (!target_ || !get_entity(std::as_const(doc), *target_)) {
            error = "未选择块参照";
            return nullptr;
        }
        auto* ref = entity_if<BlockEntity>(get_entity(doc, *target_));
        if (!ref) error = "所选对象不是块参照";
        return ref;
    }
    CommandResult close_polygon(Document& doc) {
        if (polygon_.size() < 3) return CommandResult::error("多边形顶点不足（至少 3 个）");
        std::vector<Point3D> points;
        for (const auto& q : polygon_) points.push_back({q.x, q.y, 0});
        return set_boundary(doc, std::move(points));
    }
    // A new boundary clips the ordinary way (inside kept) and is on.
    CommandResult set_boundary(Document& doc, std::vector<Point3D> boundary) {
        std::string error;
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
        std::string error;
        BlockEntity* ref = reference(doc, error);
        if (!ref) return CommandResult::error(error);
        const bool has_boundary = ref->rare().clip_boundary.size() >= 2;
        if (!has_boundary && option != Option::Delete)
            return CommandResult::error(fmt::format("块参照 {} 没有剪裁边界", ref->name));
        RareBlockFields& rare = ref->edit_rare();
        std::string text;
        switch (option) {
            case Option::Invert:
                rare.clip_inverted = !rare.clip_inverted;
                text = rare.clip_inverted ? "[OK] 已反转剪裁（保留边界外部）: {}"
                                          : "[OK] 已取消剪裁反转: {}";
                break;
            case Option::On:
                rare.clip_enabled = true;
                text = "[OK] 已启用剪裁: {}";
                break;
            case Option::Off:
                rare.clip_enabled = false;
                text = "[OK] 已关闭剪裁: {}";
                break;
            default:
                rare.clip_boundary.clear();
                rare.clip_inverted = false;
                rare.clip_enabled = true;
                text = "[OK] 已删除剪裁边界: {}";
                break;
        }
        reindex_entity(doc, *target_);
        return finish(CommandResult::message(fmt::format(fmt::runtime(text), ref->name)));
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
