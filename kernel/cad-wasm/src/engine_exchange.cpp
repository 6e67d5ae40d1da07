// Export and import of whole entity records as exchange JSON: the page's clipboard copies, cuts
// and pastes through these two methods.
#include <cmath>
#include <deque>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "cad/cmd/command_text.h"
#include "cad/cmd/library_messages.h"
#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_check.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/named_definitions.h"
#include "cad/core/new_document.h"
#include "cad/core/table_edit.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "cad/wasm/cad_engine.h"
#include "cad/wasm/entity_exchange.h"
#include "engine_replies.h"
#include "engine_text.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::ordered_json;

namespace {

// The clipboard text travels between drawings: the first record on a layer, or with a linetype,
// carries that layer's and linetype's definition under kCarriedKey, so that a drawing lacking
// them can make them. Readers of the records skip the member.
constexpr const char* kCarriedKey = "carried_definitions";

nlohmann::json paste_color_json(const Color& c) {
    using K = Color::Kind;
    switch (c.kind) {
        case K::Aci:
            return {{"Aci", c.index}};
        case K::Rgb:
            return {{"Rgb", {{"r", c.r}, {"g", c.g}, {"b", c.b}}}};
        case K::ByBlock:
            return "ByBlock";
        case K::ByLayer:
            break;
    }
    return "ByLayer";
}

Color paste_color_from_json(const nlohmann::json& j) {
    if (j.is_object() && j.contains("Aci") && j["Aci"].is_number_unsigned())
        return Color::aci(static_cast<std::uint8_t>(j["Aci"].get<unsigned>() & 0xff));
    if (j.is_object() && j.contains("Rgb") && j["Rgb"].is_object()) {
        const auto& v = j["Rgb"];
        return Color::rgb(v.value("r", 0) & 0xff, v.value("g", 0) & 0xff, v.value("b", 0) & 0xff);
    }
    if (j == "ByBlock") return Color::by_block();
    return Color::aci(7);
}

nlohmann::json paste_linetype_json(const Linetype& lt) {
    return {{"name", lt.name},
            {"description", lt.description},
            {"pattern_length", lt.pattern_length},
            {"elements", lt.elements}};
}

// Names every drawing has, never carried.
bool paste_standard_linetype(const std::string& name) {
    const std::string n = cmd::upper(name);
    return n.empty() || n == "BYLAYER" || n == "BYBLOCK" || n == "CONTINUOUS";
}

// Whether a record names a definition beyond layers and linetypes: a block, a text,
// dimension or multiline style of its own.
bool names_definitions(const Entity& entity) {
    return visit_entity(
        [](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, BlockEntity> || std::is_same_v<T, DimensionEntity> ||
                          std::is_same_v<T, MlineEntity> || std::is_same_v<T, MLeaderEntity>)
                return true;
            else if constexpr (std::is_same_v<T, TextEntity>)
                return !e.style_name.empty();
            else if constexpr (std::is_same_v<T, AttDefEntity>)
                return !e.text_style.empty();
            else
                return false;
        },
        entity);
}

// The block definitions (with their members, nested ones too) and the text, dimension and
// multiline styles the records name, as a drawing of their own in DXF text: every value of
// every definition travels, read back by the DXF reader on paste. None when the records name
// no such definition.
std::optional<std::string> definitions_drawing(const Document& doc,
                                               const std::vector<const Entity*>& records) {
    if (std::none_of(records.begin(), records.end(),
                     [](const Entity* e) { return names_definitions(*e); }))
        return std::nullopt;
    std::vector<EntityId> ids;
    for (const Entity* e : records) ids.push_back(entity_props(*e).id);
    Document carrier = new_document();
    const dxf::WblockMaps maps = dxf::assemble_wblock_document(ids, doc, carrier);
    // The records travel as themselves; the drawing keeps only what they name.
    for (const auto& [from, copy] : maps.ids) (void)remove_entity(carrier, copy);
    auto text = dxf::write_dxf_document(carrier);
    if (!text.ok()) return std::nullopt;
    return std::move(text.value());
}

