// DWG to DXF through an outside converter (LibreDWG's dwg2dxf or the ODA File Converter): finding
// it, starting it without a shell on private copies and folders, and reading its product.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlora::host {

// Tried in this order; a text with a "/" is a fixed path, any other a program name on PATH.
inline constexpr std::array<std::string_view, 6> kDwgConverterCandidates = {
    "dwg2dxf",
    "/opt/homebrew/bin/dwg2dxf",
    "/usr/local/bin/dwg2dxf",
    "/Applications/ODAFileConverter.app/Contents/MacOS/ODAFileConverter",
    "/Applications/ODAFileConverter.app/Contents/MacOS/ODAFileConverterGUI",
    "ODAFileConverter",
};

inline constexpr std::string_view kNoDwgConverterText =
    "DWG_NO_CONVERTER: 未找到 DWG 转换器。请安装 LibreDWG 的 dwg2dxf（放在 PATH 中）或 ODA File "
    "Converter";

struct DwgConverter {
    std::string tool;               // the candidate as listed (a bare name stays bare)
    bool is_oda = false;            // the candidate names the ODA File Converter
    std::filesystem::path program;  // the absolute path that is started
};

// Where the search looks. The defaults read the process's PATH and the file system.
struct ConverterLookup {
    // The PATH value; nothing when it is unset (the system's default search path is used).
    std::function<std::optional<std::string>()> path_env;
    // Whether a path names a program that can be started (an executable regular file).
    std::function<bool(const std::filesystem::path&)> is_program;
};
ConverterLookup default_converter_lookup();

// An executable regular file, links followed.
bool is_executable_file(const std::filesystem::path& path);

// The first executable regular file `name` in the absolute directories of `path_env`; relative
// and empty entries (which would mean the working directory) are skipped.
std::optional<std::filesystem::path> find_program_on_path(
    std::string_view name, const std::optional<std::string>& path_env,
    const std::function<bool(const std::filesystem::path&)>& is_program);

std::optional<DwgConverter> find_dwg_converter(const ConverterLookup& lookup);

// {available, candidates, isOda, tool}, the reply of `check_dwg_converter`.
nlohmann::json converter_check_reply(const std::optional<DwgConverter>& found);

struct DwgSettings {
    ConverterLookup lookup = default_converter_lookup();
    // The folder for the conversion's private work folders; nothing when none can be had.
    std::function<std::optional<std::filesystem::path>()> temp_dir;
    std::chrono::milliseconds time_limit{std::chrono::minutes(5)};
};

struct DwgConversion {
    std::string text;                  // the DXF text as the converter wrote it
    std::optional<std::string> error;  // the failure's text, as the page is shown it
};

// The whole conversion of one DWG file; logs its steps.
DwgConversion convert_dwg_file(const std::string& path, const DwgSettings& settings);

// Whether the lower-cased path ends in ".dwg".
bool has_dwg_extension(std::string_view path);

// The path with its last four characters (".dwg" in any case) replaced by ".dxf".
std::string dxf_path_for_dwg(std::string_view dwg_path);

// One run of an outside program, started by absolute path with a fixed argument vector in a
// process group of its own; standard input is empty, standard output is dropped and standard
// error kept (its first 64 KiB). After `time_limit` the whole group is killed.
struct ProcessRun {
    bool started = false;
    std::string start_error;  // the system's description when it could not be started
    bool timed_out = false;
    int exit_code = -1;  // -1 when it ended by a signal
    std::string error_output;
};
ProcessRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds time_limit);

}  // namespace vexlora::host
