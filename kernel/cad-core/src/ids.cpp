// UUID identities: random generation from a keystream keyed by the platform's cryptographic
// source, the four text forms, and a hash that mixes all 16 bytes.
#include "cad/core/ids.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace cad::core {

namespace {

// Ids come from a ChaCha keystream keyed once per thread from the platform's cryptographic
// source: the output is as unpredictable as the source itself, while a DXF load that makes two
// ids per entity costs no call into the platform per id (Emscripten's getentropy asks the
// browser or Node for one byte at a time). Eight rounds keep a wide margin over the best known
// attacks (on seven) at less than half the cost of twenty, and four blocks are made side by side
// so that their independent rounds overlap: a large drawing's load made ids for 5% of its time.
class IdStream {
public:
    void fill(std::uint8_t* out, std::size_t count) {
        // An id at a time, with sizes the compiler knows: the general loop below cost more than
        // the rounds themselves.
        if (count == kIdBytes && kBatchBytes - used_ >= kIdBytes) {
            std::memcpy(out, batch_.data() + used_, kIdBytes);
            std::memset(batch_.data() + used_, 0, kIdBytes);
            used_ += kIdBytes;
            return;
        }
        while (count > 0) {
            if (used_ == kBatchBytes) next_batch();
            const std::size_t take = std::min(count, kBatchBytes - used_);
            std::memcpy(out, batch_.data() + used_, take);
            // Bytes handed out are never handed out again, nor left in memory.
            std::memset(batch_.data() + used_, 0, take);
            used_ += take;
            out += take;
            count -= take;
        }
    }

private:
    static constexpr std::size_t kLanes = 4;
    static constexpr std::size_t kBatchBytes = 64 * kLanes;
    static constexpr int kDoubleRounds = 4;
    static constexpr std::size_t kIdBytes = 16;

    static std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
    // One quarter round on every lane: word w of lane l is x[w][l].
    static void quarter(std::uint32_t (*x)[kLanes], int a, int b, int c, int d) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            x[a][l] += x[b][l];
            x[d][l] = rotl(x[d][l] ^ x[a][l], 16);
            x[c][l] += x[d][l];
            x[b][l] = rotl(x[b][l] ^ x[c][l], 12);
            x[a][l] += x[b][l];
            x[d][l] = rotl(x[d][l] ^ x[a][l], 8);
            x[c][l] += x[d][l];
            x[b][l] = rotl(x[b][l] ^ x[c][l], 7);
        }
    }

    void seed() {
        std::array<std::uint8_t, 44> entropy{};
        // getentropy hands out at most 256 bytes per call.
        if (getentropy(entropy.data(), entropy.size()) != 0) {
            std::fputs(
                "vexlora: fatal: the system's random source gave no bytes for a new "
                "identifier\n",
                stderr);
            std::abort();
        }
        // "expand 32-byte k", a 256-bit key, a 32-bit block counter and a 96-bit nonce.
        state_[0] = 0x61707865;
        state_[1] = 0x3320646e;
        state_[2] = 0x79622d32;
        state_[3] = 0x6b206574;
        std::memcpy(&state_[4], entropy.data(), 32);
        state_[12] = 0;
        std::memcpy(&state_[13], entropy.data() + 32, 12);
        std::memset(entropy.data(), 0, entropy.size());
        seeded_ = true;
    }

    void next_batch() {
        // A new key before the 32-bit block counter would wrap (2^32 blocks of 64 bytes).
        if (!seeded_ || state_[12] > 0xFFFFFFFFu - kLanes) seed();
        std::uint32_t x[16][kLanes];
        for (std::size_t w = 0; w < 16; ++w) {
            for (std::size_t l = 0; l < kLanes; ++l) x[w][l] = state_[w];
        }
        for (std::size_t l = 0; l < kLanes; ++l) x[12][l] += static_cast<std::uint32_t>(l);
        for (int round = 0; round < kDoubleRounds; ++round) {
            quarter(x, 0, 4, 8, 12);
            quarter(x, 1, 5, 9, 13);
            quarter(x, 2, 6, 10, 14);
            quarter(x, 3, 7, 11, 15);
            quarter(x, 0, 5, 10, 15);
            quarter(x, 1, 6, 11, 12);
            quarter(x, 2, 7, 8, 13);
            quarter(x, 3, 4, 9, 14);
        }
        for (std::size_t l = 0; l < kLanes; ++l) {
            const std::uint32_t counter = static_cast<std::uint32_t>(l);
            for (std::size_t w = 0; w < 16; ++w) {
                const std::uint32_t v = x[w][l] + state_[w] + (w == 12 ? counter : 0);
                std::uint8_t* at = batch_.data() + l * 64 + w * 4;
                if constexpr (std::endian::native == std::endian::little) {
                    std::memcpy(at, &v, 4);
                } else {
                    for (std::size_t k = 0; k < 4; ++k)
                        at[k] = static_cast<std::uint8_t>(v >> (8 * k));
                }
            }
        }
        state_[12] += kLanes;
        used_ = 0;
    }

    std::array<std::uint32_t, 16> state_{};
    std::array<std::uint8_t, kBatchBytes> batch_{};
    std::size_t used_ = kBatchBytes;
    bool seeded_ = false;
};

