// MOVE, COPY, ROTATE, SCALE and MIRROR through the command road over a drawing whose records
// depend on each other (a dimension associated to a line, an associative hatch inside its
// boundary), each over the whole drawing and over one record others follow: undo, redo, undo and
// redo again give the drawing before and after the edit exactly, followers included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad/core/entity_geometry.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// Six entities in an engine of their own, so each case starts from the same drawing with a fresh
// history. The hatch is made by the HATCH command and found afterwards; the other five come from
// add, which hands back their ids.
struct Linked {
    CadEngine e;
    EntityId line, dimension, boundary, hatch, arc, text;
    std::size_t hatches = 0;

    Linked() {
        // The qualifier is needed because the member line hides the function of that name here.
        line = add(e, engine_test::line(0, 0, 10, 0));
        DimensionEntity dim = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {5, 2, 0});
        // The association holds the line's id, so the line has to be added first. The dimension's
        // two points repeat the line's ends, (0,0) and (10,0).
        dim.association = DimensionAssociation{{line}, AssociationKind::Linear, {}};
        dimension = add(e, dim);
        boundary = add(e, new_polyline({{20, 0, 0}, {30, 0, 0}, {30, 10, 0}, {20, 10, 0}}, true));
        arc = add(e, new_arc({40, 5, 0}, 3, 0.25, 2.5));
        text = add(e, new_text({0, 20, 0}, "Room", 2.5));
        e.commands().begin_command("HATCH");
        // (25,5) lies inside the boundary, which spans 20 to 30 in x and 0 to 10 in y.
        j(e.commands().click(25, 5, false));
        for (const Entity* ent : collect_entities_in_order(e.document())) {
            if (!entity_is<Hatch>(*ent)) continue;
            hatch = entity_id(*ent);
            ++hatches;
        }
    }
    void run(const std::string& word, const std::vector<EntityId>& ids,
             const std::vector<std::string>& inputs) {
        json listed = json::array();
        for (const EntityId& id : ids) listed.push_back(id.to_string());
        e.selection().clear_selection();
        // A failed ASSERT leaves only run, not the test that called it. The size check catches an
        // id that did not get selected.
        ASSERT_EQ(j(e.selection().select_by_ids(listed.dump())).size(), ids.size());
        e.commands().begin_command(word);
        for (const std::string& in : inputs) e.commands().enter_text(in);
        // The inputs must bring the command to its end. COPY carries an empty third input for
        // that, while MOVE is done after its second point.
        ASSERT_EQ(j(e.commands().command_state())["status"], "idle") << word;
    }
};

TEST(EngineTransformUndo, LinkedRecordsComeBackExactlyThroughUndoRedoUndoRedo) {
    const struct {
        const char* word;
        std::vector<std::string> inputs;
    } edits[] = {
        {"MOVE", {"0,0", "5,3"}},           {"COPY", {"0,0", "5,3", ""}},
        {"ROTATE", {"1,1", "30"}},          {"SCALE", {"1,1", "2"}},
        {"MIRROR", {"0,-5", "10,-4", "N"}}, {"MIRROR", {"0,-5", "10,-4", "Y"}},
    };
    for (const auto& edit : edits) {
        for (const char* chosen : {"everything", "the line", "the boundary"}) {
            Linked d;
            ASSERT_EQ(d.hatches, 1u);
            const std::string what =
                edit.word + std::string(" ") + edit.inputs.back() + " of " + chosen;
            std::vector<EntityId> ids = {d.line};
            if (std::string(chosen) == "the boundary") ids = {d.boundary};
            if (std::string(chosen) == "everything")
                ids = {d.line, d.dimension, d.boundary, d.hatch, d.arc, d.text};
            const Document before = d.e.document();
            d.run(edit.word, ids, edit.inputs);
            const Document after = d.e.document();
            // Without this check an edit that did nothing would pass every comparison below.
            EXPECT_FALSE(undo_differences(after, before).empty()) << what << " changed nothing";

            // The followers kept to what they follow.
            const auto& dim = entity_get<DimensionEntity>(*get_entity(after, d.dimension));
            const auto& measured = entity_get<Line>(*get_entity(after, d.line));
            // With only the line chosen, MOVE from 0,0 to 5,3 puts its start at (5,3), and the
            // dimension must have followed unselected.
            EXPECT_EQ(std::get<DimLinear>(dim.dimension_type).start, measured.start) << what;
            const Bounds outline = entity_bounds(*get_entity(after, d.boundary));
            const Bounds filled = entity_bounds(*get_entity(after, d.hatch));
            EXPECT_NEAR(filled.min_x, outline.min_x, 1e-9) << what;
            EXPECT_NEAR(filled.max_y, outline.max_y, 1e-9) << what;

            // The second round starts from a state that redo produced, so it shows that redo
            // leaves behind a step that can be undone again.
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(j(d.e.history().undo())["status"], "ok") << what;
                EXPECT_EQ(undo_differences(d.e.document(), before), std::vector<std::string>{})
                    << what << " undo " << round;
                EXPECT_EQ(j(d.e.history().redo())["status"], "ok") << what;
                EXPECT_EQ(undo_differences(d.e.document(), after), std::vector<std::string>{})
                    << what << " redo " << round;
            }
        }
    }
}

}  // namespace
