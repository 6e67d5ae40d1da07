// Real drawings written by independent programs: every file of the fixture folder loads, and its
// entities and layers match what an independent reader (ezdxf) finds in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/core/layout.h"
#include "cad/core/reference_extents.h"
#include "cad/dxf/reader.h"
#include "support/fixtures.h"

using namespace cad;
namespace fs = std::filesystem;

namespace {

using dxf::fixtures::dxf_fixtures;
using dxf::fixtures::fixtures_dir;
using dxf::fixtures::read_file;

// Entities of model space and the paper layouts (every stored entity that no block holds), by
// kind, in all and per layout name.
struct LayoutKinds {
    std::map<std::string, int> all;
    std::map<std::string, std::map<std::string, int>> by_layout;
};
LayoutKinds layout_kinds(const core::Document& doc) {
    std::set<core::EntityId> members;
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
    }
    LayoutKinds kinds;
    for (const core::EntityId& id : doc.draw_order) {
        if (members.count(id)) continue;
        const core::Entity* e = core::get_entity(doc, id);
        if (!e) continue;
        const core::Space& space = core::entity_props(*e).space;
        const core::Layout* layout = core::find_layout(
            doc.layouts, space.kind == core::Space::Kind::Paper ? space.layout : 0);
        ++kinds.all[core::entity_kind_name(*e)];
        ++kinds.by_layout[layout ? layout->name : "?"][core::entity_kind_name(*e)];
    }
    return kinds;
}

// Entity kinds of other programs that the kernel does not model: the reader skips them.
const std::set<std::string> kNotModelled = {
    "IMAGE",     "LEADER", "TRACE", "SHAPE",   "3DSOLID", "BODY",   "LIGHT",
    "OLE2FRAME", "HELIX",  "MESH",  "SURFACE", "SECTION", "ATTRIB", "MPOLYGON",
};

}  // namespace

TEST(ReaderFixtures, EveryFileLoadsWithItsEntitiesAndTables) {
    const auto files = dxf_fixtures();
    ASSERT_FALSE(files.empty()) << "no DXF fixtures under " << fixtures_dir();
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto result = dxf::read_dxf_document(read_file(file));
        ASSERT_TRUE(result.ok()) << result.error().display();
        const core::Document& doc = result.value().document;
        EXPECT_GT(core::entity_count(doc), 0u);
        EXPECT_TRUE(doc.layers.contains("0"));
        EXPECT_GE(doc.layouts->layouts.size(), 1u);
        for (const std::string& name : result.value().skipped) {
            EXPECT_TRUE(kNotModelled.count(name))
                << "a kind the kernel models was skipped: " << name;
        }
    }
}

// A read that takes the text over releases it before the spatial index is built: the drawing is
// the same, and every record is found under the box filed beside it (block references included,
// which are filed again once their definitions are complete).
TEST(ReaderFixtures, ReadingTheOwnedTextFilesEveryRecordUnderItsBox) {
    for (const fs::path& file : dxf_fixtures()) {
        SCOPED_TRACE(file.filename().string());
        std::string text = read_file(file);
        auto viewed = dxf::read_dxf_document(text);
        auto owned = dxf::read_dxf_document_owned(std::move(text));
        ASSERT_TRUE(viewed.ok() && owned.ok());
        const core::Document& doc = owned.value().document;
        EXPECT_EQ(core::entity_count(doc), core::entity_count(viewed.value().document));
        EXPECT_EQ(owned.value().skipped, viewed.value().skipped);
        std::size_t filed = 0;
        for (auto it = doc.entities.begin(); it != doc.entities.end(); ++it) {
            const core::IndexBox& box = doc.entities.box_at(it.slot());
            if (!core::is_indexable(box)) continue;
            ++filed;
            const auto ids = core::ids_in_rect(doc, box.min_x, box.min_y, box.max_x, box.max_y);
            EXPECT_EQ(std::count(ids.begin(), ids.end(), it->first), 1);
        }
        EXPECT_EQ(core::indexed_entity_count(doc), filed);
    }
}

