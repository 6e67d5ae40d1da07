// The kernel's own DWG reader: R2000 (AC1015), R14 (AC1014) and R13 (AC1012) files decoded into a
// fresh Document, with an account of what was read and the reader's error kinds and texts.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cad/core/document.h"

namespace cad::dwg {

// AC1012 (R13) shares the R14 layout and is read like it.
enum class DwgVersion : std::uint8_t {
    AC1012,
    AC1014,
    AC1015,
    AC1018,
    AC1021,
    AC1024,
    AC1027,
    AC1032,
    Unknown
};

// "AC1012" … "AC1032", "Unknown".
std::string_view dwg_version_name(DwgVersion v);

// Why an object of the file was dropped while the rest of the drawing was read; the engine
// words it for the user.
enum class DwgDropReason : std::uint8_t {
    Cut,          // its record runs past the end of the file
    BadCrc,       // its record fails its CRC check
    BadHandle,    // the record at its place stands under another handle
    Undecodable,  // its data does not decode as its kind
    Overcount,    // a count it gives (points, paths, text bytes) is more than its data holds
};

struct DwgDroppedObject {
    std::uint64_t handle = 0;
    std::string kind;  // DXF name; empty when not even the record's type could be read
    DwgDropReason reason = DwgDropReason::Undecodable;

    bool operator==(const DwgDroppedObject&) const = default;
};

struct DwgLoadSummary {
    std::string version;
    std::uint32_t entities_ok = 0;     // entities added
    std::uint32_t skipped = 0;         // drawing objects that could not be turned into entities
    std::uint32_t handles_mapped = 0;  // entities added plus layer records read
    std::uint32_t layers_ok = 0;       // layer records read
    // Damaged objects left out, in object-map order; each also counts in `skipped`.
    std::vector<DwgDroppedObject> dropped;
    // The other skipped drawing objects by DXF name (kinds the kernel does not model, records
    // that make no entity), each with its count; `skipped` is their sum plus the dropped ones.
    std::map<std::string, std::uint32_t> skipped_kinds;

    bool operator==(const DwgLoadSummary&) const = default;
};

struct DwgError {
    enum class Kind : std::uint8_t { Io, Parse, UnsupportedVersion, Compression, InvalidFormat };
    Kind kind = Kind::InvalidFormat;
    std::string detail;  // the payload of the kind's text

    static DwgError io(std::string d) { return {Kind::Io, std::move(d)}; }
    static DwgError parse(std::string d) { return {Kind::Parse, std::move(d)}; }
    static DwgError unsupported_version(std::string d) {
        return {Kind::UnsupportedVersion, std::move(d)};
    }
    static DwgError compression(std::string d) { return {Kind::Compression, std::move(d)}; }
    static DwgError invalid_format() { return {Kind::InvalidFormat, {}}; }

    // "IO error: {}", "Parse error: {}", "Unsupported DWG version: {}", "Compression error: {}",
    // "Invalid file format".
    std::string text() const;
    // True when another road (conversion to DXF) is the advice rather than repairing the file.
    bool recommends_conversion() const {
        return kind == Kind::UnsupportedVersion || kind == Kind::Compression;
    }
};

struct DwgRead {
    core::Document document;
    DwgLoadSummary summary;
};

// Reads a whole DWG file. A file whose header, sections or object map are broken or cut fails;
// otherwise the drawing holds every object that could be read, a damaged object is left out and
// named in the summary's `dropped`, and entities of kinds the kernel does not model are counted
// in `skipped`.
std::variant<DwgRead, DwgError> read_dwg(std::span<const std::uint8_t> bytes);

// UTF-8 decoding in which each maximal ill-formed subpart becomes one U+FFFD.
std::string decode_dwg_text(std::string_view bytes);

}  // namespace cad::dwg
