// BEDIT (a session on one block definition through a picked reference: add lines, circles,
// polylines and attribute definitions, delete and move members; save keeps every change, and
// closing without saving takes every change back), DYNBLOCK (switches the visibility state of a
// dynamic block) and XCLIP (clips a block reference to a rectangle or polygon).
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "cad/cmd/command_helpers.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/steps.h"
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

// Steps are named `cmd::Step`: another command file built in the same unity batch may declare
// a `Step` of its own in its anonymous namespace.

// The block reference whose insertion point is nearest the point, within `reach`; a later one
// only when strictly nearer.
std::optional<EntityId> nearest_reference(const Document& doc, double x, double y, double reach) {
    std::optional<EntityId> best;
    // Starting at infinity lets the first reference within reach win, whatever its distance.
    double best_d = std::numeric_limits<double>::infinity();
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* b = entity_if<BlockEntity>(e);
        if (!b) continue;
        // The distance is taken to the insertion point, not to what the block draws. A click on a
        // far part of a large block can therefore miss it.
        const double d = std::hypot(b->insert_point.x - x, b->insert_point.y - y);
        // The limit itself still counts. Of two references both 3 units away the one earlier in
        // document order is kept, because the second is not strictly nearer.
        if (d <= reach && d < best_d) {
            best_d = d;
            best = b->props.id;
        }
    }
    return best;
}

// World points of the picked reference and the block's own coordinates, both ways.
struct BlockFrame {
    // The drawing point `insert` and the block point `base` are the same spot seen from the two
    // sides.
    Point3D insert, base;
    double sx = 1, sy = 1, rotation = 0;

    // Undoes the placement in reverse order: shift, turn back, divide by the scale, add the base.
    // With insert (10,0), base (0,0), both scales 2 and a rotation of 90 degrees, the drawing
    // point (10,4) has the offset (0,4), which turns to (4,0) and becomes (2,0) in the block.
    // Neither scale may be zero; `open` sees to that.
    Point2D to_block(double x, double y) const {
        const double dx = x - insert.x, dy = y - insert.y;
        const double c = std::cos(-rotation), s = std::sin(-rotation);
        const double lx = (c * dx - s * dy) / sx, ly = (s * dx + c * dy) / sy;
        return {base.x + lx, base.y + ly};
    }
    // Uses the x scale alone, without its sign, so that a mirrored reference still gives a
    // positive length. At scale 2 or -2, 5 drawing units are 2.5 block units.
    double to_block_length(double d) const { return d / std::fabs(sx); }
};

// The tools of a BEDIT session, in the order the prompt lists them; POLYLINE and ATT are second
// words.
constexpr StepKeyword kBeditTools[] = {
    {"L", "LINE"}, {"C", "CIRCLE"}, {"P", "PLINE"},    {"A", "ATTDEF"},  {"D", "DELETE"},
    {"M", "MOVE"}, {"S", "SAVE"},   {"ESC", "CANCEL"}, {"POLYLINE", {}}, {"ATT", {}},
};
// The values are positions in `kBeditTools`, since `take_tool_word` compares them with the keyword
// index: "M" is row 5, and so is `kBeditMove`. A tool added to one list has to be added at the
// same place in the other.
enum BeditToolWord {
    kBeditLine,
    kBeditCircle,
    kBeditPline,
    kBeditAttdef,
    kBeditDelete,
    kBeditMove,
    kBeditSave,
    kBeditCancel,
    kBeditPolyline,
    kBeditAtt,
};

// The tools change the document straight away. `open` first copies the member list, the member
// records and the attribute definitions; `save` then just ends the session, while
// `close_without_saving` and `discard` use the copies to go back.
class BeditCommand final : public EnterStepCommand<BeditCommand> {
public:
    std::string name() const override { return "BEDIT"; }

    void discard(Document& doc) override {
        // After a save the status is finished and the edits must stay. After a close without
        // saving `open_` is already false, so the copies are not put back twice.
        if (open_ && !is_finished(status_)) restore(doc);
    }

private:
    // `None` is the state between tools; lines, circles, polylines and attributes return to it
    // when done, while Delete and Move stay in hand for further clicks.
    enum class Tool { None, Line, Circle, Pline, Delete, Move, Attribute };

    const cmd::Step<BeditCommand>* step() const override {
        if (!open_) return &kPick;
        // The attribute's texts are asked one after another. Once all three are set the step falls
        // through to `kTool`, where the next click places the attribute.
        if (tool_ == Tool::Attribute) {
            if (!att_tag_) return &kAttTag;
            if (!att_prompt_) return &kAttPrompt;
            if (!att_default_) return &kAttDefault;
        }
        return &kTool;
    }

