// Transactions as nested change journals: a rollback undoes the step its journal noted.
#include "cad/core/transaction.h"

#include <exception>

#include "cad/core/assert.h"
#include "cad/core/change_journal.h"
#include "cad/core/change_record.h"
#include "cad/core/document.h"

namespace cad::core {

std::string TransactionError::message() const { return "no active transaction"; }

Transaction::Transaction() = default;
Transaction::Transaction(Transaction&&) noexcept = default;
Transaction& Transaction::operator=(Transaction&&) noexcept = default;
Transaction::~Transaction() = default;

namespace {

// Takes the innermost transaction's journal off the document, back to the enclosing one.
Transaction detach_innermost(Document& doc, std::vector<Transaction>& open) {
    Transaction innermost = std::move(open.back());
    open.pop_back();
    CAD_ASSERT(doc.journal.journal == innermost.journal.get(),
               "a transaction closed while an edit opened inside it is still recording");
    doc.journal.journal = innermost.journal->outer_journal();
    innermost.journal->detach_from_outer();
    return innermost;
}

}  // namespace

OpenTransactionsGuard::OpenTransactionsGuard(Document& doc)
    : doc_(doc), open_(doc.transactions.size()), exceptions_(std::uncaught_exceptions()) {}

OpenTransactionsGuard::~OpenTransactionsGuard() {
    if (std::uncaught_exceptions() <= exceptions_) return;
    while (doc_.transactions.size() > open_) rollback_transaction(doc_);
}

void begin_transaction(Document& doc) {
    Transaction t;
    t.journal = std::make_unique<ChangeJournal>(doc);
    t.modified_before = doc.modified;
    t.next_handle_before = doc.next_handle;
    t.journal->attach_inside(doc.journal.journal);
    doc.journal.journal = t.journal.get();
    doc.transactions.list_.push_back(std::move(t));
}

std::optional<TransactionError> commit_transaction(Document& doc) {
    if (doc.transactions.list_.empty()) return TransactionError{};
    // The enclosing journal saw every note as it was made, so the changes stay in its step.
    detach_innermost(doc, doc.transactions.list_);
    return std::nullopt;
}

void rollback_transaction(Document& doc) {
    if (doc.transactions.list_.empty()) return;
    Transaction innermost = detach_innermost(doc, doc.transactions.list_);
    const UndoStep step = innermost.journal->finish(doc, ChangeJournal::Use::Rollback);
    undo_step(doc, step);
    innermost.journal->restore_table_counters(doc);
    doc.next_handle = innermost.next_handle_before;
    doc.modified = innermost.modified_before;
}

}  // namespace cad::core
