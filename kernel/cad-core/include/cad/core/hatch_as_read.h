// A hatch's boundary paths as its file wrote them, so that saving a drawing whose hatches nobody
// touched writes back their edges (lines, arcs, ellipses, splines) and path flags instead of the
// polygons the kernel fills, and keeps the loops its hatch style leaves out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "cad/core/geometry.h"

namespace cad::core {

struct HatchPathAsRead {
    std::int32_t flags = 0;  // group 92
    // The loop of the hatch that the path gave, -1 when its hatch style leaves it out.
    std::int32_t loop = -1;
    // How many of the hatch's kept pairs are this path's: those after its flags up to its source
    // objects (97 and the 330s), following the pairs of the paths before it.
    std::uint32_t pair_count = 0;

    bool operator==(const HatchPathAsRead&) const = default;
};

struct HatchAsRead {
    // A fingerprint of the hatch's loops when it was read (loops_fingerprint): while they are
    // unchanged, so are its paths. Only equality is ever asked, so no copy of them is kept.
    std::uint64_t boundaries_fingerprint = 0;
    // Most hatches have one path of a few edges: those paths and codes are held in the record
    // itself, so that the thousands a drawing reads take one allocation each (their values).
    boost::container::small_vector<HatchPathAsRead, 1> paths;
    // The paths' pairs in file order: one group code each, and their values each ended by a
    // line feed, which no value read from a line can hold. One text for all of them, where a
    // string per pair would cost more than the value itself.
    boost::container::small_vector<std::int16_t, 16> codes;
    std::string values;

    // Calls f(code, value) for each of the pairs of `path`, where `next` is the index of its
    // first pair and the offset of its first value, both moved past the path.
    struct Cursor {
        std::size_t pair = 0;
        std::size_t offset = 0;
    };
    template <typename F>
    void for_each_pair(const HatchPathAsRead& path, Cursor& next, F&& f) const {
        for (std::uint32_t k = 0; k < path.pair_count; ++k, ++next.pair) {
            const std::size_t end = values.find('\n', next.offset);
            f(codes[next.pair], std::string_view(values).substr(next.offset, end - next.offset));
            next.offset = end + 1;
        }
    }

    bool operator==(const HatchAsRead&) const = default;
};

// The fingerprint of a hatch's loops, equal for loops that compare equal; `has_nan` is set when a
// coordinate is not a number (such loops never compare equal, not even to themselves).
std::uint64_t loops_fingerprint(const std::vector<std::vector<Point3D>>& loops,
                                bool* has_nan = nullptr);

}  // namespace cad::core
