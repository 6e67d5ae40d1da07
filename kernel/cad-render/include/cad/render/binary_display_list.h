// The binary display list "CDB1": a 16-byte header, a block of little-endian doubles and a JSON
// array of short records that point into it. Records come from DisplayItems (the item encoding)
// or straight from entity records (the direct encoding, written by the display-list builder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cad/render/display_item.h"

namespace cad::render {

inline constexpr std::uint32_t kBinaryDisplayListMagic = 0x31424443;  // "CDB1"

// Kind codes of the record's "k": 1 Line, 2 Circle, 3 Arc, 4 Polyline, 5 Ellipse, 6 Spline,
// 7 Point, 8 XLine, 9 Ray, 10 Text; any other type, and none, is 0.
std::uint8_t display_kind_code(std::string_view type);

class BinaryListWriter {
public:
    // Reserves room for the expected number of records (6 floats and 96 JSON bytes each).
    explicit BinaryListWriter(std::size_t expected_records = 0);

    // The item encoding; values that carry no fields are still written (as kind 0).
    void add_item(const DisplayItem& item);

    // The direct encoding, in three steps: push the geometry floats into `floats()`, then
    // begin_direct_record and write the "m" object (and a "g" object) into `json()`, then
    // end_direct_record with the kind and the float index taken before the floats were pushed.
    std::vector<double>& floats() { return floats_; }
    std::string& json() { return json_; }
    void begin_direct_record();  // writes the separator and `{"m":`
    void end_direct_record(std::uint8_t kind, std::size_t first_float, std::size_t float_count);

    std::uint32_t record_count() const { return count_; }

    // Header, floats and JSON text in one buffer of exactly 16 + F + J bytes.
    std::vector<std::uint8_t> finish() const;

private:
    void write_tail(std::uint8_t kind, std::size_t first_float, std::size_t float_count,
                    bool numeric_id);

    std::vector<double> floats_;
    std::string json_;
    std::uint32_t count_ = 0;
};

// Reads an id text as an unsigned 64-bit decimal number: an optional "+", then digits only,
// below 2^64. The item encoding moves such ids into the float block.
bool parse_decimal_u64(std::string_view text, std::uint64_t& value);

}  // namespace cad::render
