// A folder of the test run's own under the temporary directory, for files the kernel tests write
// for outside checkers. Two runs of the same tests at once must never read each other's files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vexlora_test {

// Made on first use with a name no other process holds, and removed with all it holds when the
// test program ends.
inline const std::filesystem::path& run_temp_dir() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            std::string pattern = ::testing::TempDir() + "vexlora-test-XXXXXX";
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("no temporary folder under " + ::testing::TempDir());
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// The path of `name` inside the run's own folder.
inline std::string temp_path(const std::string& name) { return (run_temp_dir() / name).string(); }

}  // namespace vexlora_test
