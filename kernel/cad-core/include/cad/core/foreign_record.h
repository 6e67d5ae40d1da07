// Entities and objects of kinds the kernel does not model (TRACE, LEADER, HELIX, solids,
// proxies, image definitions, …), kept as the file gave them so that saving writes them back.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cad/core/ids.h"

namespace cad::core {

struct ForeignEntity {
    std::string kind;   // the DXF record name
    std::string block;  // the block that holds it; empty for model and paper space
    EntityHandle handle = 0;
    // The paper layout of a paper-space record (its 67 is 1); 0: model space, or a layout not
    // known when it was read (the first paper layout).
    LayoutId layout = 0;
    // The record's group pairs after its head, without its handle, its owner and the groups
    // that point at objects of the file (reactors, extension dictionaries).
    std::vector<std::pair<std::int16_t, std::string>> pairs;

    bool operator==(const ForeignEntity&) const = default;
};

// An object of the OBJECTS section of a kind the kernel does not model (IMAGEDEF, its
// reactors, RASTERVARIABLES, objects of other applications). Only objects whose every reference
// names something the drawing writes back are kept, so that a save leaves none dangling.
struct ForeignObject {
    std::string kind;  // the DXF record name
    EntityHandle handle = 0;
    // The record's group pairs after its head and handle: owner, reactors and data as read.
    std::vector<std::pair<std::int16_t, std::string>> pairs;
    // Pairs (by index into `pairs`) that name a dictionary of the drawing's dictionary store
    // (its id; 0 the named-object dictionary): dictionaries are numbered anew on every save.
    std::vector<std::pair<std::size_t, std::uint64_t>> dictionary_refs;
    // The name the named-object dictionary lists it under; empty when it does not.
    std::string root_name;

    bool operator==(const ForeignObject&) const = default;
};

}  // namespace cad::core
