// The host's file commands for the page: open, save and about dialogs, reading and writing DXF
// text, uploads to temporary files, the native open road and the DWG conversion commands.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "src/dispatcher.h"
#include "src/dwg_convert.h"

namespace vexlora::host {

// What the file commands depend on outside the page's arguments; tests point it elsewhere.
struct FileServices {
    // The private folder of the host's temporary files; nothing when none can be had.
    std::function<std::optional<std::filesystem::path>()> temp_dir;
    DwgSettings dwg;
};
FileServices default_file_services();

void register_file_commands(HostCommands& commands,
                            FileServices services = default_file_services());

// The last component of a name given as a Windows or POSIX path ("C:\a\plan.dwg" -> "plan.dwg");
// "upload.bin" when there is no plain last component.
std::string reduce_upload_name(std::string_view file_name);

// Standard base64, lenient about blanks, line breaks and padding anywhere; the error is the text
// "非法 base64 字符: {}" naming the first byte outside the alphabet.
struct Base64Decoded {
    std::string bytes;
    std::optional<std::string> error;
};
Base64Decoded decode_base64(std::string_view text);

// An optional text in debug notation: None, or Some("...") with \, " and controls escaped.
std::string debug_optional_text(const std::optional<std::string>& text);

// The script that hands the native open road's result to the page.
std::string open_result_script(const std::optional<std::string>& temp_path,
                               const std::string& display_path,
                               const std::optional<std::string>& error);

inline constexpr std::string_view kAboutTitle = "关于 Morvanta";
inline constexpr std::string_view kAboutText =
    "Morvanta - AI 原生 CAD 软件\n\n版本: 0.2.0\n\n基于 C++20 绘图内核、WebAssembly 与 "
    "GTK/WebKitGTK 构建。";

}  // namespace vexlora::host
