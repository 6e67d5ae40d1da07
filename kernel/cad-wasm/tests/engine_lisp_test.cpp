/*
 * Runs short Lisp programs on a CadEngine and checks two things: the JSON reply, and what the run
 * left in the drawing and its history. A reply lists the created entities as id strings, and
 * stored() leads from such a string back to the entity in the document, so geometry is compared on
 * the stored data and not on the reply. The refusal tests put sound forms ahead of the bad one,
 * because a run that fails part way has to take back what it had already made.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/entity_store.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

// Both lookups are dereferenced unchecked, so the id has to parse and name an entity that is still
// in the document. Call it only after the reply's status or count has been asserted.
const Entity& stored(CadEngine& e, const json& id) {
    return *get_entity(e.document(), *parse_entity_id(id.get<std::string>()));
}

}  // namespace

TEST(EngineLisp, ShapeFormsCreateEntitiesEachItsOwnUndoStep) {
    CadEngine e;
    auto reply =
        j(e.lisp().run_lisp("(line 0 0 10 10) (circle 1 2 3) (arc 0 0 5 0 90) (point 4 5)"));
    ASSERT_EQ(reply["status"], "ok");
    // These are ASSERTs because the lines below index into ids; going on with a shorter list would
    // read entries that are not there.
    ASSERT_EQ(reply["created"], 4);
    ASSERT_EQ(reply["ids"].size(), 4u);
    EXPECT_EQ(e.drawing().entity_count(), 4u);

    const auto& line = entity_get<Line>(stored(e, reply["ids"][0]));
    EXPECT_EQ(line.end.x, 10);
    EXPECT_EQ(line.end.y, 10);
    EXPECT_EQ(entity_get<Circle>(stored(e, reply["ids"][1])).radius, 3);
    // The form takes degrees and the entity holds radians, so 90 is stored as pi/2. The tolerance
    // allows for rounding in that conversion.
    EXPECT_NEAR(entity_get<Arc>(stored(e, reply["ids"][2])).end_angle, M_PI / 2, 1e-15);
    EXPECT_EQ(entity_get<PointEntity>(stored(e, reply["ids"][3])).location.y, 5);

    // One run made four entities, yet each undo takes back a single one: the counts go 3, 2, 1, 0.
    // The counter is unsigned, so the loop ends by the break at zero; a condition such as left >=
    // 0 would always hold and the counter would wrap round.
    for (std::uint32_t left = 3;; --left) {
        ASSERT_EQ(j(e.history().undo())["status"], "ok");
        EXPECT_EQ(e.drawing().entity_count(), left);
        if (left == 0) break;
    }
    EXPECT_FALSE(e.history().can_undo());
}

TEST(EngineLisp, ErrorsChangeNothingAndEvaluationAloneCreatesNothing) {
    CadEngine e;
    auto before = e.history().data_version();
    // The line form is sound and comes before the failing one, so the zero count below shows that
    // it was rolled back. The rollback must not show up as a redo step either.
    EXPECT_EQ(e.lisp().run_lisp("(line 0 0 1 1) (foo)"),
              R"({"message":"Undefined variable: foo","status":"error"})");
    // The sum is evaluated but its value does not appear in the reply, which reports created
    // entities only.
    EXPECT_EQ(e.lisp().run_lisp("(+ 1 2)"), R"({"created":0,"ids":[],"status":"ok"})");
    EXPECT_EQ(e.drawing().entity_count(), 0u);
    EXPECT_FALSE(e.history().can_undo());
    EXPECT_FALSE(e.history().can_redo());
    // The version may stay or rise here, but it must never go back.
    EXPECT_GE(e.history().data_version(), before);
}

TEST(EngineLisp, ShapeFormsWithNumbersNoDrawingHoldsAreRefusedNotBent) {
    // A negative radius, a number too large for a real (once read as 1 by splitting at the "e")
    // and one that overflows in an arc: the run answers an error and makes nothing at all.
    for (const char* program : {"(circle 0 0 -5)", "(line 0 0 1 1) (circle 0 0 1e309)",
                                "(arc 0 0 0 0 90)", "(line 0 0 -1e400 1)"}) {
        SCOPED_TRACE(program);
        CadEngine e;
        const auto reply = j(e.lisp().run_lisp(program));
        EXPECT_EQ(reply["status"], "error");
        EXPECT_NE(reply.value("message", "").find("bad argument"), std::string::npos);
        EXPECT_EQ(e.drawing().entity_count(), 0u);
        EXPECT_FALSE(e.history().can_undo());
    }
    CadEngine e;
    // Sound exponents in either case still read as one number: 2.5e1 is 25 and 1E2 is 100.
    const auto reply = j(e.lisp().run_lisp("(circle 0 0 2.5e1) (point 1E2 -3e-1)"));
    ASSERT_EQ(reply["created"], 2);
    EXPECT_EQ(entity_get<Circle>(stored(e, reply["ids"][0])).radius, 25.0);
    EXPECT_EQ(entity_get<PointEntity>(stored(e, reply["ids"][1])).location.x, 100.0);
}

TEST(EngineLisp, EntmakeAndEntmodRefuseValuesNoDrawingHolds) {
    CadEngine e;
    Linetype fence;
    fence.name = "FENCE";
    fence.elements = {10.0, -10.0};
    e.document().linetypes.insert_or_replace(fence);
    // Each program makes its circle first; a refusal undoes the whole program.
    const std::string make = "(setq c (entmake '((0 . \"CIRCLE\") (10 0.0 0.0 0.0) (40 . 2.0)))) ";
    struct Case {
        const char* program;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"(entmod (subst '(40 . -3.0) (assoc 40 (entget c)) (entget c)))",
         "Evaluation error: entmod: bad value: radius: must be greater than 0"},
        {"(entmod (append (entget c) '((62 . 300))))",
         "Evaluation error: entmod: bad value: colour number must lie in 0..256"},
        {"(entmod (append (entget c) '((6 . \"NO_SUCH\"))))",
         "Evaluation error: entmod: bad value: unknown linetype: NO_SUCH"},
        {"(entmake '((0 . \"LINE\") (10 0.0 0.0 0.0) (11 1.0 1.0 0.0) (62 . -4)))",
         "Evaluation error: entmake: bad value: colour number must lie in 0..256"},
        // A linetype the drawing's table defines beyond the nine named ones.
        {"(entmod (append (entget c) '((6 . \"fence\"))))", nullptr},
    };
    // The engine is shared by all the cases, so the count is taken afresh in each round. A refused
    // round must return to it even though its circle had been made before the bad form ran.
    for (const Case& t : cases) {
        SCOPED_TRACE(t.program);
        const auto count = e.drawing().entity_count();
        const auto reply = j(e.lisp().run_lisp(make + t.program));
        if (t.message) {
            EXPECT_EQ(reply["status"], "error");
            EXPECT_EQ(reply["message"], t.message);
            EXPECT_EQ(e.drawing().entity_count(), count);
        } else {
            EXPECT_EQ(reply["status"], "ok") << reply.dump();
        }
    }
    const auto circles = j(e.drawing().entities_by_type("CIRCLE"));
    // Four refused rounds and one accepted round leave exactly one circle, the last one.
    ASSERT_EQ(circles.size(), 1u);
    // The program wrote "fence" in lower case; the entity ends up with the spelling of the
    // linetype table.
    EXPECT_EQ(entity_props(stored(e, circles[0])).rare().linetype_name, "FENCE");
    EXPECT_EQ(entity_get<Circle>(stored(e, circles[0])).radius, 2.0);
}
