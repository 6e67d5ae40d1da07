// The engine's writing roads: the whole drawing as DXF text, and WBLOCK of a selection or of a
// block's members as a drawing of its own.
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/core/text_case.h"
#include "cad/dxf/writer.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using nlohmann::json;

namespace {

// WBLOCK of the listed ids: a new drawing holding copies of them, written whole.
json wblock_reply(const core::Document& source, const std::vector<core::EntityId>& ids) {
    core::Document target = core::new_document();
    dxf::assemble_wblock_document(ids, source, target);
    auto text = dxf::write_dxf_document(target);
    if (!text.ok()) return json{{"message", text.error().display()}, {"status", "error"}};
    return json{
        {"count", core::entity_count(target)}, {"dxf", std::move(text.value())}, {"status", "ok"}};
}

}  // namespace

std::string FilesService::save_dxf_to_string() const {
    auto text = dxf::write_dxf_document(doc());
    if (!text.ok()) throw std::runtime_error(text.error().display());
    return std::move(text.value());
}

std::string FilesService::wblock_to_dxf_string(const std::string& ids_json) const {
    std::vector<core::EntityId> ids;
    json parsed = json::parse(ids_json, nullptr, false);
    if (parsed.is_array()) {
        for (const auto& v : parsed) {
            if (!v.is_string()) continue;
            if (auto id = core::parse_entity_id(v.get<std::string>())) ids.push_back(*id);
        }
    }
    if (ids.empty()) return refusal(cmd::MsgId::kWblockNoSelection);
    return wblock_reply(doc(), ids).dump();
}

std::string FilesService::wblock_block_to_dxf_string(const std::string& name) const {
    const std::string trimmed(core::trim_whitespace(name));
    if (trimmed.empty()) return refusal(cmd::MsgId::kWblockNameRequired);
    const core::BlockDefinition* def = doc().block_definitions.get(trimmed);
    if (!def) return refusal(cmd::msg(cmd::MsgId::kWblockBlockNotFound, trimmed));
    if (def->entity_ids.empty()) return refusal(cmd::MsgId::kWblockEmptyBlock);
    json reply = wblock_reply(doc(), def->entity_ids);
    if (reply["status"] == "ok") reply["block"] = trimmed;
    return reply.dump();
}

}  // namespace cad::wasm
