// The engine's block registration and purge. Each is one edit, so one undo step.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/library_messages.h"
#include "cad/cmd/purge.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/edit/blocks.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"
#include "engine_text.h"

namespace cad::wasm {

using nlohmann::json;

namespace {}  // namespace

// Both operations check their input first and return a refusal before the history is touched, then
// change the document inside a single history edit and report the outcome as JSON. Registration
// works out a base point from the listed entities and hands it, with the name and the current
// properties, to the block definition routine. Purge turns its text into a list of kinds and lets
// the purge routine decide what is unused.
std::string BlocksService::register_block_definition(const std::string& raw_name,
                                                     const std::string& ids_json) {
    const std::string name(cmd::trim(raw_name));
    const std::vector<core::EntityId> ids = parse_id_list(ids_json);
    if (auto fault = edit::block_name_fault(doc(), name))
        return refusal(cmd::block_name_fault_message(*fault, name));
    if (ids.empty()) return refusal(cmd::MsgId::kBlockNoObjectsSelected);
    // This empty block entity is never stored: it is filled with the current properties so that
    // they can be read off it and passed to the definition.
    core::Entity probe{core::new_block_entity("", {}, {})};
    cmd::apply_current_properties(doc(), probe);
    // The base point is the lower left corner of what the entities cover.
    core::Point3D base{0, 0, 0};
    // The base starts at 0,0, so without this flag entities lying wholly at positive coordinates
    // would keep the origin. With lower left corners (5,3) and (2,7) the first sets 5,3 and the
    // second lowers x alone, giving 2,3.
    bool first = true;
    for (const auto& id : ids) {
        const core::Entity* e = core::get_entity(std::as_const(doc()), id);
        // An id that finds no entity adds nothing to the corner; if none is found, the base stays
        // at the origin.
        if (!e) continue;
        const core::Bounds b = core::entity_bounds(*e);
        if (first || b.min_x < base.x) base.x = b.min_x;
        if (first || b.min_y < base.y) base.y = b.min_y;
        first = false;
    }
    auto r = engine_.history().edit([&](core::Document& doc) {
        return edit::define_block(doc, name, base, ids, edit::BlockSource::Retain, false,
                                  core::entity_props(probe));
    });
    // The edit yields either an error text or a result, so the text has to be ruled out before the
    // result is read below.
    if (auto* err = std::get_if<std::string>(&r))
        return refusal(cmd::block_definition_error_message(*err));
    const auto& done = std::get<edit::BlockDefinitionResult>(r);
    return json{{"status", "ok"},
                {"message", "Block \"" + name + "\" defined"},
                {"name", name},
                {"count", done.member_count}}
        .dump();
}

std::string BlocksService::purge(const std::string& what) {
    using cmd::PurgeKind;
    std::vector<PurgeKind> kinds;
    const std::string text(cmd::trim(what));
    // The word is accepted bare or as a quoted JSON string, in capitals.
    if (text == "ALL" || text == "\"ALL\"") {
        kinds = {PurgeKind::Layer, PurgeKind::TextStyle, PurgeKind::BlockDefinition};
    } else {
        // Parsing without exceptions turns malformed text into a discarded value, which is no
        // array, so it ends in the refusal below.
        const json names = json::parse(text, nullptr, false);
        if (names.is_array()) {
            for (const auto& n : names) {
                if (!n.is_string()) continue;
                const std::string s = n.get<std::string>();
                std::optional<PurgeKind> k;
                if (s == "Layer" || s == "LAYER") k = PurgeKind::Layer;
                if (s == "TextStyle" || s == "TEXTSTYLE") k = PurgeKind::TextStyle;
                if (s == "BlockDefinition" || s == "BLOCK") k = PurgeKind::BlockDefinition;
                // Unknown names are ignored and a repeated kind is taken once:
                // ["Layer","LAYER","X"] gives a single Layer.
                if (k && std::find(kinds.begin(), kinds.end(), *k) == kinds.end())
                    kinds.push_back(*k);
            }
        }
    }
    if (kinds.empty()) return refusal(cmd::MsgId::kBlockNothingToPurge);
    const cmd::PurgeResult r =
        engine_.history().edit([&](core::Document& doc) { return cmd::purge_unused(doc, kinds); });
    json purged = json::array();
    for (const auto& [kind, name] : r.purged)
        purged.push_back({{"kind", cmd::purge_kind_name(kind)}, {"name", name}});
    return json{{"status", "ok"},
                {"purged_count", r.purged.size()},
                {"purged", purged},
                {"skipped_referenced", r.skipped.size()}}
        .dump();
}

}  // namespace cad::wasm
