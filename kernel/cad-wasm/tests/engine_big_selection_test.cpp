// Edits of a 20,000-entity selection through the command road the page takes (select all, the
// command with its pre-selection, typed points), each undone and redone: the drawing after the
// edit holds what the edit makes of every record, undo gives the drawing back member by member
// and redo the edited one. A scattered erase puts every record back at its old place.
// Exploding everything changes only what it explodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cad/edit/transform.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

constexpr std::size_t kBigSelection = 20000;

// Lines, circles, arcs, closed light polylines and texts in turn over a few layers.
std::string big_selection_dxf(std::size_t count) {
    std::string out = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
    for (int k = 0; k < 5; ++k) out += fmt::format("0\nLAYER\n2\nL{}\n70\n0\n62\n{}\n", k, k + 1);
    out += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i % 200) * 5, y = static_cast<double>(i / 200) * 5;
        const std::string layer = fmt::format("8\nL{}\n", i % 5);
        switch (i % 5) {
            case 0:
                out += fmt::format("0\nLINE\n{}10\n{}\n20\n{}\n11\n{}\n21\n{}\n", layer, x, y,
                                   x + 3, y + 1);
                break;
            case 1:
                out += fmt::format("0\nCIRCLE\n{}10\n{}\n20\n{}\n40\n1.5\n", layer, x, y);
                break;
            case 2:
                out +=
                    fmt::format("0\nARC\n{}10\n{}\n20\n{}\n40\n2\n50\n15\n51\n200\n", layer, x, y);
                break;
            case 3:
                out += fmt::format(
                    "0\nLWPOLYLINE\n{}90\n3\n70\n1\n10\n{}\n20\n{}\n10\n{}\n20\n{}\n42\n0.5\n10\n{}"
                    "\n20\n{}\n",
                    layer, x, y, x + 3, y, x + 3, y + 2);
                break;
            default:
                out += fmt::format("0\nTEXT\n{}10\n{}\n20\n{}\n40\n1.5\n1\nT{}\n", layer, x, y, i);
                break;
        }
    }
    return out + "0\nENDSEC\n0\nEOF\n";
}

struct BigDrawing {
    CadEngine e;
    Document original;
    std::vector<EntityId> order;

    BigDrawing() {
        const json loaded = j(e.files().load_dxf(big_selection_dxf(kBigSelection)));
        EXPECT_EQ(loaded["status"], "ok");
        original = e.document();
        order = std::vector<EntityId>(e.document().draw_order);
        EXPECT_EQ(order.size(), kBigSelection);
    }
    // Select all as the page's Ctrl+A does: a crossing window over the extents.
    std::size_t select_all() {
        e.selection().clear_selection();
        return j(e.selection().select_window(-100, -100, 1100, 600, true)).size();
    }
    void run(const std::string& word, const std::vector<std::string>& inputs) {
        e.commands().begin_command(word);
        for (const std::string& in : inputs) {
            if (j(e.commands().command_state())["status"] == "idle") break;
            e.commands().enter_text(in);
        }
        EXPECT_EQ(j(e.commands().command_state())["status"], "idle") << word;
    }
    // Undo gives the drawing back, redo the edited one, and undo again the original.
    void expect_undo_redo(const std::string& what) {
        const Document edited = e.document();
        EXPECT_EQ(j(e.history().undo())["status"], "ok");
        EXPECT_EQ(undo_differences(e.document(), original), std::vector<std::string>{}) << what;
        EXPECT_EQ(j(e.history().redo())["status"], "ok");
        EXPECT_EQ(undo_differences(e.document(), edited), std::vector<std::string>{}) << what;
        EXPECT_EQ(j(e.history().undo())["status"], "ok");
        EXPECT_EQ(undo_differences(e.document(), original), std::vector<std::string>{}) << what;
    }
    // Records no longer as they were.
    std::size_t changed() const {
        std::size_t n = 0;
        for (const EntityId& id : order) {
            const Entity* got = get_entity(e.document(), id);
            n += !got || !(*got == *get_entity(original, id));
        }
        return n;
    }
    // Every record as the map makes it of the original, in its place.
    std::size_t mapped_wrongly(const cad::edit::PlaneMap& map) const {
        std::size_t wrong = 0;
        for (const EntityId& id : order) {
            Entity want = *get_entity(original, id);
            cad::edit::transform_record(want, map);
            const Entity* got = get_entity(e.document(), id);
            wrong += !got || !(*got == want);
        }
        return wrong;
    }
};

