// Fatal errors of the host ("panics"): each leaves its text in vexlora-panic.log and on standard
// error. C++ has no panics of its own, so `panic`, std::terminate (uncaught exceptions) and fatal
// signals are all routed here.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>

namespace vexlora::host {

inline constexpr const char* kPanicLogName = "vexlora-panic.log";

struct PanicInfo {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
    std::optional<std::string> message;  // absent when the payload is not text
};

// "panicked at file:line:column" and, for a text payload, ":\n" and the message.
std::string render_panic(const PanicInfo& info);

// Writes the report (the panic text and one line feed) over the log file, then
// "Vexlora PANIC: " and the report to `stderr_fd` in one write. A failing file is ignored.
void panic_log_hook(const PanicInfo& info, const std::optional<std::filesystem::path>& log_path,
                    int stderr_fd);

// Installs the hook for the whole process with the path fixed now: `panic`, uncaught exceptions
// and fatal signals report through it.
void install_panic_hook(std::optional<std::filesystem::path> log_path);

// Thrown by `panic` after the report, so the thread unwinds; start-up and the task runtime catch
// it without reporting again.
struct PanicUnwind : std::exception {
    const char* what() const noexcept override { return "panic"; }
};

[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

// Reports an exception that escaped a thread's work as a panic without location.
void report_escaped_exception(std::exception_ptr error);

}  // namespace vexlora::host
