// The fingerprint that tells whether a hatch's loops are still those its file gave, so that its
// paths as written can go back out unchanged.
#include "cad/core/hatch_as_read.h"

#include "cad/core/fingerprint.h"

namespace cad::core {

std::uint64_t loops_fingerprint(const std::vector<std::vector<Point3D>>& loops, bool* has_nan) {
    Fingerprint f;
    f.add(static_cast<std::uint64_t>(loops.size()));
    for (const auto& loop : loops) {
        f.add(static_cast<std::uint64_t>(loop.size()));
        for (const Point3D& p : loop) {
            f.add(p.x);
            f.add(p.y);
            f.add(p.z);
        }
    }
    if (has_nan) *has_nan = f.has_nan();
    return f.value();
}

}  // namespace cad::core
