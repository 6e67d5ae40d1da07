// The binary display lists. "CDB1": a 16-byte header, a block of little-endian doubles and a JSON
// array of short records that point into it, one per DisplayItem (the item encoding). "CDB2", the
// compact list: the common kinds as fixed binary records over one float block, an id block and a
// string table, with every other item kept in the item encoding, and block references as
// instances of block contents carried once.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad/render/display_item.h"
#include "cad/render/text_buffer.h"

namespace cad::render {

inline constexpr std::uint32_t kBinaryDisplayListMagic = 0x31424443;   // "CDB1"
inline constexpr std::uint32_t kCompactDisplayListMagic = 0x32424443;  // "CDB2"

// Kind codes of the record's "k": 1 Line, 2 Circle, 3 Arc, 4 Polyline, 5 Ellipse, 6 Spline,
// 7 Point, 8 XLine, 9 Ray, 10 Text; any other type, and none, is 0.
std::uint8_t display_kind_code(std::string_view type);

// A finished list in its parts; `to_bytes` joins them. The binding layer copies the parts
// straight into the page's byte array, so the joined buffer is never built for the page.
//
// "CDB1": header {magic, record count, float bytes, JSON bytes}, then the floats and the JSON.
// "CDB2": header {magic, record count, float bytes, record bytes, id bytes, string bytes, item
// bytes, item count}, then the floats, the records (8 words each), the ids (36 characters per
// record), the string table (a JSON array of strings) and the items (a "CDB1" JSON array).
struct BinaryDisplayList {
    std::uint32_t header[8] = {kBinaryDisplayListMagic, 0, 0, 2, 0, 0, 0, 0};
    std::size_t header_size = 16;
    std::vector<double> floats;
    std::vector<std::uint32_t> records;
    TextBuffer ids;
    TextBuffer strings;
    TextBuffer json{"[]"};

    struct Part {
        const std::uint8_t* data;
        std::size_t size;
    };
    std::array<Part, 6> parts() const;
    std::size_t size() const;
    void write_to(std::uint8_t* out) const;
    std::vector<std::uint8_t> to_bytes() const;
};

class BinaryListWriter {
public:
    // Reserves room for the expected number of records, with the JSON bytes expected per record.
    explicit BinaryListWriter(std::size_t expected_records = 0, std::size_t json_per_record = 96);

    // The item encoding; values that carry no fields are still written (as kind 0).
    void add_item(const DisplayItem& item);

    // The float block the records point into; the compact list shares it.
    std::vector<double>& floats() { return floats_; }

    // For encoders that write a record's JSON themselves: begin_record answers the text to write
    // the record's "m" (and "g") into, after the separator; end_record writes the rest and counts
    // the record. The record's floats go into floats() in between.
    TextBuffer& begin_record() {
        if (count_ > 0) json_.push_back(',');
        return json_;
    }
    void end_record(std::uint8_t kind, std::size_t first_float, std::size_t float_count,
                    bool numeric_id) {
        write_tail(kind, first_float, float_count, numeric_id);
    }

    std::uint32_t record_count() const { return count_; }
    void reserve_json(std::size_t bytes) { json_.reserve(bytes); }

    // Closes the JSON array and hands over the parts; the writer is empty afterwards.
    BinaryDisplayList finish();

private:
    void write_tail(std::uint8_t kind, std::size_t first_float, std::size_t float_count,
                    bool numeric_id);

    std::vector<double> floats_;
    TextBuffer json_;
    std::uint32_t count_ = 0;
};

// Fields of a compact record (8 words): the kind and flags, the index of its first float, the
// number of geometry floats, then string-table indexes of the type, layer and colour, and the
// handle's low and high words. After the geometry floats follow the lineweight (NaN for none),
// the linetype scale, the dash pattern's length and values, and for a text the indexes of its
// text, style name and font file, the first alignment point and the column heights.
namespace compact {
inline constexpr std::uint32_t kVisible = 1u << 8;
inline constexpr std::uint32_t kHandle = 1u << 9;
inline constexpr std::uint32_t kDashed = 1u << 10;
inline constexpr std::uint32_t kDotted = 1u << 11;
inline constexpr std::uint32_t kMirrorX = 1u << 12;
inline constexpr std::uint32_t kMirrorY = 1u << 13;
inline constexpr std::uint32_t kFontFile = 1u << 14;
inline constexpr std::uint32_t kFirstPoint = 1u << 15;
inline constexpr std::uint32_t kColumnHeights = 1u << 16;
inline constexpr std::size_t kRecordWords = 8;
inline constexpr std::size_t kIdChars = 36;

// A block content: {kContentKind, 0, 0, content index, member count, 0, 0, 0}; the next member
// count records are its members in block coordinates, drawn only through instances.
inline constexpr std::uint32_t kContentKind = 12;
// An instance: {kInstanceKind, first float, 6, content index, insert id, id path, cell suffix, 0}
// with string-table indexes (kSameAsRecordId: the insert id is the record's own id). Its six
// floats map content to drawing coordinates as x' = a x + c y + e, y' = b x + d y + f, in the
// order a, b, c, d, e, f. A member's item id is path + insert id + ":" + member id + suffix; the
// record's id is that of the drawing's reference, which selection and picking name.
inline constexpr std::uint32_t kInstanceKind = 11;
inline constexpr std::uint32_t kSameAsRecordId = 0xffffffffu;
}  // namespace compact

class CompactListWriter {
public:
    // `items_json`: the expected length of the items' JSON, such as that of the last list.
    CompactListWriter(std::size_t expected_records, std::size_t items_json);

    // An item of a kind without a compact record: a record of kind 0 standing for the next item.
    void add_item(const DisplayItem& item);

    // A compact record: push its floats into `floats()` first, then add it.
    std::vector<double>& floats() { return items_.floats(); }
    void add_record(const std::array<std::uint32_t, compact::kRecordWords>& words,
                    std::string_view id);

    // Opens block content `index`: the next `members` records are its members.
    void add_content(std::uint32_t index, std::uint32_t members);

    // The index of the text in the string table. The text must outlive the writer.
    std::uint32_t string(std::string_view text);
    // The same for a text the writer keeps a copy of.
    std::uint32_t owned_string(std::string_view text);
    std::uint32_t color(std::array<char, 7> hex);

    BinaryDisplayList finish();

private:
    std::uint32_t append_string(std::string_view text);

    BinaryListWriter items_;
    std::vector<std::uint32_t> records_;
    TextBuffer ids_;
    TextBuffer strings_{"["};
    std::uint32_t string_count_ = 0;
    static constexpr std::size_t kLongString = std::size_t{1} << 16;
    std::unordered_map<std::string_view, std::uint32_t> string_index_;
    std::deque<std::string> owned_;
    std::unordered_map<std::uint32_t, std::uint32_t> color_index_;
};

// Reads an id text as an unsigned 64-bit decimal number: an optional "+", then digits only,
// below 2^64. The item encoding moves such ids into the float block.
bool parse_decimal_u64(std::string_view text, std::uint64_t& value);

}  // namespace cad::render
