// The per-user private directory that holds the host's own files (panic log, temporary files):
// $XDG_RUNTIME_DIR, else a 0700 directory of the user under the temporary directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexlora::host {

// The directory, created when missing; nothing when no safe directory can be had (a fallback
// that exists but is a link, belongs to another user or is open to others is refused).
std::optional<std::filesystem::path> host_private_dir();

// The same decision over explicit inputs, for tests.
std::optional<std::filesystem::path> resolve_private_dir(const char* xdg_runtime_dir,
                                                         const char* tmpdir, unsigned uid);

// Creates or truncates a file without following a link at its last component, mode 0600, and
// writes all of `content` (retrying interrupted writes). Returns an error text on failure.
std::optional<std::string> write_private_file(const std::filesystem::path& path,
                                              std::string_view content);

}  // namespace vexlora::host
