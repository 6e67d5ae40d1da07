// The fixed snap set and the OSMODE bit table.
#include "cad/snap/snap_kind.h"

namespace cad::snap {

SnapModes SnapModes::fixed_set() {
    SnapModes modes;
    for (SnapKind k : {SnapKind::Endpoint, SnapKind::Midpoint, SnapKind::Center,
                       SnapKind::Intersection, SnapKind::Quadrant, SnapKind::Node}) {
        modes.set(k);
    }
    return modes;
}

// Value 33 is 32 + 1 and sets two kinds. Bits with no entry in the table are ignored, and a table
// entry of 0 marks a kind that no value can switch on.
SnapModes SnapModes::from_osmode(std::int64_t osmode) {
    SnapModes modes;
    for (std::size_t i = 0; i < kSnapKindCount; ++i) {
        const std::uint32_t bit = kOsmodeBits[i];
        // The cast makes the bit test work on unsigned values, so a negative setting is read by
        // its bit pattern.
        if (bit != 0 && (static_cast<std::uint64_t>(osmode) & bit) != 0) {
            modes.set(static_cast<SnapKind>(i));
        }
    }
    return modes;
}

}  // namespace cad::snap
