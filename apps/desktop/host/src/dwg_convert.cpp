// The converter search, the child-process runner and the conversion of one DWG file.
#include "src/dwg_convert.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "src/file_access.h"
#include "src/host_temp.h"
#include "src/logging.h"
#include "src/private_dir.h"

// Finds an installed DWG converter, runs it as a child process under a time limit and hands back
// the DXF text it produced. convert_dwg_file drives the whole path: extension check,
// find_dwg_converter, a private work folder, run_program, then reading the product. Once the work
// folder exists, each way out removes it, and the text is read into memory before that happens.
// run_program reports a failed start, a time-out and an exit code separately, and the caller tests
// them in that order. The child gets the host's own environment through this variable.
extern char** environ;

namespace vexlora::host {

namespace {

// Limits only what is kept of the error output. The rest is still read and dropped, because a
// child writing to a full pipe would block.
constexpr std::size_t kErrorOutputLimit = 64 * 1024;

std::string default_search_path() {
    // The size confstr returns counts the closing zero byte, which the later resize cuts off:
    // "/bin:/usr/bin" has 13 characters and gives 14.
    const std::size_t n = confstr(_CS_PATH, nullptr, 0);
    if (n == 0) return "/bin:/usr/bin";
    std::string path(n, '\0');
    confstr(_CS_PATH, path.data(), n);
    path.resize(n - 1);
    return path;
}

// Reads what is there now; false once the other end has closed.
bool read_available(int fd, std::string* keep, std::size_t limit) {
    char buffer[8192];
    // At most 128 reads of 8192 bytes, 1 MiB in all, so a child that writes without pause cannot
    // keep the caller from checking its deadline.
    for (int rounds = 0; rounds < 128; ++rounds) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // A null keep means read and discard. With 65000 bytes kept and a limit of 65536, a
            // read of 8192 adds only 536.
            if (keep && keep->size() < limit)
                keep->append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n),
                                                           limit - keep->size()));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        // Nothing to read right now still counts as open; any other error is treated like a closed
        // pipe.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

// Copies the input into the private folder the ODA converter is pointed at.
std::optional<std::string> copy_file_exclusive(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return os_error_text(errno);
    // O_EXCL makes the open fail if the name already exists, so nothing is overwritten, and mode
    // 0600 limits access to the owner.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        close(in);
        return os_error_text(err);
    }
    char buffer[65536];
    std::optional<std::string> failure;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = os_error_text(errno);
            break;
        }
        if (n == 0) break;
        ssize_t done = 0;
        // write may take less than it was given. If 40000 of 65536 bytes go out, the next round
        // starts at offset 40000 with 25536 left.
        while (done < n) {
            const ssize_t w = write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                failure = os_error_text(errno);
                break;
            }
            done += w;
        }
        if (failure) break;
    }
    close(in);
    // Some file systems report a failed write only at close, so its result counts too; an earlier
    // failure keeps its own text.
    if (close(out) != 0 && !failure) failure = os_error_text(errno);
    return failure;
}

std::string limit_text(std::chrono::milliseconds limit) {
    // Milliseconds become seconds without trailing zeros: 120000 gives "120" and 1500 gives "1.5".
    return fmt::format("{:g}", static_cast<double>(limit.count()) / 1000.0);
}

}  // namespace

bool is_executable_file(const std::filesystem::path& path) {
    struct stat st {};
    // The regular-file test is needed because a directory can also pass the X_OK check.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

ConverterLookup default_converter_lookup() {
    ConverterLookup lookup;
    lookup.path_env = []() -> std::optional<std::string> {
        const char* value = std::getenv("PATH");
        if (!value) return std::nullopt;
        return std::string(value);
    };
    lookup.is_program = is_executable_file;
    return lookup;
}

std::optional<std::filesystem::path> find_program_on_path(
    std::string_view name, const std::optional<std::string>& path_env,
    const std::function<bool(const std::filesystem::path&)>& is_program) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    // Only an unset PATH falls back to the system default. A PATH that is set but empty finds
    // nothing.
    const std::string search = path_env ? *path_env : default_search_path();
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = search.find(':', start);
        const std::string dir =
            search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Empty and relative entries are skipped, so the result does not depend on the working
        // directory. In "/usr/bin::tools:/opt/bin" only the first and last entries are tried.
        if (!dir.empty() && dir.front() == '/') {
            const std::filesystem::path candidate = std::filesystem::path(dir) / std::string(name);
            if (is_program(candidate)) return candidate;
        }
        if (colon == std::string::npos) return std::nullopt;
        start = colon + 1;
    }
}

