// The failure path of CAD_ASSERT, kept out of line so that the checks themselves stay small.
#include "cad/core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace cad::core {

void assertion_failed(const char* condition, const char* reason, const char* file,
                      int line) noexcept {
    std::fprintf(stderr, "%s:%d: broken invariant: %s (%s)\n", file, line, reason, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace cad::core
