// LIST: the properties of chosen entities as text: a header with id, kind, layer, colour and
// linetype, then one line of the kind's figures.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/document.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/entity_text.h"
#include "cad/core/layer.h"
#include "cad/geom/primitives.h"
#include "commands/inquiry_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Collects entity ids, from clicks or from argument text, and answers with one message that
// describes them in the order they were chosen. Both ways in go through the same add step, so an
// id is held once. Blank text or a right click then looks up each id in the document and writes a
// header and a line of figures for it. The document is only read. The ids are resolved when the
// list is written, so an entity that is gone by then is reported as missing.
constexpr double kDeg = 57.29577951308232;
using geom::kPi;

// Tries the kinds one after another and returns at the first match; a kind without a branch here
// falls through to its bounding box at the end.
Message kind_line(const Entity& e) {
    if (const auto* l = entity_if<Line>(&e)) {
        // The length is taken in 3D although only x and y are listed: a line from (0,0,0) to
        // (3,4,12) shows the ends (0,0) and (3,4) with length 13.
        const double len =
            std::hypot(l->end.x - l->start.x, l->end.y - l->start.y, l->end.z - l->start.z);
        return msg(MsgId::kListLine, l->start.x, l->start.y, l->end.x, l->end.y, len);
    }
    if (const auto* c = entity_if<Circle>(&e)) {
        const double r = c->radius;
        // After the radius come area and circumference, in that order: radius 3 gives about 28.27
        // and 18.85.
        return msg(MsgId::kListCircle, c->center.x, c->center.y, r, r * (r * kPi), r * kTwoPi);
    }
    if (const auto* a = entity_if<Arc>(&e)) {
        // Angles are stored in radians and listed in degrees, so pi/2 shows as 90.
        return msg(MsgId::kListArc, a->center.x, a->center.y, a->radius, a->start_angle * kDeg,
                   a->end_angle * kDeg);
    }
    if (const auto* pl = entity_if<Polyline>(&e)) {
        // One vertex with a start or end width beyond 1e-9 is enough to report widths; an empty
        // width list counts as none.
        const bool widths = std::any_of(
            pl->vertex_widths.begin(), pl->vertex_widths.end(), [](const PolylineVertex& v) {
                return std::fabs(v.start_width) > 1e-9 || std::fabs(v.end_width) > 1e-9;
            });
        return msg(MsgId::kListPolyline, pl->vertices.size(),
                   msg(pl->closed ? MsgId::kWordYes : MsgId::kWordNo), polyline_length(*pl),
                   msg(widths ? MsgId::kListHasWidths : MsgId::kListNoWidths));
    }
    if (const auto* t = entity_if<TextEntity>(&e)) {
        return msg(MsgId::kListText, t->text, t->height, t->position.x, t->position.y);
    }
    if (const auto* b = entity_if<BlockEntity>(&e)) {
        return msg(MsgId::kListBlock, b->name, b->insert_point.x, b->insert_point.y, b->scale_x,
                   b->scale_y, b->rotation * kDeg);
    }
    if (const auto* h = entity_if<Hatch>(&e)) {
        return msg(MsgId::kListHatch, h->pattern_name, h->pattern_scale, h->pattern_angle * kDeg,
                   msg(h->associative ? MsgId::kWordYes : MsgId::kWordNo), h->boundaries.size());
    }
    if (const auto* w = entity_if<WipeoutEntity>(&e)) {
        return msg(MsgId::kListWipeout, w->boundary.size(),
                   msg(w->draw_frame ? MsgId::kOn : MsgId::kOff));
    }
    // The fallback needs nothing but the bounds, so a new entity kind is still listed before it
    // gets a branch of its own.
    const Bounds b = entity_bounds(e);
    return msg(MsgId::kListBounds, b.min_x, b.min_y, b.max_x, b.max_y);
}

class ListCommand final : public StatusCommand {
public:
    std::string name() const override { return "LIST"; }

    std::optional<CommandPrompt> prompt() const override {
        // The prompt shows how many entities are held once there is at least one.
        return CommandPrompt::point(ids_.empty() ? msg(MsgId::kListSelectPrompt)
                                                 : msg(MsgId::kListSelectedPrompt, ids_.size()));
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            // A right click ends the selection just as blank text does.
            case CommandInput::Kind::RightClick:
                return list_entities(doc);
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        // Only the centre of an entity's box counts, within 4 units of the click.
        const double x = input.x, y = input.y;
        // A line from (0,0) to (100,0) has its box centre at (50,0), so a click at (10,0) lies on
        // the line and still misses it, being 40 units from the centre.
        auto id = nearest_by_box(doc, x, y, 4.0, [&](const Entity& e) {
            const Bounds b = entity_bounds(e);
            return std::hypot((b.min_x + b.max_x) / 2 - x, (b.min_y + b.max_y) / 2 - y) <= 4.0;
        });
        // A click that finds nothing, or finds an entity already held, changes nothing and the
        // selection goes on.
        if (id) add(*id);
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (!trim(text).empty()) return CommandResult::unhandled();
        return list_entities(doc);
    }

    // True when at least one new id was taken. The ids are not checked against the document here;
    // an unknown one shows up as missing in the list.
    bool apply_arguments(std::string_view text) override {
        bool added = false;
        // add() stands first in the test: with the operands swapped, the short circuit would skip
        // every id after the first one added.
        for (const EntityId& id : argument_ids(text)) added = add(id) || added;
        return added;
    }

    std::optional<EntityId> created_id() const override { return std::nullopt; }

private:
    // Keeps the order of picking, which is the order of the listing, and returns false for a
    // duplicate.
    bool add(const EntityId& id) {
        if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return false;
        ids_.push_back(id);
        return true;
    }

    CommandResult list_entities(const Document& doc) {
        // With nothing chosen the status stays as it is, so the user can still pick.
        if (ids_.empty()) return CommandResult::message(msg(MsgId::kListNothingSelected));
        std::vector<Message> out;
        for (const EntityId& id : ids_) {
            // Tested before anything is written for this id, so separators stand between entities
            // and not ahead of the first.
            if (!out.empty()) out.push_back(msg(MsgId::kListSeparator));
            const Entity* e = get_entity(doc, id);
            if (!e) {
                out.push_back(msg(MsgId::kListMissing, id.to_string()));
                continue;
            }
            const EntityProperties& p = entity_props(*e);
            // A layer id that is not in the document is listed under the name "0".
            const Layer* layer = find_layer_by_id(doc.layers, p.layer);
            out.push_back(msg(MsgId::kListHeader, id.to_string(),
                              kind_info(entity_kind(*e)).list_name,
                              layer ? layer->name : std::string("0"), debug_text(p.color),
                              debug_text(p.linetype)));
            out.push_back(kind_line(*e));
        }
        status_ = CommandStatus::Completed;
        return CommandResult::message(concat(std::move(out)));
    }

    std::vector<EntityId> ids_;
};

}  // namespace

std::unique_ptr<Command> make_list() { return std::make_unique<ListCommand>(); }

}  // namespace cad::cmd
