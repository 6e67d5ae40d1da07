#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/entity_store.h"
#include "cad/lisp/builtins.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

const Entity& stored(CadEngine& e, const json& id) {
    return *get_entity(e.document(), *parse_entity_id(id.get<std::string>()));
}

// Stands in for the entity bindings: (test-engine-record "LINE" 10 1 20 2 ...) leaves one
// scratch record of that type with those group pairs.
cad::lisp::LispResult test_record(cad::lisp::LispContext& ctx, cad::lisp::LispArgs& args) {
    cad::lisp::LispEntity e;
    e.entity_type = args.at(0).text();
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        e.pairs.emplace_back(static_cast<std::int32_t>(args[i].as_int()), args[i + 1]);
    }
    e.name = "E" + std::to_string(ctx.cad_state.next_name++);
    ctx.cad_state.entities.push_back(std::move(e));
    return cad::lisp::LispValue::nil();
}

}  // namespace

TEST(EngineLisp, ShapeFormsCreateEntitiesEachItsOwnUndoStep) {
    CadEngine e;
    auto reply = j(e.run_lisp("(line 0 0 10 10) (circle 1 2 3) (arc 0 0 5 0 90) (point 4 5)"));
    ASSERT_EQ(reply["status"], "ok");
    ASSERT_EQ(reply["created"], 4);
    ASSERT_EQ(reply["ids"].size(), 4u);
    EXPECT_EQ(e.entity_count(), 4u);

    const auto& line = std::get<Line>(stored(e, reply["ids"][0]));
    EXPECT_EQ(line.end.x, 10);
    EXPECT_EQ(line.end.y, 10);
    EXPECT_EQ(std::get<Circle>(stored(e, reply["ids"][1])).radius, 3);
    EXPECT_NEAR(std::get<Arc>(stored(e, reply["ids"][2])).end_angle, M_PI / 2, 1e-15);
    EXPECT_EQ(std::get<PointEntity>(stored(e, reply["ids"][3])).location.y, 5);

    for (std::uint32_t left = 3;; --left) {
        ASSERT_EQ(j(e.undo())["status"], "ok");
        EXPECT_EQ(e.entity_count(), left);
        if (left == 0) break;
    }
    EXPECT_FALSE(e.can_undo());
}

TEST(EngineLisp, ErrorsChangeNothingAndEvaluationAloneCreatesNothing) {
    CadEngine e;
    auto before = e.data_version();
    EXPECT_EQ(e.run_lisp("(line 0 0 1 1) (foo)"),
              R"({"message":"Undefined variable: foo","status":"error"})");
    EXPECT_EQ(e.run_lisp("(+ 1 2)"), R"({"created":0,"ids":[],"status":"ok"})");
    EXPECT_EQ(e.entity_count(), 0u);
    EXPECT_FALSE(e.can_undo());
    EXPECT_EQ(e.data_version(), before);
}

TEST(EngineLisp, ScratchRecordsBecomeEntitiesWithAFullResync) {
    cad::lisp::builtin_table().register_builtin("test-engine-record", test_record);
    CadEngine e;
    e.display_list_delta(e.data_version());
    auto since = e.data_version();
    auto reply = j(e.run_lisp("(test-engine-record \"LINE\" 10 1 20 2 11 5 21 6)"));
    ASSERT_EQ(reply["created"], 1);
    const auto& line = std::get<Line>(stored(e, reply["ids"][0]));
    EXPECT_EQ(line.start.x, 1);
    EXPECT_EQ(line.end.y, 6);
    EXPECT_EQ(e.data_version(), since + 2) << "one undo step and the full resync";
    EXPECT_EQ(j(e.display_list_delta(since))["fullResync"], true);
}
