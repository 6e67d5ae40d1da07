// Pointer moves and clicks through object snap, tracking and the grid: what the pointer-move reply
// says and which point the running command is given.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cad/core/ids.h"
#include "engine_fixture.h"

namespace {

using namespace engine_test;

// Both parts are text because set_sysvar takes every value as text, numbers included.
struct Set {
    const char* name;
    const char* value;
};

// Applies the settings in order, so a later entry for the same name wins, and hands back the same
// engine. The replies of set_sysvar are not looked at.
CadEngine& with(CadEngine& e, const std::vector<Set>& vars) {
    for (const auto& v : vars) e.sysvars().set_sysvar(v.name, v.value);
    return e;
}

// The line a completed LINE click answered.
Line created_line(CadEngine& e, const json& reply) {
    // A reply without an entityId makes at() throw, which fails the test. This is why callers pass
    // the reply to the second click, the one that completes the line.
    const auto id = parse_entity_id(reply.at("entityId").get<std::string>());
    const auto* line = id ? entity_if<Line>(get_entity(std::as_const(e.document()), *id)) : nullptr;
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. On failure the
    // caller goes on with a default Line instead of a null pointer.
    EXPECT_NE(line, nullptr) << reply.dump();
    return line ? *line : Line{};
}

void expect_xy(const json& p, double x, double y) {
    EXPECT_NEAR(p.at("x").get<double>(), x, 1e-9) << p.dump();
    EXPECT_NEAR(p.at("y").get<double>(), y, 1e-9) << p.dump();
}

struct OsmodeCase {
    const char* name;
    std::optional<const char*> osmode;  // none: the new drawing's 33
    std::optional<const char*> type;    // the snap expected at (0.5, 0.4); none: no snap
    double x = 0.0;
    double y = 0.0;
};

// Each row puts the same cursor beside a line from (0, 0) to (10, 0). The start is about 0.64 away
// and the midpoint about 4.5, so the modes in OSMODE, not the distance, decide which one is found.
// The last row is the default 33 with 16384 added: the endpoint mode is still set, yet nothing may
// snap.
TEST(EnginePointer, MovesAndClicksSnapWithTheModesOfOsmode) {
    const std::vector<OsmodeCase> cases = {
        {"default endpoint and intersection", std::nullopt, "endpoint", 0, 0},
        {"OSMODE 4133", "4133", "endpoint", 0, 0},
        {"midpoint only", "2", "midpoint", 5, 0},
        {"OSMODE 0 snaps to nothing", "0", std::nullopt},
        {"the switched-off bit snaps to nothing", "16417", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per row, so neither settings nor acquired points carry over.
        CadEngine e;
        const EntityId id = add(e, new_line({0, 0, 0}, {10, 0, 0}));
        if (c.osmode) e.sysvars().set_sysvar("OSMODE", *c.osmode);

        const json move = j(e.commands().pointer_move(0.5, 0.4));
        EXPECT_EQ(move.at("found"), c.type.has_value());
        // Without a running LINE the clicks below would pick instead of giving points.
        ASSERT_TRUE(j(e.commands().begin_command("LINE"))["status"] == "ok");
        // The click is given the raw cursor, not the effective point of the move, so it has to
        // reach the same snap by itself.
        const json click = j(e.commands().click(0.5, 0.4, false));
        if (c.type) {
            // The whole object is compared, so a missing or an additional key fails too.
            EXPECT_EQ(move.at("snap"), (json{{"found", true},
                                             {"x", c.x},
                                             {"y", c.y},
                                             {"type", *c.type},
                                             {"entityId", id.to_string()}}));
            expect_xy(move.at("effective"), c.x, c.y);
            EXPECT_EQ(click.at("snap"), move.at("snap"));
        } else {
            EXPECT_TRUE(move.at("snap").is_null());
            expect_xy(move.at("effective"), 0.5, 0.4);
            EXPECT_TRUE(click.at("snap").is_null());
        }
        // (40, 30) is far from the line, so this move has no snap of its own and the band's first
        // end shows the point the click stored.
        const json band = j(e.commands().pointer_move(40, 30));
        expect_xy({{"x", band["rubberBand"]["x1"]}, {"y", band["rubberBand"]["y1"]}},
                  c.type ? c.x : 0.5, c.type ? c.y : 0.4);
        const Line drawn = created_line(e, j(e.commands().click(40, 30, false)));
        EXPECT_NEAR(drawn.start.x, c.type ? c.x : 0.5, 1e-9);
        EXPECT_NEAR(drawn.start.y, c.type ? c.y : 0.4, 1e-9);
    }
}

TEST(EnginePointer, TheCrossingOfTwoAcquiredPointsPullsMovesAndClicks) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 5, 0}));
    // An aperture of 10 pixels is 6.7 units here: (10, 5) still attracts from (10.5, 0.5), which
    // lies off its marker (half the aperture), so tracking may pull.
    e.view().set_view(1.5, 0, 0);
    e.commands().begin_command("LINE");
    EXPECT_EQ(j(e.commands().pointer_move(0.3, 0.2))["found"], true);   // acquires (0, 0)
    EXPECT_EQ(j(e.commands().pointer_move(10.2, 5.1))["found"], true);  // acquires (10, 5)

    // The horizontal through (0, 0) and the vertical through (10, 5) cross at (10, 0), about 0.7
    // from the cursor. The snap point is about 4.5 away: within the aperture of 6.7 but outside
    // the marker's 3.3.
    const json move = j(e.commands().pointer_move(10.5, 0.5));
    // (10, 5) is the snap there, but the crossing at (10, 0) lies nearer to the cursor.
    expect_xy(move.at("snap"), 10, 5);
    expect_xy(move.at("effective"), 10, 0);
    // A horizontal and a vertical for each of the two acquired points.
    EXPECT_EQ(move.at("trackingLines").size(), 4u);
    EXPECT_EQ(move.at("polarApplied"), false);
    EXPECT_EQ(j(e.snap().tracking_json())["trackingLines"], move.at("trackingLines"));

    // The start must be the crossing, not the snap that the move also reported.
    e.commands().click(10.5, 0.5, false);
    const Line drawn = created_line(e, j(e.commands().click(40, 40, false)));
    EXPECT_EQ(drawn.start, (Point3D{10, 0, 0}));
}