thread_local IdStream id_stream;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character starting at byte `i` of UTF-8 text, whole, for error messages.
std::string char_at(std::string_view text, std::size_t i) {
    std::size_t n = 1;
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
        n = 4;
    else if (lead >= 0xE0)
        n = 3;
    else if (lead >= 0xC0)
        n = 2;
    return std::string(text.substr(i, n));
}

std::size_t char_position(std::string_view text, std::size_t byte_index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i <= byte_index && i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++pos;
    }
    return pos;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace

void fill_random_bytes(std::uint8_t* out, std::size_t count) { id_stream.fill(out, count); }

std::string uuid_text(const std::array<std::uint8_t, 16>& bytes) {
    std::string s;
    s.reserve(36);
    append_uuid_text(s, bytes);
    return s;
}

char* write_uuid_text(char* out, const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
    }
    return out;
}

void append_uuid_text(std::string& out, const std::array<std::uint8_t, 16>& bytes) {
    char text[kUuidTextSize];
    write_uuid_text(text, bytes);
    out.append(text, sizeof text);
}

std::uint64_t uuid_hash(const std::array<std::uint8_t, 16>& bytes) noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, bytes.data(), 8);
    std::memcpy(&b, bytes.data() + 8, 8);
    // Parsed ids need not be random, so the halves are mixed (splitmix64 finaliser).
    std::uint64_t x = a ^ (b * 0x9E3779B97F4A7C15ULL) ^ (b >> 29);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

std::string UuidParseError::message() const {
    switch (kind) {
        case Kind::InvalidCharacter:
            return "invalid character: found `" + found + "` at " + std::to_string(position);
        case Kind::InvalidLength:
            return "invalid length: found " + std::to_string(position);
        case Kind::InvalidGroupCount:
            return "invalid group count: expected 5, found " + std::to_string(position);
        case Kind::InvalidGroupLength:
            return "invalid group length in group " + std::to_string(position) + ": expected " +
                   std::to_string(expected) + ", found " + std::to_string(length);
    }
    return {};
}

std::variant<std::array<std::uint8_t, 16>, UuidParseError> parse_uuid_bytes(std::string_view text) {
    // The form ids are written in (lists of a whole drawing's ids come this way): read in one
    // pass. Anything else, or a bad digit, goes the long way, which says what is wrong.
    if (text.size() == 36 && text[8] == '-' && text[13] == '-' && text[18] == '-' &&
        text[23] == '-') {
        std::array<std::uint8_t, 16> out{};
        std::size_t k = 0;
        bool digits = true;
        // Every group has an even count of digits: no pair straddles a hyphen.
        for (std::size_t i = 0; i < 36 && digits;) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                ++i;
                continue;
            }
            const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
            digits = hi >= 0 && lo >= 0;
            out[k++] = static_cast<std::uint8_t>(hi << 4 | lo);
            i += 2;
        }
        if (digits) return out;
    }
    const std::string_view whole = text;
    std::size_t offset = 0;
    bool framed = false;
    if (text.size() == 45 && text.substr(0, 9) == "urn:uuid:") {
        offset = 9;
        framed = true;
    } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        offset = 1;
        framed = true;
    }
    std::string_view body = framed ? text.substr(offset, 36) : text;

    std::size_t hyphens = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '-') {
            ++hyphens;
        } else if (hex_value(c) < 0) {
            return UuidParseError{UuidParseError::Kind::InvalidCharacter, char_at(body, i),
                                  char_position(whole, offset + i), 0, 0};
        }
    }

    std::array<std::uint8_t, 16> out{};
    auto take_digits = [&](std::string_view digits) {
        for (std::size_t i = 0; i < 32; ++i) {
            int v = hex_value(digits[i]);
            if (i % 2 == 0)
                out[i / 2] = static_cast<std::uint8_t>(v << 4);
            else
                out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | v);
        }
    };

    if (hyphens == 0) {
        if (framed || body.size() != 32) {
            return UuidParseError{UuidParseError::Kind::InvalidLength, {}, char_count(whole), 0, 0};
        }
        take_digits(body);
        return out;
    }

    static constexpr std::size_t kGroupLengths[5] = {8, 4, 4, 4, 12};
    if (hyphens != 4) {
        return UuidParseError{UuidParseError::Kind::InvalidGroupCount, {}, hyphens + 1, 0, 0};
    }
    std::string digits;
    std::size_t start = 0;
    for (std::size_t g = 0; g < 5; ++g) {
        std::size_t end = body.find('-', start);
        if (end == std::string_view::npos) end = body.size();
        std::size_t len = end - start;
        if (len != kGroupLengths[g]) {
            return UuidParseError{
                UuidParseError::Kind::InvalidGroupLength, {}, g + 1, kGroupLengths[g], len};
        }
        digits.append(body.substr(start, len));
        start = end + 1;
    }
    if (!framed && text.size() != 36) {
        return UuidParseError{UuidParseError::Kind::InvalidLength, {}, char_count(whole), 0, 0};
    }
    take_digits(digits);
    return out;
}

std::optional<EntityId> parse_entity_id(std::string_view text) {
    auto parsed = parse_uuid<EntityId>(text);
    if (auto* id = std::get_if<EntityId>(&parsed)) return *id;
    return std::nullopt;
}

std::optional<LayerId> parse_layer_id(std::string_view text) {
    auto parsed = parse_uuid<LayerId>(text);
    if (auto* id = std::get_if<LayerId>(&parsed)) return *id;
    return std::nullopt;
}

}  // namespace cad::core
