// A 64-bit fingerprint of a sequence of values, for records kept only to tell later whether
// something has changed: far smaller than a copy, and equal exactly when the values compare equal
// (short of a collision), since zeros of either sign hash alike.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace cad::core {

class Fingerprint {
public:
    void add(std::uint64_t word) {
        // Each word goes through a full avalanche, so a change anywhere reaches every bit and
        // swapped or shifted values give different results.
        std::uint64_t h = state_ * 0x9E3779B97F4A7C15ull + word;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        state_ = h;
    }
    void add(double v) {
        // A value that is not a number never compares equal, not even to itself: the caller
        // asks has_nan() and keeps nothing it could wrongly call unchanged.
        if (std::isnan(v)) has_nan_ = true;
        // memcpy rather than std::bit_cast: the WASM toolchain's library lacks the latter.
        const double value = v == 0.0 ? 0.0 : v;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        add(bits);
    }
    void add(std::string_view s) {
        add(static_cast<std::uint64_t>(s.size()));
        std::uint64_t word = 0;
        std::size_t n = 0;
        for (unsigned char c : s) {
            word = word << 8 | c;
            if (++n == 8) {
                add(word);
                word = 0;
                n = 0;
            }
        }
        if (n != 0) add(word);
    }

    std::uint64_t value() const { return state_; }
    bool has_nan() const { return has_nan_; }

private:
    std::uint64_t state_ = 0x243F6A8885A308D3ull;
    bool has_nan_ = false;
};

}  // namespace cad::core
