// The outer layout of an R13–R2000 DWG file: version, file header with its section locators,
// the classes section and the object map, each checked against its sentinels and CRC.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cad/dwg/reader.h"

namespace cad::dwg::detail {

struct SectionLocator {
    std::uint8_t number = 0;
    std::uint64_t seeker = 0;
    std::uint64_t size = 0;
};

struct DwgClass {
    std::uint16_t number = 0;
    std::string dxf_name;
    bool is_entity = false;
};

struct ObjectMapEntry {
    std::uint64_t handle = 0;
    std::uint64_t offset = 0;
};

struct FileLayout {
    DwgVersion version = DwgVersion::Unknown;
    bool r2000 = true;  // R2000 value coding; false for R14
    std::uint16_t codepage = 0;
    std::vector<SectionLocator> locators;
    std::map<std::uint16_t, DwgClass> classes;  // by object type number
    std::vector<ObjectMapEntry> object_map;     // in file order (ascending handles)
    std::span<const std::uint8_t> header;       // the header section's data, after its size
};

// Version, file header, classes and object map; the first failure ends the read.
std::variant<FileLayout, DwgError> read_file_layout(std::span<const std::uint8_t> bytes);

}  // namespace cad::dwg::detail