TEST(BigSelectionEdit, TransformsOfTheWholeDrawingUndoAndRedo) {
    BigDrawing d;
    using cad::edit::PlaneMap;
    const struct {
        const char* word;
        std::vector<std::string> inputs;
        PlaneMap map;
    } cases[] = {
        {"MOVE", {"0,0", "10,5"}, PlaneMap::translation({10, 5})},
        {"ROTATE", {"100,50", "90"}, PlaneMap::rotation({100, 50}, std::numbers::pi / 2)},
        {"SCALE", {"100,50", "0.5"}, *PlaneMap::scaling({100, 50}, 0.5)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(d.select_all(), kBigSelection) << c.word;
        d.run(c.word, c.inputs);
        EXPECT_EQ(d.e.document().draw_order, d.order) << c.word;
        EXPECT_EQ(d.mapped_wrongly(c.map), 0u) << c.word;
        d.expect_undo_redo(c.word);
    }
}

TEST(BigSelectionEdit, CopyAndMirrorAppendOneCopyOfEachInOrder) {
    BigDrawing d;
    using cad::edit::PlaneMap;
    const struct {
        const char* word;
        std::vector<std::string> inputs;
        PlaneMap map;
    } cases[] = {
        {"COPY", {"0,0", "10,5", ""}, PlaneMap::translation({10, 5})},
        {"MIRROR", {"0,0", "0,10"}, *PlaneMap::mirroring({0, 0}, {0, 10})},
    };
    const auto texts = cad::edit::text_mirror_of(d.original);
    for (const auto& c : cases) {
        ASSERT_EQ(d.select_all(), kBigSelection) << c.word;
        d.run(c.word, c.inputs);
        const auto after = std::vector<EntityId>(d.e.document().draw_order);
        ASSERT_EQ(after.size(), 2 * kBigSelection) << c.word;
        EXPECT_TRUE(std::equal(d.order.begin(), d.order.end(), after.begin())) << c.word;
        EXPECT_EQ(d.changed(), 0u) << c.word;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < kBigSelection; ++i) {
            Entity want = *get_entity(d.original, d.order[i]);
            cad::edit::transform_record(want, c.map,
                                        c.map.mirror ? texts : cad::edit::TextMirror::Mirrored);
            entity_props(want).id = after[kBigSelection + i];
            wrong += !(*get_entity(d.e.document(), after[kBigSelection + i]) == want);
        }
        EXPECT_EQ(wrong, 0u) << c.word;
        d.expect_undo_redo(c.word);
    }
}

// The spatial index follows a whole drawing moved far away, taken back and brought back: a
// window finds every record where it is and none where it was.
TEST(BigSelectionEdit, WindowsFindTheDrawingWhereAMoveAndItsUndoLeaveIt) {
    BigDrawing d;
    auto found = [&](double dx) {
        d.e.selection().clear_selection();
        return j(d.e.selection().select_window(dx - 100, -100, dx + 1100, 600, true)).size();
    };
    ASSERT_EQ(d.select_all(), kBigSelection);
    d.run("MOVE", {"0,0", "5000,0"});
    EXPECT_EQ(found(5000), kBigSelection);
    EXPECT_EQ(found(0), 0u);
    EXPECT_EQ(j(d.e.history().undo())["status"], "ok");
    EXPECT_EQ(found(0), kBigSelection);
    EXPECT_EQ(found(5000), 0u);
    EXPECT_EQ(j(d.e.history().redo())["status"], "ok");
    EXPECT_EQ(found(5000), kBigSelection);
    EXPECT_EQ(found(0), 0u);
}

TEST(BigSelectionEdit, EraseOfAllAndOfEveryOtherPutsEachBackInItsPlace) {
    BigDrawing d;
    ASSERT_EQ(d.select_all(), kBigSelection);
    d.run("ERASE", {});
    EXPECT_EQ(d.e.document().draw_order.size(), 0u);
    d.expect_undo_redo("ERASE all");

    // Every other one, chosen by id and listed back to front: the removals come in no order.
    json ids = json::array();
    for (std::size_t i = kBigSelection; i-- > 0;) {
        if (i % 2 == 1) ids.push_back(d.order[i].to_string());
    }
    ASSERT_EQ(j(d.e.selection().select_by_ids(ids.dump())).size(), kBigSelection / 2);
    d.run("ERASE", {});
    std::vector<EntityId> kept;
    for (std::size_t i = 0; i < kBigSelection; i += 2) kept.push_back(d.order[i]);
    EXPECT_EQ(d.e.document().draw_order, kept);
    d.expect_undo_redo("ERASE every other");
}

