#include <gtest/gtest.h>

#include "engine_fixture.h"

using namespace engine_test;

namespace {

// A new engine whose first full resync has been handed out.
void settle(CadEngine& e) { e.display().display_list_delta(e.history().data_version()); }

}  // namespace

TEST(EngineDelta, FirstDeltaIsAFullResyncThenEmpty) {
    CadEngine e;
    auto first = j(e.display().display_list_delta(0));
    EXPECT_EQ(first, (json{{"fullResync", true},
                           {"removed", json::array()},
                           {"upserted", json::array()},
                           {"version", 1}}));
    EXPECT_EQ(e.display().display_list_delta(1),
              R"({"fullResync":false,"removed":[],"upserted":[],"version":1})");
    EXPECT_EQ(j(e.display().display_list_delta(7))["fullResync"], true);  // from the future
}

TEST(EngineDelta, MoveAndDeleteOneLine) {
    CadEngine e;
    settle(e);
    EntityId id = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    auto since = e.history().data_version();
    auto added = j(e.display().display_list_delta(since - 1));
    EXPECT_EQ(added["upserted"].size(), 1u);

    e.drawing().set_entity_property(id.to_string(), "x2", "9");
    // Asking with the current version tells nothing and keeps the change for later.
    EXPECT_EQ(j(e.display().display_list_delta(e.history().data_version()))["upserted"].size(), 0u);
    auto moved = j(e.display().display_list_delta(since));
    EXPECT_EQ(moved["fullResync"], false);
    EXPECT_EQ(moved["removed"], json::array());
    ASSERT_EQ(moved["upserted"].size(), 1u);
    EXPECT_EQ(moved["upserted"][0]["x2"], 9.0);
    EXPECT_EQ(moved["version"], e.history().data_version());

    since = e.history().data_version();
    e.drawing().modify_erase("[\"" + id.to_string() + "\"]");
    auto gone = j(e.display().display_list_delta(since));
    EXPECT_EQ(gone["removed"], json::array({id.to_string()}));
    EXPECT_EQ(gone["upserted"], json::array());
}

// Records made between two looks at the list come in the order they were made, which is the
// order the page appends them in: drawn on top of each other as the drawing orders them.
TEST(EngineDelta, NewRecordsComeInTheOrderTheyWereMade) {
    CadEngine e;
    settle(e);
    const auto since = e.history().data_version();
    std::vector<std::string> made;
    for (int i = 0; i < 8; ++i) made.push_back(add(e, new_point({double(i), 0, 0})).to_string());
    const json delta = j(e.display().display_list_delta(since));
    std::vector<std::string> listed;
    for (const json& item : delta["upserted"]) listed.push_back(item["id"].get<std::string>());
    EXPECT_EQ(listed, made);
}

TEST(EngineDelta, MovingAnInsertRemovesItAndSendsItsExpansion) {
    CadEngine e;
    Document& doc = e.document();
    Line member = new_line({0, 0, 0}, {1, 0, 0});
    member.props.layer = doc.layers.get("0")->id;
    EntityId mid = add_entity(doc, Entity{member});
    store_block_definition(doc.block_definitions, "B", {mid}, {});
    EntityId ref = add(e, new_block_entity("B", {0, 0, 0}, {}));
    settle(e);
    const auto since = e.history().data_version();
    // Changed in place through the store's pointer: the edit scope sees it and files it again.
    e.history().edit([&](Document& d) {
        entity_get<BlockEntity>(*get_entity(d, ref)).insert_point = {5, 0, 0};
    });
    auto d = j(e.display().display_list_delta(since));
    EXPECT_EQ(d["removed"], json::array({ref.to_string()}));
    ASSERT_EQ(d["upserted"].size(), 1u);
    EXPECT_EQ(d["upserted"][0]["insert_id"], ref.to_string());
    EXPECT_EQ(d["upserted"][0]["x1"], 5.0);
}

TEST(EngineDelta, LayerChangesUndoAndRedoAskForAFullResync) {
    CadEngine e;
    add(e, new_point({0, 0, 0}));
    for (auto change :
         {+[](CadEngine& x) { x.layers().set_layer_property("0", "visible", "0"); },
          +[](CadEngine& x) { x.history().undo(); }, +[](CadEngine& x) { x.history().redo(); },
          +[](CadEngine& x) { x.sysvars().set_sysvar("LTSCALE", "2"); },
          +[](CadEngine& x) {
              x.layers().create_layer("L" + std::to_string(x.history().data_version()));
          }}) {
        settle(e);
        const auto since = e.history().data_version();
        change(e);
        EXPECT_EQ(j(e.display().display_list_delta(since))["fullResync"], true);
    }
}

TEST(EngineDelta, TwoThousandIdsAreToldOneMoreIsAFullResync) {
    for (int n : {2000, 2001}) {
        CadEngine e;
        settle(e);
        const auto since = e.history().data_version();
        UndoStep step;
        std::vector<std::string> made;
        for (int i = 0; i < n; ++i) {
            PointEntity pt = new_point({double(i), 0, 0});
            pt.props.layer = e.document().layers.get("0")->id;
            step.push_back(Added{Entity{pt}});
            made.push_back(add_entity(e.document(), Entity{pt}).to_string());
        }
        e.history().commit_changes(std::move(step));
        auto d = j(e.display().display_list_delta(since));
        EXPECT_EQ(d["fullResync"], n > 2000) << n;
        if (n == 2000) {
            ASSERT_EQ(d["upserted"].size(), 2000u);
            // In the order they were made.
            for (std::size_t i = 0; i < made.size(); i += 199)
                EXPECT_EQ(d["upserted"][i]["id"].get<std::string>(), made[i]) << i;
        }
    }
}

// Undo and redo of entity edits are told as the edits are: by the ids they touched, an entity
// filed again named with the entity it goes before.
TEST(EngineDelta, UndoAndRedoOfEntityEditsAreDeltasThatPutEntitiesBackInTheirPlace) {
    CadEngine e;
    std::vector<EntityId> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(add(e, new_line({0, double(i), 0}, {1, 0, 0})));
    settle(e);
    struct Case {
        const char* what;
        std::string (cad::wasm::HistoryService::*op)();
        json removed;
        std::size_t upserted;
        json before;
    };
    const std::string second = ids[1].to_string(), third = ids[2].to_string();
    e.drawing().modify_erase("[\"" + second + "\"]");
    settle(e);
    const std::vector<Case> cases = {
        {"undo of an erase", &cad::wasm::HistoryService::undo, json::array(), 1, {{second, third}}},
        {"redo of an erase", &cad::wasm::HistoryService::redo, json::array({second}), 0, nullptr},
    };
    for (const Case& c : cases) {
        const auto since = e.history().data_version();
        EXPECT_EQ(j((e.history().*c.op)())["status"], "ok") << c.what;
        const json d = j(e.display().display_list_delta(since));
        EXPECT_EQ(d["fullResync"], false) << c.what;
        EXPECT_EQ(d["removed"], c.removed) << c.what;
        EXPECT_EQ(d["upserted"].size(), c.upserted) << c.what;
        EXPECT_EQ(d.contains("before") ? d["before"] : json(nullptr), c.before) << c.what;
    }
    // A line moved and the move undone: the line is sent again, in place.
    e.drawing().set_entity_property(third, "x2", "9");
    settle(e);
    const auto since = e.history().data_version();
    e.history().undo();
    const json d = j(e.display().display_list_delta(since));
    ASSERT_EQ(d["upserted"].size(), 1u);
    EXPECT_EQ(d["upserted"][0]["x2"], 1.0);
    EXPECT_FALSE(d.contains("before"));
}
