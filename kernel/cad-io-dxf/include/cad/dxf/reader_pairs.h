// First stage of the DXF reader: the text as group pairs (code, value) viewed in place, the split
// into named sections, and records (a code-0 head and the pairs up to the next code-0 pair).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Splits the text into lines (LF or CR LF), trims each line of Unicode white space and pairs
// code lines with value lines. Fails with Parse "File too short" for fewer than two lines and
// with Parse "Invalid group code: '<line>'" for a code line that is not an integer.
DxfResult<PairList> read_group_pairs(std::string_view text);

// Section name (exact case) to the pairs strictly between its (2, name) pair and its ENDSEC.
// A later section of the same name replaces an earlier one.
using SectionMap = std::map<std::string_view, PairSpan, std::less<>>;
SectionMap split_sections(PairSpan pairs);

// The section body of that name, or an empty span.
PairSpan find_section(const SectionMap& sections, std::string_view name);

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

private:
    PairSpan pairs_;
};

}  // namespace cad::dxf
