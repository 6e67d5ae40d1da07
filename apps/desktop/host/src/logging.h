// The process-wide log subscriber: one line per record on standard output with an RFC 3339 UTC
// timestamp, the level, the target and the message; INFO and above only.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace vexlora::host {

inline constexpr std::string_view kHostTarget = "vexlora_desktop";

enum class LogLevel { Trace, Debug, Info, Warn, Error };

// "2025-05-01T10:00:00.123456Z  INFO vexlora_desktop: text", with colour codes when asked.
std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view target, std::string_view message, bool color);

// Colours stay on unless NO_COLOR is set to a non-empty text.
bool color_wanted(const char* no_color_value);

// Installs the subscriber writing to `out` (standard output by default). Returns false when
// one is already installed.
bool install_log_subscriber(bool color, std::FILE* out = stdout);

void log_record(LogLevel level, std::string_view target, std::string_view message);
inline void log_info(std::string_view message) { log_record(LogLevel::Info, kHostTarget, message); }
inline void log_error(std::string_view message) {
    log_record(LogLevel::Error, kHostTarget, message);
}

// Tests observe records through this hook (called after the line is written).
void set_log_observer(std::function<void(LogLevel, std::string_view, std::string_view)> observer);

// Control characters of page-supplied text written as escapes, so a message cannot forge lines
// or terminal sequences.
std::string escape_control_characters(std::string_view text);

}  // namespace vexlora::host
