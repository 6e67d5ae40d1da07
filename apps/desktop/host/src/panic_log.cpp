// The panic hook: report to the panic log and standard error, then let the thread unwind.
#include "src/panic_log.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "src/private_dir.h"

namespace vexlora::host {

namespace {

// Reports panics, escaped exceptions and fatal signals to the log file and standard error.
// Ordinary panics and exceptions pass through panic_log_hook; signals take a separate path built
// on fixed buffers. install_panic_hook sets both path variables before it installs the handlers
// that read them. This pointer is null until then, and an empty optional behind it means there is
// no log file.
std::optional<std::filesystem::path>* g_log_path = nullptr;
char g_signal_path[4096] = {};  // the same path for the signal handler, which may not allocate

std::mutex& stderr_mutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

// Gives up silently on any error but EINTR. The signal handler uses it too, so it must neither
// allocate nor lock.
void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void on_terminate() {
    report_escaped_exception(std::current_exception());
    // Calling abort instead would raise SIGABRT and let on_fatal_signal truncate the log just
    // written.
    std::_Exit(101);
}

void on_fatal_signal(int sig) {
    // Only async-signal-safe calls here: open, write, close, signal, raise.
    char report[128] = "panicked at <signal>:0:0:\nfatal signal ";
    std::size_t len = std::strlen(report);
    const char* name = sig == SIGSEGV  ? "SIGSEGV"
                       : sig == SIGBUS ? "SIGBUS"
                       : sig == SIGFPE ? "SIGFPE"
                       : sig == SIGILL ? "SIGILL"
                                       : "SIGABRT";
    // The prefix is 39 characters, and the longest name with its newline adds 8, so 47 of the 128
    // bytes are used.
    for (const char* p = name; *p; ++p) report[len++] = *p;
    report[len++] = '\n';
    if (g_signal_path[0]) {
        const int fd =
            open(g_signal_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            write_all(fd, report, len);
            close(fd);
        }
    }
    write_all(2, "Vexlora PANIC: ", 15);
    write_all(2, report, len);
    write_all(2, "\n", 1);
    // With the default action restored, the process still dies from the same signal, and its
    // parent sees that.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

// Gives "panicked at a.cpp:12:5:" with the message on the next line, or ends after the column when
// there is no message.
std::string render_panic(const PanicInfo& info) {
    std::string out = "panicked at " + info.file + ":" + std::to_string(info.line) + ":" +
                      std::to_string(info.column);
    if (info.message) out += ":\n" + *info.message;
    return out;
}

void panic_log_hook(const PanicInfo& info, const std::optional<std::filesystem::path>& log_path,
                    int stderr_fd) {
    const std::string report = render_panic(info) + "\n";
    // A failed log write is ignored so that the report still reaches standard error.
    if (log_path) (void)write_private_file(*log_path, report);
    const std::string line = "Vexlora PANIC: " + report + "\n";
    std::lock_guard lock(stderr_mutex());
    write_all(stderr_fd, line.data(), line.size());  // EBADF (no standard error) ends it quietly
}

void install_panic_hook(std::optional<std::filesystem::path> log_path) {
    g_log_path = new std::optional<std::filesystem::path>(std::move(log_path));
    // The strict comparison leaves room for the terminating zero. A longer path leaves the buffer
    // empty, and signals are then reported on standard error alone.
    if (*g_log_path && g_log_path->value().native().size() < sizeof g_signal_path)
        std::strcpy(g_signal_path, g_log_path->value().c_str());
    std::set_terminate(on_terminate);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, on_fatal_signal);
}

void panic(std::string message, std::source_location where) {
    PanicInfo info{where.file_name(), static_cast<unsigned>(where.line()),
                   static_cast<unsigned>(where.column() == 0 ? 1 : where.column()),
                   std::move(message)};
    panic_log_hook(info, g_log_path ? *g_log_path : std::nullopt, 2);
    // Unwinds the caller after the report is out; host_main turns this into exit code 101.
    throw PanicUnwind();
}

// A null pointer or an exception not derived from std::exception is reported without a message.
void report_escaped_exception(std::exception_ptr error) {
    PanicInfo info{"<uncaught exception>", 0, 0, std::nullopt};
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const PanicUnwind&) {
            return;  // reported when it was raised
        } catch (const std::exception& e) {
            info.message = e.what();
        } catch (...) {
        }
    }
    panic_log_hook(info, g_log_path ? *g_log_path : std::nullopt, 2);
}

}  // namespace vexlora::host
