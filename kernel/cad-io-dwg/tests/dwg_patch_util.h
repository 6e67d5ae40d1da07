// Helpers of the DWG reader tests that change fixture files at the byte and bit level: object
// records rebuilt with other values, object maps pointing elsewhere, headers resealed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "bit_reader.h"

namespace dwg_test {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline void put_le32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The file header's CRC after its locators were changed (six locators in these fixtures).
inline void reseal_header(Bytes& b) {
    const std::size_t count = le32(b, 0x15);
    ASSERT_EQ(count, 6u);
    const std::size_t at = 0x19 + 9 * count;
    const std::uint16_t crc = cad::dwg::detail::dwg_crc(0, std::span(b).first(at)) ^ 0x8461;
    b[at] = static_cast<std::uint8_t>(crc);
    b[at + 1] = static_cast<std::uint8_t>(crc >> 8);
}

inline void put_mc(Bytes& out, std::int64_t v, bool is_signed) {
    const bool negative = is_signed && v < 0;
    std::uint64_t u = negative ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
    for (;;) {
        const unsigned room = is_signed ? 0x3F : 0x7F;
        if (u <= room) {
            out.push_back(static_cast<std::uint8_t>(u | (negative ? 0x40 : 0)));
            return;
        }
        out.push_back(static_cast<std::uint8_t>((u & 0x7F) | 0x80));
        u >>= 7;
    }
}

// Appends a new object map built from (handle delta, offset delta) pairs and points the file's
// map locator at it.
inline Bytes with_object_map(Bytes b,
                             const std::vector<std::pair<std::uint64_t, std::int64_t>>& pairs) {
    Bytes page = {0, 0};
    for (const auto& [dh, dl] : pairs) {
        put_mc(page, static_cast<std::int64_t>(dh), false);
        put_mc(page, dl, true);
    }
    page[0] = static_cast<std::uint8_t>(page.size() >> 8);
    page[1] = static_cast<std::uint8_t>(page.size());
    auto seal = [](Bytes& p) {
        const std::uint16_t crc = cad::dwg::detail::dwg_crc(0xC0C1, p);
        p.push_back(static_cast<std::uint8_t>(crc >> 8));
        p.push_back(static_cast<std::uint8_t>(crc));
    };
    seal(page);
    Bytes end = {0, 2};
    seal(end);
    page.insert(page.end(), end.begin(), end.end());
    const std::size_t at = b.size();
    b.insert(b.end(), page.begin(), page.end());
    const std::size_t loc = 0x19 + 9 * 2;
    put_le32(b, loc + 1, static_cast<std::uint32_t>(at));
    put_le32(b, loc + 5, static_cast<std::uint32_t>(page.size()));
    reseal_header(b);
    return b;
}

// Bits written most significant first, as the bit-coded values of a record are read.
class BitWriter {
public:
    void bits(std::uint64_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) bit((v >> i) & 1);
    }
    void bit(bool v) {
        if (pos_ % 8 == 0) out_.push_back(0);
        if (v) out_.back() |= static_cast<std::uint8_t>(0x80 >> (pos_ % 8));
        ++pos_;
    }
    void rc(std::uint8_t v) { bits(v, 8); }
    void rl(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) rc(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void bd(double v) {
        if (v == 0.0) return bits(2, 2);
        if (v == 1.0) return bits(1, 2);
        bits(0, 2);
        std::uint64_t raw;
        std::memcpy(&raw, &v, 8);
        for (int i = 0; i < 8; ++i) rc(static_cast<std::uint8_t>(raw >> (8 * i)));
    }
    // Copies bits [from, to) of a byte string.
    void copy(const Bytes& src, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) bit((src[i / 8] >> (7 - i % 8)) & 1);
    }
    std::size_t bit_count() const { return pos_; }
    const Bytes& bytes() const { return out_; }

private:
    Bytes out_;
    std::size_t pos_ = 0;
};

// The data of the object record at `offset` (after its size), and where the data starts.
inline std::pair<Bytes, std::size_t> record_data(const Bytes& file, std::size_t offset) {
    cad::dwg::detail::BitReader head(std::span<const std::uint8_t>(file).subspan(offset));
    const std::uint32_t size = head.ms();
    const std::size_t at = offset + head.bit_pos() / 8;
    return {Bytes(file.begin() + at, file.begin() + at + size), at};
}

// A whole record (size, data, CRC) for R2000 data bits whose handle stream starts at `bitsize`,
// which is written over the data's bit-size field (right after the type).
inline Bytes sealed_record(BitWriter data, std::uint32_t bitsize, std::size_t type_bits) {
    Bytes d = data.bytes();
    for (unsigned i = 0; i < 32; ++i) {
        const std::size_t at = type_bits + i;
        const bool v = (bitsize >> (8 * (i / 8) + 7 - i % 8)) & 1;
        if (v)
            d[at / 8] |= static_cast<std::uint8_t>(0x80 >> (at % 8));
        else
            d[at / 8] &= static_cast<std::uint8_t>(~(0x80 >> (at % 8)));
    }
    Bytes out = {static_cast<std::uint8_t>(d.size()), static_cast<std::uint8_t>(d.size() >> 8)};
    out.insert(out.end(), d.begin(), d.end());
    const std::uint16_t crc = cad::dwg::detail::dwg_crc(0xC0C1, out);
    out.push_back(static_cast<std::uint8_t>(crc));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

// The file with the record of `handle` replaced by `record`, appended at the end and reached
// through a rebuilt object map.
inline Bytes with_record(Bytes b, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& map,
                         std::uint64_t handle, const Bytes& record) {
    const std::size_t at = b.size();
    b.insert(b.end(), record.begin(), record.end());
    std::vector<std::pair<std::uint64_t, std::int64_t>> pairs;
    std::uint64_t h = 0;
    std::int64_t offset = 0;
    for (const auto& [eh, eo] : map) {
        const auto o = static_cast<std::int64_t>(eh == handle ? at : eo);
        pairs.emplace_back(eh - h, o - offset);
        h = eh;
        offset = o;
    }
    return with_object_map(std::move(b), pairs);
}

}  // namespace dwg_test