    Message prompt_words(const cmd::Step<BeditCommand>& s) const override {
        // One step serves all the drawing tools, so the words depend on the tool in hand and on
        // whether its first point is already there.
        if (&s != &kTool) return msg(s.prompt);
        switch (tool_) {
            case Tool::Line:
                return msg(points_.empty() ? MsgId::kBeditLineStartPrompt
                                           : MsgId::kBeditLineEndPrompt);
            case Tool::Circle:
                return msg(points_.empty() ? MsgId::kBeditCircleCenterPrompt
                                           : MsgId::kBeditCircleRadiusPrompt);
            case Tool::Pline:
                return msg(points_.empty() ? MsgId::kBeditPlineFirstPrompt
                                           : MsgId::kBeditPlineNextPrompt);
            case Tool::Delete:
                return msg(MsgId::kBeditDeletePrompt);
            case Tool::Move:
                return msg(moving_ ? MsgId::kBeditMoveTarget : MsgId::kBeditMovePickPrompt);
            case Tool::Attribute:
                return msg(MsgId::kBeditAttPointPrompt);
            case Tool::None:
                break;
        }
        return msg(s.prompt, block_.empty() ? "?" : block_);
    }

    // The tools are listed by their words; Enter saves without being asked for. A click at the
    // attribute's texts is answered with a reply.
    void finish_prompt(CommandPrompt& p, const cmd::Step<BeditCommand>& s) const override {
        // Picking the reference keeps the prompt's ordinary settings.
        if (&s == &kPick) return;
        if (&s != &kTool) {
            p.requires_point = false;
            return;
        }
        p.requires_input = false;
        p.options = {"LINE", "CIRCLE", "PLINE", "ATTDEF", "Delete", "Move", "Save", "Cancel"};
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                // Esc gives up the whole session, not just the tool in hand.
                return close_without_saving(doc);
            case CommandInput::Kind::RightClick:
                break;
        }
        // Before a session is open there is nothing to save or take back, so a right click just
        // cancels.
        if (!open_) {
            cancel();
            return CommandResult::cancelled();
        }
        // A right click closes the polyline into a loop, while Enter leaves it open. Either way
        // the session goes on. With fewer than two points the click saves the session instead.
        if (tool_ == Tool::Pline && points_.size() >= 2) return finish_pline(doc, true);
        return save();
    }

    // A reference picked, or the block named instead.
    CommandResult pick(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point) {
            // The reach is 25 drawing units around the insertion point. A miss is an error and the
            // question stays open.
            auto id = nearest_reference(doc, a.point.x, a.point.y, 25.0);
            if (!id) return CommandResult::error(msg(MsgId::kBeditNoReference));
            // `std::as_const` chooses the read-only lookup. The lookup that gives a changeable
            // record is left to `move_at` and XCLIP's `reference`, which need one.
            return open(doc, entity_get<BlockEntity>(*get_entity(std::as_const(doc), *id)));
        }
        const std::string typed(a.text);
        if (typed.empty()) return CommandResult::unhandled();
        // The first reference of that name in document order supplies the placement, so later
        // clicks are read through its position, scale and rotation.
        for (const Entity* e : collect_entities_in_order(doc)) {
            if (const auto* b = entity_if<BlockEntity>(e); b && b->name == typed)
                return open(doc, *b);
        }
        if (const BlockDefinition* def = find_block_definition(doc, typed)) {
            // A definition without a reference is opened through a temporary one that is not added
            // to the document. Its insertion point is the base point itself, so the two shifts in
            // `to_block` cancel out.
            BlockEntity at_base = new_block_entity(typed, def->base_point, {});
            return open(doc, at_base);
        }
        return CommandResult::error(msg(MsgId::kBeditNoDefinition));
    }

    CommandResult take_tool_word(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Text && a.text.empty()) {
            // Enter first finishes a polyline that has at least two points and leaves it open.
            // Otherwise it saves, and a single polyline point is dropped.
            if (tool_ == Tool::Pline && points_.size() >= 2) return finish_pline(doc, false);
            return save();
        }
        // Any other word drops the points of the tool in hand.
        points_.clear();
        // A move that has its member but not its target is forgotten too.
        moving_.reset();
        // An unknown word leaves `tool_` as it was, so the same tool starts again from its first
        // point.
        if (a.kind != StepAnswer::Kind::Keyword) return CommandResult::unhandled();
        switch (a.keyword) {
            case kBeditLine:
                return pick_tool(Tool::Line, MsgId::kBeditLineTool);
            case kBeditCircle:
                return pick_tool(Tool::Circle, MsgId::kBeditCircleTool);
            case kBeditPline:
            case kBeditPolyline:
                return pick_tool(Tool::Pline, MsgId::kBeditPlineTool);
            case kBeditAttdef:
            case kBeditAtt:
                // The old texts are cleared, because an attribute placed earlier leaves them set
                // and `step()` would then skip the questions.
                tool_ = Tool::Attribute;
                att_tag_.reset();
                att_prompt_.reset();
                att_default_.reset();
                return CommandResult::continued();
            case kBeditDelete:
                return pick_tool(Tool::Delete, MsgId::kBeditDeleteTool);
            case kBeditMove:
                return pick_tool(Tool::Move, MsgId::kBeditMoveTool);
            case kBeditSave:
                return save();
            default:
                // Of the tool words only CANCEL is left at this point.
                return close_without_saving(doc);
        }
    }

    CommandResult take_point(const StepAnswer& a, Document& doc) {
        // `kTool` sends clicks and words alike to this handler; the words go on from here.
        if (a.kind != StepAnswer::Kind::Point) return take_tool_word(a, doc);
        // Converted once on entry, so `points_`, the move and the new members all use the block's
        // own coordinates.
        const Point2D p = frame_.to_block(a.point.x, a.point.y);
        switch (tool_) {
            case Tool::Line:
                if (points_.empty()) {
                    points_.push_back(p);
                    return CommandResult::continued();
                }
                add_member(doc, Entity{new_line({points_[0].x, points_[0].y, 0}, {p.x, p.y, 0})});
                points_.clear();
                // The tool is put down after one line. The next line needs the word again.
                tool_ = Tool::None;
                return CommandResult::message(msg(MsgId::kBeditLineAdded, block_));
            case Tool::Circle: {
                if (points_.empty()) {
                    points_.push_back(p);
                    return CommandResult::continued();
                }
                // Measured in block space: with a reference at scale 2, a click 10 drawing units
                // from the centre gives a radius of 5.
                const double r = std::hypot(p.x - points_[0].x, p.y - points_[0].y);
                // A second click on the centre is refused, but the centre is kept, so another
                // click can still give the radius.
                if (!(r > 0)) return CommandResult::error(msg(MsgId::kBeditRadiusNotPositive));
                add_member(doc, Entity{new_circle({points_[0].x, points_[0].y, 0}, r)});
                points_.clear();
                tool_ = Tool::None;
                return CommandResult::message(msg(MsgId::kBeditCircleAdded, block_));
            }
            case Tool::Pline:
                // Points are gathered without touching the document; `finish_pline` builds the
                // member from them.
                points_.push_back(p);
                return CommandResult::continued();
            case Tool::Delete:
                return delete_at(doc, p);
            case Tool::Move:
                return move_at(doc, p);
            case Tool::Attribute:
                // The three texts are set by now, because `step()` does not offer `kTool` to the
                // attribute tool before that.
                return place_attribute(doc, p);
            case Tool::None:
                break;
        }
        return choose_tool_first();
    }

    static CommandResult choose_tool_first() {
        return CommandResult::message(msg(MsgId::kBeditChooseToolFirst));
    }

    CommandResult take_att_tag(const StepAnswer& a, Document&) {
        // A click during the text questions gets a reply and changes nothing, so the tag is asked
        // again.
        if (a.kind == StepAnswer::Kind::Point) return choose_tool_first();
        if (a.text.empty()) return CommandResult::error(msg(MsgId::kAttdefTagEmpty));
        att_tag_ = upper(a.text);
        return CommandResult::continued();
    }

    CommandResult take_att_prompt(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Point) return choose_tool_first();
        // An empty prompt is allowed; being set is what moves `step()` on.
        att_prompt_ = std::string(a.text);
        return CommandResult::continued();
    }

    CommandResult take_att_default(const StepAnswer& a, Document&) {
        if (a.kind == StepAnswer::Kind::Point) return choose_tool_first();
        att_default_ = std::string(a.text);
        return CommandResult::continued();
    }

    CommandResult pick_tool(Tool tool, MsgId message) {
        tool_ = tool;
        return CommandResult::message(msg(message));
    }

    // Starts the session. All the copies must be taken here, before the first tool can change
    // anything, since `restore` has nothing else to go back to.
    CommandResult open(Document& doc, const BlockEntity& ref) {
        const BlockDefinition* def = find_block_definition(doc, ref.name);
        if (!def) {
            cancel();
            return CommandResult::error(msg(MsgId::kBeditNoDefinition));
        }
        // The definition of an external reference is not opened for editing; the command ends.
        if (def->is_xref) {
            cancel();
            return CommandResult::error(msg(MsgId::kBeditXref));
        }
        block_ = ref.name;
        // A zero scale is replaced by 1 because `to_block` divides by it.
        frame_ = {ref.insert_point, def->base_point, ref.scale_x == 0 ? 1 : ref.scale_x,
                  ref.scale_y == 0 ? 1 : ref.scale_y, ref.rotation};
        // Both the ids and the records are kept: the ids bring back the member list and its order,
        // the records bring back what each member looked like.
        original_members_ = def->entity_ids;
        for (const EntityId& id : def->entity_ids) {
            // An id without a record is skipped, and `restore` then has no record to put back for
            // it.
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

    // Returns a copy, so callers can add or remove ids freely and hand the list back through
    // `replace_block_members`. A missing definition gives an empty list.
    std::vector<EntityId> members(const Document& doc) const {
        const BlockDefinition* def = find_block_definition(doc, block_);
        return def ? def->entity_ids : std::vector<EntityId>{};
    }

    void add_member(Document& doc, Entity e) {
        apply_current_properties(doc, e);
        // The entity goes into the document first, since the member list needs the id it is given
        // there.
        const EntityId id = add_entity(doc, std::move(e));
        auto list = members(doc);
        list.push_back(id);
        edit::replace_block_members(doc, block_, std::move(list));
    }

    // Both callers make sure that there are at least two points. The points are in block
    // coordinates already and get height 0.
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
        // The reach is 5 drawing units turned into block units, so it feels the same at any
        // uniform scale: at scale 2 it is 2.5.
        double best_d = frame_.to_block_length(5.0);
        for (const EntityId& id : members(doc)) {
            const Entity* e = get_entity(doc, id);
            // A listed id may have no record; it cannot be hit.
            if (!e) continue;
            const Bounds b = entity_bounds(*e);
            // Zero between the sides of the box, otherwise the gap to the nearer one. With a box
            // from 0 to 10 and a click at 13 the three values are -13, 0 and 3, so the gap is 3.
            const double dx = std::max({b.min_x - p.x, 0.0, p.x - b.max_x});
            const double dy = std::max({b.min_y - p.y, 0.0, p.y - b.max_y});
            const double d = std::hypot(dx, dy);
            // On a tie the later member wins, unlike in `nearest_reference`. Where two boxes both
            // contain the click, both distances are 0 and the one further down the list is taken.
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
        // A miss is just a reply. The Delete tool stays in hand after a hit as well, so members
        // can be removed one click after another.
        auto hit = member_at(doc, p);
        if (!hit) return CommandResult::message(msg(MsgId::kBeditNothingNear));
        std::erase(list, *hit);
        edit::replace_block_members(doc, block_, std::move(list));
        return CommandResult::message(msg(MsgId::kBeditDeleted, block_));
    }

    CommandResult move_at(Document& doc, Point2D p) {
        // The first click chooses the member and the starting point, the second gives the target.
        // `moving_` tells which of the two is due.
        if (!moving_) {
            auto hit = member_at(doc, p);
            if (!hit) return CommandResult::message(msg(MsgId::kBeditMoveNothingNear));
            moving_ = *hit;
            move_from_ = p;
            return CommandResult::message(msg(MsgId::kBeditMoveTarget));
        }
        const EntityId id = *moving_;
        // Cleared before the check below, so whatever comes of this click, the next one chooses a
        // member again.
        moving_.reset();
        if (!get_entity(std::as_const(doc), id))
            return CommandResult::message(msg(MsgId::kBeditMoveGone));
        // The changeable record is fetched only after the read-only check has shown that it
        // exists.
        Entity* e = get_entity(doc, id);
        // The member moves by the difference of the two clicks: from (2,3) to (5,3) shifts it by
        // (3,0), in block units.
        edit::transform_record(
            *e, edit::PlaneMap::translation({p.x - move_from_.x, p.y - move_from_.y}));
        // The record was changed in place, so the index has to be brought up to date afterwards.
        reindex_entity(doc, id);
        return CommandResult::message(msg(MsgId::kBeditMoved, block_));
    }

    CommandResult place_attribute(Document& doc, Point2D p) {
        // The list is copied, extended and stored as a whole. A block without attributes starts
        // from an empty list.
        std::vector<BlockAttributeDefinition> list;
        if (auto it = doc.block_attribute_definitions.find(block_);
            it != doc.block_attribute_definitions.end())
            list = it->second;
        list.push_back({{p.x, p.y, 0}, 2.5, 0, *att_tag_, *att_prompt_, *att_default_});
        put_block_attribute_definitions(doc, block_, std::move(list));
        // Without this the next click would place the same attribute again, since its texts are
        // still set.
        tool_ = Tool::None;
        return CommandResult::message(msg(MsgId::kBeditAttributeAdded, *att_tag_, block_));
    }

    // The edits are already in the document, so saving only marks the command as completed. That
    // status also keeps `discard` from undoing them.
    CommandResult save() {
        status_ = CommandStatus::Completed;
        return CommandResult::message(msg(MsgId::kBeditSaved, block_));
    }

    CommandResult close_without_saving(Document& doc) {
        // Remembered first, because `restore` clears `open_`.
        const bool was_open = open_;
        if (open_) restore(doc);
        status_ = CommandStatus::Cancelled;
        if (!was_open) return CommandResult::cancelled();
        return CommandResult::message(msg(MsgId::kBeditCancelled, block_));
    }

    // Every member as it was when the session opened: added ones erased, deleted ones filed
    // again, changed ones put back; the attribute definitions too.
    void restore(Document& doc) {
        // The records come back before the member list, so that the list set afterwards names
        // entities that exist again.
        for (const Entity& e : original_records_) {
            const EntityId& id = entity_id(e);
            const Entity* now = get_entity(std::as_const(doc), id);
            if (!now) {
                // The saved record still carries its id, and `original_members_` refers to it by
                // that id.
                add_entity(doc, e);
            } else if (!(*now == e)) {
                // Only records that differ are replaced; untouched members cause no change to the
                // document.
                replace_entity(doc, id, e);
            }
        }
        edit::replace_block_members(doc, block_, original_members_);
        const auto it = doc.block_attribute_definitions.find(block_);
        // An empty copy means that there were no definitions when the session opened. The block's
        // entry is then removed instead of being left behind as an empty list.
        const bool had = !original_attributes_.empty();
        if (it != doc.block_attribute_definitions.end() && it->second != original_attributes_) {
            if (had) {
                put_block_attribute_definitions(doc, block_, original_attributes_);
            } else {
                edit_member<&Document::block_attribute_definitions>(doc).erase(block_);
            }
        }
        // Marks the session as undone, so a later `discard` does nothing.
        open_ = false;
    }

    // Before the session opens a reference is picked (or a block named); the attribute tool asks
    // its three texts before its point; every other moment takes a point for the tool in hand or
    // a tool's word.
    static constexpr cmd::Step<BeditCommand> kPick{MsgId::kBeditPickPrompt,
                                                   Takes::Point | Takes::Text, &BeditCommand::pick};
    static constexpr cmd::Step<BeditCommand> kTool{MsgId::kBeditToolPrompt,
                                                   Takes::Point | Takes::Keyword | Takes::Text,
                                                   &BeditCommand::take_point, kBeditTools};
    static constexpr cmd::Step<BeditCommand> kAttTag{
        MsgId::kBeditAttTagPrompt, Takes::Text | Takes::Point, &BeditCommand::take_att_tag};
    static constexpr cmd::Step<BeditCommand> kAttPrompt{
        MsgId::kBeditAttPromptPrompt, Takes::Text | Takes::Point, &BeditCommand::take_att_prompt};
    static constexpr cmd::Step<BeditCommand> kAttDefault{
        MsgId::kBeditAttDefaultPrompt, Takes::Text | Takes::Point, &BeditCommand::take_att_default};

    bool open_ = false;
    std::string block_;
    BlockFrame frame_;
    Tool tool_ = Tool::None;
    // Points of the tool in hand, in block coordinates. Whether it is empty tells a first click
    // from a second.
    std::vector<Point2D> points_;
    // The member chosen by the first click of a move; empty while one is still to be chosen.
    // `move_from_` has meaning only while this is set.
    std::optional<EntityId> moving_;
    Point2D move_from_;
    std::optional<std::string> att_tag_, att_prompt_, att_default_;  // the attribute being defined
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
        // Parameters are chosen by kind, not by name. If there are several, their states follow
        // one another in the list.
        if (param.kind != DynamicBlockParameter::kVisibility) continue;
        for (const auto& st : param.states) out.push_back(st.name);
    }
    return out;
}

