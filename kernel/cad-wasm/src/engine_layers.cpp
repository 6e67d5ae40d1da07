// The engine's layer methods. Each change is one edit, so one undo step recorded by the change
// journal through the table operations.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cad/cmd/library_messages.h"
#include "cad/core/table_edit.h"
#include "cad/core/text_case.h"
#include "cad/render/aci_palette.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"
#include "engine_text.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {

// Characters a layer name may not hold, as in DXF symbol tables.
bool valid_layer_name(const std::string& name) {
    // The search goes byte by byte, yet names with non-ASCII letters pass: in UTF-8 no byte of
    // such a letter equals an ASCII character. The empty test is needed because find_first_of
    // finds nothing in an empty string.
    return !name.empty() && name.find_first_of("<>/\\\":;?*|=`") == std::string::npos;
}

// Resolves an ACI index through the palette, so indexed and true colours leave in the same hex
// form and the reader of the reply cannot tell them apart.
std::string color_text(const Color& c) {
    render::Rgb rgb;
    if (c.kind == Color::Kind::Rgb)
        rgb = {c.r, c.g, c.b};
    else if (c.kind == Color::Kind::Aci)
        rgb = render::aci_rgb(c.index);
    return render::hex_color_string(rgb);
}

// A drawing without CLAYER counts as being on layer "0", the one layer that delete_layer and
// rename_layer always refuse to touch.
std::string current_layer_name(const Document& doc) {
    return doc.sys_vars->get_sysvar_str("CLAYER").value_or("0");
}

// Compares layer ids, not names, and stops at the first hit. An unused layer costs a walk over the
// whole entity map.
bool layer_in_use(const Document& doc, const LayerId& id) {
    for (const auto& [eid, e] : doc.entities) {
        if (entity_props(e).layer == id) return true;
    }
    return false;
}

}  // namespace

// Returns a bare array in the table's own order, without the status field that the linetype_names
// reply carries.
std::string LayersService::layers_json() const {
    const std::string current = current_layer_name(doc());
    json out = json::array();
    for (const auto& [name, entry] : doc().layers.entries) {
        const Layer& l = entry.record;
        // A negative lineweight, such as the -3.0 that set_layer_property stores for the default,
        // goes out as 0.0, the same as a true zero; 0.25 goes out unchanged.
        out.push_back({{"name", l.name},
                       {"color", color_text(l.color)},
                       {"linetype", l.linetype},
                       {"lineweight", l.lineweight > 0 ? l.lineweight : 0.0},
                       {"visible", l.visible},
                       {"frozen", l.frozen},
                       {"locked", l.locked},
                       {"plot", l.plottable},
                       {"current", l.name == current}});
    }
    return out.dump();
}

// The name is trimmed first, so "  Walls " is checked, stored and reported as "Walls". Each check
// has its own message, and the empty check comes first because valid_layer_name would also reject
// an empty name, with the less exact one.
std::string LayersService::create_layer(const std::string& raw_name) {
    const std::string name = trimmed(raw_name);
    if (name.empty())
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerNameEmpty),
                           engine_.commands().reply_language());
    if (!valid_layer_name(name))
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerNameInvalid, name),
                           engine_.commands().reply_language());
    if (doc().layers.contains(name))
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerExists, name),
                           engine_.commands().reply_language());
    // Opened only after every check has passed, so a refused request starts no edit.
    HistoryService::EditScope scope(engine_);
    if (auto r = insert_table_record(doc(), new_layer(name));
        std::holds_alternative<TableError>(r)) {
        return refusal(cmd::table_error_message(std::get<TableError>(r)));
    }
    return ok_reply();
}

// The name is looked up exactly as given, without trimming. The protected cases are layer "0", the
// current layer and a layer that still holds entities; removing the last kind would leave entities
// pointing at an id with no record.
std::string LayersService::delete_layer(const std::string& name) {
    // Points at the table's record, so it must not be read once remove_table_record has run.
    const Layer* l = doc().layers.get(name);
    if (!l) return refusal(cmd::msg(cmd::MsgId::kLayerNotFound, name));
    if (name == "0")
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerZeroNotDeleted),
                           engine_.commands().reply_language());
    if (name == current_layer_name(doc()))
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerCurrentNotDeleted),
                           engine_.commands().reply_language());
    // Placed last because it may visit every entity, while the checks above are plain lookups.
    if (layer_in_use(doc(), l->id)) return refusal(cmd::msg(cmd::MsgId::kLayerHoldsEntities, name));
    HistoryService::EditScope scope(engine_);
    if (auto r = remove_table_record<Layer>(doc(), name); std::holds_alternative<TableError>(r)) {
        return refusal(cmd::table_error_message(std::get<TableError>(r)));
    }
    return ok_reply();
}

