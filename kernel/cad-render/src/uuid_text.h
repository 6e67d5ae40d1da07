// The 36-character id text written into a stack buffer: ids are spelled once per display item,
// so the allocation of a std::string per id is worth avoiding.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cad::render {

struct UuidText {
    std::array<char, 36> chars;
    std::string_view view() const { return {chars.data(), chars.size()}; }
};

inline UuidText uuid_text(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    UuidText t;
    std::size_t o = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) t.chars[o++] = '-';
        t.chars[o++] = kHex[bytes[i] >> 4];
        t.chars[o++] = kHex[bytes[i] & 15];
    }
    return t;
}

}  // namespace cad::render