// Returns nothing on success and the reason on failure. The document is changed only after the
// block, the parameter and the state have all been found, so a failure leaves it as it was.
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
        // The choice is stored as a position: for the states "Open" and "Closed", the name
        // "Closed" stores 1. The first state with a matching name is taken.
        edit_member<&Document::dynamic_blocks>(doc)[block].parameters[parameter].current =
            static_cast<std::uint32_t>(i);
        return std::nullopt;
    }
    return msg(MsgId::kDynblockSetFailed, msg(MsgId::kDynblockStateNotFound, state));
}

// DYNBLOCK: a reference of a dynamic block, then the visibility state by name or index. Each
// step answers the other's input with a reply.
class DynblockCommand final : public EnterStepCommand<DynblockCommand> {
public:
    std::string name() const override { return "DYNBLOCK"; }

    // A number typed for the state is its index.
    CommandResult on_number(double value, Document& doc) override {
        return on_text(number_text(value), doc);
    }

private:
    const cmd::Step<DynblockCommand>* step() const override { return selected_ ? &kState : &kPick; }

    void finish_prompt(CommandPrompt& p, const cmd::Step<DynblockCommand>& s) const override {
        // The pick wants a click and the state wants text. The handlers still accept both kinds of
        // input, so that the wrong one gets a clear reply.
        if (&s == &kPick)
            p.requires_input = false;
        else
            p.requires_point = false;
    }

