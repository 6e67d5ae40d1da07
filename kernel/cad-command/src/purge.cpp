// What counts as used, gathered from the store and the style tables, and the removals through
// the journalled table operations.
#include "cad/cmd/purge.h"

#include <algorithm>
#include <set>

#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/core/table_edit.h"
#include "cad/edit/blocks.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Removes unused layers, text styles and block definitions from a document, one kind after another
// in the order the caller lists them. For each kind, gather() collects what the entities and
// dimension styles refer to, and the matching purge function first lists the removable names and
// then removes them. These two passes stay apart because a removal changes the table being walked.
// Results of all kinds collect in one PurgeResult. Style names go through folded() on both sides
// of a comparison, while layers are matched by id and blocks by exact name.
std::string folded(const std::string& s) {
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct References {
    std::set<LayerId> layers;
    std::set<std::string> styles;  // folded: style names are matched without regard to case
    std::set<std::string> blocks;
};

// Walks all stored entities, members of block definitions included, so a block inserted only
// inside an unused block still counts as used. If A holds an insert of B and nothing inserts A,
// one block pass removes A and keeps B; a second pass can then remove B.
References gather(const Document& doc) {
    References refs;
    for (const auto& [id, e] : doc.entities) {
        refs.layers.insert(entity_props(e).layer);
        visit_entity(
            [&](const auto& k) {
                using T = std::decay_t<decltype(k)>;
                if constexpr (std::is_same_v<T, BlockEntity>) {
                    refs.blocks.insert(k.name);
                } else if constexpr (std::is_same_v<T, TextEntity>) {
                    refs.styles.insert(folded(k.style_name));
                } else if constexpr (std::is_same_v<T, AttDefEntity>) {
                    refs.styles.insert(folded(k.text_style));
                } else if constexpr (std::is_same_v<T, DimensionEntity>) {
                    // A dimension names a block of its own, which has to count as used although no
                    // BlockEntity inserts it.
                    refs.blocks.insert(k.block_name);
                } else if constexpr (std::is_same_v<T, MLeaderEntity>) {
                    refs.styles.insert(folded(k.style.text_style));
                    if (const auto* b = std::get_if<MLeaderContentBlock>(&k.content))
                        refs.blocks.insert(b->block_name);
                }
            },
            e);
    }
    // A dimension style keeps its text style in use even when no dimension has that dimension
    // style.
    for (const auto& [name, entry] : doc.dim_styles.entries) {
        const DimStyle& s = entry.record;
        refs.styles.insert(folded(s.text_style));
        for (const auto* b : {&s.dimldrblk, &s.dimblk, &s.dimblk1}) {
            if (*b) refs.blocks.insert(**b);
        }
    }
    return refs;
}

void purge_layers(Document& doc, const References& refs, PurgeResult& out) {
    const std::string current = doc.sys_vars->get_sysvar_str("CLAYER").value_or("0");
    std::vector<std::string> names;
    for (const auto& [name, entry] : doc.layers.entries) {
        if (name == "0" || name == current || folded(name) == "defpoints") continue;
        if (doc.layers.is_reserved(name) || refs.layers.count(entry.record.id)) continue;
        names.push_back(name);
    }
    for (const auto& name : names) {
        // The returned variant holds the removed record only on success, so a refused removal is
        // not reported as purged.
        if (std::holds_alternative<Layer>(remove_table_record<Layer>(doc, name)))
            out.purged.emplace_back(PurgeKind::Layer, name);
    }
}

void purge_styles(Document& doc, const References& refs, PurgeResult& out) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : doc.text_styles.entries) {
        if (folded(name) == "standard" || refs.styles.count(folded(name))) {
            out.skipped.emplace_back(PurgeKind::TextStyle, name);
            continue;
        }
        names.push_back(name);
    }
    for (const auto& name : names) {
        if (std::holds_alternative<TextStyle>(remove_table_record<TextStyle>(doc, name)))
            out.purged.emplace_back(PurgeKind::TextStyle, name);
    }
}

void purge_blocks(Document& doc, const References& refs, PurgeResult& out) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        // These are passed over without a report; the blocks kept by the next test are listed as
        // skipped.
        if (doc.block_definitions.is_reserved(name) || entry.record.anonymous) continue;
        if (refs.blocks.count(name) || entry.record.is_xref || doc.xrefs->records.count(name)) {
            out.skipped.emplace_back(PurgeKind::BlockDefinition, name);
            continue;
        }
        names.push_back(name);
    }
    for (const auto& name : names) {
        // Copied before the removal, because the id list belongs to the record that is about to
        // leave the table.
        const std::vector<EntityId> members = doc.block_definitions.get(name)->entity_ids;
        // When the removal is refused, the members and attribute definitions must stay, since the
        // definition still needs them.
        if (!std::holds_alternative<BlockDefinition>(
                remove_table_record<BlockDefinition>(doc, name)))
            continue;
        // Without their definition the members would show up in the drawing itself.
        edit::erase_block_members(doc, members);
        if (doc.block_attribute_definitions.count(name)) {
            edit_member<&Document::block_attribute_definitions>(doc).erase(name);
        }
        out.purged.emplace_back(PurgeKind::BlockDefinition, name);
    }
}

}  // namespace

const char* purge_kind_name(PurgeKind kind) {
    switch (kind) {
        case PurgeKind::Layer:
            return "Layer";
        case PurgeKind::TextStyle:
            return "TextStyle";
        case PurgeKind::BlockDefinition:
            return "BlockDefinition";
    }
    return "";
}

// The order of kinds matters: with BlockDefinition before Layer, a layer used only by members of a
// purged block goes too, while the reverse order keeps it. A kind given twice is run twice.
PurgeResult purge_unused(Document& doc, const std::vector<PurgeKind>& kinds) {
    PurgeResult out;
    for (PurgeKind kind : kinds) {
        // Gathered again per kind: purging blocks erases members and frees what they used.
        const References refs = gather(doc);
        switch (kind) {
            case PurgeKind::Layer:
                purge_layers(doc, refs, out);
                break;
            case PurgeKind::TextStyle:
                purge_styles(doc, refs, out);
                break;
            case PurgeKind::BlockDefinition:
                purge_blocks(doc, refs, out);
                break;
        }
    }
    return out;
}

}  // namespace cad::cmd
