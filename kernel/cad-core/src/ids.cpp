// UUID identities: random generation from the platform's cryptographic source, the four text
// forms, and a hash that mixes all 16 bytes.
#include "cad/core/ids.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace cad::core {

namespace {

// Entropy is fetched in blocks: a DXF load makes one id per entity, and one call into the
// browser's crypto per id would dominate the load.
constexpr std::size_t kPoolSize = 4096;

struct EntropyPool {
    std::array<std::uint8_t, kPoolSize> bytes{};
    std::size_t used = kPoolSize;

    void refill() {
        // getentropy hands out at most 256 bytes per call.
        for (std::size_t off = 0; off < kPoolSize; off += 256) {
            if (getentropy(bytes.data() + off, 256) != 0) {
                std::fputs("vexlora: fatal: the system's random source gave no bytes for a new "
                           "identifier\n",
                           stderr);
                std::abort();
            }
        }
        used = 0;
    }
};

thread_local EntropyPool pool;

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
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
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

void fill_random_bytes(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        if (pool.used == kPoolSize) pool.refill();
        std::size_t take = std::min(count, kPoolSize - pool.used);
        std::memcpy(out, pool.bytes.data() + pool.used, take);
        // Bytes handed out are never handed out again.
        std::memset(pool.bytes.data() + pool.used, 0, take);
        pool.used += take;
        out += take;
        count -= take;
    }
}

std::string uuid_text(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s.push_back(digits[bytes[i] >> 4]);
        s.push_back(digits[bytes[i] & 0x0F]);
    }
    return s;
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
            return UuidParseError{UuidParseError::Kind::InvalidCharacter,
                                  char_at(body, i), char_position(whole, offset + i), 0, 0};
        }
    }

    std::array<std::uint8_t, 16> out{};
    auto take_digits = [&](std::string_view digits) {
        for (std::size_t i = 0; i < 32; ++i) {
            int v = hex_value(digits[i]);
            if (i % 2 == 0) out[i / 2] = static_cast<std::uint8_t>(v << 4);
            else out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | v);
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
            return UuidParseError{UuidParseError::Kind::InvalidGroupLength, {}, g + 1,
                                  kGroupLengths[g], len};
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