    CommandResult on_pointer(const CommandInput& input, Document&) override {
        // A mouse move is ignored. A right click ends this command just as Esc does, since there
        // is nothing to confirm with it.
        if (input.kind == CommandInput::Kind::Move) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    CommandResult pick(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Point)
            return CommandResult::error(msg(MsgId::kDynblockExpectedPoint));
        // The reach is 5 drawing units around the insertion point. After a miss the user can click
        // again.
        auto id = nearest_reference(doc, a.point.x, a.point.y, 5.0);
        if (!id) return CommandResult::error(msg(MsgId::kDynblockNoReference));
        const auto& ref = entity_get<BlockEntity>(*get_entity(std::as_const(doc), *id));
        // Unlike a miss, an ordinary block ends the command.
        if (!dynamic_block_definition(doc, ref.name)) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::error(msg(MsgId::kDynblockNotDynamic, ref.name));
        }
        block_ = ref.name;
        selected_ = true;
        status_ = CommandStatus::Running;
        std::string states;
        // The states are joined with commas for the reply, as in "Open, Closed", so that the user
        // can see what to type next.
        for (const auto& n : visibility_state_names(doc, block_))
            states += (states.empty() ? "" : ", ") + n;
        return CommandResult::message(msg(MsgId::kDynblockSelected, block_, states));
    }

    CommandResult take_state(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point)
            return CommandResult::error(msg(MsgId::kDynblockExpectedText));
        const std::string text(a.text);
        std::string_view digits = text;
        // A leading plus is dropped before the test, so "+2" is read as index 2. A minus is not a
        // digit, so "-2" is looked up as a name.
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        // Nine digits at most keep the number within what `std::stoul` can return, as 999999999
        // fits in 32 bits. A longer run of digits is looked up as a name.
        const bool index = !digits.empty() && digits.size() <= 9 &&
                           digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (index) {
            const std::size_t i = std::stoul(std::string(digits));
            const DynamicBlockData* data = dynamic_block_definition(doc, block_);
            std::optional<Message> err;
            // The checks run from the outside in, and each branch relies on those before it. `it`
            // is declared in one branch and stays usable in the branches after it.
            if (!data) {
                err = msg(MsgId::kDynblockNotFound, block_);
            } else if (auto it = data->parameters.find("visibility");
                       it == data->parameters.end()) {
                err = msg(MsgId::kDynblockParameterNotFound, "visibility");
            } else if (it->second.kind != DynamicBlockParameter::kVisibility) {
                err = msg(MsgId::kDynblockNotVisibilityParameter, "visibility");
            } else if (i >= it->second.states.size()) {
                // Indexes count from 0: with three states 2 is the last one, and 3 is out of
                // range.
                err = msg(MsgId::kDynblockIndexOutOfRange, i);
            } else {
                // The index is turned into the state's name, so both ways of answering change the
                // document through the same function.
                err = set_visibility_state(doc, block_, "visibility", it->second.states[i].name);
            }
            if (err) {
                // A wrong index or name ends the command; the state is not asked a second time.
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

    static constexpr cmd::Step<DynblockCommand> kPick{
        MsgId::kDynblockPickPrompt, Takes::Point | Takes::Text, &DynblockCommand::pick};
    static constexpr cmd::Step<DynblockCommand> kState{
        MsgId::kDynblockStatePrompt, Takes::Point | Takes::Text, &DynblockCommand::take_state};

    bool selected_ = false;
    std::string block_;
};

// Words reach these values through `kXclipChoices`, so the order here has no bearing on the
// prompt.
enum class XclipOption { Select, NewRectangle, NewPolygon, Invert, On, Off, Delete };

// The words of XCLIP's options and what each chooses.
struct XclipChoice {
    StepKeyword word;
    XclipOption option;
};

// The row number is what `choose` receives as the keyword index. Two rows may lead to the same
// option, as N and NR do, and OFF can also be given as 0.
constexpr XclipChoice kXclipChoices[] = {
    {{"S", "SELECT"}, XclipOption::Select},
    {{"N", "NEW"}, XclipOption::NewRectangle},
    {{"NR", "NEWRECT"}, XclipOption::NewRectangle},
    {{"NP", "NEWPOLY"}, XclipOption::NewPolygon},
    {{"I", "INVERT"}, XclipOption::Invert},
    {{"ON", {}}, XclipOption::On},
    {{"OFF", "0"}, XclipOption::Off},
    {{"D", "DELETE"}, XclipOption::Delete},
};
// The words must stay in the order of the table, because `choose` uses the answer's index to look
// up the row.
constexpr auto kXclipWords = step_keywords(kXclipChoices);

constexpr StepKeyword kXclipClose[] = {{"C", "CLOSE"}};

// XCLIP: the clip of a block reference, kept on the reference itself (boundary in drawing
// coordinates, inverted and on/off flags), so that it travels with the reference when it is
// copied, saved or undone. The reference, then an option: a new rectangle or polygon, a closed
// polyline to clip by, or a switch of the clip that exists.
class XclipCommand final : public EnterStepCommand<XclipCommand> {
public:
    std::string name() const override { return "XCLIP"; }
    std::vector<EntityId> picked() const override {
        // The reference is reported as picked while the command runs, and no longer once it has
        // finished.
        if (is_finished(status())) return {};
        return picked_one(target_);
    }

    std::optional<CommandPreview> preview() const override {
        if (is_finished(status_)) return std::nullopt;
        // The second corner is not known yet, so both points start at the first one.
        if (step() == &kOtherCorner)
            return CommandPreview{{*first_, *first_}, false, PreviewType::Rectangle};
        if (step() == &kPolygon && !polygon_.empty())
            return CommandPreview{polygon_, false, PreviewType::Polyline};
        return std::nullopt;
    }
    // A pre-selected reference is the target; option words given with the command word choose
    // the option.
    bool apply_arguments(std::string_view text) override {
        text = trim(text);
        if (text.substr(0, 4) == "sel:") {
            // The ids may be separated by spaces, commas or semicolons. The first piece that
            // parses as an id becomes the target and the rest are ignored.
            for (std::string_view piece : split_words(text.substr(4))) {
                for (std::size_t from = 0; from <= piece.size();) {
                    const std::size_t cut = piece.find_first_of(",;", from);
                    // Without a further separator `cut` is `npos`, and the oversized length is
                    // clipped at the end of the text. For "a,b" the pieces are "a" and then "b",
                    // after which the loop ends.
                    const std::string_view part = trim(piece.substr(from, cut - from));
                    if (auto id = parse_entity_id(part)) {
                        target_ = *id;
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
        // Kept even though no reference may be known yet. `step()` asks for the reference first,
        // and `select` then applies the option.
        option_ = option;
        return true;
    }
    bool confirm_with_selection() const override {
        // Nothing more needs asking only if the reference is known and the option works without
        // points. A new boundary still has to be drawn.
        return target_ && option_ && immediate(*option_) && !is_finished(status_);
    }

private:
    // Once the reference is known, the option chosen says the step: a new rectangle or polygon
    // or a polyline to pick, else the options again.
    const cmd::Step<XclipCommand>* step() const override {
        // The reference comes before everything else, even if the option is already chosen. An
        // option such as ON that could not be applied falls to the default case, so the options
        // are offered again.
        if (!target_) return &kSelect;
        if (!option_) return &kOption;
        switch (*option_) {
            case XclipOption::Select:
                return &kPolyline;
            case XclipOption::NewRectangle:
                return first_ ? &kOtherCorner : &kFirstCorner;
            case XclipOption::NewPolygon:
                return &kPolygon;
            default:
                return &kOption;
        }
    }

    Message prompt_words(const cmd::Step<XclipCommand>& s) const override {
        if (&s == &kPolygon) {
            // Up to three points the prompt tells how many there are; from then on the polygon can
            // be closed.
            if (polygon_.size() < 3) return msg(s.prompt, polygon_.size());
            return msg(MsgId::kXclipNextPointPrompt);
        }
        return msg(s.prompt);
    }

    void finish_prompt(CommandPrompt& p, const cmd::Step<XclipCommand>& s) const override {
        if (&s == &kOption) p.options = {"S", "NR", "NP", "I", "ON", "OFF", "D"};
        // C closes the polygon once it can be closed; before, words are answered with a reply.
        if (&s == &kPolygon && polygon_.size() < 3) p.requires_input = false;
        if (&s == &kPolygon && polygon_.size() >= 3) p.options = {"C"};
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                // With too few points this gives the error from `close_polygon`, and the points
                // are kept.
                if (!is_finished(status_) && step() == &kPolygon) return close_polygon(doc);
                return CommandResult::unhandled();
            case CommandInput::Kind::Move:
            case CommandInput::Kind::Point:
                break;
        }
        return CommandResult::unhandled();
    }

    CommandResult select(const StepAnswer& a, Document& doc) {
        if (a.kind != StepAnswer::Kind::Point) {
            if (target_ && option_ && immediate(*option_)) return change_state(doc, *option_);
            return CommandResult::message(msg(MsgId::kXclipClickToSelect));
        }
        // The reach is 8 drawing units around the insertion point. A miss is a plain reply and the
        // question stays.
        auto id = nearest_reference(doc, a.point.x, a.point.y, 8.0);
        if (!id) return CommandResult::message(msg(MsgId::kXclipClickReference));
        target_ = *id;
        // An option given with the command word and needing no points is carried out by this same
        // click.
        if (option_ && immediate(*option_)) return change_state(doc, *option_);
        return CommandResult::continued();
    }

    CommandResult choose(const StepAnswer& a, Document& doc) {
        // Enter applies an option chosen earlier, for instance OFF given together with a selected
        // reference.
        if (option_ && immediate(*option_) && a.kind == StepAnswer::Kind::Text && a.text.empty())
            return change_state(doc, *option_);
        if (a.kind != StepAnswer::Kind::Keyword)
            return CommandResult::error(msg(MsgId::kXclipInvalidOption));
        const XclipOption option = kXclipChoices[a.keyword].option;
        option_ = option;
        if (immediate(option)) return change_state(doc, option);
        // Points left from an earlier choice must not end up in the new boundary.
        polygon_.clear();
        first_.reset();
        return CommandResult::continued();
    }

    CommandResult take_first_corner(const StepAnswer& a, Document&) {
        first_ = a.point;
        return CommandResult::continued();
    }

    CommandResult take_other_corner(const StepAnswer& a, Document& doc) {
        const Point2D p = a.point;
        // The corners may come in any order: (5,1) and (2,4) give x from 2 to 5 and y from 1 to 4.
        // The loop starts at the lowest x and y and runs counterclockwise, without repeating its
        // first point.
        const double x0 = std::min(first_->x, p.x), x1 = std::max(first_->x, p.x);
        const double y0 = std::min(first_->y, p.y), y1 = std::max(first_->y, p.y);
        return set_boundary(doc, {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
    }

    CommandResult take_vertex(const StepAnswer& a, Document& doc) {
        if (a.kind == StepAnswer::Kind::Point) {
            polygon_.push_back(a.point);
            return CommandResult::continued();
        }
        // CLOSE is the one word this step knows, so any keyword closes the polygon, and so does
        // Enter.
        if (a.kind == StepAnswer::Kind::Keyword || a.text.empty()) return close_polygon(doc);
        return CommandResult::error(msg(MsgId::kXclipPointOrClose));
    }

    CommandResult pick_polyline(const StepAnswer& a, Document& doc) {
        auto hit = pick_entity_at_point(doc, a.point.x, a.point.y);
        // A miss, another kind of object, an open polyline and one with fewer than three vertices
        // all get the same reply, and the pick can be repeated.
        const auto* pl = hit ? entity_if<Polyline>(get_entity(std::as_const(doc), *hit)) : nullptr;
        if (!pl || !pl->closed || pl->vertices.size() < 3)
            return CommandResult::error(msg(MsgId::kXclipPickClosedPolyline));
        // Arc segments become chords short enough to follow the arc.
        std::vector<Point3D> loop = geom::bulge_path_loop(pl->vertices, pl->bulges, true);
        // A closing point equal to the first is dropped, so the boundary is stored in the same
        // form as a rectangle or polygon drawn here.
        if (loop.size() > 1 && loop.front() == loop.back()) loop.pop_back();
        return set_boundary(doc, std::move(loop));
    }

    static std::optional<XclipOption> option_of(const std::string& w) {
        for (const XclipChoice& c : kXclipChoices) {
            if (c.word.matches(w)) return c.option;
        }
        return std::nullopt;
    }
    // Options that need nothing but the reference. The others wait for points or a polyline.
    static bool immediate(XclipOption o) {
        return o == XclipOption::Invert || o == XclipOption::On || o == XclipOption::Off ||
               o == XclipOption::Delete;
    }
    // Looks the reference up again at each use, since it may have gone since it was picked.
    // Returns null with `error` filled in, so callers must test the pointer before using it.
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
        // The points stay in drawing coordinates; nothing here converts them to the block's own.
        for (const auto& q : polygon_) points.push_back({q.x, q.y, 0});
        return set_boundary(doc, std::move(points));
    }
    // A new boundary clips the ordinary way (inside kept) and is on.
    CommandResult set_boundary(Document& doc, std::vector<Point3D> boundary) {
        Message error;
        BlockEntity* ref = reference(doc, error);
        if (!ref) return CommandResult::error(error);
        // Changes go through `edit_rare`, while `change_state` uses `rare` for its look
        // beforehand.
        RareBlockFields& rare = ref->edit_rare();
        rare.clip_boundary = std::move(boundary);
        rare.clip_inverted = false;
        rare.clip_enabled = true;
        // The clip was written straight into the record, so the index is refreshed afterwards.
        reindex_entity(doc, *target_);
        // No entity is made here; the result names the reference that was clipped.
        return finish(CommandResult::created(*target_));
    }
    CommandResult change_state(Document& doc, XclipOption option) {
        Message error;
        BlockEntity* ref = reference(doc, error);
        if (!ref) return CommandResult::error(error);
        // Fewer than two points count as no clip, and there is nothing to switch. Delete still
        // goes on, since clearing an empty clip does no harm. The error does not end the command,
        // so another option can be chosen.
        const bool has_boundary = ref->rare().clip_boundary.size() >= 2;
        if (!has_boundary && option != XclipOption::Delete)
            return CommandResult::error(msg(MsgId::kXclipNoBoundary, ref->name));
        RareBlockFields& rare = ref->edit_rare();
        MsgId text = MsgId::kXclipDeleted;
        switch (option) {
            case XclipOption::Invert:
                // A toggle: a second INVERT brings back the first state, and the message tells
                // which of the two now holds.
                rare.clip_inverted = !rare.clip_inverted;
                text = rare.clip_inverted ? MsgId::kXclipInverted : MsgId::kXclipNotInverted;
                break;
            case XclipOption::On:
                rare.clip_enabled = true;
                text = MsgId::kXclipOn;
                break;
            case XclipOption::Off:
                rare.clip_enabled = false;
                text = MsgId::kXclipOff;
                break;
            default:
                rare.clip_boundary.clear();
                // The flags return to the values a new boundary also starts with, so no old
                // inversion is left behind.
                rare.clip_inverted = false;
                rare.clip_enabled = true;
                text = MsgId::kXclipDeleted;
                break;
        }
        reindex_entity(doc, *target_);
        return finish(CommandResult::message(msg(text, ref->name)));
    }
    // Called after the document has been changed; errors return without it, so the command stays
    // open after them.
    CommandResult finish(CommandResult result) {
        status_ = CommandStatus::Completed;
        return result;
    }

    static constexpr cmd::Step<XclipCommand> kSelect{
        MsgId::kXclipSelectPrompt, Takes::Selection | Takes::Text, &XclipCommand::select};
    static constexpr cmd::Step<XclipCommand> kOption{MsgId::kXclipOptionPrompt,
                                                     Takes::Keyword | Takes::Text,
                                                     &XclipCommand::choose, kXclipWords};
    static constexpr cmd::Step<XclipCommand> kFirstCorner{
        MsgId::kXclipFirstCornerPrompt, Takes::Point, &XclipCommand::take_first_corner};
    static constexpr cmd::Step<XclipCommand> kOtherCorner{
        MsgId::kXclipOtherCornerPrompt, Takes::Point, &XclipCommand::take_other_corner};
    static constexpr cmd::Step<XclipCommand> kPolygon{MsgId::kXclipPolygonVertexPrompt,
                                                      Takes::Point | Takes::Keyword | Takes::Text,
                                                      &XclipCommand::take_vertex, kXclipClose};
    static constexpr cmd::Step<XclipCommand> kPolyline{
        MsgId::kXclipPolylinePrompt, Takes::Selection, &XclipCommand::pick_polyline};

    std::optional<XclipOption> option_;
    // The first corner of a new rectangle, in drawing coordinates; `step()` uses it to tell the
    // two corners apart.
    std::optional<Point2D> first_;
    std::vector<Point2D> polygon_;
    // Kept as an id, not a pointer, because the record may be replaced or removed between two
    // steps.
    std::optional<EntityId> target_;
};

}  // namespace

// The classes above are local to this file, and these functions hand them out as plain commands.
// Each call makes a new one, so no session state is carried from one run to the next.
std::unique_ptr<Command> make_bedit() { return std::make_unique<BeditCommand>(); }
std::unique_ptr<Command> make_dynblock() { return std::make_unique<DynblockCommand>(); }
std::unique_ptr<Command> make_xclip() { return std::make_unique<XclipCommand>(); }

}  // namespace cad::cmd
