// The DXF tokenizer and section splitter: one pass over the text, every value a view into it,
// so reading costs no allocation per line.
#include "cad/dxf/reader_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "cad/core/page_run.h"
#include "cad/dxf/reader_values.h"

namespace cad::dxf {

namespace {

// Text contents (texts, continuation chunks of long texts, extended-data strings) keep their
// blanks: a chunk may well end or start with one. Every other value is trimmed, so names and
// numbers padded by other programs still read.
bool keeps_blanks(std::int32_t code) {
    return code == 1 || code == 3 || code == 4 || (code >= 300 && code <= 309) || code == 1000;
}

// A bad code line as the error shows it: binary junk can make a "line" of thousands of bytes,
// so only its start is quoted, cut at a character boundary.
std::string shown_line(std::string_view line) {
    constexpr std::size_t kShown = 32;
    if (line.size() <= kShown) return std::string(line);
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return std::string(line.substr(0, cut)) + "...";
}

}  // namespace

std::string_view PairCursor::next_line() {
    // Lines of DXF are short: a plain scan beats a library search call per line, and beats
    // looking at eight bytes at a time too.
    const char* base = text_.data();
    const std::size_t n = text_.size();
    std::size_t end = pos_;
    while (end < n && base[end] != '\n') ++end;
    std::string_view line(base + pos_, end - pos_);
    pos_ = end < n ? end + 1 : n;
    return line;
}

bool PairCursor::quick_code(std::int32_t& code) {
    // Most code lines are a right-aligned code of one to three digits: blanks, digits, an
    // optional CR, a line feed, and another line after it. Anything else takes the full rule.
    const char* base = text_.data();
    const std::size_t n = text_.size();
    std::size_t i = pos_;
    while (i < n && base[i] == ' ') ++i;
    const std::size_t digits = i;
    std::int32_t v = 0;
    while (i < n && static_cast<unsigned>(base[i] - '0') < 10 && i - digits < 9)
        v = v * 10 + (base[i++] - '0');
    if (i == digits) return false;
    if (i < n && base[i] == '\r') ++i;
    if (i + 1 >= n || base[i] != '\n') return false;
    pos_ = i + 1;
    code = v;
    return true;
}

namespace {

// A value line as its code keeps it: strings that keep their blanks lose only a carriage return.
void pair_cursor_take_value(GroupPair& out, std::string_view value) {
    if (keeps_blanks(out.code)) {
        if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
        out.value = value;
    } else {
        out.value = trim_white(value);
    }
}

}  // namespace

bool PairCursor::next(GroupPair& out) {
    if (error_) return false;
    if (pos_ < text_.size() && quick_code(out.code)) {
        pair_cursor_take_value(out, next_line());
        return true;
    }
    // pos_ < size means another line exists: a final line feed leaves no empty line after it.
    while (pos_ < text_.size()) {
        const std::size_t line_start = pos_;
        std::string_view code_line = next_line();
        if (pos_ >= text_.size()) return false;  // a line without a partner is ignored
        code_line = trim_white(code_line);
        if (code_line.empty()) continue;
        auto code = to_code(code_line);
        if (!code) {
            error_ =
                DxfError::parse(fmt::format("Invalid group code: '{}'", shown_line(code_line)));
            // Counted only here, on the way out: the line the user can look for in the file.
            error_->line = 1 + static_cast<std::size_t>(
                                   std::count(text_.begin(), text_.begin() + line_start, '\n'));
            return false;
        }
        out.code = *code;
        pair_cursor_take_value(out, next_line());
        return true;
    }
    return false;
}

std::optional<DxfError> check_length(std::string_view text) {
    const void* first_lf = std::memchr(text.data(), '\n', text.size());
    if (!first_lf || static_cast<const char*>(first_lf) + 1 == text.data() + text.size()) {
        return DxfError::parse("File too short");
    }
    return std::nullopt;
}

DxfResult<PairList> read_group_pairs(std::string_view text) {
    if (auto e = check_length(text)) return *e;
    PairList pairs;
    pairs.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) / 2 + 1);
    PairCursor cursor(text);
    GroupPair pair;
    while (cursor.next(pair)) pairs.push_back(pair);
    if (cursor.error()) return *cursor.error();
    return pairs;
}