std::string write_with_definitions(const Document& doc, const std::vector<const Entity*>& records) {
    std::optional<std::string> drawing = definitions_drawing(doc, records);
    std::set<LayerId> layers_sent;
    std::set<std::string> linetypes_sent;
    std::string out = "[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i) out += ',';
        std::string one = write_exchange_json(*records[i]);
        // [{"Kind":{…}}]: the record's own object ends two characters before the array's end.
        one = one.substr(1, one.size() - 2);
        nlohmann::json carried = nlohmann::json::object();
        const EntityProperties& p = entity_props(*records[i]);
        auto send_linetype = [&](const std::string& name) {
            if (paste_standard_linetype(name) || linetypes_sent.count(cmd::upper(name))) return;
            if (const Linetype* lt = doc.linetypes.get(name)) {
                carried["linetypes"].push_back(paste_linetype_json(*lt));
                linetypes_sent.insert(cmd::upper(name));
            }
        };
        if (const Layer* layer = find_layer_by_id(doc.layers, p.layer);
            layer && layer->name != "0" && !layers_sent.count(p.layer)) {
            layers_sent.insert(p.layer);
            carried["layer"] = {{"id", p.layer.to_string()},
                                {"name", layer->name},
                                {"color", paste_color_json(layer->color)},
                                {"linetype", layer->linetype},
                                {"lineweight", layer->lineweight},
                                {"plot_style_name", layer->plot_style_name},
                                {"visible", layer->visible},
                                {"frozen", layer->frozen},
                                {"locked", layer->locked},
                                {"plottable", layer->plottable}};
            send_linetype(layer->linetype);
        }
        send_linetype(p.rare().linetype_name);
        if (drawing) {
            carried["drawing"] = std::move(*drawing);
            drawing.reset();
        }
        if (!carried.empty()) {
            one.resize(one.size() - 2);
            one += ",\"";
            one += kCarriedKey;
            one += "\":";
            one += carried.dump();
            one += "}}";
        }
        out += one;
    }
    out += ']';
    return out;
}

// The definitions the records carried: layers by the id the records name, linetypes by name,
// and the drawing of the blocks and styles they name.
struct CarriedDefinitions {
    std::map<std::string, nlohmann::json> layers;
    std::map<std::string, nlohmann::json> linetypes;  // by upper-case name
    std::optional<Document> drawing;
};

CarriedDefinitions carried_definitions(const std::string& text) {
    CarriedDefinitions out;
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_array()) return out;
    for (const auto& element : doc) {
        if (!element.is_object() || element.size() != 1) continue;
        const auto& record = element.begin().value();
        if (!record.is_object() || !record.contains(kCarriedKey)) continue;
        const auto& c = record[kCarriedKey];
        if (!c.is_object()) continue;
        if (c.contains("layer") && c["layer"].is_object() && c["layer"].contains("id") &&
            c["layer"]["id"].is_string())
            out.layers.emplace(c["layer"]["id"].get<std::string>(), c["layer"]);
        if (!out.drawing && c.contains("drawing") && c["drawing"].is_string()) {
            auto read = dxf::read_dxf_document(c["drawing"].get<std::string>());
            if (read.ok()) out.drawing = std::move(read.value().document);
        }
        if (c.contains("linetypes") && c["linetypes"].is_array()) {
            for (const auto& lt : c["linetypes"]) {
                if (lt.is_object() && lt.contains("name") && lt["name"].is_string())
                    out.linetypes.emplace(cmd::upper(lt["name"].get<std::string>()), lt);
            }
        }
    }
    return out;
}

// Makes the linetype from its carried definition when the drawing lacks it; answers whether
// the drawing has it afterwards.
bool paste_ensure_linetype(Document& doc, const CarriedDefinitions& carried,
                           const std::string& name) {
    if (paste_standard_linetype(name) || doc.linetypes.get(name)) return true;
    auto it = carried.linetypes.find(cmd::upper(name));
    if (it == carried.linetypes.end()) return false;
    const nlohmann::json& j = it->second;
    Linetype lt;
    lt.name = j.value("name", name);
    lt.description = j.value("description", "");
    lt.pattern_length = j.value("pattern_length", 0.0);
    if (j.contains("elements") && j["elements"].is_array()) {
        for (const auto& v : j["elements"]) {
            if (v.is_number() && std::isfinite(v.get<double>())) lt.elements.push_back(v);
        }
    }
    return std::holds_alternative<std::uint64_t>(insert_table_record(doc, std::move(lt)));
}