// Records stored before a block they draw was complete are filed again once every block is read:
// each record of a read drawing is then filed under the box it draws. Block A holds a reference
// to B, defined after it; the model references A.
TEST(ReaderFixtures, ReadRecordsAreFiledUnderTheBoxTheyDraw) {
    const std::string nested =
        "0\nSECTION\n2\nBLOCKS\n"
        "0\nBLOCK\n2\nA\n70\n0\n10\n0\n20\n0\n30\n0\n"
        "0\nINSERT\n8\n0\n2\nB\n10\n10\n20\n0\n30\n0\n0\nENDBLK\n"
        "0\nBLOCK\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n"
        "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n0\nENDBLK\n"
        "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
        "0\nINSERT\n8\n0\n2\nA\n10\n100\n20\n100\n30\n0\n"
        "0\nENDSEC\n0\nEOF\n";
    std::vector<std::pair<std::string, std::string>> drawings{{"nested forward reference", nested}};
    for (const fs::path& file : dxf_fixtures())
        drawings.emplace_back(file.filename().string(), read_file(file));
    for (const auto& [name, text] : drawings) {
        SCOPED_TRACE(name);
        auto read = dxf::read_dxf_document(text);
        ASSERT_TRUE(read.ok());
        const core::Document& doc = read.value().document;
        for (auto it = doc.entities.begin(); it != doc.entities.end(); ++it) {
            const core::IndexBox drawn =
                core::IndexBox::of(core::entity_index_box(doc, it->second));
            const core::IndexBox& filed = doc.entities.box_at(it.slot());
            // Bitwise, so that boxes of not-a-number coordinates compare too.
            EXPECT_EQ(std::memcmp(&drawn, &filed, sizeof drawn), 0)
                << core::entity_kind_name(it->second) << " " << it->first.to_string();
        }
    }
    auto read = dxf::read_dxf_document(nested);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(core::ids_in_rect(read.value().document, 112, 102, 113, 103).size(), 1u);
}

TEST(ReaderFixtures, CountsMatchAnIndependentReader) {
    ASSERT_TRUE(fs::exists("/usr/bin/python3")) << "ezdxf runs under /usr/bin/python3";
    const auto files = dxf_fixtures();
    ASSERT_FALSE(files.empty());
    std::string command =
        "/usr/bin/python3 " +
        (fs::path(VEXLORA_SOURCE_DIR) / "kernel/cad-io-dxf/tests/ezdxf_counts.py").string();
    for (const auto& f : files) command += " '" + f.string() + "'";
    const auto [out, status] = dxf::fixtures::run_command(command);
    ASSERT_EQ(status, 0) << "ezdxf failed: " << out;

    std::istringstream lines(out);
    std::string line;
    std::size_t compared = 0;
    while (std::getline(lines, line)) {
        const auto expected = nlohmann::json::parse(line);
        const fs::path file = expected["file"].get<std::string>();
        SCOPED_TRACE(file.filename().string());
        auto result = dxf::read_dxf_document(read_file(file));
        ASSERT_TRUE(result.ok());
        const core::Document& doc = result.value().document;

        std::map<std::string, int> want;
        for (const auto& [k, n] : expected["kinds"].items()) want[k] = n.get<int>();
        const LayoutKinds counted = layout_kinds(doc);
        EXPECT_EQ(counted.all, want);
        std::map<std::string, std::map<std::string, int>> want_by_layout;
        for (const auto& [layout, counts] : expected["layouts"].items()) {
            for (const auto& [k, n] : counts.items()) want_by_layout[layout][k] = n.get<int>();
        }
        EXPECT_EQ(counted.by_layout, want_by_layout);
        for (const auto& [name, n] : expected["unmodelled"].items()) {
            EXPECT_TRUE(kNotModelled.count(name))
                << "ezdxf found a kind not accounted for: " << name;
        }

        // ezdxf adds a "Defpoints" layer to a drawing that has none.
        std::set<std::string> theirs = expected["layers"].get<std::set<std::string>>();
        std::set<std::string> ours;
        for (const auto& [name, entry] : doc.layers.entries) ours.insert(name);
        if (!ours.count("Defpoints")) theirs.erase("Defpoints");
        // Layers that entities name without a table record are made by our reader, not by
        // ezdxf's: each must be one such name.
        for (const auto& name : theirs) EXPECT_TRUE(ours.count(name)) << "layer lost: " << name;
        for (const auto& name : ours) {
            if (theirs.count(name)) continue;
            const core::Layer* layer = doc.layers.get(name);
            bool used = false;
            for (const auto& [id, e] : doc.entities)
                used = used || core::entity_props(e).layer == layer->id;
            for (const auto& f : doc.foreign_entities) {
                for (const auto& [code, value] : f.pairs)
                    used = used || (code == 8 && value == name);
            }
            EXPECT_TRUE(used) << "layer not in the file: " << name;
        }
        ++compared;
    }
    EXPECT_EQ(compared, files.size());
}
