// Document transactions: a nested change journal that notes everything changed while it is
// open. Committing keeps the changes (an outer journal has seen them too); rolling back applies
// the noted before-images, so it costs what was changed, not what the drawing holds.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/core/ids.h"

namespace cad::core {

struct Document;
class ChangeJournal;

struct TransactionError {
    enum class Kind { NoActiveTransaction };
    Kind kind = Kind::NoActiveTransaction;

    // "no active transaction".
    std::string message() const;
    bool operator==(const TransactionError&) const = default;
};

// One open transaction: its journal, and what a rollback puts back beside the noted records.
struct Transaction {
    std::unique_ptr<ChangeJournal> journal;
    bool modified_before = false;
    EntityHandle next_handle_before = 1;

    Transaction();
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) noexcept;
    ~Transaction();
};

// The open transactions of the live document, innermost last. They belong to the document they
// were opened on: a copy of the document starts with none, and documents compare equal whatever
// is open.
class OpenTransactions {
public:
    OpenTransactions() = default;
    OpenTransactions(const OpenTransactions&) {}
    OpenTransactions& operator=(const OpenTransactions&) { return *this; }
    OpenTransactions(OpenTransactions&&) noexcept = default;
    OpenTransactions& operator=(OpenTransactions&&) noexcept = default;
    ~OpenTransactions() = default;

    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    bool operator==(const OpenTransactions&) const { return true; }

private:
    friend void begin_transaction(Document& doc);
    friend std::optional<TransactionError> commit_transaction(Document& doc);
    friend void rollback_transaction(Document& doc);
    std::vector<Transaction> list_;
};

// While it lives, notes how many transactions are open; when an exception leaves its scope, rolls
// back those opened within it and left open, so that the journals above them can detach.
class OpenTransactionsGuard {
public:
    explicit OpenTransactionsGuard(Document& doc);
    ~OpenTransactionsGuard();
    OpenTransactionsGuard(const OpenTransactionsGuard&) = delete;
    OpenTransactionsGuard& operator=(const OpenTransactionsGuard&) = delete;

private:
    Document& doc_;
    std::size_t open_ = 0;
    int exceptions_ = 0;
};

// Opens a transaction; cannot fail.
void begin_transaction(Document& doc);
// Ends the innermost transaction keeping the changes, or answers NoActiveTransaction.
std::optional<TransactionError> commit_transaction(Document& doc);
// Puts back the document as it was when the innermost transaction was opened; nothing when none
// is open.
void rollback_transaction(Document& doc);

}  // namespace cad::core
