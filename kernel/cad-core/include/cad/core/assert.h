// CAD_ASSERT: a check of an invariant whose breach would corrupt a drawing (the store's maps, the
// change journal, handles). It stays on in release builds: stopping beats saving a broken file.
#pragma once

namespace cad::core {

// Writes the failed condition, the reason and where to standard error, then aborts.
[[noreturn]] void assertion_failed(const char* condition, const char* reason, const char* file,
                                   int line) noexcept;

}  // namespace cad::core

#define CAD_ASSERT(condition, reason)   \
    ((condition) ? static_cast<void>(0) \
                 : ::cad::core::assertion_failed(#condition, reason, __FILE__, __LINE__))
