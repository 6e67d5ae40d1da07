// Export and import of whole entity records as exchange JSON: the page's clipboard copies, cuts
// and pastes through these two methods.
#include <nlohmann/json.hpp>

#include "cad/core/entity_check.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"
#include "cad/wasm/entity_exchange.h"
#include "engine_text.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::ordered_json;

std::string CadEngine::export_entities_json(const std::string& ids_json_text) const {
    std::vector<const Entity*> records;
    for (const EntityId& id : parse_id_list(ids_json_text)) {
        if (const Entity* e = get_entity(doc_, id)) records.push_back(e);
    }
    ordered_json reply;
    reply["count"] = records.size();
    reply["entities"] = write_exchange_json(records);
    reply["status"] = "ok";
    return reply.dump();
}

std::string CadEngine::import_entities_json(const std::string& json_text, double dx, double dy) {
    auto read = read_exchange_json(json_text);
    if (auto* err = std::get_if<ExchangeReadError>(&read)) {
        ordered_json reply;
        reply["message"] = err->text();
        reply["status"] = "error";
        return reply.dump();
    }
    auto& records = std::get<std::vector<Entity>>(read);
    // A pasted record holds only values a drawing may hold, or nothing is pasted; one from a
    // drawing whose layer this one lacks goes to layer 0.
    const Layer* zero = doc_.layers.get("0");
    for (Entity& e : records) {
        EntityProperties& p = entity_props(e);
        if (zero && !find_layer_by_id(doc_.layers, p.layer)) p.layer = zero->id;
        if (auto bad = entity_value_error(doc_, e)) {
            ordered_json reply;
            reply["message"] = "bad value: " + *bad;
            reply["status"] = "error";
            return reply.dump();
        }
    }
    std::vector<EntityId> ids;
    ids.reserve(records.size());
    if (!records.empty()) {
        // A non-finite offset would spoil every pasted point; it moves nothing instead.
        const bool finite = std::isfinite(dx) && std::isfinite(dy);
        const Matrix4 move = Matrix4::translation(finite ? dx : 0.0, finite ? dy : 0.0, 0.0);
        {
            EditScope scope(*this);
            for (Entity& e : records) {
                transform_entity(e, move);
                entity_props(e).id = EntityId::random();
                ids.push_back(add_entity(doc_, std::move(e)));
            }
        }
        mark_full_resync();
    }
    ordered_json reply;
    reply["count"] = ids.size();
    reply["ids"] = ordered_json::array();
    for (const EntityId& id : ids) reply["ids"].push_back(id.to_string());
    reply["status"] = "ok";
    return reply.dump();
}

}  // namespace cad::wasm
