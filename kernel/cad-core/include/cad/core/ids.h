// Identities of drawing objects: random UUIDs for entities and layers, plain numbers for layouts
// and DXF handles. Ids compare and hash as their 16 bytes.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace cad::core {

using LayoutId = std::uint64_t;
using EntityHandle = std::uint64_t;
using ExtDictId = EntityHandle;

// A 16-byte UUID. The tag keeps entity and layer identities from being mixed up.
template <typename Tag>
struct BasicUuid {
    std::array<std::uint8_t, 16> bytes{};

    // A random version-4 UUID from the platform's cryptographic random source. Ends the program
    // when the source gives nothing: a predictable identifier would be worse than stopping.
    static BasicUuid random();
    static constexpr BasicUuid nil() { return {}; }

    bool is_nil() const { return *this == BasicUuid{}; }
    // The 36-character hyphenated lower-case form.
    std::string to_string() const;

    // As two 64-bit words: the byte-wise comparison ends in a call per pair of ids, which
    // dominated every search of an id through a large drawing's order.
    bool operator==(const BasicUuid& o) const {
        std::uint64_t a[2], b[2];
        std::memcpy(a, bytes.data(), sizeof a);
        std::memcpy(b, o.bytes.data(), sizeof b);
        return ((a[0] ^ b[0]) | (a[1] ^ b[1])) == 0;
    }
    // Byte order. Written out because std::array has no three-way comparison in every standard
    // library the kernel builds with, which would make ordered maps of ids fail to compile.
    std::strong_ordering operator<=>(const BasicUuid& o) const {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != o.bytes[i]) return bytes[i] <=> o.bytes[i];
        }
        return std::strong_ordering::equal;
    }
};

struct EntityIdTag {};
struct LayerIdTag {};
using EntityId = BasicUuid<EntityIdTag>;
using LayerId = BasicUuid<LayerIdTag>;

// Why a text is not a UUID; `message()` is the reason text without the "UUID parsing failed: "
// prefix.
struct UuidParseError {
    enum class Kind { InvalidCharacter, InvalidLength, InvalidGroupCount, InvalidGroupLength };
    Kind kind;
    std::string found;       // the offending character (InvalidCharacter)
    std::size_t position{};  // 1-based character position, group number, or length found
    std::size_t expected{};  // expected group length (InvalidGroupLength)
    std::size_t length{};    // group length found (InvalidGroupLength)

    std::string message() const;
};

// Raw 16 bytes from any of the four text forms: 32 hexadecimal digits, the hyphenated 8-4-4-4-12
// form, the hyphenated form in braces, and the hyphenated form behind "urn:uuid:". Hexadecimal
// digits may be of either case.
std::variant<std::array<std::uint8_t, 16>, UuidParseError> parse_uuid_bytes(std::string_view text);

template <typename Id>
std::variant<Id, UuidParseError> parse_uuid(std::string_view text) {
    auto parsed = parse_uuid_bytes(text);
    if (auto* bytes = std::get_if<std::array<std::uint8_t, 16>>(&parsed)) return Id{*bytes};
    return std::get<UuidParseError>(parsed);
}

// The id written in `text` in any of the four forms, or none.
std::optional<EntityId> parse_entity_id(std::string_view text);
std::optional<LayerId> parse_layer_id(std::string_view text);

std::uint64_t uuid_hash(const std::array<std::uint8_t, 16>& bytes) noexcept;

struct UuidHash {
    template <typename Tag>
    std::size_t operator()(const BasicUuid<Tag>& id) const {
        return static_cast<std::size_t>(uuid_hash(id.bytes));
    }
};

// Fills `out` from the random source, or ends the program (see BasicUuid::random).
void fill_random_bytes(std::uint8_t* out, std::size_t count);
std::string uuid_text(const std::array<std::uint8_t, 16>& bytes);
// Appends the 36-character form to `out`: lists of many ids are written without a string each.
void append_uuid_text(std::string& out, const std::array<std::uint8_t, 16>& bytes);
constexpr std::size_t kUuidTextSize = 36;
// Writes the 36-character form at `out` and answers the end: a list of many ids is written
// straight into one buffer sized for it.
char* write_uuid_text(char* out, const std::array<std::uint8_t, 16>& bytes);

template <typename Tag>
BasicUuid<Tag> BasicUuid<Tag>::random() {
    BasicUuid id;
    fill_random_bytes(id.bytes.data(), id.bytes.size());
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

template <typename Tag>
std::string BasicUuid<Tag>::to_string() const {
    return uuid_text(bytes);
}

}  // namespace cad::core

template <typename Tag>
struct std::hash<cad::core::BasicUuid<Tag>> {
    std::size_t operator()(const cad::core::BasicUuid<Tag>& id) const noexcept {
        return static_cast<std::size_t>(cad::core::uuid_hash(id.bytes));
    }
};
