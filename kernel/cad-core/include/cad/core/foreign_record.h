// Entities of kinds the kernel does not model (TRACE, LEADER, HELIX, solids, proxies, …), kept
// as the file gave them so that saving the drawing writes them back instead of dropping them.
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
    // The record's group pairs after its head, without its handle, its owner and the groups
    // that point at objects of the file (reactors, extension dictionaries).
    std::vector<std::pair<std::int16_t, std::string>> pairs;

    bool operator==(const ForeignEntity&) const = default;
};

}  // namespace cad::core
