// Transactions as whole-document copies.
#include "cad/core/transaction.h"

#include "cad/core/document.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/reference_extents.h"

namespace cad::core {

std::string TransactionError::message() const { return "no active transaction"; }

Transaction::Transaction() = default;
Transaction::Transaction(Document doc) : snapshot(std::make_unique<Document>(std::move(doc))) {}
Transaction::Transaction(const Transaction& other)
    : snapshot(other.snapshot ? std::make_unique<Document>(*other.snapshot) : nullptr) {}
Transaction& Transaction::operator=(const Transaction& other) {
    if (this != &other) {
        snapshot = other.snapshot ? std::make_unique<Document>(*other.snapshot) : nullptr;
    }
    return *this;
}
Transaction::Transaction(Transaction&&) noexcept = default;
Transaction& Transaction::operator=(Transaction&&) noexcept = default;
Transaction::~Transaction() = default;

bool Transaction::operator==(const Transaction& other) const {
    if (!snapshot || !other.snapshot) return snapshot == other.snapshot;
    return *snapshot == *other.snapshot;
}

void begin_transaction(Document& doc) {
    // Copy every field but the open transactions and the index; the copy's index is built
    // afresh from its records in drawing order.
    std::vector<Transaction> open = std::move(doc.transactions);
    doc.transactions.clear();
    SpatialIndex index = std::move(doc.spatial_index);
    Document copy = doc;
    doc.spatial_index = std::move(index);
    doc.transactions = std::move(open);

    for (const EntityId& id : copy.draw_order) {
        if (const Entity* e = get_entity(copy, id))
            copy.spatial_index.insert(id, entity_index_box(copy, *e));
    }
    doc.transactions.emplace_back(std::move(copy));
}

std::optional<TransactionError> commit_transaction(Document& doc) {
    if (doc.transactions.empty()) return TransactionError{};
    doc.transactions.pop_back();
    return std::nullopt;
}

void rollback_transaction(Document& doc) {
    if (doc.transactions.empty()) return;
    Transaction innermost = std::move(doc.transactions.back());
    doc.transactions.pop_back();
    std::vector<Transaction> rest = std::move(doc.transactions);
    doc = std::move(*innermost.snapshot);
    doc.transactions = std::move(rest);
}

}  // namespace cad::core
