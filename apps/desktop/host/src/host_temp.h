// The host's own temporary files and folders: created in the private directory with unique names
// (never following a link, mode 0600 / 0700), remembered, and removed once used up or at exit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexlora::host {

// What the page may do with a temporary file the host made for it.
enum class TempUse {
    Private,        // the host's own work; the page never names it
    ForPage,        // the page may read and write it until it is removed
    ReadOnceByPage  // removed as soon as the page has read it back
};

struct TempPath {
    std::filesystem::path path;
    std::string error;  // the failure's description when `path` is empty
    explicit operator bool() const { return !path.empty(); }
};

// A new folder "<stem>-<pid>-XXXXXX" (mode 0700) in `dir`.
TempPath create_temp_folder(const std::filesystem::path& dir, std::string_view stem);

// A new file "<stem>-<pid>-XXXXXX<suffix>" in `dir` holding `content`.
TempPath create_temp_file(const std::filesystem::path& dir, std::string_view stem,
                          std::string_view suffix, std::string_view content, TempUse use);

// A new file `name` inside a folder made by create_temp_folder, holding `content`.
TempPath create_file_in_temp_folder(const std::filesystem::path& folder, std::string_view name,
                                    std::string_view content, TempUse use);

// How the page may use `path`: nothing when the host did not make it for the page.
std::optional<TempUse> temp_use_of(std::string_view path);

// Removes a file or a whole folder the host made (errors ignored) and forgets it; a file that
// is alone in a folder of its own takes the folder with it.
void remove_temp(const std::filesystem::path& path);

// Removes everything still remembered; runs at exit too.
void remove_all_temps();

}  // namespace vexlora::host