// Only the new name is trimmed; the old one must match a table entry as it stands.
std::string LayersService::rename_layer(const std::string& old_name, const std::string& raw_new) {
    const std::string new_name = trimmed(raw_new);
    if (!doc().layers.contains(old_name))
        return refusal(cmd::msg(cmd::MsgId::kLayerNotFound, old_name));
    if (old_name == "0")
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerZeroNotRenamed),
                           engine_.commands().reply_language());
    if (new_name.empty())
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerNameEmpty),
                           engine_.commands().reply_language());
    if (!valid_layer_name(new_name))
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerNameInvalid, new_name),
                           engine_.commands().reply_language());
    // Must come before the duplicate check: a layer renamed to its own name would otherwise be
    // refused as already existing. It also returns without an edit.
    if (new_name == old_name) return ok_reply();
    if (doc().layers.contains(new_name))
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerExists, new_name),
                           engine_.commands().reply_language());
    HistoryService::EditScope scope(engine_);
    if (auto err = rename_table_record<Layer>(doc(), old_name, new_name)) {
        return refusal(cmd::table_error_message(*err));
    }
    // CLAYER holds a name, not an id, so it has to follow the rename or it would point at a layer
    // that is gone. Being inside the same scope, both changes belong to one edit.
    if (current_layer_name(doc()) == old_name) set_current_layer_name(doc(), new_name);
    return ok_reply();
}

std::string LayersService::set_current_layer(const std::string& name) {
    const Layer* l = doc().layers.get(name);
    if (!l) return refusal(cmd::msg(cmd::MsgId::kLayerNotFound, name));
    // Together with the frozen branch of set_layer_property this keeps the current layer from
    // being a frozen one. It is tested before the already-current shortcut, so a layer that is
    // both still gets the refusal.
    if (l->frozen)
        return error_reply(cmd::msg(cmd::MsgId::kEngineLayerFrozenNotCurrent, name),
                           engine_.commands().reply_language());
    if (current_layer_name(doc()) == name) return ok_reply();
    HistoryService::EditScope scope(engine_);
    set_current_layer_name(doc(), name);
    return ok_reply();
}

// Changes one property on a copy, compares the copy with the record, and writes it back only if
// they differ. A refusal in any branch therefore leaves the record untouched.
std::string LayersService::set_layer_property(const std::string& name, const std::string& key,
                                              const std::string& value) {
    const Layer* l = doc().layers.get(name);
    if (!l) return refusal(cmd::msg(cmd::MsgId::kLayerNotFound, name));
    Layer after = *l;
    if (key == "visible") {
        after.visible = parse_switch(value);
    } else if (key == "frozen") {
        after.frozen = parse_switch(value);
        if (after.frozen && name == current_layer_name(doc())) {
            return refusal(cmd::MsgId::kLayerCurrentNotFrozen);
        }
    } else if (key == "locked") {
        after.locked = parse_switch(value);
    } else if (key == "plot") {
        after.plottable = parse_switch(value);
    } else if (key == "color") {
        auto c = parse_color(value);
        // A layer needs a colour of its own: ByLayer and ByBlock only refer to a colour held
        // elsewhere.
        if (!c || c->kind == Color::Kind::ByLayer || c->kind == Color::Kind::ByBlock) {
            return refusal(cmd::MsgId::kLayerBadColor);
        }
        after.color = *c;
    } else if (key == "linetype") {
        // A linetype of the drawing's table, or one of the patterns every drawing can show.
        auto same = [](std::string_view a, std::string_view b) {
            // The form with both end iterators also compares lengths, so "DASH" does not match
            // "DASHED".
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                // The cast matters for non-ASCII bytes: tolower is undefined for a negative char
                // other than EOF.
                return std::tolower(static_cast<unsigned char>(x)) ==
                       std::tolower(static_cast<unsigned char>(y));
            });
        };
        std::string match;
        // Takes the table's spelling rather than the caller's, so the layer stores a name that
        // matches the table key exactly.
        for (const auto& [ltname, entry] : doc().linetypes.entries) {
            if (same(ltname, value)) match = ltname;
        }
        // Runs only when the table gave no match, and skips entries 0 and 1 of the list, which
        // cannot be chosen for a layer unless the drawing's table holds them.
        for (std::size_t i = 2; match.empty() && i < kLineTypeNames.size(); ++i) {
            if (same(kLineTypeNames[i], value)) match = kLineTypeNames[i];
        }
        if (match.empty()) return refusal(cmd::MsgId::kLayerUnknownLinetype);
        after.linetype = match;
    } else if (key == "lineweight") {
        auto mm = parse_real(value);
        // The limit is inclusive: 2.11 is accepted, 2.12 is refused, and so is text that does not
        // parse as a number.
        if (!mm || *mm > 2.11) return refusal(cmd::MsgId::kLayerBadNumber);
        // Millimetres; a negative value stands for the default weight.
        after.lineweight = *mm < 0 ? -3.0 : *mm;
    } else {
        return refusal(cmd::msg(cmd::MsgId::kLayerUnknownKey, key));
    }
    // Setting a value the layer already has succeeds without an edit, so it adds no undo step. The
    // comparison must come before the write, since l refers to the live record.
    if (after == *l) return ok_reply();
    HistoryService::EditScope scope(engine_);
    *edit_table_record<Layer>(doc(), name) = std::move(after);
    return ok_reply();
}

// Lists only the names the drawing adds to kLineTypeNames. Names are compared in upper case but
// returned in the table's spelling.
std::string LayersService::linetype_names() const {
    json names = json::array();
    for (const auto& [name, entry] : doc().linetypes.entries) {
        const std::string up = to_upper_unicode(name);
        bool standard = false;
        // Checks the whole list, including the first two entries that set_layer_property skips.
        for (const char* known : kLineTypeNames)
            standard = standard || to_upper_unicode(known) == up;
        if (!standard) names.push_back(name);
    }
    return json{{"names", std::move(names)}, {"status", "ok"}}.dump();
}

}  // namespace cad::wasm
