// The bit-coded value readers of DWG streams and the CRC-16 that guards sections and records.
#include "bit_reader.h"

#include <array>
#include <cstring>

namespace cad::dwg::detail {

namespace {

// Decodes the primitive values of a bit-packed stream and computes a table-driven CRC-16. The
// value readers all draw on bits(), which takes bits most significant first from a position that
// need not be byte-aligned, while rs(), rl() and rd() assemble their bytes from the low one up.
// Failure is sticky: once failed_ is set, bits() returns 0 and stops moving, so a caller can run a
// series of reads and test ok() once afterwards.
constexpr std::array<std::uint16_t, 256> make_crc_table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001)
                        : static_cast<std::uint16_t>(c >> 1);
        t[i] = c;
    }
    return t;
}
constexpr auto kCrcTable = make_crc_table();

double double_from_bytes(const std::uint8_t (&b)[8]) {
    double d;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    std::memcpy(&d, &v, sizeof d);
    return d;
}

}  // namespace

std::uint16_t dwg_crc(std::uint16_t seed, std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = seed;
    for (std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]);
    return crc;
}

// A target past the end fails and parks the reader there, while pos == bit_size() is valid. A good
// seek does not clear an earlier failure.
void BitReader::seek_bit(std::size_t pos) {
    if (pos > bit_size()) {
        failed_ = true;
        pos_ = bit_size();
    } else {
        pos_ = pos;
    }
}

bool BitReader::can_hold(std::uint64_t count, std::size_t bits_each) {
    // Dividing the bits left avoids overflow in count * bits_each: with 79 bits left and 8 bits
    // each, 79 / 8 = 9, so a count of 10 fails.
    if (bits_each == 0 || count <= bits_left() / bits_each) return true;
    failed_ = true;
    over_counted_ = true;
    return false;
}

std::uint32_t BitReader::bits(unsigned n) {
    if (failed_ || n > bits_left()) {
        failed_ = true;
        return 0;
    }
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
        const std::uint8_t byte = data_[pos_ >> 3];
        v = (v << 1) | ((byte >> (7 - (pos_ & 7))) & 1u);
        ++pos_;
    }
    return v;
}

std::uint16_t BitReader::rs() {
    // The low byte needs its own statement, since C++ does not fix the order in which the operands
    // of | are evaluated. Bytes 34 12 give 0x1234.
    const std::uint16_t lo = rc();
    return static_cast<std::uint16_t>(lo | (rc() << 8));
}

std::uint32_t BitReader::rl() {
    const std::uint32_t lo = rs();
    return lo | (static_cast<std::uint32_t>(rs()) << 16);
}

double BitReader::rd() {
    std::uint8_t b[8];
    for (auto& x : b) x = rc();
    return double_from_bytes(b);
}

std::uint16_t BitReader::bs() {
    switch (bb()) {
        case 0:
            return rs();
        case 1:
            return rc();
        case 2:
            return 0;
        default:
            return 256;
    }
}

std::uint32_t BitReader::bl() {
    switch (bb()) {
        case 0:
            return rl();
        case 1:
            return rc();
        case 2:
            return 0;
        default:
            failed_ = true;
            return 0;
    }
}

double BitReader::bd() {
    switch (bb()) {
        case 0:
            return rd();
        case 1:
            return 1.0;
        case 2:
            return 0.0;
        default:
            failed_ = true;
            return 0.0;
    }
}

// Code 1 replaces bytes 0 to 3 of def; code 2 replaces bytes 4 and 5 first and then 0 to 3, as
// they come in the stream. A reader that has already failed sees code 0 and returns def, not zero.
double BitReader::dd(double def) {
    const std::uint8_t code = bb();
    if (code == 0) return def;
    if (code == 3) return rd();
    std::uint8_t b[8];
    std::uint64_t v;
    std::memcpy(&v, &def, sizeof v);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    if (code == 2) {
        b[4] = rc();
        b[5] = rc();
    }
    for (int i = 0; i < 4; ++i) b[i] = rc();
    return double_from_bytes(b);
}

core::Point3D BitReader::bd3() {
    const double x = bd(), y = bd();
    return {x, y, bd()};
}

core::Point2D BitReader::rd2() {
    const double x = rd();
    return {x, rd()};
}

double BitReader::bt() {
    if (!r2000_) return bd();
    return b() ? 0.0 : bd();
}

core::Point3D BitReader::be() {
    if (!r2000_) return bd3();
    if (b()) return {0.0, 0.0, 1.0};
    return bd3();
}

// Seven bits per byte, low group first, with 0x80 meaning that more follow: 85 01 gives 5 + (1 <<
// 7) = 133.
std::uint64_t BitReader::mc_unsigned() {
    std::uint64_t v = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
        const std::uint8_t byte = rc();
        if (failed_) return 0;
        v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return v;
    }
    failed_ = true;
    return 0;
}

std::int64_t BitReader::mc_signed() {
    std::uint64_t v = 0;
    for (unsigned shift = 0; shift < 63; shift += 7) {
        const std::uint8_t byte = rc();
        if (failed_) return 0;
        if ((byte & 0x80) == 0) {
            // The last byte gives up bit 0x40 to the sign and keeps six value bits, so 85 41 gives
            // -133.
            v |= static_cast<std::uint64_t>(byte & 0x3F) << shift;
            const auto s = static_cast<std::int64_t>(v);
            return (byte & 0x40) ? -s : s;
        }
        v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    }
    failed_ = true;
    return 0;
}

std::uint32_t BitReader::ms() {
    std::uint64_t v = 0;
    // At most three words of 15 bits each, low word first: 8001 0002 gives 1 + (2 << 15) = 65537.
    // Three can carry 45 bits, hence the range test.
    for (unsigned shift = 0; shift < 32; shift += 15) {
        const std::uint16_t word = rs();
        if (failed_) return 0;
        v |= static_cast<std::uint64_t>(word & 0x7FFF) << shift;
        if ((word & 0x8000) == 0)
            return v > 0xFFFFFFFFu ? (failed_ = true, 0u) : static_cast<std::uint32_t>(v);
    }
    failed_ = true;
    return 0;
}

HandleRef BitReader::h() {
    HandleRef r;
    const std::uint8_t first = rc();
    r.code = first >> 4;
    const unsigned counter = first & 0x0F;
    // More than eight bytes would not fit in value. They come high byte first: 52 01 2C gives code
    // 5 and value 0x12C.
    if (counter > 8) {
        failed_ = true;
        return r;
    }
    for (unsigned i = 0; i < counter; ++i) r.value = (r.value << 8) | rc();
    return r;
}

// Codes 6, 8, A and C are relative to own; other codes carry the handle itself. For own 0x50, code
// C with value 3 gives 0x4D.
std::uint64_t BitReader::href(std::uint64_t own) {
    const HandleRef r = h();
    switch (r.code) {
        case 0x6:
            return own + 1;
        case 0x8:
            return own - 1;
        case 0xA:
            return own + r.value;
        case 0xC:
            return own - r.value;
        default:
            return r.value;
    }
}

std::string BitReader::tv() {
    const std::uint16_t n = bs();
    // Checked before the string is allocated, so a false length cannot cost memory for absent
    // text.
    if (!can_hold(n, 8)) return {};
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rc());
    // Writers end some texts with a zero byte inside the counted length.
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

}  // namespace cad::dwg::detail
