// First stage of the DXF reader: the text as group pairs (code, value) viewed in place, the split
// into named sections, and records (a code-0 head and the pairs up to the next code-0 pair).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cad/core/geometry.h"
#include "cad/dxf/dxf_error.h"

namespace cad::dxf {

// The value views point into the text handed to read_group_pairs, which must outlive them.
struct GroupPair {
    std::int32_t code = 0;
    std::string_view value;

    bool operator==(const GroupPair&) const = default;
};

using PairList = std::vector<GroupPair>;
using PairSpan = std::span<const GroupPair>;

// Walks the text pair by pair: lines split at LF, each code line and each value but text
// contents (codes 1, 3, 4, 300-309, 1000: only a CR before the LF goes) trimmed of Unicode white
// space, an empty code line dropped on its own, a last line without a partner ignored. Stops at
// the first code line that is not an integer.
class PairCursor {
public:
    explicit PairCursor(std::string_view text) : text_(text) {}

    // Reads the next pair; false at the end of the text or at a bad code line (see error()).
    bool next(GroupPair& out);

    // Parse "Invalid group code: '<line>'" once next() stopped at such a line.
    const std::optional<DxfError>& error() const { return error_; }

    // Byte offset of the first line not yet read.
    std::size_t offset() const { return pos_; }
    // That line itself.
    const char* position() const { return text_.data() + pos_; }

private:
    std::string_view next_line();
    bool quick_code(std::int32_t& code);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::optional<DxfError> error_;
};

// Parse "File too short" when the text has fewer than two lines.
std::optional<DxfError> check_length(std::string_view text);

// The whole text as a pair list (the short-file check, then the cursor to its end).
DxfResult<PairList> read_group_pairs(std::string_view text);

// Section name (exact case) to the text of its body: the pairs strictly between its (2, name)
// pair and its ENDSEC, or the end of the text. A later section of the same name replaces an
// earlier one. Splitting reads every pair of the text, so it also finds every bad code line:
// it fails exactly where read_group_pairs fails.
using SectionMap = std::map<std::string_view, std::string_view, std::less<>>;
// How the text ended, for the reader's warnings about a cut-off file.
struct SectionEnding {
    std::string unterminated;  // the section that the end of the text cut off, if any
    bool eof = false;          // a (0, EOF) pair came after the last section
    // Values of real group codes that spell NaN or an infinity, or overflow a real: the reader
    // leaves them out as malformed, and the user is told how many there were.
    std::size_t non_finite_reals = 0;
};
// The records of the ENTITIES section, counted as the split passes them so that the entity pass
// can size what it fills without another look at the text: every record but those that belong
// to the entity before them (VERTEX, SEQEND, ATTRIB), and of these the kinds kept beside their
// entity as well. A later ENTITIES section replaces the counts of an earlier one.
struct EntityRecordCounts {
    std::size_t entities = 0;
    std::size_t hatches = 0;
    std::size_t dimensions = 0;
    std::size_t references = 0;
    // Where records of the first kind start, in bytes into the section's body, one about every
    // kMarkBytes: the body can be read in pieces from there, each piece whole records.
    std::vector<std::size_t> marks;
    static constexpr std::size_t kMarkBytes = std::size_t{1} << 16;
};
DxfResult<SectionMap> split_sections(std::string_view text, SectionEnding* ending = nullptr,
                                     EntityRecordCounts* entity_counts = nullptr);

// split_sections in steps, for a caller that reads a large text between other work: each
// advance reads a number of pairs, and take() answers what split_sections would.
class SectionSplitter {
public:
    SectionSplitter(std::string_view text, SectionEnding* ending = nullptr,
                    EntityRecordCounts* entity_counts = nullptr);

    // Reads about `pairs` more pairs; true once the text is split (or failed).
    bool advance(std::size_t pairs);
    // How far into the text the split is, from 0 to 1.
    double fraction() const;
    // The sections once advance answered true; leaves the splitter empty.
    DxfResult<SectionMap> take();

private:
    enum class Phase { Outside, Inside, Done };

    std::string_view text_;
    PairCursor cursor_;
    SectionEnding* ending_;
    EntityRecordCounts* entity_counts_;
    SectionMap sections_;
    std::optional<DxfError> error_;
    Phase phase_ = Phase::Outside;
    GroupPair pair_;
    bool have_ = false;
    // The section being split: its name, where its body starts and where it ends so far.
    std::string_view name_;
    std::size_t begin_ = 0, end_ = 0;
    bool counting_ = false;
    EntityRecordCounts counts_;
};

// The body of that section, or an empty text.
std::string_view find_section(const SectionMap& sections, std::string_view name);

// Number of pairs of the record that starts at pairs[0], head included; 0 for an empty span.
std::size_t record_length(PairSpan from_head);

// One record: its head pair and the pairs up to the next code-0 pair. Lookups never look past
// the record's end and skip the head.
class Record {
public:
    explicit Record(PairSpan from_head) : pairs_(from_head.first(record_length(from_head))) {}

