// The change journal: the one recorder of undo. While one is attached to a document, the store
// and the table operations note every entity, drawing-order place and table entry before they
// change it; finishing compares the notes with the document and writes one undo step. Nothing
// else records undo, so no command or engine operation has to report its own changes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cad/core/change_record.h"
#include "cad/core/document.h"

namespace cad::core {

class ChangeJournal {
public:
    // Starts recording from the document as it is now.
    explicit ChangeJournal(const Document& doc);
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // The store, before it may change an entity: the record and handle as they are now (or
    // their absence), unless the id was noted already.
    void note_entity(const Document& doc, const EntityId& id);
    // The store, before the drawing order changes other than by appending: the order as it was
    // before the first such change, so that removed and moved entities keep their old places.
    void note_order(const Document& doc);
    // The store, before it moves a stored entity within the drawing order.
    void note_reorder(const Document& doc, const EntityId& id);
    // The table operations, before the entry of that name changes (or appears).
    template <typename Record>
    void note_table_entry(const SymbolTable<Record>& table, const std::string& name) {
        auto& notes = std::get<TableNotes<Record>>(tables_);
        if (notes.before.count(name) != 0) return;
        const TableEntry<Record>* entry = table.entry(name);
        notes.before.emplace(name, entry ? std::optional(*entry) : std::nullopt);
        notes.order.push_back(name);
    }

    // Before the block attribute definitions, the dynamic-block data or the external-reference
    // table change: all three as they are now, unless noted already.
    void note_block_data(const Document& doc) {
        if (!block_data_before_)
            block_data_before_.emplace(doc.block_attribute_definitions, doc.xrefs,
                                       doc.dynamic_blocks);
    }
    // Before the coordinate-system table or its mirror variables change: both as they are now,
    // unless noted already.
    void note_ucs(const Document& doc) {
        if (!ucs_before_) ucs_before_.emplace(doc.ucs, ucs_mirror(doc.sys_vars));
    }
    // What differs between the notes and the document now, as one step (empty when nothing
    // did): table entries first, then the current layer, then entities in the order they were
    // first noted. Records that came back to their noted state are left out. Files every record
    // changed in place again in the spatial index, so that a caller that changed one through
    // get_entity needs no reindex of its own. Call it with the journal detached.
    UndoStep finish(Document& doc);

private:
    struct NotedEntity {
        std::optional<Entity> record;  // none: not stored
        EntityHandle handle = 0;
    };
    template <typename Record>
    struct TableNotes {
        using record_type = Record;
        std::vector<std::string> order;
        std::map<std::string, std::optional<TableEntry<Record>>> before;
        // What the table was at the start, to catch a change made past the table operations.
        std::size_t size_at_start = 0;
        std::uint64_t next_id_at_start = 0;
    };
    template <typename Record>
    void table_records(const Document& doc, UndoStep& step) const;

    std::vector<EntityId> order_;
    std::unordered_map<EntityId, NotedEntity> before_;
    std::unordered_set<EntityId> reordered_;
    std::optional<std::vector<EntityId>> draw_order_before_;
    std::optional<std::string> current_layer_before_;
    std::optional<
        std::tuple<BlockAttributeDefinitions, XrefTable, std::map<std::string, DynamicBlockData>>>
        block_data_before_;
    std::optional<std::pair<UcsTable, std::array<double, 9>>> ucs_before_;
    std::tuple<TableNotes<Layer>, TableNotes<BlockDefinition>, TableNotes<Linetype>,
               TableNotes<TextStyle>, TableNotes<DimStyle>, TableNotes<NamedView>,
               TableNotes<VPort>>
        tables_;
};

// Notes the block attribute definitions, dynamic-block data and external-reference table with the
// attached journal, if any, before they change.
inline void note_block_data(Document& doc) {
    if (doc.journal.journal) doc.journal.journal->note_block_data(doc);
}

// Notes the coordinate-system table and its mirror variables with the attached journal, if any,
// before they change.
inline void note_ucs(Document& doc) {
    if (doc.journal.journal) doc.journal.journal->note_ucs(doc);
}

// Attaches a journal to a document for the life of this object; scopes nest, the innermost
// journal records.
class ScopedJournal {
public:
    ScopedJournal(Document& doc, ChangeJournal& journal);
    ~ScopedJournal();
    ScopedJournal(const ScopedJournal&) = delete;
    ScopedJournal& operator=(const ScopedJournal&) = delete;

private:
    Document& doc_;
    ChangeJournal& journal_;
    ChangeJournal* previous_;
};

// Runs `change` on the document under a journal of its own and answers the step it recorded.
template <typename F>
UndoStep record_changes(Document& doc, F&& change) {
    ChangeJournal journal(doc);
    {
        ScopedJournal attach(doc, journal);
        change(doc);
    }
    return journal.finish(doc);
}

}  // namespace cad::core
