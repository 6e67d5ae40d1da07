// The panic report: its text, the log file overwritten per panic, the standard-error bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_test_support.h"
#include "src/panic_log.h"
#include "src/private_dir.h"

namespace vexlora::host {
namespace {

namespace fs = std::filesystem;

using testing::read_bytes;

// Runs the panic hook on real files and compares the log and the bytes sent to standard error,
// then checks how the private folder is chosen. Each test that touches files owns a unique
// temporary folder, which is deleted when the object goes out of scope, so it must live as long as
// the paths built from it. A pipe takes the place of standard error.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vexlora-host-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // Errors are collected here and dropped, because an exception leaving a destructor would
        // end the test program.
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

// Runs the hook with standard error on a pipe and returns what the pipe received.
std::string hook_stderr(const PanicInfo& info, const std::optional<fs::path>& log) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Nothing reads until the hook returns, so the report has to fit in the pipe's buffer; the
    // longest one here stays below 300 bytes.
    panic_log_hook(info, log, fds[1]);
    // The read loop ends only once the write end is closed; left open, the last read would block
    // forever.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    return out;
}

TEST(PanicText, LocationAndTextPayload) {
    EXPECT_EQ(render_panic({"src/main.cpp", 12, 5, "boom"}),
              "panicked at src/main.cpp:12:5:\nboom");
    EXPECT_EQ(render_panic({"src/main.cpp", 12, 5, "line one\nline two"}),
              "panicked at src/main.cpp:12:5:\nline one\nline two");
    EXPECT_EQ(render_panic({"src/a.cpp", 1, 1, std::nullopt}), "panicked at src/a.cpp:1:1");
    // An empty payload still gets the colon and line break, unlike a missing one, which ends after
    // the column.
    EXPECT_EQ(render_panic({"src/a.cpp", 1, 1, ""}), "panicked at src/a.cpp:1:1:\n");
}

TEST(PanicHook, FileHoldsTheReportAndStandardErrorTheSameAfterThePrefix) {
    TempDir dir;
    const fs::path log = dir.path / kPanicLogName;
    const std::string err = hook_stderr({"src/x.cpp", 3, 9, "first\nsecond"}, log);
    EXPECT_EQ(read_bytes(log), "panicked at src/x.cpp:3:9:\nfirst\nsecond\n");
    EXPECT_EQ(err, "Vexlora PANIC: panicked at src/x.cpp:3:9:\nfirst\nsecond\n\n");
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PanicHook, SecondPanicReplacesTheWholeFileEvenWhenShorter) {
    TempDir dir;
    const fs::path log = dir.path / kPanicLogName;
    // This report is over 200 bytes long, so a file that was not truncated would keep its tail
    // after the short second one.
    hook_stderr({"src/long_file_name.cpp", 100, 20, std::string(200, 'x')}, log);
    hook_stderr({"a.cpp", 1, 2, std::nullopt}, log);
    EXPECT_EQ(read_bytes(log), "panicked at a.cpp:1:2\n");
}

TEST(PanicHook, UnwritableDirectoryStillReportsOnStandardError) {
    TempDir dir;
    const fs::path log = dir.path / "missing" / kPanicLogName;
    EXPECT_EQ(hook_stderr({"b.cpp", 7, 1, "m"}, log),
              "Vexlora PANIC: panicked at b.cpp:7:1:\nm\n\n");
    EXPECT_FALSE(fs::exists(log));
}

TEST(PanicHook, WithoutStandardErrorTheFileIsStillWritten) {
    TempDir dir;
    const fs::path log = dir.path / kPanicLogName;
    panic_log_hook({"c.cpp", 2, 3, "quiet"}, log, -1);
    EXPECT_EQ(read_bytes(log), "panicked at c.cpp:2:3:\nquiet\n");
}

TEST(PanicHook, ALinkInPlaceOfTheLogIsNotFollowed) {
    TempDir dir;
    const fs::path target = dir.path / "victim";
    std::ofstream(target) << "keep";
    const fs::path log = dir.path / kPanicLogName;
    fs::create_symlink(target, log);
    hook_stderr({"d.cpp", 1, 1, "x"}, log);
    EXPECT_EQ(read_bytes(target), "keep");
}

TEST(PrivateDir, RuntimeDirWhenOwnedElseAPrivateFolderUnderTemp) {
    TempDir dir;
    const unsigned uid = getuid();
    // mkdtemp creates the folder with mode 0700 for the current user, so it is accepted as it
    // stands and the second path is not used.
    EXPECT_EQ(resolve_private_dir(dir.path.c_str(), "/nowhere", uid), dir.path);
    const auto fallback = resolve_private_dir(nullptr, dir.path.c_str(), uid);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*fallback, dir.path / ("vexlora-" + std::to_string(uid)));
    struct stat st {};
    ASSERT_EQ(stat(fallback->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PrivateDir, FallbackOpenToOthersOrALinkIsRefused) {
    TempDir dir;
    const unsigned uid = getuid();
    const fs::path shared = dir.path / ("vexlora-" + std::to_string(uid));
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    // A folder that already exists with mode 0777 is turned down, not tightened.
    EXPECT_FALSE(resolve_private_dir(nullptr, dir.path.c_str(), uid));
    fs::remove(shared);
    // The link leads to a folder that would itself pass the owner and mode checks, so the refusal
    // must come from its being a link.
    fs::create_directory_symlink(dir.path, shared);
    EXPECT_FALSE(resolve_private_dir(nullptr, dir.path.c_str(), uid));
}

}  // namespace
}  // namespace vexlora::host