std::optional<DwgConverter> find_dwg_converter(const ConverterLookup& lookup) {
    const auto is_program = lookup.is_program ? lookup.is_program : is_executable_file;
    const std::optional<std::string> path_env = lookup.path_env ? lookup.path_env() : std::nullopt;
    // The order of the list is the order of preference, and the first candidate found wins. One
    // with a slash is tested as a path; the others are searched for on PATH.
    for (std::string_view candidate : kDwgConverterCandidates) {
        std::optional<std::filesystem::path> program;
        if (candidate.find('/') != std::string_view::npos) {
            if (is_program(std::filesystem::path(std::string(candidate))))
                program = std::filesystem::path(std::string(candidate));
        } else {
            program = find_program_on_path(candidate, path_env, is_program);
        }
        if (program) {
            return DwgConverter{std::string(candidate),
                                candidate.find("ODAFileConverter") != std::string_view::npos,
                                *program};
        }
    }
    return std::nullopt;
}

nlohmann::json converter_check_reply(const std::optional<DwgConverter>& found) {
    nlohmann::json candidates = nlohmann::json::array();
    for (std::string_view c : kDwgConverterCandidates) candidates.push_back(std::string(c));
    return nlohmann::json{{"available", found.has_value()},
                          {"candidates", candidates},
                          {"isOda", found && found->is_oda},
                          {"tool", found ? found->tool : std::string()}};
}

// Setting bit 0x20 lower-cases an ASCII letter: 'D' is 0x44 and becomes 0x64, 'd'. The name ".dwg"
// alone passes too.
bool has_dwg_extension(std::string_view path) {
    if (path.size() < 4) return false;
    const std::string_view tail = path.substr(path.size() - 4);
    // No character outside ASCII lower-cases to ".dwg", so an ASCII comparison is the full one.
    return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'w' &&
           (tail[3] | 0x20) == 'g';
}

std::string dxf_path_for_dwg(std::string_view dwg_path) {
    if (dwg_path.size() <= 3) return std::string(dwg_path) + ".dxf";
    // Cuts the last four bytes without looking at them, so the caller must have checked the
    // extension: "plan.DWG" becomes "plan.dxf".
    return std::string(dwg_path.substr(0, dwg_path.size() - 4)) + ".dxf";
}

ProcessRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds time_limit) {
    ProcessRun run;
    int out[2], err[2];
    // Close-on-exec keeps these ends out of other programs the host may start at the same moment,
    // which would otherwise hold the pipes open.
    if (pipe2(out, O_CLOEXEC) != 0) {
        run.start_error = os_error_text(errno);
        return run;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        run.start_error = os_error_text(errno);
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as its input, a converter that asks a question reads end of file instead of
    // waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Has to follow the two dup2 actions, which need the pipe ends that this one closes.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals pass through exec, so the child is given an empty mask and
    // default handling whatever the host has set.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);  // its own group, so a time-out can stop all it started
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> texts;
    texts.push_back(program.string());
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only after the list is complete, since growing it could move the strings.
    // No shell is involved, so spaces and quotes in a path need no escaping.
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The host must drop its copies of the write ends, or the pipes would never report end of
    // file.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        run.start_error = os_error_text(rc);
        close(out[0]);
        close(err[0]);
        return run;
    }
    run.started = true;
    // Without this, a read on an empty pipe would block and the deadline would not be checked.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    bool out_open = true, err_open = true, exited = false;
    int status = 0;
    for (;;) {
        // The exit is tested before the deadline, so a child that ended in time is not counted as
        // timed out because the loop woke late.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            // What it wrote before it ended is in the pipes; helpers it left behind may hold
            // them open, so only what is there now is taken.
            if (out_open) read_available(out[0], nullptr, 0);
            if (err_open) read_available(err[0], &run.error_output, kErrorOutputLimit);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // Waits at most 50 ms at a time, so an exit is noticed soon even if a helper process keeps
        // the pipes open and silent.
        const int slice = static_cast<int>(std::min<long long>(left, 50));
        if (!out_open && !err_open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(slice, 10)));
            continue;
        }
        // poll ignores an entry whose descriptor is -1, which leaves out a pipe that has closed.
        pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, slice) < 0 && errno != EINTR) break;
        if (out_open && fds[0].revents) out_open = read_available(out[0], nullptr, 0);
        if (err_open && fds[1].revents)
            err_open = read_available(err[0], &run.error_output, kErrorOutputLimit);
    }
    close(out[0]);
    close(err[0]);
    if (!exited) {
        // The negative number addresses the whole process group. The child has not been reaped
        // yet, so its number cannot have passed to another process.
        kill(-pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.timed_out = true;
        return run;
    }
    // A child ended by a signal has no exit code; -1 makes the caller treat it as a failure.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

DwgConversion convert_dwg_file(const std::string& path, const DwgSettings& settings) {
    log_info("Converting DWG to DXF: " + escape_control_characters(path));
    auto fail = [](std::string text) { return DwgConversion{{}, std::move(text)}; };
    if (!has_dwg_extension(path)) return fail("仅支持 .dwg 文件");
    const std::optional<DwgConverter> converter = find_dwg_converter(settings.lookup);
    if (!converter) return fail(std::string(kNoDwgConverterText));

    const std::string cannot_start =
        converter->is_oda ? "无法启动 ODA 转换器: " : "无法启动 dwg2dxf: ";
    const std::string failed = converter->is_oda ? "ODA 转换失败: " : "dwg2dxf 转换失败: ";
    const std::optional<std::filesystem::path> temp =
        settings.temp_dir ? settings.temp_dir() : host_private_dir();
    if (!temp) return fail(cannot_start + "没有可用的私有临时目录");
    const TempPath work = create_temp_folder(*temp, "vexlora-dwg");
    if (!work) return fail(cannot_start + "无法建立临时文件夹: " + work.error);

    std::error_code ec;
    // An absolute path begins with a slash, so a file named "-x.dwg" is not taken for an option by
    // the converter.
    std::filesystem::path input = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) input = std::filesystem::path(path);
    const std::string name = std::filesystem::path(path).filename().string();

    std::filesystem::path product;
    ProcessRun run;
    if (converter->is_oda) {
        // The converter takes whole folders: it is shown a folder holding only this file.
        const std::filesystem::path in = work.path / "in", out = work.path / "out";
        if (mkdir(in.c_str(), 0700) != 0 || mkdir(out.c_str(), 0700) != 0) {
            const int err = errno;
            remove_temp(work.path);
            return fail(cannot_start + "无法建立临时文件夹: " + os_error_text(err));
        }
        if (auto copy_error = copy_file_exclusive(input, in / name)) {
            remove_temp(work.path);
            return fail(failed + "无法读取 DWG 文件: " + *copy_error);
        }
        run = run_program(converter->program,
                          {in.string(), out.string(), "ACAD2018", "DXF", "0", "1"},
                          settings.time_limit);
        // The product is expected under the input's base name in the output folder: "plan.DWG" is
        // looked for as "plan.dxf".
        product = out / dxf_path_for_dwg(name);
    } else {
        product = work.path / fmt::format("vexlora-dwg-{}.dxf", getpid());
        run = run_program(converter->program, {"-o", product.string(), input.string()},
                          settings.time_limit);
    }
    if (!run.started) {
        remove_temp(work.path);
        return fail(cannot_start + run.start_error);
    }
    if (run.timed_out) {
        remove_temp(work.path);
        return fail(failed + "转换超过 " + limit_text(settings.time_limit) +
                    " 秒仍未结束，已终止转换器");
    }
    if (run.exit_code != 0) {
        remove_temp(work.path);
        // The error output may hold any bytes and may be cut inside a character at the limit, so
        // it is made valid UTF-8 before it goes into the message.
        return fail(failed + std::string(trim_white_space(utf8_lossy(run.error_output))));
    }

    std::string read_error;
    std::optional<std::string> text = read_dxf_text_file(product, &read_error);
    remove_temp(work.path);
    if (!text) {
        const std::string message = "转换产物读取失败: " + read_error;
        log_error(message);
        return fail(message);
    }
    // An exit code of 0 is not enough: a product with nothing but white space is a failure as
    // well.
    if (trim_white_space(*text).empty()) return fail("转换结果为空");
    log_info(fmt::format("DWG converted, {} bytes", text->size()));
    return DwgConversion{std::move(*text), std::nullopt};
}

}  // namespace vexlora::host
