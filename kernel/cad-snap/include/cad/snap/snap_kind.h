// The thirteen object-snap kinds with their JSON names, and the set of kinds a query looks for,
// read from OSMODE for the pointer and the click, or fixed for the engine's single-point query.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cad::snap {

enum class SnapKind : std::uint8_t {
    Endpoint,
    Midpoint,
    Center,
    Intersection,
    Perpendicular,
    Tangent,
    Nearest,
    Quadrant,
    Insertion,
    Node,
    Extension,
    Parallel,
    ApparentIntersection,
};

inline constexpr std::size_t kSnapKindCount = 13;

inline constexpr std::array<std::string_view, kSnapKindCount> kSnapKindNames = {
    "endpoint",
    "midpoint",
    "center",
    "intersection",
    "perpendicular",
    "tangent",
    "nearest",
    "quadrant",
    "insertion",
    "node",
    "extension",
    "parallel",
    "apparentIntersection"};

inline constexpr std::string_view snap_kind_name(SnapKind kind) {
    return kSnapKindNames[static_cast<std::size_t>(kind)];
}

// The OSMODE bit of each kind that has one; parallel and apparent intersection have none.
inline constexpr std::array<std::uint32_t, kSnapKindCount> kOsmodeBits = {
    1, 2, 4, 32, 128, 256, 512, 16, 64, 8, 4096, 0, 0};

// Set beside the mode bits when the running object snaps are switched off: the modes are kept for
// when they are switched on again, and the pointer snaps to nothing meanwhile.
inline constexpr std::int64_t kOsmodeSnapsOff = 16384;

// One flag per kind, in kind order.
class SnapModes {
public:
    constexpr SnapModes() = default;

    bool has(SnapKind kind) const { return bits_.test(static_cast<std::size_t>(kind)); }
    void set(SnapKind kind, bool on = true) { bits_.set(static_cast<std::size_t>(kind), on); }
    bool none() const { return bits_.none(); }

    // Endpoint, midpoint, center, intersection, quadrant and node: the set the engine's
    // single-point query and resolve_tracking_point use whatever OSMODE says.
    static SnapModes fixed_set();
    // Each kind from its OSMODE bit; parallel and apparent intersection stay off.
    static SnapModes from_osmode(std::int64_t osmode);

    bool operator==(const SnapModes&) const = default;

private:
    std::bitset<kSnapKindCount> bits_;
};

}  // namespace cad::snap
