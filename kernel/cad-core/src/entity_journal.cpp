// The store's change journal: first-seen records, compared with the store when asked.
#include "cad/core/entity_journal.h"

#include "cad/core/document.h"
#include "cad/core/entity_store.h"

namespace cad::core {

// Call this before the entity is altered: it copies what the store holds now, and later calls for
// the same id keep that first copy.
void EntityJournal::note(const Document& doc, const EntityId& id) {
    if (before_.count(id) != 0) return;
    const Entity* current = get_entity(doc, id);
    // An empty optional means the id had no entity yet, which lets changes() tell a creation from
    // an edit.
    before_.emplace(id, current ? std::optional<Entity>(*current) : std::nullopt);
    order_.push_back(id);
}

std::vector<EntityJournal::Change> EntityJournal::changes(const Document& doc) const {
    std::vector<Change> out;
    for (const EntityId& id : order_) {
        const auto& before = before_.at(id);
        const Entity* now = get_entity(doc, id);
        // Absent then and now, such as created and erased in between.
        if (!before && !now) continue;
        if (before && now && *before == *now) continue;
        out.push_back({id, before, now ? std::optional<Entity>(*now) : std::nullopt});
    }
    return out;
}

void EntityJournal::clear() {
    order_.clear();
    before_.clear();
}

ScopedJournal::ScopedJournal(Document& doc, EntityJournal& journal)
    : doc_(doc), previous_(doc.journal.journal) {
    // The document keeps this address until the destructor restores the previous journal, so
    // nested scopes must end in reverse order.
    doc_.journal.journal = &journal;
}

ScopedJournal::~ScopedJournal() { doc_.journal.journal = previous_; }

}  // namespace cad::core
