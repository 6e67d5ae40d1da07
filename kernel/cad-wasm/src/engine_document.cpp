// The engine's document methods: creation and clearing, entity look-ups and the page's entity
// records, property edits, extents and erasing.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "cad/cmd/library_messages.h"
#include "cad/core/assert.h"
#include "cad/core/entity_check.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/render/display_list.h"
#include "cad/render/drawing_context.h"
#include "cad/render/entity_json.h"
#include "cad/render/extents.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"
#include "engine_text.h"

namespace cad::wasm {

using namespace cad::core;
using cmd::MsgId;
using nlohmann::json;

namespace {

std::string reply(const char* status, const std::string& message) {
    return json{{"status", status}, {"message", message}}.dump();
}

cmd::Message bad_value_message(const EntityValueFault& fault) {
    return cmd::msg(MsgId::kEntityPropertyBadValue, cmd::entity_value_fault_message(fault));
}

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Whether an entity answers to a DXF type name (INSERT, LWPOLYLINE, MTEXT...) or its kind name.
bool matches_type(const Entity& e, const std::string& upper) {
    // A kind that holds two record types shares its name with one of them, so the kind name
    // must not answer for the other: TEXT is no MTEXT and SOLID no 3DFACE.
    switch (entity_kind(e)) {
        case EntityKind::Text:
            return upper == (is_multiline_text(entity_get<TextEntity>(e)) ? "MTEXT" : "TEXT");
        case EntityKind::Solid:
            return upper == (entity_get<SolidEntity>(e).is_3dface ? "3DFACE" : "SOLID");
        default:
            break;
    }
    if (upper == upper_ascii(entity_kind_name(e))) return true;
    switch (entity_kind(e)) {
        case EntityKind::Polyline: {
            const bool is3d = entity_get<Polyline>(e).is_3d;
            return upper == "POLYLINE" || (!is3d && upper == "LWPOLYLINE");
        }
        case EntityKind::PolyFace:
        case EntityKind::PolyMesh:
            return upper == "POLYLINE";
        case EntityKind::Block:
            return upper == "INSERT";
        case EntityKind::MLeader:
            return upper == "MULTILEADER";
        case EntityKind::Table:
            return upper == "ACAD_TABLE" || upper == "TABLE";
        case EntityKind::Underlay:
            return upper == "PDFUNDERLAY" || upper == "DWFUNDERLAY" || upper == "DGNUNDERLAY";
        default:
            return false;
    }
}

const Layer* layer_of(const Document& doc, const EntityProperties& p) {
    return find_layer_by_id(doc.layers, p.layer);
}

// A property edit on one record; answers why it was refused or nothing.
std::optional<cmd::Message> edit_property(Document& doc, Entity& e, const std::string& key,
                                          const std::string& value) {
    EntityProperties& p = entity_props(e);
    auto number = [&]() -> std::optional<double> { return parse_real(value); };
    if (key == "layer") {
        const Layer* l = doc.layers.get(value);
        if (!l) return cmd::msg(MsgId::kEntityPropertyLayerNotFound);
        p.layer = l->id;
        return std::nullopt;
    }
    if (key == "color") {
        auto c = parse_color(value);
        if (!c) return cmd::msg(MsgId::kLayerBadColor);
        p.color = *c;
        return std::nullopt;
    }
    if (key == "visible") {
        p.visible = parse_switch(value);
        return std::nullopt;
    }
    if (key == "linetype") {
        for (std::size_t i = 0; i < kLineTypeNames.size(); ++i) {
            if (upper_ascii(kLineTypeNames[i]) == upper_ascii(value)) {
                p.linetype = static_cast<LineType>(i);
                p.set_linetype_name({});
                return std::nullopt;
            }
        }
        // A linetype the drawing's table defines beyond the nine named ones.
        for (const auto& [name, entry] : doc.linetypes.entries) {
            if (upper_ascii(name) != upper_ascii(value)) continue;
            p.set_linetype_name(name);
            return std::nullopt;
        }
        return cmd::msg(MsgId::kLayerUnknownLinetype);
    }
    if (key == "lineweight") {
        if (upper_ascii(value) == "BYLAYER") {
            p.lineweight = LineWeight::by_layer();
            return std::nullopt;
        }
        auto v = number();
        // Weights run from 0 to 2.11 mm; a larger one has no line to draw nor a code to save.
        if (!v || *v < 0 || *v > 2.11) return cmd::msg(MsgId::kLayerBadNumber);
        p.lineweight = LineWeight::value(*v);
        return std::nullopt;
    }
    if (key == "linetype_scale") {
        auto v = number();
        if (!v || *v <= 0) return cmd::msg(MsgId::kLayerBadNumber);
        p.linetype_scale = *v;
        return std::nullopt;
    }
    if (key == "x1" || key == "y1" || key == "x2" || key == "y2") {
        auto* line = entity_if<Line>(&e);
        if (!line) return cmd::msg(MsgId::kEntityPropertyUnknownKey);
        auto v = number();
        if (!v) return cmd::msg(MsgId::kLayerBadNumber);
        Point3D& pt = key[1] == '1' ? line->start : line->end;
        (key[0] == 'x' ? pt.x : pt.y) = *v;
        return std::nullopt;
    }
    if (key == "cx" || key == "cy" || key == "r") {
        Point3D* center = nullptr;
        double* radius = nullptr;
        // A tilted circle's centre is in its own plane: only its radius is edited here.
        if (auto* c = entity_if<Circle>(&e); c && circle_is_tilted(*c) && key != "r")
            return cmd::msg(MsgId::kEntityPropertyUnknownKey);
        if (auto* c = entity_if<Circle>(&e))
            center = &c->center, radius = &c->radius;
        else if (auto* a = entity_if<Arc>(&e))
            center = &a->center, radius = &a->radius;
        else if (auto* el = entity_if<Ellipse>(&e))
            center = &el->center;
        if (!center || (key == "r" && !radius)) return cmd::msg(MsgId::kEntityPropertyUnknownKey);
        auto v = number();
        if (!v || (key == "r" && *v <= 0)) return cmd::msg(MsgId::kLayerBadNumber);
        if (key == "r")
            *radius = *v;
        else
            (key == "cx" ? center->x : center->y) = *v;
        return std::nullopt;
    }
    // Attribute values of a block reference, {"TAG": "value", ...}, all in one edit. Constant
    // attributes keep their value and a tag the reference lacks is refused, so nothing changes.
    if (key == "attributes") {
        auto* ref = entity_if<BlockEntity>(&e);
        if (!ref) return cmd::msg(MsgId::kEntityPropertyUnknownKey);
        const json values = json::parse(value, nullptr, false);
        if (!values.is_object()) return cmd::msg(MsgId::kEntityPropertyBadAttributes);
        std::vector<AttributeRef> edited = ref->attributes;
        for (auto item = values.begin(); item != values.end(); ++item) {
            const std::string& tag = item.key();
            const json& v = item.value();
            if (!v.is_string()) return cmd::msg(MsgId::kEntityPropertyBadAttributes);
            auto it = std::find_if(edited.begin(), edited.end(),
                                   [&](const AttributeRef& a) { return a.tag == tag; });
            if (it == edited.end()) return cmd::msg(MsgId::kEntityPropertyAttributeNotFound, tag);
            if (it->flags & 2) return cmd::msg(MsgId::kEntityPropertyAttributeConstant, tag);
            it->value = v.get<std::string>();
        }
        ref->attributes = std::move(edited);
        return std::nullopt;
    }
    if (key == "textPoint" || key == "customText" || key == "textRotation") {
        auto* dim = entity_if<DimensionEntity>(&e);
        if (!dim) return cmd::msg(MsgId::kEntityPropertyUnknownKey);
        if (key == "customText") {
            dim->text_override = value;
            return std::nullopt;
        }
        if (key == "textRotation") {
            auto v = number();
            if (!v) return cmd::msg(MsgId::kLayerBadNumber);
            if (!dim->overrides) dim->overrides.emplace();
            dim->overrides->values["TEXTROTATION"] = *v;
            return std::nullopt;
        }
        json pt = json::parse(value, nullptr, false);
        if (!pt.is_object() || !pt.contains("x") || !pt.contains("y") || !pt["x"].is_number() ||
            !pt["y"].is_number()) {
            return cmd::msg(MsgId::kLayerBadNumber);
        }
        dim->text_position.x = pt["x"].get<double>();
        dim->text_position.y = pt["y"].get<double>();
        return std::nullopt;
    }
    return cmd::msg(MsgId::kEntityPropertyUnknownKey);
}

}  // namespace

CadEngine::CadEngine() { history().mark_full_resync(); }

void DrawingService::clear() { replace_document(new_document()); }

void DrawingService::replace_document(Document drawing) {
    // A page's edit group belongs to the drawing being replaced.
    engine_.history().close_edit_group();
    doc() = std::move(drawing);
    // A drawing counts as changed only after it was loaded or made.
    doc().modified = false;
    state().undo_steps.clear();
    state().redo_steps.clear();
    reset_interaction();
    engine_.history().mark_full_resync();
}

void DrawingService::reset_interaction() {
    state().selection.clear();
    state().grip_entity.reset();
    state().grip_index.reset();
    state().grip_mode = 0;
    // Tracking points of another drawing mean nothing in this one.
    state().snap = {};
    // A command under way holds ids and points of the drawing it started in.
    state().interaction.running.reset();
    state().interaction.last_point.reset();
    engine_.history().end_run_step();
}

std::uint32_t DrawingService::entity_count() const {
    return static_cast<std::uint32_t>(cad::core::entity_count(doc()));
}

std::string DrawingService::entities_by_type(const std::string& type) const {
    const std::string upper = upper_ascii(type);
    const render::DrawingContext ctx(doc());
    const auto& members = ctx.block_members();
    std::vector<EntityId> ids;
    for (const EntityId& id : doc().draw_order) {
        const Entity* e = get_entity(doc(), id);
        if (e && !members.count(id) && matches_type(*e, upper)) ids.push_back(id);
    }
    return ids_json(ids);
}

std::string DrawingService::entity_json(const std::string& id) const {
    auto parsed = parse_entity_id(id);
    const Entity* e = parsed ? get_entity(doc(), *parsed) : nullptr;
    if (!e) return "null";
    return render::entity_record_json(render::DrawingContext(doc()), *e);
}

std::string DrawingService::set_entity_property(const std::string& id, const std::string& key,
                                                const std::string& value) {
    auto parsed = parse_entity_id(id);
    if (!parsed) return refusal(MsgId::kEngineBadId);
    Entity* e = get_entity(doc(), *parsed);
    if (!e) return refusal(MsgId::kEngineBadId);
    if (const Layer* l = layer_of(doc(), entity_props(*e)); l && l->locked) {
        return refusal(MsgId::kEntityPropertyLockedLayer);
    }
    Entity edited = *e;
    if (auto err = edit_property(doc(), edited, key, value)) return refusal(*err);
    if (auto bad = entity_value_fault(doc(), edited, e)) return refusal(bad_value_message(*bad));
    HistoryService::EditScope scope(engine_);
    replace_entity(doc(), *parsed, std::move(edited));
    return reply("ok", "");
}

std::string DrawingService::set_entities_property(const std::string& ids_json,
                                                  const std::string& key,
                                                  const std::string& value) {
    const std::vector<EntityId> ids = parse_id_list(ids_json);
    if (ids.empty()) return refusal(MsgId::kEntityPropertyNoEntities);
    std::size_t failed = 0;
    std::optional<cmd::Message> first_error;
    // A panel's set applies to the whole selection: the ids' index buckets are read at once, in
    // the buckets' order, and each record is then reached by its slot.
    const EntityTable& table = doc().entities;
    const std::vector<EntityTable::Slot> hints = table.slot_hints(ids);
    // Every record is tried on one scratch copy first, so that nothing changes unless every
    // record takes the value, and no copy of the whole selection is held meanwhile: the edited
    // records are made again one at a time as they are stored.
    std::vector<EntityTable::Slot> slots;
    slots.reserve(ids.size());
    Entity scratch;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const auto found = table.find(ids[k], hints[k]);
        const Entity* e = found == table.end() ? nullptr : &found->second;
        std::optional<cmd::Message> err;
        if (!e) {
            err = cmd::msg(MsgId::kEngineBadId);
        } else if (const Layer* l = layer_of(doc(), entity_props(*e)); l && l->locked) {
            err = cmd::msg(MsgId::kEntityPropertyLockedLayer);
        } else {
            scratch = *e;
            err = edit_property(doc(), scratch, key, value);
            if (!err) {
                if (auto bad = entity_value_fault(doc(), scratch, e)) err = bad_value_message(*bad);
            }
        }
        if (err) {
            ++failed;
            if (!first_error) first_error = std::move(err);
            continue;
        }
        slots.push_back(found.slot());
    }
    if (failed) {
        json out{{"status", "error"}, {"failed", failed}, {"count", ids.size()}};
        add_message_fields(out, *first_error, {}, engine_.commands().reply_language());
        return out.dump();
    }
    {
        HistoryService::EditScope scope(engine_);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            // The record as stored now (an id listed twice was edited already: the same value
            // set again) and its slot, which storing records in place keeps.
            const auto found = table.find(ids[k], slots[k]);
            CAD_ASSERT(found != table.end(), "a record tried for a property left the drawing");
            Entity edited = found->second;
            const auto err = edit_property(doc(), edited, key, value);
            CAD_ASSERT(!err, "a property taken on trial is refused when stored");
            put_entity(doc(), ids[k], std::move(edited), found.slot());
        }
    }
    return json{{"status", "ok"}, {"count", ids.size()}}.dump();
}

std::string DrawingService::extents_json() {
    auto box = render::drawing_extents(doc());
    if (!box) return "{}";
    return json{
        {"minX", box->min_x}, {"minY", box->min_y}, {"maxX", box->max_x}, {"maxY", box->max_y}}
        .dump();
}

std::string DrawingService::modify_erase(const std::string& ids_json_text) {
    std::vector<EntityId> ids;
    std::size_t locked = 0;
    for (const EntityId& id : parse_id_list(ids_json_text)) {
        const Entity* e = get_entity(std::as_const(doc()), id);
        if (!e) continue;
        if (const Layer* l = layer_of(doc(), entity_props(*e)); l && l->locked) {
            ++locked;
            continue;
        }
        ids.push_back(id);
    }
    if (ids.empty()) {
        return reply("error", locked ? "entities are on a locked layer" : "nothing to erase");
    }
    std::size_t erased = 0;
    {
        HistoryService::EditScope scope(engine_);
        for (const EntityId& id : ids) erased += drop_entity(doc(), id);
    }
    engine_.selection().prune_selection();
    std::string message = "erased " + std::to_string(erased);
    if (locked) message += ", " + std::to_string(locked) + " on a locked layer";
    return reply("ok", message);
}

}  // namespace cad::wasm