// The layer of this drawing a pasted record goes to: its own when the drawing has that id, a
// layer of the carried name, or a new layer made from the carried definition; layer 0 when the
// text carried nothing.
std::optional<LayerId> paste_layer(Document& doc, const CarriedDefinitions& carried,
                                   const LayerId& id) {
    if (find_layer_by_id(doc.layers, id)) return id;
    auto it = carried.layers.find(id.to_string());
    if (it == carried.layers.end()) {
        const Layer* zero = doc.layers.get("0");
        return zero ? std::optional<LayerId>(zero->id) : std::nullopt;
    }
    const nlohmann::json& j = it->second;
    const std::string name = j.value("name", "");
    if (const Layer* same = doc.layers.get(name)) return same->id;
    Layer layer = new_layer(name);
    layer.id = id;
    layer.color = paste_color_from_json(j.value("color", nlohmann::json()));
    layer.linetype = j.value("linetype", std::string("Continuous"));
    if (!paste_ensure_linetype(doc, carried, layer.linetype)) layer.linetype = "Continuous";
    layer.lineweight = j.value("lineweight", -3.0);
    layer.plot_style_name = j.value("plot_style_name", "");
    layer.visible = j.value("visible", true);
    layer.frozen = j.value("frozen", false);
    layer.locked = j.value("locked", false);
    layer.plottable = j.value("plottable", true);
    if (name.empty() ||
        !std::holds_alternative<std::uint64_t>(insert_table_record(doc, std::move(layer)))) {
        const Layer* zero = doc.layers.get("0");
        return zero ? std::optional<LayerId>(zero->id) : std::nullopt;
    }
    return id;
}

// Makes in `doc` the definitions pasted records name that it lacks, from the drawing the text
// carried: block definitions with their members (and the blocks those name), text, dimension and
// multiline styles and linetypes. A name the drawing already holds keeps the drawing's own
// definition, as a layer of the same name does.
class PasteDefinitions {
public:
    PasteDefinitions(Document& doc, const CarriedDefinitions& carried)
        : doc_(doc), carried_(carried), from_(carried.drawing ? &*carried.drawing : nullptr) {}

    void note(const Entity& entity) {
        if (!from_) return;
        for_each_named_definition(entity, [&](NamedDefinition kind, const std::string& name) {
            switch (kind) {
                case NamedDefinition::Block:
                    blocks_.push_back(name);
                    break;
                case NamedDefinition::TextStyle:
                    text_style(name);
                    break;
                case NamedDefinition::DimStyle:
                    dim_style(name);
                    break;
                case NamedDefinition::MlineStyle:
                    if (auto it = from_->mline_styles.find(name);
                        it != from_->mline_styles.end() && !doc_.mline_styles.contains(it->first))
                        edit_member<&Document::mline_styles>(doc_).emplace(it->first, it->second);
                    break;
            }
        });
    }

    // The definitions of the blocks noted so far and of those their members name; answers the
    // block references among the members made, to be linked once every definition is there.
    std::vector<EntityId> copy_blocks() {
        std::vector<EntityId> references;
        while (from_ && !blocks_.empty()) {
            const std::string name = std::move(blocks_.front());
            blocks_.pop_front();
            const BlockDefinition* def = from_->block_definitions.get(name);
            if (!def || doc_.block_definitions.get(name) ||
                doc_.block_definitions.is_reserved(name))
                continue;
            std::vector<EntityId> members;
            for (const EntityId& id : def->entity_ids) {
                const Entity* member = get_entity(*from_, id);
                if (!member) continue;
                Entity copy = *member;
                EntityProperties& p = entity_props(copy);
                p.id = EntityId::random();
                p.layer = layer(p.layer);
                if (!paste_ensure_linetype(doc_, carried_, p.rare().linetype_name) &&
                    !linetype(p.rare().linetype_name)) {
                    p.set_linetype_name("");
                    p.linetype = LineType::ByLayer;
                }
                note(copy);
                const bool reference = entity_is<BlockEntity>(copy);
                members.push_back(add_entity(doc_, std::move(copy)));
                if (reference) references.push_back(members.back());
            }
            put_block_definition(doc_, name, std::move(members), def->base_point);
            if (auto a = from_->block_attribute_definitions.find(name);
                a != from_->block_attribute_definitions.end())
                put_block_attribute_definitions(doc_, name, a->second);
        }
        return references;
    }

private:
    void text_style(const std::string& name) {
        if (name.empty() || doc_.text_styles.get(name)) return;
        if (const TextStyle* s = from_->text_styles.get(name)) (void)insert_table_record(doc_, *s);
    }

    void dim_style(const std::string& name) {
        if (name.empty() || doc_.dim_styles.get(name)) return;
        if (const DimStyle* s = from_->dim_styles.get(name)) {
            (void)insert_table_record(doc_, *s);
            text_style(s->text_style);
        }
    }

    bool linetype(const std::string& name) {
        if (paste_standard_linetype(name) || doc_.linetypes.get(name)) return true;
        const Linetype* lt = from_->linetypes.get(name);
        return lt && std::holds_alternative<std::uint64_t>(insert_table_record(doc_, *lt));
    }