TEST(EnginePointer, PolarTrackingPullsAlongTheNearestMultipleOfPolarang) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {0, -10, 0}));
    with(e, {{"POLARMODE", "1"}, {"POLARANG", "45"}});
    e.commands().pointer_move(0.2, 0.3);  // acquires (0, 0)

    // The foot of the cursor on the 45 degree line through (0, 0) has both coordinates at (20 +
    // 20.8) / 2 = 20.4, about 0.57 away.
    const json move = j(e.commands().pointer_move(20, 20.8));
    EXPECT_EQ(move.at("found"), false);
    expect_xy(move.at("effective"), 20.4, 20.4);
    EXPECT_EQ(move.at("polarApplied"), true);
    std::vector<std::string> alignments;
    for (const auto& line : move.at("trackingLines")) alignments.push_back(line.at("alignment"));
    // One acquired point gives its two object tracking lines and 360 / 45 = 8 polar ones. The
    // order is checked as well.
    EXPECT_EQ(alignments,
              (std::vector<std::string>{"horizontal", "vertical", "polar:0.0", "polar:45.0",
                                        "polar:90.0", "polar:135.0", "polar:180.0", "polar:225.0",
                                        "polar:270.0", "polar:315.0"}));

    // Object tracking switched off: the acquired point no longer pulls.
    e.sysvars().set_sysvar("OTRACKMODE", "0");
    const json free = j(e.commands().pointer_move(20, 20.8));
    expect_xy(free.at("effective"), 20, 20.8);
    EXPECT_EQ(free.at("polarApplied"), false);
}

struct GridCase {
    const char* name;
    std::vector<Set> vars;
    double x, y;  // the cursor
    double want_x, want_y;
};

TEST(EnginePointer, GridSnapMovesTheCommandPoint) {
    const std::vector<GridCase> cases = {
        {"grid off", {}, 2.4, 3.6, 2.4, 3.6},
        {"unit 1 when absent", {{"SNAPMODE", "1"}}, 2.4, 3.6, 2, 4},
        {"unit and base",
         {{"SNAPMODE", "1"}, {"SNAPUNIT", "5"}, {"SNAPBASE_X", "1"}, {"SNAPBASE_Y", "1.0"}},
         8.9,
         -2.1,
         11,
         -4},
        {"SNAPBASEX is not the base",
         {{"SNAPMODE", "1"}, {"SNAPBASEX", "0.5"}, {"SNAPBASEY", "0.5"}},
         2.4,
         3.6,
         2,
         4},
        {"turned by SNAPANG",
         {{"SNAPMODE", "1"}, {"SNAPUNIT", "1.4142135623730951"}, {"SNAPANG", "45"}},
         1.1,
         0.9,
         1,
         1},
        {"isometric", {{"SNAPMODE", "33"}, {"SNAPISOPAIR", "1"}}, 0.1, 0.9, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CadEngine e;
        with(e, c.vars);
        expect_xy(j(e.commands().pointer_move(c.x, c.y)).at("effective"), c.want_x, c.want_y);
        e.commands().begin_command("LINE");
        e.commands().click(c.x, c.y, false);
        // The second point only completes the line; just the start is checked against the grid.
        const Line drawn = created_line(e, j(e.commands().click(c.x + 20, c.y + 30, false)));
        EXPECT_NEAR(drawn.start.x, c.want_x, 1e-9);
        EXPECT_NEAR(drawn.start.y, c.want_y, 1e-9);
    }
}

TEST(EnginePointer, ObjectSnapBeatsTheGridAndOrthoSquaresFromTheLastPoint) {
    CadEngine e;
    add(e, new_line({0.3, 0.3, 0}, {20.3, 7.3, 0}));
    with(e, {{"SNAPMODE", "1"}, {"ORTHOMODE", "1"}});
    // The grid alone would move x to 1. No command is running yet, so ortho has no last point to
    // square from.
    expect_xy(j(e.commands().pointer_move(0.6, 0.5)).at("effective"), 0.3, 0.3);

    e.commands().begin_command("LINE");
    e.commands().click(50.2, 50.4, false);  // the grid point (50, 50)
    // The cursor is 6.2 across and 1.4 up from (50, 50), so the larger offset keeps the line
    // horizontal: y stays 50 and x goes to the grid's 56.
    const json move = j(e.commands().pointer_move(56.2, 51.4));
    expect_xy(move.at("effective"), 56, 50);
    EXPECT_EQ(move.at("orthoApplied"), true);
    // The band must end at the adjusted point, not at the raw 56.2.
    EXPECT_EQ(move.at("rubberBand")["x2"], 56.0);
}

}  // namespace
