// Granted paths, whole-file UTF-8 reads and safe replacement of a file's contents.
#include "src/file_access.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "cad/dxf/reader.h"
#include "src/host_temp.h"

namespace vexlora::host {

namespace {

// Process-wide set of normalised path keys, reached through grants(). Keys are only ever inserted,
// so a grant lasts until the process ends, and a repeated grant changes nothing. Hold the mutex
// for each use of the set.
struct Grants {
    std::mutex mutex;
    std::set<std::string> paths;
};

Grants& grants() {
    static Grants* g = new Grants();  // task threads may still ask while the process exits
    return *g;
}

// A single write() may accept only part of the buffer, so the loop resumes at the first unwritten
// byte. On false, errno still holds the cause, which callers must read before any other system
// call.
bool write_all(int fd, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Syncs the folder so that a rename in it survives a crash; failures change nothing we report.
void sync_folder(const std::filesystem::path& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

// A file that does not exist yet: created exclusively with the usual mode (umask applies).
std::optional<std::string> create_new_file(const std::filesystem::path& path,
                                           std::string_view content) {
    // O_EXCL makes the open fail if something has appeared under this name since the caller's
    // stat, so a file made meanwhile is not overwritten. It also proves the file is ours, which is
    // why the failure paths may unlink it.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return os_error_text(errno);
    if (!write_all(fd, content) || fsync(fd) != 0) {
        // close and unlink can overwrite errno, so it is saved first.
        const int err = errno;
        close(fd);
        unlink(path.c_str());
        return os_error_text(err);
    }
    // close can still report a delayed write error, so success is claimed only after it. The
    // descriptor is not closed again on failure.
    if (close(fd) != 0) {
        const int err = errno;
        unlink(path.c_str());
        return os_error_text(err);
    }
    sync_folder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
    return std::nullopt;
}

// An existing regular file: the new contents go to a sibling, which is renamed over it.
std::optional<std::string> replace_existing(const std::filesystem::path& path,
                                            const struct stat& old, std::string_view content) {
    // The sibling must be in the target's own folder, because rename cannot cross file systems. A
    // bare name such as "plan.dxf" has an empty parent, which becomes ".".
    const std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
    std::string tmpl = (dir / ("." + path.filename().string() + ".vexlora-XXXXXX")).string();
    // mkostemp writes the real name into tmpl, so tmpl is the name to unlink or rename from here
    // on. For "/d/plan.dxf" it is "/d/.plan.dxf.vexlora-" plus six chosen characters.
    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return os_error_text(errno);
    // Usable only while fd is open, since it closes it. The argument errno is evaluated before the
    // body runs, so the cleanup cannot change the reported error.
    auto fail = [&](int err) {
        close(fd);
        unlink(tmpl.c_str());
        return std::optional<std::string>(os_error_text(err));
    };
    if (!write_all(fd, content)) return fail(errno);
    // mkostemp creates the file with mode 0600, so the old permissions must be copied. The mask
    // drops the file type bits: 0100644 becomes 0644.
    if (fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
    // Keeping the owner is refused to anyone but root; the mode above still holds then.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return fail(errno);
    // The data must be on disk before the rename; otherwise a crash could leave the final name
    // pointing at incomplete contents.
    if (fsync(fd) != 0) return fail(errno);
    if (close(fd) != 0) {
        const int err = errno;
        unlink(tmpl.c_str());
        return os_error_text(err);
    }
    // Rename switches the name in one step: a reader opening the path gets either the whole old
    // file or the whole new one.
    if (rename(tmpl.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(tmpl.c_str());
        return os_error_text(err);
    }
    sync_folder(dir);
    return std::nullopt;
}

}  // namespace

std::string os_error_text(int error_number) {
    // The returned pointer may refer to a static string instead of buffer, so the text is read
    // through message.
    char buffer[256];
    // The message follows the user's locale; the page takes it as UTF-8 whatever that is.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", utf8_lossy(message), error_number);
}

namespace {

// The length of the well-formed sequence at `i`, or 0 with `bad` set to the length of the
// maximal invalid part that starts there.
std::size_t utf8_sequence(const unsigned char* s, std::size_t n, std::size_t i, std::size_t* bad) {
    const unsigned char c = s[i];
    if (c < 0x80) return 1;
    // Lead byte: the sequence's length and the range its second byte must fall in (the narrow
    // ranges exclude overlong forms, surrogates and code points above U+10FFFF).
    struct Lead {
        unsigned char first, last;
        std::size_t len;
        unsigned char lo, hi;
    };
    static constexpr Lead kLeads[] = {
        {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
        {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
        {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    std::size_t len = 0;
    unsigned char lo = 0, hi = 0;
    for (const Lead& lead : kLeads) {
        if (c >= lead.first && c <= lead.last) {
            len = lead.len;
            lo = lead.lo;
            hi = lead.hi;
        }
    }
    *bad = 1;
    // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF match no row, so they cannot start a sequence and count
    // as one bad byte.
    if (len == 0) return 0;
    if (i + 1 >= n || s[i + 1] < lo || s[i + 1] > hi) return 0;
    // `bad` grows as continuation bytes prove good. For E2 82 41 the third byte fails with bad =
    // 2, so E2 82 is one invalid part and 41 is read afresh as "A".
    for (std::size_t k = 2; k < len; ++k) {
        *bad = k;
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80) return 0;
    }
    return len;
}

// Needs a length that utf8_sequence accepted. The mask strips the length marker from the lead
// byte, then each further byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
char32_t decode_at(const unsigned char* s, std::size_t len) {
    if (len == 1) return s[0];
    char32_t cp = s[0] & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[k] & 0x3F);
    return cp;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8_sequence(s, bytes.size(), i, &bad);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size());
    std::size_t bad = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8_sequence(s, bytes.size(), i, &bad);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // `bad` is at least 1, so the scan always advances.
            i += bad;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

// The result is a view into the caller's buffer and must not outlive it. Malformed bytes count as
// text and stop the trimming at either end.
std::string_view trim_white_space(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t begin = 0, end = text.size(), bad = 0;
    while (begin < end) {
        const std::size_t len = utf8_sequence(s, end, begin, &bad);
        if (len == 0 || !is_white_space(decode_at(s + begin, len))) break;
        begin += len;
    }
    while (end > begin) {
        // Steps back from the last byte to a possible lead byte, at most four bytes in all. The
        // ideographic space E3 80 80 is thus found whole.
        std::size_t start = end - 1;
        while (start > begin && (s[start] & 0xC0) == 0x80 && end - start < 4) --start;
        const std::size_t len = utf8_sequence(s, end, start, &bad);
        // The sequence must end exactly at `end`. In "a" followed by a stray 0x80 the walk reaches
        // "a", whose length 1 differs from 2, so trimming stops.
        if (len != end - start || !is_white_space(decode_at(s + start, len))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Purely textual, so the file need not exist: "/a/b/../c.dxf" becomes "/a/c.dxf". A relative path
// is resolved against the current working directory, so its key depends on that.
std::string normal_path_key(std::string_view path) {
    std::error_code ec;
    std::filesystem::path p{std::string(path)};
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    if (ec) abs = p;
    return abs.lexically_normal().string();
}

void grant_user_path(std::string_view path) {
    // System calls stop at a NUL, so such a text would name a different file from the one its key
    // shows.
    if (path.empty() || path.find('\0') != std::string_view::npos) return;
    std::string key = normal_path_key(path);
    Grants& g = grants();
    std::lock_guard lock(g.mutex);
    g.paths.insert(std::move(key));
}

bool user_path_granted(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    // The host's temporary files pass by their own record and need no entry in the grant set.
    if (temp_use_of(path)) return true;
    const std::string key = normal_path_key(path);
    Grants& g = grants();
    std::lock_guard lock(g.mutex);
    return g.paths.count(key) > 0;
}

namespace {

std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = os_error_text(errno);
        return std::nullopt;
    }
    std::string text;
    struct stat st {};
    // The size is only a hint for the allocation; the loop reads until end of file, so a file that
    // grows meanwhile is still read to its end.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = os_error_text(errno);
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace

std::optional<std::string> read_utf8_file(const std::filesystem::path& path, std::string* error) {
    std::optional<std::string> text = read_file_bytes(path, error);
    if (text && !is_valid_utf8(*text)) {
        *error = std::string(kInvalidUtf8Text);
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> read_dxf_text_file(const std::filesystem::path& path,
                                              std::string* error) {
    std::optional<std::string> text = read_file_bytes(path, error);
    // UTF-8 is tried first, so valid text is returned unchanged and its header's code page is not
    // consulted.
    if (!text || is_valid_utf8(*text)) return text;
    if (std::optional<std::string> decoded = cad::dxf::decode_legacy_dxf_text(*text))
        return decoded;
    *error = std::string(kInvalidUtf8Text);
    return std::nullopt;
}

std::optional<std::string> replace_file_contents(const std::filesystem::path& path,
                                                 std::string_view content) {
    std::filesystem::path target = path;
    struct stat st {};
    // Without resolving the link, the later rename would replace the link itself and leave the
    // file it names untouched. A link to a missing file fails in realpath, so no file is created
    // through it.
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(target.c_str(), resolved)) return os_error_text(errno);
        target = resolved;
    }
    if (stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) return os_error_text(errno);
        return create_new_file(target, content);
    }
    if (S_ISDIR(st.st_mode)) return os_error_text(EISDIR);
    // Renaming over a device or pipe would put a regular file in its place, so these are refused.
    if (!S_ISREG(st.st_mode)) return std::string("目标不是普通文件");
    return replace_existing(target, st, content);
}

}  // namespace vexlora::host
