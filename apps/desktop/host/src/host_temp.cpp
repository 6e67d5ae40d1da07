// Registry of the host's temporary files and folders, with their exclusive creation.
#include "src/host_temp.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "src/file_access.h"

namespace vexlora::host {

namespace {

// Creates the host's temporary files and folders and keeps a process-wide map of them, so that
// removal starts only from paths registered here. Each creation enters its path in the map before
// any content is written, and a failed write takes the file and its entry away again. One mutex
// guards the map; both removal functions take entries out under it and delete from disk after
// letting go. The key from normal_path_key serves for lookup and as the path to delete.
struct Entry {
    TempUse use = TempUse::Private;
    bool folder = false;
    std::string owner;  // the temporary folder that holds only this file, if any
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Entry> entries;
};

Registry& registry() {
    // The static's initialiser runs once, so the exit handler is registered once, on first use.
    // Leaving through std::_Exit, as on_terminate does, skips it.
    static Registry* r = [] {
        auto* made = new Registry();  // task threads may still register while the process exits
        std::atexit([] { remove_all_temps(); });
        return made;
    }();
    return *r;
}

void remember(const std::filesystem::path& path, Entry entry) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries[normal_path_key(path.string())] = std::move(entry);
}

std::optional<std::string> write_and_close(int fd, std::string_view content) {
    std::size_t done = 0;
    // A write may take fewer bytes than asked: if 4096 of 10000 go out, the next call starts at
    // offset 4096.
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, since close may overwrite errno.
            const int err = errno;
            close(fd);
            return os_error_text(err);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(fd) != 0) return os_error_text(errno);
    return std::nullopt;
}

void remove_from_disk(const std::string& key, bool folder) {
    std::error_code ec;
    if (folder)
        std::filesystem::remove_all(key, ec);
    else
        std::filesystem::remove(key, ec);
}

}  // namespace

TempPath create_temp_folder(const std::filesystem::path& dir, std::string_view stem) {
    std::string tmpl = (dir / fmt::format("{}-{}-XXXXXX", stem, getpid())).string();
    if (!mkdtemp(tmpl.data())) return {{}, os_error_text(errno)};
    remember(tmpl, Entry{TempUse::Private, true, {}});
    return {tmpl, {}};
}

TempPath create_temp_file(const std::filesystem::path& dir, std::string_view stem,
                          std::string_view suffix, std::string_view content, TempUse use) {
    std::string tmpl = (dir / fmt::format("{}-{}-XXXXXX{}", stem, getpid(), suffix)).string();
    // The six X's are replaced in place and must stand right before the suffix, whose length tells
    // where they end: 4 for ".dwg".
    const int fd = mkostemps(tmpl.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return {{}, os_error_text(errno)};
    remember(tmpl, Entry{use, false, {}});
    if (auto error = write_and_close(fd, content)) {
        remove_temp(tmpl);
        return {{}, *error};
    }
    return {tmpl, {}};
}

TempPath create_file_in_temp_folder(const std::filesystem::path& folder, std::string_view name,
                                    std::string_view content, TempUse use) {
    const std::filesystem::path path = folder / std::string(name);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {{}, os_error_text(errno)};
    remember(path, Entry{use, false, normal_path_key(folder.string())});
    if (auto error = write_and_close(fd, content)) {
        // Calling remove_temp here would delete the owner folder as well; this way the folder
        // stays registered and usable.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.entries.erase(normal_path_key(path.string()));
        return {{}, *error};
    }
    return {path, {}};
}

std::optional<TempUse> temp_use_of(std::string_view path) {
    if (path.empty()) return std::nullopt;
    const std::string key = normal_path_key(path);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(key);
    // Folders and private files get the same answer as paths that were never registered.
    if (it == r.entries.end() || it->second.folder || it->second.use == TempUse::Private)
        return std::nullopt;
    return it->second.use;
}

void remove_temp(const std::filesystem::path& path) {
    const std::string key = normal_path_key(path.string());
    Entry entry;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.entries.find(key);
        // An unregistered path returns here, before anything on disk is touched.
        if (it == r.entries.end()) return;
        entry = it->second;
        r.entries.erase(it);
        if (!entry.owner.empty()) r.entries.erase(entry.owner);
    }
    remove_from_disk(key, entry.folder);
    if (!entry.owner.empty()) remove_from_disk(entry.owner, true);
}

void remove_all_temps() {
    std::map<std::string, Entry> entries;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        entries.swap(r.entries);
    }
    // A file whose folder went first is already gone, which remove_from_disk ignores.
    for (const auto& [key, entry] : entries) remove_from_disk(key, entry.folder);
}

}  // namespace vexlora::host
