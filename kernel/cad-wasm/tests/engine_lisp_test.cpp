#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/entity_store.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

const Entity& stored(CadEngine& e, const json& id) {
    return *get_entity(e.document(), *parse_entity_id(id.get<std::string>()));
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
    EXPECT_FALSE(e.can_redo());
    EXPECT_GE(e.data_version(), before);
}
