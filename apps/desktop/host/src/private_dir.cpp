// Safe creation of the host's private directory and files.
#include "src/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vexlora::host {

namespace {

// Finds the directory for the host's own files and writes files without following a final link.
// host_private_dir hands the environment and user id to resolve_private_dir, which takes the
// runtime directory or makes a fallback that is_private_dir must accept. The two public results
// read in opposite ways: an empty optional means no directory there, but success from
// write_private_file.
bool is_private_dir(const std::filesystem::path& dir, unsigned uid) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    // With mask 077, mode 0700 leaves 0 and passes, while 0750 leaves 050 and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::filesystem::path> resolve_private_dir(const char* xdg_runtime_dir,
                                                         const char* tmpdir, unsigned uid) {
    if (xdg_runtime_dir && xdg_runtime_dir[0] == '/') {
        const std::filesystem::path dir(xdg_runtime_dir);
        struct stat st {};
        if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid) return dir;
    }
    const std::filesystem::path base(tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp");
    const std::filesystem::path dir = base / ("vexlora-" + std::to_string(uid));
    // EEXIST does not tell what occupies the path, so the check below decides for old and new
    // directories alike.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!is_private_dir(dir, uid)) return std::nullopt;
    return dir;
}

std::optional<std::filesystem::path> host_private_dir() {
    return resolve_private_dir(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), getuid());
}

std::optional<std::string> write_private_file(const std::filesystem::path& path,
                                              std::string_view content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::string(std::strerror(errno));
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The text is taken before close, which may change errno.
            const std::string err = std::strerror(errno);
            close(fd);
            return err;
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
}

}  // namespace vexlora::host