// Exploding everything replaces each polyline by its segments, appended in the polylines' order,
// and leaves the other kinds, which cannot be exploded, as and where they were.
TEST(BigSelectionEdit, ExplodeOfAllReplacesEachPolylineAndUndoesAndRedoes) {
    BigDrawing d;
    ASSERT_EQ(d.select_all(), kBigSelection);
    d.run("EXPLODE", {""});
    const std::size_t polylines = kBigSelection / 5;
    std::vector<EntityId> kept;
    for (std::size_t i = 0; i < kBigSelection; ++i) {
        if (i % 5 != 3) kept.push_back(d.order[i]);
    }
    const auto after = std::vector<EntityId>(d.e.document().draw_order);
    ASSERT_EQ(after.size(), kept.size() + 3 * polylines);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), after.begin()));
    EXPECT_EQ(d.changed(), polylines);
    std::size_t lines = 0, arcs = 0;
    for (std::size_t i = kept.size(); i < after.size(); ++i) {
        const Entity& piece = *get_entity(d.e.document(), after[i]);
        lines += entity_is<Line>(piece);
        arcs += entity_is<Arc>(piece);
    }
    EXPECT_EQ(lines, 2 * polylines);
    EXPECT_EQ(arcs, polylines);
    d.expect_undo_redo("EXPLODE all");
}

// DRAWORDER, a colour set from the Properties panel and MATCHPROP over every other record (chosen
// back to front) and over all of them, as the page calls them: each gives the order or the records
// it should, and undo and redo give back the drawing before and after.
TEST(BigSelectionEdit, DrawOrderAndPropertySetsUndoAndRedo) {
    BigDrawing d;
    std::vector<EntityId> listed;
    for (std::size_t i = kBigSelection; i-- > 0;) {
        if (i % 2 == 1) listed.push_back(d.order[i]);
    }
    std::vector<EntityId> others;
    for (std::size_t i = 0; i < kBigSelection; i += 2) others.push_back(d.order[i]);
    json listed_json = json::array(), all_json = json::array();
    for (const EntityId& id : listed) listed_json.push_back(id.to_string());
    for (const EntityId& id : d.order) all_json.push_back(id.to_string());

    // Back puts each listed record first in turn, so the last listed ends first.
    std::vector<EntityId> back(listed.rbegin(), listed.rend());
    back.insert(back.end(), others.begin(), others.end());
    std::vector<EntityId> front = others;
    front.insert(front.end(), listed.begin(), listed.end());
    // Above and under a reference among the others: the listed records go next to it in the
    // order listed, the others keep theirs.
    const std::size_t m = others.size() / 3;
    const auto around = [&](std::size_t before) {
        std::vector<EntityId> want(others.begin(), others.begin() + before);
        want.insert(want.end(), listed.begin(), listed.end());
        want.insert(want.end(), others.begin() + before, others.end());
        return want;
    };
    const std::vector<EntityId> above = around(m + 1), under = around(m);
    const std::string reference = others[m].to_string();
    const struct {
        const char* what;
        const std::vector<EntityId>& want;
        std::string reference;
    } orders[] = {{"back", back, ""},
                  {"front", front, ""},
                  {"above", above, reference},
                  {"under", under, reference}};
    for (const auto& c : orders) {
        EXPECT_EQ(
            j(d.e.modify().modify_draworder(listed_json.dump(), c.what, c.reference))["status"],
            "ok");
        EXPECT_EQ(std::vector<EntityId>(d.e.document().draw_order), c.want) << c.what;
        EXPECT_EQ(d.changed(), 0u) << c.what;
        d.expect_undo_redo(std::string("DRAWORDER ") + c.what);
    }
    // Every record put back in turn reverses the whole order: undo and redo place them all.
    EXPECT_EQ(j(d.e.modify().modify_draworder(all_json.dump(), "back", ""))["status"], "ok");
    EXPECT_EQ(std::vector<EntityId>(d.e.document().draw_order),
              std::vector<EntityId>(d.order.rbegin(), d.order.rend()));
    d.expect_undo_redo("DRAWORDER back of all");

    for (const json* ids : {&listed_json, &all_json}) {
        const std::size_t n = ids->size();
        EXPECT_EQ(j(d.e.drawing().set_entities_property(ids->dump(), "color", "3"))["status"],
                  "ok");
        std::size_t green = 0;
        for (const EntityId& id : d.order)
            green += entity_props(*get_entity(d.e.document(), id)).color == Color::aci(3);
        EXPECT_EQ(green, n);
        EXPECT_EQ(d.changed(), n);
        EXPECT_EQ(d.e.document().draw_order, d.order);
        d.expect_undo_redo("colour of " + std::to_string(n));

        // The first record's layer (L0) and colour (by layer) go to every other target.
        const std::string source = d.order[0].to_string();
        const json matched = j(d.e.modify().modify_matchprop(source, ids->dump()));
        EXPECT_EQ(matched["status"], "ok") << matched.dump();
        std::size_t on_source_layer = 0;
        const LayerId source_layer = entity_props(*get_entity(d.original, d.order[0])).layer;
        for (const EntityId& id : d.order)
            on_source_layer += entity_props(*get_entity(d.e.document(), id)).layer == source_layer;
        EXPECT_EQ(on_source_layer, n == kBigSelection ? n : n + kBigSelection / 10);
        d.expect_undo_redo("MATCHPROP of " + std::to_string(n));
    }
}

}  // namespace
