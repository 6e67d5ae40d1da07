// Reads the outer layout of an R14/R2000 DWG file. Everything is bounds-checked against the
// file and CRC-checked, so that a cut or damaged file fails here with a clear error.
#include "file_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "bit_reader.h"

namespace cad::dwg::detail {

namespace {

using Bytes = std::span<const std::uint8_t>;
using Sentinel = std::array<std::uint8_t, 16>;

// Turns the bytes of a DWG file into a FileLayout, or into the first DwgError met.
// read_file_layout checks the version, reads the locator table, and verifies the file header by
// CRC and sentinel before it follows the first three locators to the header section, the classes
// and the object map. The first two share the framing that framed_section unwraps; the map has its
// own paged form. Lengths and offsets taken from the file are compared with the bytes present
// before they are used to index.
constexpr Sentinel kFileHeaderEnd = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                     0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
constexpr Sentinel kHeaderStart = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                   0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
constexpr Sentinel kHeaderEnd = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                 0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
constexpr Sentinel kClassesStart = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                    0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
constexpr Sentinel kClassesEnd = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                  0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};

// Follows the four-byte locator count at 0x15; each locator takes 9 bytes from here on.
constexpr std::size_t kLocatorStart = 0x19;
constexpr std::size_t kMaxLocators = 16;
constexpr std::uint16_t kSectionSeed = 0xC0C1;

// Does no bounds check: the caller must know that four bytes exist from at onwards.
std::uint32_t le32(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool sentinel_at(Bytes b, std::size_t at, const Sentinel& s) {
    // The first test keeps the unsigned subtraction from wrapping when at lies past the end.
    return at <= b.size() && b.size() - at >= s.size() &&
           std::equal(s.begin(), s.end(), b.begin() + at);
}

bool valid_utf8(Bytes b) {
    const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    return decode_dwg_text(text) == text;
}

// Too few bytes or unreadable text count as an invalid format, while a readable code missing from
// the table yields unsupported_version with that code in it.
std::variant<DwgVersion, DwgError> read_version(Bytes bytes) {
    if (bytes.size() < 6 || !valid_utf8(bytes.first(6))) return DwgError::invalid_format();
    const std::string code(reinterpret_cast<const char*>(bytes.data()), 6);
    static constexpr std::array<std::pair<const char*, DwgVersion>, 8> kCodes = {
        {{"AC1012", DwgVersion::AC1012},
         {"AC1014", DwgVersion::AC1014},
         {"AC1015", DwgVersion::AC1015},
         {"AC1018", DwgVersion::AC1018},
         {"AC1021", DwgVersion::AC1021},
         {"AC1024", DwgVersion::AC1024},
         {"AC1027", DwgVersion::AC1027},
         {"AC1032", DwgVersion::AC1032}}};
    for (const auto& [text, v] : kCodes) {
        if (code == text) return v;
    }
    return DwgError::unsupported_version(code);
}

// The file header's CRC is finished by a value that depends on the number of locators.
std::optional<std::uint16_t> header_crc_mask(std::size_t count) {
    switch (count) {
        case 3:
            return 0xA598;
        case 4:
            return 0x8101;
        case 5:
            return 0x3CC4;
        case 6:
            return 0x8461;
        default:
            // Without a mask, read_file_layout skips the CRC comparison for this count, but it
            // still requires the sentinel that closes the file header.
            return std::nullopt;
    }
}

std::string section_name(std::uint8_t number) {
    switch (number) {
        case 0:
            return "header section";
        case 1:
            return "classes section";
        case 2:
            return "object map";
        default:
            return fmt::format("section {}", number);
    }
}

DwgError truncated(std::string_view what, std::uint64_t end, std::size_t size) {
    return DwgError::parse(fmt::format(
        "the file is cut short: the {} ends at byte {} of a {}-byte file", what, end, size));
}

// A section framed by sentinels: start sentinel, RL size, data, CRC, end sentinel.
std::variant<Bytes, DwgError> framed_section(Bytes file, const SectionLocator& loc,
                                             std::string_view what, const Sentinel& start,
                                             const Sentinel& end) {
    if (loc.seeker + loc.size > file.size())
        return truncated(what, loc.seeker + loc.size, file.size());
    const std::size_t at = loc.seeker;
    // Once the sentinel matches, at least 16 bytes follow at, so the subtraction cannot wrap; the
    // extra 4 are the length field.
    if (!sentinel_at(file, at, start) || file.size() - at < 16 + 4) {
        return DwgError::parse(fmt::format("the {} does not start with its sentinel", what));
    }
    const std::uint64_t size = le32(file, at + 16);
    // With the section at 100 and a size of 50, the length is at 116, the data at 120, the CRC at
    // 170 and the end sentinel at 172, so the file needs 188 bytes.
    const std::uint64_t crc_at = at + 20 + size;
    if (crc_at + 2 + 16 > file.size()) return truncated(what, crc_at + 2 + 16, file.size());
    const std::uint16_t stored = static_cast<std::uint16_t>(file[crc_at] | (file[crc_at + 1] << 8));
    // The CRC covers the length field and the data, but neither sentinel.
    if (!crc_holds(dwg_crc(kSectionSeed, file.subspan(at + 16, 4 + size)), stored)) {
        return DwgError::parse(fmt::format("the {} fails its CRC check", what));
    }
    if (!sentinel_at(file, crc_at + 2, end)) {
        return DwgError::parse(fmt::format("the {} does not end with its sentinel", what));
    }
    return file.subspan(at + 20, size);
}

void read_classes(Bytes data, bool r2000, FileLayout& out) {
    BitReader r(data, r2000);
    // The loop uses no record count and goes on while 64 bits are left. Fields that are not kept
    // must still be read, in this order, because texts and BS values vary in width.
    while (r.bits_left() >= 8 * 8) {
        DwgClass c;
        c.number = r.bs();
        r.bs();  // proxy flags
        r.tv();  // application name
        r.tv();  // C++ class name
        c.dxf_name = decode_dwg_text(r.tv());
        r.b();  // was a zombie
        c.is_entity = r.bs() == 0x1F2;
        // A failed read or a number below 500 ends the list without an error; classes stored
        // earlier stay.
        if (!r.ok() || c.number < 500) break;
        out.classes[c.number] = std::move(c);
    }
}

// Pages of (handle, offset) deltas as modular chars, each page led by its big-endian size and
// closed by a big-endian CRC; an empty page ends the map.
std::optional<DwgError> read_object_map(Bytes file, const SectionLocator& loc, FileLayout& out) {
    if (loc.seeker + loc.size > file.size())
        return truncated("object map", loc.seeker + loc.size, file.size());
    Bytes map = file.subspan(loc.seeker, loc.size);
    std::size_t at = 0;
    std::uint64_t handle = 0;
    std::int64_t offset = 0;
    for (;;) {
        if (map.size() - at < 2) return DwgError::parse("the object map is cut short");
        // The size counts its own two bytes but not the CRC: size 6 means 4 bytes of entries, a
        // CRC 6 bytes after the page start and the next page 8 bytes after it.
        const std::size_t size = (static_cast<std::size_t>(map[at]) << 8) | map[at + 1];
        if (size < 2 || map.size() - at < size + 2)
            return DwgError::parse("the object map is cut short");
        const std::uint16_t stored =
            static_cast<std::uint16_t>((map[at + size] << 8) | map[at + size + 1]);
        if (!crc_holds(dwg_crc(kSectionSeed, map.subspan(at, size)), stored)) {
            return DwgError::parse("the object map fails its CRC check");
        }
        // Tested after the CRC, so the closing empty page is verified too.
        if (size == 2) break;
        BitReader page(map.subspan(at + 2, size - 2));
        while (page.bits_left() > 0) {
            const std::uint64_t dh = page.mc_unsigned();
            const std::int64_t dl = page.mc_signed();
            // A failed read returns 0, which must not be taken for a delta.
            if (!page.ok()) return DwgError::parse("the object map holds a cut entry");
            // Handles rise strictly through the map; anything else would name one object twice.
            if ((dh == 0 && !out.object_map.empty()) || handle + dh < handle) {
                // A zero delta passes only while the map is still empty, and an unsigned sum
                // smaller than the old handle means it wrapped. The message shows the handle
                // before the delta is added.
                return DwgError::parse(
                    fmt::format("the object map repeats or wraps handle {:X}", handle));
            }
            handle += dh;
            // Offsets count from the start of the file and may go down: deltas (5, 100) and (2,
            // -40) from zero give handle 5 at 100 and handle 7 at 60.
            offset += dl;
            if (offset < 0 || static_cast<std::uint64_t>(offset) >= file.size()) {
                return DwgError::parse(
                    fmt::format("object {:X} lies outside the file (offset {} of {} bytes)", handle,
                                offset, file.size()));
            }
            out.object_map.push_back({handle, static_cast<std::uint64_t>(offset)});
        }
        at += size + 2;
    }
    return std::nullopt;
}

}  // namespace

std::variant<FileLayout, DwgError> read_file_layout(Bytes bytes) {
    auto version = read_version(bytes);
    if (auto* e = std::get_if<DwgError>(&version)) return *e;
    if (bytes.size() <= 31) return DwgError::invalid_format();
    FileLayout out;
    out.version = std::get<DwgVersion>(version);
    if (out.version != DwgVersion::AC1015 && out.version != DwgVersion::AC1014 &&
        out.version != DwgVersion::AC1012) {
        // Later versions keep their sections compressed; this reader does not decode them.
        return DwgError::unsupported_version(std::string(dwg_version_name(out.version)));
    }
    // BitReader takes this flag to choose how bt() and be() read thickness and extrusion.
    out.r2000 = out.version == DwgVersion::AC1015;
    out.codepage = static_cast<std::uint16_t>(bytes[0x13] | (bytes[0x14] << 8));
    const std::uint32_t count = le32(bytes, 0x15);
    // The lower bound guarantees locators[0] to locators[2], which are used below without a
    // further check.
    if (count < 3 || count > kMaxLocators) return DwgError::invalid_format();
    // For 6 locators the CRC sits at 25 + 54 = 79, and the file needs 97 bytes to hold it and the
    // sentinel.
    const std::size_t crc_at = kLocatorStart + 9 * std::size_t{count};
    if (crc_at + 2 + 16 > bytes.size()) return DwgError::invalid_format();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = kLocatorStart + 9 * std::size_t{i};
        out.locators.push_back({bytes[at], le32(bytes, at + 1), le32(bytes, at + 5)});
    }
    for (const SectionLocator& loc : out.locators) {
        // A locator of size 0 is not checked here. Running ahead of the header CRC, this test
        // reports a cut file by section name instead of as an invalid format.
        if (loc.size != 0 && loc.seeker + loc.size > bytes.size()) {
            return truncated(section_name(loc.number), loc.seeker + loc.size, bytes.size());
        }
    }
    const std::uint16_t stored =
        static_cast<std::uint16_t>(bytes[crc_at] | (bytes[crc_at + 1] << 8));
    const auto mask = header_crc_mask(count);
    // This CRC starts from 0 instead of kSectionSeed and runs over everything before its own two
    // bytes.
    if (mask && !crc_holds(dwg_crc(0, bytes.first(crc_at)) ^ *mask, stored))
        return DwgError::invalid_format();
    if (!sentinel_at(bytes, crc_at + 2, kFileHeaderEnd)) return DwgError::invalid_format();

    auto header =
        framed_section(bytes, out.locators[0], "header section", kHeaderStart, kHeaderEnd);
    if (auto* e = std::get_if<DwgError>(&header)) return *e;
    out.header = std::get<Bytes>(header);
    auto classes =
        framed_section(bytes, out.locators[1], "classes section", kClassesStart, kClassesEnd);
    if (auto* e = std::get_if<DwgError>(&classes)) return *e;
    read_classes(std::get<Bytes>(classes), out.r2000, out);
    if (auto e = read_object_map(bytes, out.locators[2], out)) return *e;
    return out;
}

}  // namespace cad::dwg::detail