namespace {

// `at`: where the record's head starts, in bytes into the section body.
void count_entity_record(std::string_view head, std::size_t at, EntityRecordCounts& counts) {
    if (head == "VERTEX" || head == "SEQEND" || head == "ATTRIB") return;
    ++counts.entities;
    if (at >= (counts.marks.empty() ? 0 : counts.marks.back() + EntityRecordCounts::kMarkBytes))
        counts.marks.push_back(at);
    if (head == "HATCH")
        ++counts.hatches;
    else if (head == "DIMENSION" || head == "ARC_DIMENSION")
        ++counts.dimensions;
    else if (head == "INSERT")
        ++counts.references;
}

}  // namespace

namespace {

bool real_group_code(std::int32_t code) {
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) ||
           (code >= 210 && code <= 239) || (code >= 1010 && code <= 1059);
}

// A real's value that no number of a drawing can hold: NaN or an infinity spelled out, or an
// exponent past the largest real. A plain decimal (the common value) is passed after a look at
// its first byte and a scan for an exponent.
bool non_finite_real_text(std::string_view v) {
    const std::size_t sign = !v.empty() && (v[0] == '-' || v[0] == '+') ? 1 : 0;
    if (sign >= v.size()) return false;
    const char c = v[sign];
    const bool numeric = (c >= '0' && c <= '9') || c == '.';
    if (numeric && (v.size() < 5 || v.find_first_of("eE") == std::string_view::npos)) return false;
    const char* from = v.data() + (v[0] == '+' ? 1 : 0);
    double d = 0.0;
    const auto r = fast_float::from_chars(from, v.data() + v.size(), d);
    if (r.ec == std::errc::result_out_of_range) return true;
    return r.ec == std::errc() && r.ptr == v.data() + v.size() && !std::isfinite(d);
}

}  // namespace

SectionSplitter::SectionSplitter(std::string_view text, SectionEnding* ending,
                                 EntityRecordCounts* entity_counts)
    : text_(text), cursor_(text), ending_(ending), entity_counts_(entity_counts) {
    if (auto e = check_length(text)) {
        error_ = std::move(e);
        phase_ = Phase::Done;
        return;
    }
    have_ = cursor_.next(pair_);
}

bool SectionSplitter::advance(std::size_t pairs) {
    for (std::size_t n = 0; n < pairs && phase_ != Phase::Done; ++n) {
        if (phase_ == Phase::Inside) {
            end_ = cursor_.offset();
            have_ = cursor_.next(pair_);
            if (have_ && !(pair_.code == 0 && pair_.value == "ENDSEC")) {
                if (counting_ && pair_.code == 0)
                    count_entity_record(pair_.value, end_ - begin_, counts_);
                if (ending_ && real_group_code(pair_.code) && non_finite_real_text(pair_.value))
                    ++ending_->non_finite_reals;
                continue;
            }
            if (counting_) *entity_counts_ = std::move(counts_);
            if (!have_) {
                end_ = text_.size();
                if (ending_) ending_->unterminated = std::string(name_);
            }
            if (ending_) ending_->eof = false;
            sections_[name_] = text_.substr(begin_, end_ - begin_);
            if (have_) have_ = cursor_.next(pair_);
            phase_ = Phase::Outside;
            continue;
        }
        if (!have_) {
            phase_ = Phase::Done;
            continue;
        }
        if (!(pair_.code == 0 && pair_.value == "SECTION")) {
            if (ending_ && pair_.code == 0 && pair_.value == "EOF") ending_->eof = true;
            have_ = cursor_.next(pair_);
            continue;
        }
        GroupPair name;
        if (!cursor_.next(name)) {
            phase_ = Phase::Done;
            continue;
        }
        if (name.code != 2) {
            // Not a section head: the pair after it is looked at like any other.
            pair_ = name;
            continue;
        }
        name_ = name.value;
        begin_ = end_ = cursor_.offset();
        counting_ = entity_counts_ && name_ == "ENTITIES";
        counts_ = {};
        phase_ = Phase::Inside;
    }
    if (phase_ == Phase::Done && !error_ && cursor_.error()) error_ = cursor_.error();
    return phase_ == Phase::Done;
}

