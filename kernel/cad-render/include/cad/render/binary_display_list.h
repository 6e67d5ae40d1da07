// The binary display list "CDB1": a 16-byte header, a block of little-endian doubles and a JSON
// array of short records that point into it. Records come from DisplayItems (the item encoding)
// or straight from entity records (the direct encoding, written by the display-list builder).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cad/render/display_item.h"
#include "cad/render/text_buffer.h"

namespace cad::render {

inline constexpr std::uint32_t kBinaryDisplayListMagic = 0x31424443;  // "CDB1"

// Kind codes of the record's "k": 1 Line, 2 Circle, 3 Arc, 4 Polyline, 5 Ellipse, 6 Spline,
// 7 Point, 8 XLine, 9 Ray, 10 Text; any other type, and none, is 0.
std::uint8_t display_kind_code(std::string_view type);

// A finished list in its three parts; `to_bytes` joins them. The binding layer copies the parts
// straight into the page's byte array, so the joined buffer is never built for the page.
struct BinaryDisplayList {
    std::uint32_t header[4] = {kBinaryDisplayListMagic, 0, 0, 2};
    std::vector<double> floats;
    TextBuffer json{"[]"};

    std::size_t size() const { return 16 + floats.size() * sizeof(double) + json.size(); }
    void write_to(std::uint8_t* out) const;
    std::vector<std::uint8_t> to_bytes() const;
};

// Writes the pieces of direct records straight into the list's JSON buffer.
class RecordText {
public:
    explicit RecordText(TextBuffer& out) : out_(out) {}

    template <std::size_t N>
    void lit(const char (&s)[N]) {
        std::memcpy(out_.tail(N - 1), s, N - 1);
        out_.commit(N - 1);
    }
    void put(const char* s, std::size_t n) { out_.append(s, n); }
    void put(std::string_view s) { out_.append(s); }
    // A JSON string; texts that need escaping go through the general writer.
    void string(std::string_view s);
    void uint(std::uint64_t v);
    // Plain spelling: an integral value without a fraction.
    void number(double v);

private:
    TextBuffer& out_;
};

class BinaryListWriter {
public:
    // Reserves room for the expected number of records, with the JSON bytes expected per record.
    explicit BinaryListWriter(std::size_t expected_records = 0, std::size_t json_per_record = 96);

    // The item encoding; values that carry no fields are still written (as kind 0).
    void add_item(const DisplayItem& item);

    // The direct encoding, in three steps: push the geometry floats into `floats()`, then
    // begin_direct_record and write the "m" object (and a "g" object) into `text()`, then
    // end_direct_record with the kind and the float index taken before the floats were pushed.
    std::vector<double>& floats() { return floats_; }
    RecordText& text() { return text_; }
    void begin_direct_record();  // writes the separator and `{"m":`
    void end_direct_record(std::uint8_t kind, std::size_t first_float, std::size_t float_count);

    std::uint32_t record_count() const { return count_; }
    void reserve_json(std::size_t bytes) { json_.reserve(bytes); }

    // Closes the JSON array and hands over the parts; the writer is empty afterwards.
    BinaryDisplayList finish();

private:
    void write_tail(std::uint8_t kind, std::size_t first_float, std::size_t float_count,
                    bool numeric_id);

    std::vector<double> floats_;
    TextBuffer json_;
    RecordText text_{json_};
    std::uint32_t count_ = 0;
};

// Reads an id text as an unsigned 64-bit decimal number: an optional "+", then digits only,
// below 2^64. The item encoding moves such ids into the float block.
bool parse_decimal_u64(std::string_view text, std::uint64_t& value);

}  // namespace cad::render
