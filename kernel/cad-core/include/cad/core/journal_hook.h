// The document's link to an attached change journal. It belongs to the live document only: a
// copy of the document (a transaction snapshot, a saved state) starts without one, and
// assigning a document keeps the journal of the target.
#pragma once

namespace cad::core {

class ChangeJournal;

struct JournalHook {
    ChangeJournal* journal = nullptr;

    JournalHook() = default;
    JournalHook(const JournalHook&) noexcept {}
    JournalHook& operator=(const JournalHook&) noexcept { return *this; }
    bool operator==(const JournalHook&) const { return true; }
};

}  // namespace cad::core
