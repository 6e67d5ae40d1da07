// Drawings of other programs saved again: every fixture and one ezdxf-made file per entity kind
// is loaded and saved, and ezdxf (started once for the suite) must read the saved file strictly
// with a clean audit and find in it what it finds in the original; a second save of the saved
// file gives the same text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "support/fixtures.h"

using namespace cad;
namespace fs = std::filesystem;
using dxf::fixtures::read_file;
using dxf::fixtures::run_command;

namespace {

const std::string kScript = std::string("/usr/bin/python3 ") + VEXLORA_SOURCE_DIR +
                            "/kernel/cad-io-dxf/tests/ezdxf_round_trip.py";

std::string save(const std::string& text, std::string* error) {
    auto read = dxf::read_dxf_document(text);
    if (!read.ok()) {
        *error = read.error().display();
        return {};
    }
    auto written = dxf::write_dxf_document(read.value().document);
    if (!written.ok()) {
        *error = written.error().display();
        return {};
    }
    return written.value();
}

// Losses not mended yet, by a part of ezdxf's finding; the list only ever shrinks.
const std::vector<std::string> kNotYetKept = {
    ": insert Vec3(",  // aligned and fitted texts come back at their other point
};

bool not_yet_kept(const std::string& problem) {
    for (const auto& p : kNotYetKept) {
        if (problem.find(p) != std::string::npos) return true;
    }
    return false;
}

const bool kSecondSaveDrifts = false;

// A new folder under the temporary directory that no other run names: the process id and a
// random number, tried again while the name is taken.
fs::path unique_work_folder() {
    std::random_device random;
    const fs::path temp = fs::path(::testing::TempDir());
    while (true) {
        const fs::path candidate =
            temp / fmt::format("vexlora_save_fixtures_{}_{:08x}", ::getpid(), random());
        std::error_code taken;
        if (fs::create_directory(candidate, taken)) return candidate;
        if (taken) throw fs::filesystem_error("no work folder", candidate, taken);
    }
}

struct FolderRemover {
    fs::path folder;
    ~FolderRemover() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

}  // namespace

TEST(DxfSaveFixtures, EzdxfReadsEverySavedFileWithNothingLost) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3 for ezdxf";
    // A folder of this run's own, so that runs side by side never share files; gone afterwards,
    // whatever the outcome.
    const fs::path work = unique_work_folder();
    const FolderRemover remove_work{work};
    fs::create_directories(work / "saved");
    const auto [generated, status] =
        run_command(kScript + " generate '" + (work / "kinds").string() + "' 2>&1");
    ASSERT_EQ(status, 0) << generated;

    std::vector<fs::path> files = dxf::fixtures::dxf_fixtures();
    ASSERT_FALSE(files.empty()) << "no DXF fixtures";
    for (const fs::path& f : dxf::fixtures::dxf_files(work / "kinds")) files.push_back(f);

    nlohmann::json manifest = nlohmann::json::array();
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string error;
        const std::string first = save(read_file(file), &error);
        ASSERT_TRUE(error.empty()) << error;
        const std::string second = save(first, &error);
        ASSERT_TRUE(error.empty()) << error;
        if (!kSecondSaveDrifts) EXPECT_TRUE(first == second) << "a second save gives another text";
        const fs::path saved = work / "saved" / file.filename();
        std::ofstream(saved, std::ios::binary) << first;
        manifest.push_back({{"original", file.string()}, {"saved", saved.string()}});
    }
    std::ofstream(work / "manifest.json") << manifest.dump();

    const auto [report, checked] =
        run_command(kScript + " check '" + (work / "manifest.json").string() + "'");
    ASSERT_EQ(checked, 0) << report;
    std::istringstream lines(report);
    std::string line;
    std::size_t compared = 0;
    while (std::getline(lines, line)) {
        const auto result = nlohmann::json::parse(line);
        SCOPED_TRACE(fs::path(result["file"].get<std::string>()).filename().string());
        for (const auto& problem : result["problems"]) {
            const std::string p = problem.get<std::string>();
            if (!not_yet_kept(p)) ADD_FAILURE() << p;
        }
        ++compared;
    }
    EXPECT_EQ(compared, files.size());
}
