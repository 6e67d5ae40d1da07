// Bringing block references' attributes in line with their block's attribute definitions: the
// work behind ATTSYNC, callable without the command layer.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "cad/core/document.h"

namespace cad::edit {

struct AttributeSyncResult {
    std::size_t synced = 0;   // references brought in line
    std::size_t added = 0;    // attributes given their definition's default
    std::size_t removed = 0;  // attributes whose definition is gone
};

// Every reference of the named block (all blocks when `name` is empty; names compared without
// case) gets one attribute per definition, in definition order: a value it holds under that tag
// is kept, a missing one takes the default, and attributes without a definition go. Only
// references in the drawing count (erased ones are gone from the store). An unknown name is an
// error text.
std::variant<AttributeSyncResult, std::string> sync_block_attributes(core::Document& doc,
                                                                     const std::string& name);

}  // namespace cad::edit