double SectionSplitter::fraction() const {
    if (phase_ == Phase::Done || text_.empty()) return 1.0;
    return static_cast<double>(cursor_.offset()) / static_cast<double>(text_.size());
}

DxfResult<SectionMap> SectionSplitter::take() {
    if (error_) return *error_;
    return std::move(sections_);
}

DxfResult<SectionMap> split_sections(std::string_view text, SectionEnding* ending,
                                     EntityRecordCounts* entity_counts) {
    SectionSplitter splitter(text, ending, entity_counts);
    while (!splitter.advance(std::size_t{1} << 20)) {
    }
    return splitter.take();
}

std::string_view find_section(const SectionMap& sections, std::string_view name) {
    auto it = sections.find(name);
    return it == sections.end() ? std::string_view{} : it->second;
}

std::size_t record_length(PairSpan from_head) {
    if (from_head.empty()) return 0;
    std::size_t i = 1;
    while (i < from_head.size() && from_head[i].code != 0) ++i;
    return i;
}

bool RecordReader::next(PairList& buffer) {
    buffer.clear();
    if (!has_pending_) return false;
    buffer.push_back(pending_);
    for (;;) {
        pending_at_ = cursor_.position();
        if (!(has_pending_ = cursor_.next(pending_)) || pending_.code == 0) break;
        buffer.push_back(pending_);
    }
    return true;
}

bool RecordReader::next_in_parts(PairList& buffer, std::size_t pairs) {
    if (buffer.empty()) {
        if (!has_pending_) return true;
        buffer.push_back(pending_);
    }
    for (std::size_t n = 0; n < pairs; ++n) {
        pending_at_ = cursor_.position();
        if (!(has_pending_ = cursor_.next(pending_)) || pending_.code == 0) return true;
        buffer.push_back(pending_);
    }
    return false;
}

void RecordReader::skip() {
    if (!has_pending_) return;
    do {
        pending_at_ = cursor_.position();
        has_pending_ = cursor_.next(pending_);
    } while (has_pending_ && pending_.code != 0);
}

void RecordReader::release_passed(const ReleasableText& text) {
    constexpr std::ptrdiff_t kStep = 1 << 20;
    // At the end nothing of the body is looked at again; else the pending head is.
    const char* upto = has_pending_ ? pending_at_ : cursor_.position();
    if (upto - passed_ < kStep && has_pending_) return;
    text.release(passed_, upto);
    passed_ = std::max(passed_, upto);
}

std::size_t ReleasableText::release(const char* from, const char* to) const {
#if defined(__unix__) || defined(__EMSCRIPTEN__)
    if (owned_.empty()) return 0;
    const auto lo = std::max(reinterpret_cast<std::uintptr_t>(from),
                             reinterpret_cast<std::uintptr_t>(owned_.data()));
    const auto hi = std::min(reinterpret_cast<std::uintptr_t>(to),
                             reinterpret_cast<std::uintptr_t>(owned_.data() + owned_.size()));
#ifdef __EMSCRIPTEN__
    // The module's heap has no pages to give back: the bytes are lent instead to the page runs
    // the document takes meanwhile, when the text is the block its owner opened for lending.
    // Exactly the bytes passed, so that one release joins the last and runs fit across them.
    if (hi <= lo) return 0;
    core::PageRunLender::lend(reinterpret_cast<const void*>(lo), reinterpret_cast<const void*>(hi));
    return hi - lo;
#else
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Only pages wholly inside: the bytes on either side belong to other sections or to the
    // allocator's own bookkeeping.
    const std::uintptr_t first = (lo + page - 1) / page * page;
    const std::uintptr_t last = hi / page * page;
    if (last <= first) return 0;
    // A refusal only keeps the memory in use.
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) return 0;
    return last - first;
#endif
#else
    (void)from;
    (void)to;
    return 0;
#endif
}

}  // namespace cad::dxf
