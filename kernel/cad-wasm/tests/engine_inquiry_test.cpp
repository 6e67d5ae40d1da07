// DIVIDE and the inquiry commands through the engine: placement is one undo step, inquiries
// answer their text and change nothing.
#include <gtest/gtest.h>

#include "engine_fixture.h"

using namespace engine_test;

TEST(EngineInquiry, DividePlacesAllItsPointsAsOneUndoStep) {
    CadEngine e;
    const EntityId line = add(e, new_line({0, 0, 0}, {10, 0, 0}));
    EXPECT_EQ(j(e.begin_command("DIVIDE " + line.to_string()))["status"], "ok");
    const json r = j(e.enter_text("5"));
    EXPECT_NE(r["status"], "error") << r.dump();
    EXPECT_EQ(e.entity_count(), 5u);
    EXPECT_EQ(j(e.undo())["status"], "ok");
    EXPECT_EQ(e.entity_count(), 1u);
    EXPECT_EQ(j(e.redo())["status"], "ok");
    EXPECT_EQ(e.entity_count(), 5u);
}

TEST(EngineInquiry, ListAndMeasureGeomAnswerText) {
    CadEngine e;
    const EntityId c = add(e, new_circle({0, 0, 0}, 1));
    const auto version = e.data_version();
    j(e.begin_command("LIST " + c.to_string()));
    const json listed = j(e.enter_text(""));
    EXPECT_NE(listed.dump().find("半径: 1.0000"), std::string::npos) << listed.dump();
    j(e.begin_command("MEASUREGEOM"));
    j(e.enter_text("D"));
    j(e.click(0, 0, false));
    const json measured = j(e.click(3, 4, false));
    EXPECT_NE(measured.dump().find("距离 = 5.0000"), std::string::npos) << measured.dump();
    EXPECT_EQ(e.data_version(), version);
    EXPECT_EQ(e.entity_count(), 1u);
}
