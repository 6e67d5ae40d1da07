// Real drawings through the engine: every fixture gives one display list in all three forms, and
// moving one entity yields a delta that names only that entity.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cad/core/entity_geometry.h"
#include "cad/dxf/reader.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// Drawings written by independent programs, kept in the repository.
std::filesystem::path fixtures_dir() { return VEXLORA_FIXTURES_DIR; }

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

json binary_records(const cad::render::BinaryDisplayList& list, std::vector<double>& floats) {
    auto bytes = list.to_bytes();
    std::uint32_t h[4];
    std::memcpy(h, bytes.data(), 16);
    EXPECT_EQ(16u + h[2] + h[3], bytes.size());
    floats.resize(h[2] / 8);
    if (h[2]) std::memcpy(floats.data(), bytes.data() + 16, h[2]);  // no floats: data() may be null
    auto records =
        json::parse(std::string(reinterpret_cast<const char*>(bytes.data()) + 16 + h[2], h[3]));
    EXPECT_EQ(records.size(), h[1]);
    return records;
}

}  // namespace

TEST(EngineFixtures, DisplayListsAndDeltasOfRealDrawings) {
    const std::filesystem::path dir = fixtures_dir() / "dxf";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int drawings = 0;
    for (const auto& file : std::filesystem::directory_iterator(dir)) {
        if (file.path().extension() != ".dxf") continue;
        auto read = cad::dxf::read_dxf_document(read_file(file.path()));
        ASSERT_TRUE(read.ok()) << file.path();
        CadEngine e;
        e.replace_document(std::move(read.value().document));
        ++drawings;

        auto list = json::parse(e.display_list());
        ASSERT_TRUE(list.is_array()) << file.path();
        std::vector<double> slow_floats, fast_floats;
        auto slow = binary_records(e.display_list_binary(), slow_floats);
        auto fast = binary_records(e.display_list_binary_fast(), fast_floats);
        ASSERT_EQ(slow.size(), list.size()) << file.path();
        ASSERT_EQ(fast.size(), list.size()) << file.path();
        EXPECT_EQ(fast_floats, slow_floats) << file.path();
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(slow[i]["k"], fast[i]["k"]) << file.path() << " " << i;
            EXPECT_EQ(list[i]["type"], slow[i]["m"]["type"]) << file.path() << " " << i;
        }
        // Ids are unique within the list, so the page's cache never mixes two items up.
        std::set<std::string> ids;
        for (const auto& item : list) EXPECT_TRUE(ids.insert(item["id"]).second) << item["id"];

        // A delta after moving one top-level entity tells just that entity.
        auto v = json::parse(e.display_list_delta(0))["version"].get<std::uint64_t>();
        if (list.empty()) continue;
        std::string id = list[0].value("insert_id", list[0]["id"].get<std::string>());
        auto parsed = parse_entity_id(id);
        ASSERT_TRUE(parsed) << id;
        Entity moved = *get_entity(std::as_const(e.document()), *parsed);
        transform_entity(moved, Matrix4::translation(5, 0, 0));
        e.edit([&](Document& doc) { replace_entity(doc, *parsed, moved); });
        auto d = json::parse(e.display_list_delta(v));
        EXPECT_EQ(d["fullResync"], false) << file.path();
        EXPECT_FALSE(d["upserted"].empty() && d["removed"].empty()) << file.path();
        for (const auto& item : d["upserted"]) {
            EXPECT_TRUE(item["id"] == id || item.value("insert_id", "") == id ||
                        item["id"].get<std::string>().find(id) != std::string::npos)
                << item["id"];
        }
        EXPECT_EQ(json::parse(e.undo())["status"], "ok");
        EXPECT_EQ(json::parse(e.display_list_delta(v + 1))["fullResync"], true);
    }
    EXPECT_GT(drawings, 5);
}
