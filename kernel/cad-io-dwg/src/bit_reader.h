// Reading the bit-coded values of a DWG stream (B, BB, BS, BL, BD, DD, RC…RD, MC, MS, H, TV) over
// a byte range; reads past the range yield zeros and mark the reader failed instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "cad/core/geometry.h"

namespace cad::dwg::detail {

struct HandleRef {
    std::uint8_t code = 0;
    std::uint64_t value = 0;  // absolute handle once resolved against the owning object
};

// The CRC-16 of DWG sections and object records (reflected polynomial 0xA001).
std::uint16_t dwg_crc(std::uint16_t seed, std::span<const std::uint8_t> bytes);

// Whether a stored CRC matches. Fuzzing builds accept any, so that mutated inputs reach the
// decoders behind the checks.
inline bool crc_holds(std::uint16_t computed, std::uint16_t stored) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    (void)computed;
    (void)stored;
    return true;
#else
    return computed == stored;
#endif
}

class BitReader {
public:
    BitReader() = default;
    explicit BitReader(std::span<const std::uint8_t> bytes, bool r2000 = true)
        : data_(bytes), r2000_(r2000) {}

    bool ok() const { return !failed_; }
    void fail() { failed_ = true; }
    std::size_t bit_pos() const { return pos_; }
    std::size_t bit_size() const { return data_.size() * 8; }
    std::size_t bits_left() const { return pos_ < bit_size() ? bit_size() - pos_ : 0; }
    void seek_bit(std::size_t pos);
    // True when at least `count` values of at least `bits_each` bits can still follow; otherwise
    // the reader fails and remembers that a count was larger than its data.
    bool can_hold(std::uint64_t count, std::size_t bits_each);
    bool over_counted() const { return over_counted_; }

    std::uint32_t bits(unsigned n);  // n <= 32, MSB first
    bool b() { return bits(1) != 0; }
    std::uint8_t bb() { return static_cast<std::uint8_t>(bits(2)); }
    std::uint8_t rc() { return static_cast<std::uint8_t>(bits(8)); }
    std::uint16_t rs();
    std::uint32_t rl();
    double rd();
    std::uint16_t bs();
    std::int16_t bs_signed() { return static_cast<std::int16_t>(bs()); }
    std::uint32_t bl();
    double bd();
    double dd(double def);
    core::Point3D bd3();
    core::Point2D rd2();
    double bt();         // thickness
    core::Point3D be();  // extrusion
    std::uint64_t mc_unsigned();
    std::int64_t mc_signed();
    std::uint32_t ms();
    HandleRef h();
    // A handle reference resolved against the handle of the object that holds it.
    std::uint64_t href(std::uint64_t own);
    std::string tv();  // raw bytes of the text
    std::int16_t cmc() { return bs_signed(); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    bool over_counted_ = false;
    bool r2000_ = true;
};

}  // namespace cad::dwg::detail
