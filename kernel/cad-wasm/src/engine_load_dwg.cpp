// load_dwg_bytes: a DWG file read by the kernel's own reader, either replacing the drawing or
// merged into it, answered as the DWG load reply; a failure leaves the engine as it was.
#include <exception>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cad/cmd/messages.h"
#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "cad/dwg/reader.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

namespace {

std::string dwg_error_reply(const dwg::DwgError& e) {
    nlohmann::json reply{{"message", e.text()}, {"status", "error"}};
    // Versions and encodings the reader does not decode have another road: conversion to DXF.
    if (e.recommends_conversion()) reply["recommendation"] = "ConvertToDxf";
    return reply.dump();
}

// The reason a damaged object was left out, in the catalogue so the warning follows the engine's
// language.
cmd::MsgId dwg_drop_reason_message(dwg::DwgDropReason reason) {
    switch (reason) {
        case dwg::DwgDropReason::Cut:
            return cmd::MsgId::kDwgDropCut;
        case dwg::DwgDropReason::BadCrc:
            return cmd::MsgId::kDwgDropBadCrc;
        case dwg::DwgDropReason::BadHandle:
            return cmd::MsgId::kDwgDropBadHandle;
        case dwg::DwgDropReason::Overcount:
            return cmd::MsgId::kDwgDropOvercount;
        case dwg::DwgDropReason::Undecodable:
            break;
    }
    return cmd::MsgId::kDwgDropUndecodable;
}

// Copies the loaded drawing's entities into `into` with new handles. The layers, text styles and
// block definitions they need come along when `into` has none of that name, so that merged
// entities keep their layer and their block references draw; a name `into` already has keeps
// its own record there.
void merge_drawing(const core::Document& from, core::Document& into) {
    std::unordered_map<core::LayerId, core::LayerId> layers;
    for (const auto& [name, entry] : from.layers.entries) {
        if (const core::Layer* have = into.layers.get(name)) {
            layers[entry.record.id] = have->id;
        } else {
            into.layers.insert(entry.record);
            layers[entry.record.id] = entry.record.id;
        }
    }
    for (const auto& [name, entry] : from.text_styles.entries) {
        if (!into.text_styles.contains(name)) into.text_styles.insert(entry.record);
    }
    auto copy = [&](const core::EntityId& id) {
        core::Entity e = *core::get_entity(from, id);
        core::EntityProperties& p = core::entity_props(e);
        if (auto it = layers.find(p.layer); it != layers.end()) p.layer = it->second;
        return core::add_entity(into, std::move(e));
    };
    std::set<core::EntityId> members;
    for (const auto& [name, entry] : from.block_definitions.entries) {
        members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
        if (into.block_definitions.contains(name)) continue;
        std::vector<core::EntityId> ids;
        for (const core::EntityId& id : entry.record.entity_ids) ids.push_back(copy(id));
        core::put_block_definition(into, name, std::move(ids), entry.record.base_point);
        if (auto a = from.block_attribute_definitions.find(name);
            a != from.block_attribute_definitions.end()) {
            core::put_block_attribute_definitions(into, name, a->second);
        }
    }
    for (const core::EntityId& id : from.draw_order) {
        if (members.contains(id)) continue;
        core::link_block_reference(into, copy(id));
    }
}

}  // namespace

std::string FilesService::load_dwg_bytes(const std::vector<std::uint8_t>& bytes, bool merge) {
    try {
        auto result = dwg::read_dwg(bytes);
        if (auto* e = std::get_if<dwg::DwgError>(&result)) return dwg_error_reply(*e);
        auto& [doc, summary] = std::get<dwg::DwgRead>(result);
        nlohmann::json reply{
            {"entities", core::entity_count(doc)},
            {"entities_ok", summary.entities_ok},
            {"handles_mapped", summary.handles_mapped},
            {"layers", doc.layers.size()},
            {"layers_ok", summary.layers_ok},
            {"merge", merge},
            {"skipped", summary.skipped},
            {"status", "ok"},
            {"succeeded", summary.entities_ok > 0},
            {"version", summary.version},
        };
        // What was left out, by kind, so that the report can say what the drawing lacks.
        if (!summary.skipped_kinds.empty()) reply["skipped_kinds"] = summary.skipped_kinds;
        // Damaged objects left out, named as the DXF reply names what a damaged file lost.
        if (!summary.dropped.empty()) {
            nlohmann::json dropped = nlohmann::json::array();
            std::vector<std::string> warnings;
            for (const dwg::DwgDroppedObject& d : summary.dropped) {
                const std::string handle = fmt::format("{:X}", d.handle);
                const cmd::Message reason = cmd::msg(dwg_drop_reason_message(d.reason));
                dropped.push_back(
                    {{"handle", handle},
                     {"kind", d.kind},
                     {"reason", cmd::message_text(reason, engine_.commands().reply_language())}});
                warnings.push_back(
                    cmd::message_text(cmd::msg(cmd::MsgId::kDwgDroppedObject, handle,
                                               d.kind.empty() ? "?" : d.kind, reason),
                                      engine_.commands().reply_language()));
            }
            reply["dropped"] = std::move(dropped);
            reply["warnings"] = std::move(warnings);
        }
        if (merge) {
            merge_drawing(doc, engine_.document());
            engine_.history().mark_full_resync();
        } else {
            engine_.drawing().replace_document(std::move(doc));
        }
        return reply.dump();
    } catch (const std::exception& e) {
        // Only running out of memory gets here; the drawing stays as it was.
        return dwg_error_reply(dwg::DwgError::io(e.what()));
    }
}

}  // namespace cad::wasm
