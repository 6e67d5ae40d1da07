// Shared pieces of the file-command tests: a private scratch folder, awaiting a dispatched
// call while pumping the fake event loop, and a recorder of log lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "fake_app.h"
#include "src/dispatcher.h"
#include "src/logging.h"

namespace vexlora::host::testing {

// A fresh 0700 folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "vexlora-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The names directly inside, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void make_script(const std::filesystem::path& p, const std::string& body) {
    write_bytes(p, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
}

struct Answer {
    bool ok = false;
    std::string payload;
};

// Dispatches one call and waits for its answer, running what the command hands to the fake
// event loop meanwhile.
inline Answer run_command(const HostCommands& commands, const std::string& name, CallBody body,
                          FakeApp* app = nullptr) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    CommandCall call;
    call.name = name;
    call.body = std::move(body);
    call.webview_label = "main";
    call.app = app;
    call.responder = std::make_shared<Responder>([promise](bool ok, std::string payload) {
        promise->set_value({ok, std::move(payload)});
    });
    EXPECT_TRUE(dispatch_command(commands, std::move(call))) << name;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (future.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        if (app) app->pump();
        if (std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << name << " did not answer";
            return {};
        }
    }
    return future.get();
}

// Collects the log records of the test's lifetime as "LEVEL message".
class LogRecorder {
public:
    LogRecorder() {
        install_log_subscriber(false, nullptr);
        set_log_observer([this](LogLevel level, std::string_view, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(level == LogLevel::Error ? "ERROR " : "INFO ") +
                             std::string(message));
        });
    }
    ~LogRecorder() { set_log_observer(nullptr); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool has(const std::string& line) {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline unsigned file_mode(const std::filesystem::path& p) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace vexlora::host::testing
