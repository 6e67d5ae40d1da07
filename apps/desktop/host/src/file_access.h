// How the host's file commands touch the user's files: the paths the user handed over, whole-file
// UTF-8 reads, replacing a file's contents without ever destroying it, and error descriptions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexlora::host {

// The system's message for an error number, then " (os error N)".
std::string os_error_text(int error_number);

// The description of content that is not UTF-8.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// Why a command refuses a path that the user never handed to the host.
inline constexpr std::string_view kPathNotGrantedText =
    "该路径不是用户在对话框中选择、拖入窗口或由本程序创建的文件，拒绝访问";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each maximal invalid part replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// The page may read and write only the paths the user handed the host (chosen in a host dialog,
// dropped on a window, the ".dxf" sibling of an opened DWG) and the host's own temporary files.
// Paths are compared in their absolute, lexically normal form; links are not resolved, since the
// user chose the name.
void grant_user_path(std::string_view path);
bool user_path_granted(std::string_view path);
// The absolute, lexically normal text by which paths are compared.
std::string normal_path_key(std::string_view path);

// Reads the whole file and checks that it is UTF-8. On failure answers nothing and sets `error`
// to the description ("No such file or directory (os error 2)", kInvalidUtf8Text, ...).
std::optional<std::string> read_utf8_file(const std::filesystem::path& path, std::string* error);
// A DXF file's text as UTF-8: a file before R2007 that is not UTF-8 is decoded from the code
// page its header names, by the same rule as the kernel's reader; errors as read_utf8_file.
std::optional<std::string> read_dxf_text_file(const std::filesystem::path& path,
                                              std::string* error);

// Gives the file exactly `content`. An existing file is replaced through a temporary sibling
// renamed over it (mode kept), so a failed write leaves the old contents whole; a link is
// followed to the file it names. Answers the error description on failure.
std::optional<std::string> replace_file_contents(const std::filesystem::path& path,
                                                 std::string_view content);

}  // namespace vexlora::host
