// Document transactions: opening one keeps a complete copy of the document, committing drops
// it, rolling back puts it back in place of everything. They nest; the innermost is last.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace cad::core {

struct Document;

struct TransactionError {
    enum class Kind { NoActiveTransaction };
    Kind kind = Kind::NoActiveTransaction;

    // "no active transaction".
    std::string message() const;
    bool operator==(const TransactionError&) const = default;
};

// One open transaction: the document as it was when the transaction was opened, with no
// transactions of its own. Copies are deep.
struct Transaction {
    std::unique_ptr<Document> snapshot;

    Transaction();
    explicit Transaction(Document snapshot);
    Transaction(const Transaction& other);
    Transaction& operator=(const Transaction& other);
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) noexcept;
    ~Transaction();

    bool operator==(const Transaction& other) const;
};

// Opens a transaction; cannot fail.
void begin_transaction(Document& doc);
// Ends the innermost transaction keeping the changes, or answers NoActiveTransaction.
std::optional<TransactionError> commit_transaction(Document& doc);
// Puts back the document as it was when the innermost transaction was opened; nothing when none
// is open.
void rollback_transaction(Document& doc);

}  // namespace cad::core
