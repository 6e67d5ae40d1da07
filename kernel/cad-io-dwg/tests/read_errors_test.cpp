// Files the reader must refuse with a clear error, never with part of a drawing: other
// versions, truncated and damaged files, malformed object maps, huge counts, handle loops.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bit_reader.h"
#include "cad/core/entity_store.h"
#include "cad/dwg/reader.h"
#include "dwg_patch_util.h"
#include "dwg_test_util.h"
#include "file_layout.h"
#include "objects.h"

using namespace cad;
using dwg::DwgError;
namespace fs = std::filesystem;

namespace {

using dwg_test::Bytes;
using dwg_test::le32;
using dwg_test::put_le32;
using dwg_test::reseal_header;
using dwg_test::with_object_map;

fs::path fixture(const std::string& sub) { return dwg_test::fixtures_dir() / "dwg" / sub; }

std::optional<DwgError> error_of(const Bytes& bytes) {
    auto r = dwg::read_dwg(bytes);
    if (auto* e = std::get_if<DwgError>(&r)) return *e;
    return std::nullopt;
}

TEST(DwgErrors, OtherVersionsAndBrokenFixtures) {
    struct Case {
        const char* file;
        DwgError::Kind kind;
        const char* text;  // a part of the error text
    };
    const Case cases[] = {
        {"synthetic_AC1009_version_string_only.dwg", DwgError::Kind::UnsupportedVersion,
         "Unsupported DWG version: AC1009"},
        {"synthetic_AC1018_version_string_only.dwg", DwgError::Kind::UnsupportedVersion,
         "Unsupported DWG version: AC1018"},
        {"synthetic_AC1024_version_string_only.dwg", DwgError::Kind::UnsupportedVersion,
         "Unsupported DWG version: AC1024"},
        {"synthetic_AC1032_version_string_only.dwg", DwgError::Kind::UnsupportedVersion,
         "Unsupported DWG version: AC1032"},
        {"synthetic_AC1014_version_string_only.dwg", DwgError::Kind::InvalidFormat,
         "Invalid file format"},
        {"broken_r2000_truncated_at_25_bytes.dwg", DwgError::Kind::InvalidFormat,
         "Invalid file format"},
        {"broken_r2000_truncated_at_half.dwg", DwgError::Kind::Parse,
         "cut short: the object map ends at byte 18129"},
        {"broken_r2000_without_last_64_bytes.dwg", DwgError::Kind::Parse, "cut short"},
    };
    for (const Case& c : cases) {
        const fs::path path = fixture("other-versions") / c.file;
        ASSERT_TRUE(fs::exists(path)) << path;
        auto e = error_of(dwg_test::read_bytes(path));
        ASSERT_TRUE(e.has_value()) << c.file << " was read as a drawing";
        EXPECT_EQ(e->kind, c.kind) << c.file << ": " << e->text();
        EXPECT_NE(e->text().find(c.text), std::string::npos) << c.file << ": " << e->text();
        EXPECT_EQ(e->recommends_conversion(), c.kind == DwgError::Kind::UnsupportedVersion)
            << c.file;
    }
}

TEST(DwgErrors, EveryCutOfAFileIsRefused) {
    const Bytes whole = dwg_test::read_bytes(fixture("r2000") / "insert_attribs.dwg");
    ASSERT_GT(whole.size(), 1000u);
    for (std::size_t size :
         {std::size_t{0}, std::size_t{5}, std::size_t{6}, std::size_t{25}, std::size_t{31},
          std::size_t{32}, std::size_t{0x19 + 9 * 6}, std::size_t{200}, whole.size() / 3,
          whole.size() / 2, whole.size() - 200, whole.size() - 1}) {
        auto e = error_of(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_TRUE(e.has_value()) << "a file cut at " << size << " bytes was read as a drawing";
    }
    EXPECT_FALSE(error_of(whole).has_value());
}

TEST(DwgErrors, VersionAndHeaderChecks) {
    EXPECT_EQ(error_of(Bytes{'A', 'C', '1', '0', '1'})->text(), "Invalid file format");
    Bytes not_utf8(64, 0);
    not_utf8[0] = 0xFF;
    EXPECT_EQ(error_of(not_utf8)->text(), "Invalid file format");
    Bytes short_file = {'A', 'C', '1', '0', '1', '5'};
    short_file.resize(31);
    EXPECT_EQ(error_of(short_file)->text(), "Invalid file format");

    Bytes b = dwg_test::read_bytes(fixture("r2000") / "line.dwg");
    Bytes huge_count = b;
    put_le32(huge_count, 0x15, 0xFFFFFFFF);
    EXPECT_EQ(error_of(huge_count)->text(), "Invalid file format");
    Bytes bad_crc = b;
    bad_crc[0x19 + 1] ^= 1;  // the header section's seeker, not resealed
    EXPECT_EQ(error_of(bad_crc)->text(), "Invalid file format");
}

TEST(DwgErrors, DamagedRecordsAndMaps) {
    const Bytes b = dwg_test::read_bytes(fixture("r2000") / "line.dwg");
    auto parse_error = [](const Bytes& bytes, const std::string& part) {
        auto e = error_of(bytes);
        ASSERT_TRUE(e.has_value()) << "read as a drawing; expected an error with: " << part;
        EXPECT_EQ(e->kind, DwgError::Kind::Parse) << e->text();
        EXPECT_NE(e->text().find(part), std::string::npos) << e->text();
    };
    // The object map: an entry past the end, a handle given twice, a handle that wraps
    // round to an earlier one, an offset before the start, and an empty map page run.
    parse_error(with_object_map(b, {{1, 0x100}, {1, 1'000'000}}), "lies outside the file");
    parse_error(with_object_map(b, {{1, 0x100}, {0, 0x10}}), "repeats or wraps");
    parse_error(with_object_map(b, {{0x20, 0x100}, {0xFFFFFFFFFFFFFFF0ull, 0x10}}),
                "repeats or wraps");
    parse_error(with_object_map(b, {{1, -5}}), "lies outside the file");
    // A map locator whose size runs past the end of the file.
    Bytes cut_map = b;
    put_le32(cut_map, 0x19 + 9 * 2 + 5, 0x7FFFFFFF);
    reseal_header(cut_map);
    parse_error(cut_map, "cut short");
}

// A damaged object costs only itself: the file opens with everything else and names the object
// it dropped, its kind and why.
TEST(DwgErrors, DamagedObjectsAreDroppedByName) {
    const Bytes b = dwg_test::read_bytes(fixture("r2000") / "line.dwg");
    const auto whole = std::get<dwg::DwgRead>(dwg::read_dwg(b));
    const auto layout = std::get<dwg::detail::FileLayout>(dwg::detail::read_file_layout(b));
    // Two of its model-space LINEs.
    const dwg::detail::ObjectMapEntry* last = nullptr;
    const dwg::detail::ObjectMapEntry* before = nullptr;
    for (const auto& e : layout.object_map) {
        if (e.handle == 0x3D) last = &e;
        if (e.handle == 0x3C) before = &e;
    }
    ASSERT_TRUE(last && before);

    struct Case {
        const char* what;
        Bytes bytes;
        dwg::DwgDropReason reason;
    };
    Bytes bad_crc = b;
    bad_crc[last->offset + 8] ^= 0x10;
    Bytes cut = b;
    cut[last->offset] = 0xFF;  // its size now runs far past the end of the file
    cut[last->offset + 1] = 0x7F;
    // The map sends the last handle to the record before it, which stands under its own handle.
    std::vector<std::pair<std::uint64_t, std::int64_t>> pairs;
    std::uint64_t handle = 0;
    std::int64_t offset = 0;
    for (const auto& e : layout.object_map) {
        const auto at = static_cast<std::int64_t>(&e == last ? before->offset : e.offset);
        pairs.emplace_back(e.handle - handle, at - offset);
        handle = e.handle;
        offset = at;
    }
    const Case cases[] = {
        {"bad CRC", bad_crc, dwg::DwgDropReason::BadCrc},
        {"cut record", cut, dwg::DwgDropReason::Cut},
        {"bad handle", with_object_map(b, pairs), dwg::DwgDropReason::BadHandle},
    };
    for (const Case& c : cases) {
        auto r = dwg::read_dwg(c.bytes);
        ASSERT_TRUE(std::holds_alternative<dwg::DwgRead>(r))
            << c.what << ": " << std::get<DwgError>(r).text();
        const auto& read = std::get<dwg::DwgRead>(r);
        const std::vector<dwg::DwgDroppedObject> want = {{last->handle, "LINE", c.reason}};
        EXPECT_EQ(read.summary.dropped, want) << c.what;
        EXPECT_EQ(read.summary.entities_ok, whole.summary.entities_ok - 1) << c.what;
        EXPECT_EQ(read.summary.skipped, whole.summary.skipped + 1) << c.what;
        EXPECT_FALSE(core::entity_id_for_handle(read.document, last->handle)) << c.what;
        EXPECT_TRUE(core::entity_id_for_handle(read.document, before->handle)) << c.what;
    }
}

// An intact record of a kind the kernel does not model is skipped and counted under its name,
// apart from the damaged ones.
TEST(DwgErrors, UnmodelledKindsAreCountedByName) {
    const Bytes b = dwg_test::read_bytes(fixture("r2000") / "line.dwg");
    const auto whole = std::get<dwg::DwgRead>(dwg::read_dwg(b));
    EXPECT_TRUE(whole.summary.skipped_kinds.empty());
    const auto layout = std::get<dwg::detail::FileLayout>(dwg::detail::read_file_layout(b));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> map;
    std::uint64_t offset = 0;
    for (const auto& e : layout.object_map) {
        map.emplace_back(e.handle, e.offset);
        if (e.handle == 0x3D) offset = e.offset;
    }
    ASSERT_NE(offset, 0u);
    // The LINE record turned into a REGION: its type is the first value of its data.
    const auto [data, at] = dwg_test::record_data(b, offset);
    dwg::detail::BitReader r(data);
    ASSERT_EQ(r.bs(), 0x13);
    const std::size_t type_bits = r.bit_pos();
    const std::uint32_t bitsize = r.rl();
    dwg_test::BitWriter w;
    w.bits(1, 2);
    w.rc(0x25);
    w.copy(data, type_bits, data.size() * 8);
    const Bytes changed =
        dwg_test::with_record(b, map, 0x3D, dwg_test::sealed_record(w, bitsize, type_bits));

    auto r2 = dwg::read_dwg(changed);
    ASSERT_TRUE(std::holds_alternative<dwg::DwgRead>(r2));
    const auto& read = std::get<dwg::DwgRead>(r2);
    const std::map<std::string, std::uint32_t> want = {{"REGION", 1}};
    EXPECT_EQ(read.summary.skipped_kinds, want);
    EXPECT_TRUE(read.summary.dropped.empty());
    EXPECT_EQ(read.summary.skipped, whole.summary.skipped + 1);
    EXPECT_EQ(read.summary.entities_ok, whole.summary.entities_ok - 1);
}

// Whatever byte of a drawing is damaged, the read ends in a drawing or a clear error.
TEST(DwgErrors, AnyFlippedByteOpensOrFailsCleanly) {
    for (const char* name : {"r2000-kinds/hatch.dwg", "r2000-kinds/paper_viewports.dwg"}) {
        const Bytes b = dwg_test::read_bytes(fixture(name));
        ASSERT_GT(b.size(), 1000u);
        std::size_t opened = 0;
        for (std::size_t at = 0; at < b.size(); at += 13) {
            Bytes d = b;
            d[at] ^= 0x5A;
            auto r = dwg::read_dwg(d);
            if (const auto* read = std::get_if<dwg::DwgRead>(&r)) {
                ++opened;
                EXPECT_GE(read->summary.skipped, read->summary.dropped.size()) << name << " " << at;
            } else {
                EXPECT_FALSE(std::get<DwgError>(r).text().empty()) << name << " " << at;
            }
        }
        EXPECT_GT(opened, 0u) << name;
    }
}

TEST(DwgErrors, HugeCountsFailWithoutAllocating) {
    // A text claiming 65535 bytes in a 4-byte stream, and a count of points no stream can hold.
    const std::uint8_t text[] = {0x3F, 0xFF, 0xFF, 0x00};
    dwg::detail::BitReader r(text);
    EXPECT_TRUE(r.tv().empty());
    EXPECT_FALSE(r.ok());
    dwg::detail::BitReader s(text);
    EXPECT_FALSE(s.can_hold(0xFFFFFFFFu, 2));
    EXPECT_FALSE(s.ok());
    // A modular number that never ends, a handle with more than eight bytes.
    const std::uint8_t endless[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                    0x80, 0x80, 0x80, 0x80, 0x80};
    dwg::detail::BitReader m(endless);
    m.mc_signed();
    EXPECT_FALSE(m.ok());
    const std::uint8_t long_handle[] = {0x4F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    dwg::detail::BitReader h(long_handle);
    h.h();
    EXPECT_FALSE(h.ok());
}

// A LEADER claiming 2e9 points in a record of a few dozen bytes was left out without a word: it
// is now named with the reason, and the rest of the drawing, the other LEADER too, is read.
TEST(DwgErrors, OvercountedLeaderIsDroppedByNameWithItsReason) {
    const Bytes b = dwg_test::read_bytes(fixture("r2000-kinds") / "leader.dwg");
    const auto whole = std::get<dwg::DwgRead>(dwg::read_dwg(b));
    const auto layout = std::get<dwg::detail::FileLayout>(dwg::detail::read_file_layout(b));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> map;
    std::uint64_t offset = 0;
    for (const auto& e : layout.object_map) {
        map.emplace_back(e.handle, e.offset);
        if (e.handle == 0x92) offset = e.offset;
    }
    ASSERT_NE(offset, 0u);
    const auto [data, at] = dwg_test::record_data(b, offset);
    dwg::detail::BitReader head(data);
    head.bs();
    const std::size_t type_bits = head.bit_pos();
    const std::uint32_t bitsize = head.rl();
    // Where the count of points stands: the count 3 and the points (0,0,0), (10,10,0), (25,10,0).
    std::size_t count_at = 0;
    for (std::size_t p = type_bits + 32; p + 64 < bitsize && count_at == 0; ++p) {
        dwg::detail::BitReader r(data);
        r.seek_bit(p);
        if (r.bl() != 3) continue;
        const core::Point3D a = r.bd3(), m = r.bd3(), z = r.bd3();
        if (r.ok() && a == core::Point3D{0, 0, 0} && m == core::Point3D{10, 10, 0} &&
            z == core::Point3D{25, 10, 0})
            count_at = p;
    }
    ASSERT_NE(count_at, 0u);
    dwg_test::BitWriter w;
    w.copy(data, 0, count_at);
    w.bits(0, 2);  // a count written in full 32 bits
    w.rl(2'000'000'000u);
    w.copy(data, count_at + 10, data.size() * 8);
    const Bytes changed =
        dwg_test::with_record(b, map, 0x92, dwg_test::sealed_record(w, bitsize + 24, type_bits));

    auto r = dwg::read_dwg(changed);
    ASSERT_TRUE(std::holds_alternative<dwg::DwgRead>(r)) << std::get<DwgError>(r).text();
    const auto& read = std::get<dwg::DwgRead>(r);
    const std::vector<dwg::DwgDroppedObject> want = {
        {0x92, "LEADER", dwg::DwgDropReason::Overcount}};
    EXPECT_EQ(read.summary.dropped, want);
    EXPECT_EQ(read.summary.skipped, whole.summary.skipped + 1);
    EXPECT_EQ(read.document.foreign_entities.size() + 1, whole.document.foreign_entities.size());
}

TEST(DwgText, DecodingReplacesEachIllFormedSubpart) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xE6\x8A\x80\xE6\x9C\xAF", "\xE6\x8A\x80\xE6\x9C\xAF"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE6\x8A", "\xEF\xBF\xBD"},                              // a cut sequence is one subpart
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // never-valid lead bytes
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(dwg::decode_dwg_text(c.in), c.out);
}

TEST(DwgText, DrawingTextsExpandUnicodeEscapesAndTheirCodePage) {
    EXPECT_EQ(dwg::detail::dwg_text("\\U+6280\\U+672F", 30), "\xE6\x8A\x80\xE6\x9C\xAF");
    EXPECT_EQ(dwg::detail::dwg_text("50\xB0", 30), "50\xC2\xB0");
    EXPECT_EQ(dwg::detail::dwg_text("\x80", 30), "\xE2\x82\xAC");
    EXPECT_EQ(dwg::detail::dwg_text("\\U+12", 30), "\\U+12");
    EXPECT_EQ(dwg::detail::dwg_text("\xB0", 0), "\xEF\xBF\xBD");
}

TEST(DwgErrors, ErrorTexts) {
    EXPECT_EQ(DwgError::io("x").text(), "IO error: x");
    EXPECT_EQ(DwgError::parse("x").text(), "Parse error: x");
    EXPECT_EQ(DwgError::unsupported_version("AC1009").text(), "Unsupported DWG version: AC1009");
    EXPECT_EQ(DwgError::compression("x").text(), "Compression error: x");
    EXPECT_EQ(DwgError::invalid_format().text(), "Invalid file format");
}

}  // namespace

// Damaged table records were named by their number ("type 49", "type 56").
TEST(DwgErrors, DamagedTableRecordsAreNamedByKind) {
    const Bytes b = dwg_test::read_bytes(fixture("r2000") / "line.dwg");
    const auto layout = std::get<dwg::detail::FileLayout>(dwg::detail::read_file_layout(b));
    std::set<std::string> kinds;
    for (const auto& e : layout.object_map) {
        Bytes bad = b;
        bad[e.offset + 8] ^= 0x10;
        auto r = dwg::read_dwg(bad);
        if (!std::holds_alternative<dwg::DwgRead>(r)) continue;
        for (const auto& d : std::get<dwg::DwgRead>(r).summary.dropped) kinds.insert(d.kind);
    }
    for (const std::string& kind : kinds) EXPECT_FALSE(kind.starts_with("type ")) << kind;
    for (const char* kind : {"BLOCK_RECORD", "BLOCK_RECORD table", "LAYER", "LTYPE table", "LTYPE",
                             "STYLE", "DIMSTYLE", "APPID"})
        EXPECT_TRUE(kinds.contains(kind)) << kind;
}
