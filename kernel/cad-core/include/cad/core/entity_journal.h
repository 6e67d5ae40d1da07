// A journal of the entity store's changes: while one is attached to a document, every store
// operation that may change a record first notes the record as it was. The engine attaches one
// around each command step and turns what changed into one undo step, so no command has to
// report its own changes for undo to be complete.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "cad/core/entity.h"
#include "cad/core/ids.h"

namespace cad::core {

struct Document;

class EntityJournal {
public:
    // Notes the id's current record (or its absence) unless the id was noted already.
    void note(const Document& doc, const EntityId& id);

    struct Change {
        EntityId id;
        std::optional<Entity> before;  // none: the entity did not exist
        std::optional<Entity> after;   // none: the entity no longer exists
    };
    // What differs between the noted records and the document now, in the order the ids were
    // first noted. Records that came back to their noted state are left out.
    std::vector<Change> changes(const Document& doc) const;

    bool empty() const { return order_.empty(); }
    void clear();

private:
    std::vector<EntityId> order_;
    std::unordered_map<EntityId, std::optional<Entity>> before_;
};

// The document's link to an attached journal. It belongs to the live document only: a copy of
// the document (a transaction snapshot, a saved state) starts without one, and assigning a
// document keeps the journal of the target.
struct JournalHook {
    EntityJournal* journal = nullptr;

    JournalHook() = default;
    JournalHook(const JournalHook&) noexcept {}
    JournalHook& operator=(const JournalHook&) noexcept { return *this; }
    bool operator==(const JournalHook&) const { return true; }
};

// Attaches a journal to a document for the life of this object.
class ScopedJournal {
public:
    ScopedJournal(Document& doc, EntityJournal& journal);
    ~ScopedJournal();
    ScopedJournal(const ScopedJournal&) = delete;
    ScopedJournal& operator=(const ScopedJournal&) = delete;

private:
    Document& doc_;
    EntityJournal* previous_;
};

}  // namespace cad::core