    std::string_view name() const { return pairs_.empty() ? std::string_view{} : pairs_[0].value; }
    std::size_t size() const { return pairs_.size(); }
    PairSpan pairs() const { return pairs_; }
    PairSpan body() const { return pairs_.empty() ? pairs_ : pairs_.subspan(1); }

    // The value of the first pair of that code after the head.
    std::optional<std::string_view> first(std::int32_t code) const {
        for (std::size_t i = 1; i < pairs_.size(); ++i) {
            if (pairs_[i].code == code) return pairs_[i].value;
        }
        return std::nullopt;
    }
    bool has(std::int32_t code) const { return first(code).has_value(); }

    // Conversions of the first value of a code; a missing or malformed value gives none or the
    // default.
    std::optional<std::int32_t> int_value(std::int32_t code) const;
    std::int32_t int_or(std::int32_t code, std::int32_t fallback) const;
    std::optional<double> real_value(std::int32_t code) const;
    double real_or(std::int32_t code, double fallback) const;
    // Degrees in the file, radians out; the fallback is already in radians.
    double angle_or(std::int32_t code, double fallback_radians) const;
    // Escapes decoded; the fallback is taken as it stands.
    std::string text_or(std::int32_t code, std::string_view fallback) const;
    std::optional<std::uint64_t> handle_value(std::int32_t code) const;

    // Every value of that code after the head, converted to reals; malformed ones left out.
    std::vector<double> reals(std::int32_t code) const;
    // Points from the values of code (x), code + 10 (y) and code + 20 (z), paired in order: as
    // many as there are both x and y values; a missing z is 0.
    std::vector<core::Point3D> points(std::int32_t code) const;

private:
    PairSpan pairs_;
};

// A text whose memory the reader may give back to the system page by page as it passes it: the
// buffer of a text the loader owns and frees once it is read, so that a large drawing's text
// shrinks while its document grows. Released bytes read as zeros (or as they were, where the
// system keeps them): nothing may look at them again but the code that frees the buffer. The
// default one owns nothing and releases nothing. In the WASM build, whose heap never shrinks,
// the pages are lent to the document's page runs instead (core::PageRunLender) when the text is
// the block its owner opened for lending, and are overwritten by them.
class ReleasableText {
public:
    ReleasableText() = default;
    explicit ReleasableText(std::string_view owned) : owned_(owned) {}

    // Gives back the whole pages of [from, to) that lie inside the owned text; answers the bytes
    // released.
    std::size_t release(const char* from, const char* to) const;

private:
    std::string_view owned_;
};

// Reads a section body record by record into a caller's buffer, so records cost no allocation
// once the buffer has grown. Pairs before the first code-0 pair are passed over.
class RecordReader {
public:
    explicit RecordReader(std::string_view body) : cursor_(body), passed_(body.data()) {
        advance();
    }

    bool at_end() const { return !has_pending_; }

    // The head value of the record next() would read, or an empty text at the end.
    std::string_view peek_name() const {
        return has_pending_ ? pending_.value : std::string_view{};
    }

    // Fills `buffer` with the next record (head first) and answers a view of it; false at the end.
    bool next(PairList& buffer);

    // next() a number of pairs at a time, for a record that may be too long to read at once:
    // appends up to `pairs` more of the next record to `buffer`, empty at the start, and answers
    // true once the record is whole (or, with `buffer` left empty, when none is left).
    bool next_in_parts(PairList& buffer, std::size_t pairs);

    // Where the text not yet read starts.
    const char* position() const { return cursor_.position(); }

    // Passes over the next record without keeping it.
    void skip();

    // Gives back the text before the record next() would read, once the caller keeps no view of
    // the records it read: the pages released so far are never looked at again. Releases in
    // steps of a megabyte or more: one system call a megabyte at most.
    void release_passed(const ReleasableText& text);

private:
    void advance() {
        do {
            pending_at_ = cursor_.position();
            has_pending_ = cursor_.next(pending_);
        } while (has_pending_ && pending_.code != 0);
    }

    PairCursor cursor_;
    GroupPair pending_;
    bool has_pending_ = false;
    const char* pending_at_ = nullptr;  // where the pending pair's lines start
    const char* passed_;  // the text before this is released already (or is no one's to release)
};

}  // namespace cad::dxf
