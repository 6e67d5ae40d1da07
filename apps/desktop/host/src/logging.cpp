// Log line formatting and the one subscriber of the process.
#include "src/logging.h"

#include <fmt/format.h>

#include <ctime>
#include <mutex>

namespace vexlora::host {

namespace {

// Formats log records and writes them through one process-wide subscriber. Records are dropped
// until install_log_subscriber has run, and those below Info are dropped at all times. log_record
// formats and writes under the subscriber's mutex, then calls the observer once the mutex is free.
// Messages are inserted as given, so text from the page has to go through
// escape_control_characters first.
struct Subscriber {
    std::mutex mutex;
    bool installed = false;
    bool color = false;
    std::FILE* out = nullptr;
    std::function<void(LogLevel, std::string_view, std::string_view)> observer;
};

Subscriber& subscriber() {
    static Subscriber* s = new Subscriber();  // outlives every thread that may still log at exit
    return *s;
}

// Names are padded to five characters so that the columns after them line up.
std::string_view level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Trace:
            return "TRACE";
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            return " INFO";
        case LogLevel::Warn:
            return " WARN";
        case LogLevel::Error:
            return "ERROR";
    }
    return "?";
}

std::string_view level_color(LogLevel level) {
    switch (level) {
        case LogLevel::Trace:
            return "\x1b[35m";
        case LogLevel::Debug:
            return "\x1b[34m";
        case LogLevel::Info:
            return "\x1b[32m";
        case LogLevel::Warn:
            return "\x1b[33m";
        case LogLevel::Error:
            return "\x1b[31m";
    }
    return "";
}

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level,
                            std::string_view target, std::string_view message, bool color) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(micros / 1000000);
    long frac = static_cast<long>(micros % 1000000);
    // Division truncates towards zero, so times before 1970 leave a negative remainder. For -1
    // microsecond, secs is 0 and frac -1, which become -1 and 999999: 23:59:59.999999 on
    // 1969-12-31.
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    std::tm tm{};
    gmtime_r(&secs, &tm);
    const std::string stamp =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
    if (!color) return fmt::format("{} {} {}: {}\n", stamp, level_name(level), target, message);
    return fmt::format("\x1b[2m{}\x1b[0m {}{}\x1b[0m \x1b[2m{}:\x1b[0m {}\n", stamp,
                       level_color(level), level_name(level), target, message);
}

bool color_wanted(const char* no_color_value) {
    return no_color_value == nullptr || no_color_value[0] == '\0';
}

bool install_log_subscriber(bool color, std::FILE* out) {
    Subscriber& s = subscriber();
    std::lock_guard lock(s.mutex);
    // A second call changes nothing: the first caller's stream and colour choice stay.
    if (s.installed) return false;
    s.installed = true;
    s.color = color;
    s.out = out;
    return true;
}

void log_record(LogLevel level, std::string_view target, std::string_view message) {
    // Relies on the enum being declared in order of rising severity. The observer does not see the
    // dropped levels either.
    if (level < LogLevel::Info) return;
    Subscriber& s = subscriber();
    std::function<void(LogLevel, std::string_view, std::string_view)> observer;
    {
        std::lock_guard lock(s.mutex);
        if (!s.installed) return;
        // The clock is read under the lock, so threads write their lines in the order they took
        // their timestamps.
        const std::string line =
            format_log_line(std::chrono::system_clock::now(), level, target, message, s.color);
        if (s.out) {
            std::fwrite(line.data(), 1, line.size(), s.out);
            // Flushed per record, so a line is not left in the stdio buffer if the process ends
            // abruptly.
            std::fflush(s.out);
        }
        // Copied so that it runs without the lock; an observer that calls set_log_observer would
        // otherwise deadlock. A replaced observer may therefore still get a record already in
        // progress.
        observer = s.observer;
    }
    if (observer) observer(level, target, message);
}

void set_log_observer(std::function<void(LogLevel, std::string_view, std::string_view)> observer) {
    Subscriber& s = subscriber();
    std::lock_guard lock(s.mutex);
    s.observer = std::move(observer);
}

// Backslashes pass through unchanged, so the result is for reading and cannot be decoded back
// unambiguously. A multi-byte sequence cut off at the end of the text is copied as it stands.
std::string escape_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\u{{{:x}}}", c);
        else if (c == 0xc2 && i + 1 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
            ++i;  // a C1 control character, two bytes in UTF-8
        } else if (c == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
            out += text[i + 2] == '\xa8' ? "\\u{2028}" : "\\u{2029}";
            i += 2;  // line and paragraph separators
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace vexlora::host
