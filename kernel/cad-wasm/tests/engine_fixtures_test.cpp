// Real drawings through the engine: every fixture gives one display list in all three forms, and
// moving one entity yields a delta that names only that entity.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../../cad-render/tests/render_fixture.h"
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
        e.drawing().replace_document(std::move(read.value().document));
        ++drawings;

        auto list = json::parse(e.display().display_list());
        ASSERT_TRUE(list.is_array()) << file.path();
        // The compact list stands for the same records and floats as the item-encoded one.
        const auto slow_list =
            render_test::read_binary(e.display().display_list_binary().to_bytes());
        const auto fast_list =
            render_test::read_binary(e.display().display_list_binary_fast().to_bytes());
        EXPECT_EQ(slow_list.magic, 0x31424443u);
        EXPECT_EQ(fast_list.magic, 0x32424443u);
        EXPECT_EQ(16u + slow_list.f + slow_list.j, slow_list.size) << file.path();
        const json& slow = slow_list.records;
        const json& fast = fast_list.records;
        ASSERT_EQ(slow.size(), list.size()) << file.path();
        ASSERT_EQ(fast.size(), list.size()) << file.path();
        EXPECT_EQ(fast_list.floats, slow_list.floats) << file.path();
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(slow[i]["k"], fast[i]["k"]) << file.path() << " " << i;
            EXPECT_EQ(list[i]["type"], slow[i]["m"]["type"]) << file.path() << " " << i;
            // A compact record leaves out a handle the item encoding spells as null.
            json ms = slow[i]["m"], mf = fast[i]["m"];
            for (json* m : {&ms, &mf}) {
                if (m->contains("handle") && (*m)["handle"].is_null()) m->erase("handle");
            }
            EXPECT_EQ(ms, mf) << file.path() << " " << i;
        }
        // Ids are unique within the list, so the page's cache never mixes two items up.
        std::set<std::string> ids;
        for (const auto& item : list) EXPECT_TRUE(ids.insert(item["id"]).second) << item["id"];

        // A delta after moving one top-level entity tells just that entity.
        auto v = json::parse(e.display().display_list_delta(0))["version"].get<std::uint64_t>();
        if (list.empty()) continue;
        std::string id = list[0].value("insert_id", list[0]["id"].get<std::string>());
        auto parsed = parse_entity_id(id);
        ASSERT_TRUE(parsed) << id;
        Entity moved = *get_entity(std::as_const(e.document()), *parsed);
        transform_entity(moved, Matrix4::translation(5, 0, 0));
        e.history().edit([&](Document& doc) { replace_entity(doc, *parsed, moved); });
        auto d = json::parse(e.display().display_list_delta(v));
        EXPECT_EQ(d["fullResync"], false) << file.path();
        EXPECT_FALSE(d["upserted"].empty() && d["removed"].empty()) << file.path();
        for (const auto& item : d["upserted"]) {
            EXPECT_TRUE(item["id"] == id || item.value("insert_id", "") == id ||
                        item["id"].get<std::string>().find(id) != std::string::npos)
                << item["id"];
        }
        EXPECT_EQ(json::parse(e.history().undo())["status"], "ok");
        // The undo is told as the edit was: by the entity it touched.
        const auto undone = json::parse(e.display().display_list_delta(v + 1));
        EXPECT_EQ(undone["fullResync"], false) << file.path();
        EXPECT_FALSE(undone["upserted"].empty() && undone["removed"].empty()) << file.path();
    }
    EXPECT_GT(drawings, 5);
}
