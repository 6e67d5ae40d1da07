// Removal of named table records that nothing in the drawing uses: layers, text styles and block
// definitions. Shared by the PURGE command and the engine's purge.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cad::core {
struct Document;
}

namespace cad::cmd {

enum class PurgeKind { Layer, TextStyle, BlockDefinition };

struct PurgeResult {
    std::vector<std::pair<PurgeKind, std::string>> purged;   // in the order removed
    std::vector<std::pair<PurgeKind, std::string>> skipped;  // kept: referenced or never removed
};

// "Layer", "TextStyle", "BlockDefinition".
const char* purge_kind_name(PurgeKind kind);

// Handles the kinds in the order given. A layer is kept when it is "0", "Defpoints", current or
// used by any stored entity (block members included); a text style when it is "Standard" or any
// entity or style names it; a block when any reference, dimension, multileader or dimension
// style names it, or it is an external reference. A block nested in a kept block stays, since its
// reference is a stored member of that block. Removing a block erases its member entities.
PurgeResult purge_unused(cad::core::Document& doc, const std::vector<PurgeKind>& kinds);

}  // namespace cad::cmd