    // A member's layer: the drawing's layer of that name, else the carried drawing's record.
    LayerId layer(const LayerId& id) {
        const Layer* source = find_layer_by_id(from_->layers, id);
        if (!source) return doc_.layers.get("0")->id;
        if (const Layer* same = doc_.layers.get(source->name)) return same->id;
        Layer copy = *source;
        if (!linetype(copy.linetype)) copy.linetype = "Continuous";
        if (find_layer_by_id(doc_.layers, copy.id)) copy.id = LayerId::random();
        const LayerId made = copy.id;
        if (!std::holds_alternative<std::uint64_t>(insert_table_record(doc_, std::move(copy))))
            return doc_.layers.get("0")->id;
        return made;
    }

    Document& doc_;
    const CarriedDefinitions& carried_;
    const Document* from_;
    std::deque<std::string> blocks_;
};

}  // namespace

std::string ExchangeService::export_entities_json(const std::string& ids_json_text) const {
    std::vector<const Entity*> records;
    for (const EntityId& id : parse_id_list(ids_json_text)) {
        if (const Entity* e = get_entity(doc(), id)) records.push_back(e);
    }
    ordered_json reply;
    reply["count"] = records.size();
    reply["entities"] = write_with_definitions(doc(), records);
    reply["status"] = "ok";
    return reply.dump();
}

std::string ExchangeService::import_entities_json(const std::string& json_text, double dx,
                                                  double dy) {
    if (!finite_arguments({dx, dy})) return not_finite_reply(engine_.commands().reply_language());
    auto read = read_exchange_json(json_text);
    // The reader's diagnosis of where the text stops being a clipboard record keeps its own words
    // inside the catalogue's sentence, as a parser's log would.
    if (auto* err = std::get_if<ExchangeReadError>(&read))
        return refusal(
            cmd::msg(cmd::MsgId::kExchangeReadFailed, err->message, err->line, err->column));
    auto& records = std::get<std::vector<Entity>>(read);
    // A pasted record holds only values a drawing may hold, or nothing is pasted. The values are
    // checked against this drawing as it will be once the layers and linetypes the records
    // carried from their drawing are made, which happens only when the check passes.
    for (const Entity& e : records) {
        Entity probe = e;
        EntityProperties& p = entity_props(probe);
        if (!find_layer_by_id(doc().layers, p.layer)) p.layer = doc().layers.get("0")->id;
        p.set_linetype_name("");
        if (auto bad = entity_value_fault(doc(), probe))
            return refusal(cmd::msg(cmd::MsgId::kEntityPropertyBadValue,
                                    cmd::entity_value_fault_message(*bad)));
    }
    std::vector<EntityId> ids;
    ids.reserve(records.size());
    if (!records.empty()) {
        const CarriedDefinitions carried = carried_definitions(json_text);
        // A non-finite offset would spoil every pasted point; it moves nothing instead.
        const bool finite = std::isfinite(dx) && std::isfinite(dy);
        const Matrix4 move = Matrix4::translation(finite ? dx : 0.0, finite ? dy : 0.0, 0.0);
        {
            HistoryService::EditScope scope(engine_);
            PasteDefinitions definitions(doc(), carried);
            std::vector<EntityId> references;
            for (Entity& e : records) {
                EntityProperties& p = entity_props(e);
                if (auto layer = paste_layer(doc(), carried, p.layer)) p.layer = *layer;
                // A linetype neither here nor carried: the record draws as its layer does.
                if (!paste_ensure_linetype(doc(), carried, p.rare().linetype_name)) {
                    p.set_linetype_name("");
                    p.linetype = LineType::ByLayer;
                }
                transform_entity(e, move);
                entity_props(e).id = EntityId::random();
                definitions.note(e);
                const bool reference = entity_is<BlockEntity>(e);
                ids.push_back(add_entity(doc(), std::move(e)));
                if (reference) references.push_back(ids.back());
            }
            const std::vector<EntityId> nested = definitions.copy_blocks();
            references.insert(references.end(), nested.begin(), nested.end());
            for (const EntityId& id : references) {
                if (auto* ref = entity_if<BlockEntity>(get_entity(doc(), id))) {
                    if (const BlockDefinition* d = find_block_definition(doc(), ref->name))
                        ref->entity_ids = d->entity_ids;
                    link_block_reference(doc(), id);
                }
            }
        }
        engine_.history().mark_full_resync();
    }
    ordered_json reply;
    reply["count"] = ids.size();
    reply["ids"] = ordered_json::array();
    for (const EntityId& id : ids) reply["ids"].push_back(id.to_string());
    reply["status"] = "ok";
    return reply.dump();
}

}  // namespace cad::wasm
