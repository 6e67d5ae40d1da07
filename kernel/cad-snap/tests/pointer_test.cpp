// The pointer handler's resolution: grid snap (rectangular, turned, isometric), ortho, their
// place after object snap and tracking, and the pointer-move reply fields.
#include <gtest/gtest.h>
#include "cad/core/change_journal.h"

#include "cad/snap/pointer.h"
#include "snap_fixture.h"

namespace cad::snap {
namespace {

using namespace cad::snap::testing;

// One row: the variables to set, the cursor, and the point the grid should give. A variable that
// is not listed stays absent, so the row also tests its default.
struct GridCase {
    const char* name;
    std::vector<std::pair<const char*, core::SysVarValue>> vars;
    core::Point2D cursor;
    core::Point2D want;
};

// With unit 5 and base (1, 1), x = 8.9 is 1.58 units from the base, rounds to 2 and gives 11; y =
// -2.1 is -0.62 units, rounds to -1 and gives -4. In the turned case (1.1, 0.9) lies one unit of
// √2 along the 45-degree axis and about 0.14 across it, which gives (1, 1).
TEST(GridSnap, LatticePoints) {
    // The isometric lattice has points at (c30, 0.5) and (0, 1). Steps along the 30 and -30 degree
    // axes add up to (2 * c30, 0), the point across a cell. SNAPMODE 33 is the on bit 1 plus the
    // isometric bit 32.
    const double c30 = std::cos(deg(30));
    const std::vector<GridCase> cases = {
        {"off by default", {}, {2.4, 3.6}, {2.4, 3.6}},
        {"unit 1.0 when absent", {{"SNAPMODE", std::int64_t{1}}}, {2.4, 3.6}, {2, 4}},
        {"unit and base",
         {{"SNAPMODE", std::int64_t{1}},
          {"SNAPUNIT", 5.0},
          {"SNAPBASE_X", 1.0},
          {"SNAPBASE_Y", 1.0}},
         {8.9, -2.1},
         {11, -4}},
        {"the names without underscore are not read",
         {{"SNAPMODE", std::int64_t{1}}, {"SNAPBASEX", 0.5}, {"SNAPBASEY", 0.5}},
         {2.4, 3.6},
         {2, 4}},
        {"a whole-number unit",
         {{"SNAPMODE", std::int64_t{1}}, {"SNAPUNIT", std::int64_t{2}}},
         {2.9, -3.1},
         {2, -4}},
        {"turned by SNAPANG degrees",
         {{"SNAPMODE", std::int64_t{1}}, {"SNAPUNIT", std::sqrt(2.0)}, {"SNAPANG", 45.0}},
         {1.1, 0.9},
         {1, 1}},
        {"a unit of 0 leaves the grid off",
         {{"SNAPMODE", std::int64_t{1}}, {"SNAPUNIT", 0.0}},
         {2.4, 3.6},
         {2.4, 3.6}},
        {"a negative unit leaves the grid off",
         {{"SNAPMODE", std::int64_t{1}}, {"SNAPUNIT", -1.0}},
         {2.4, 3.6},
         {2.4, 3.6}},
        {"isometric: on a 30-degree axis",
         {{"SNAPMODE", std::int64_t{33}}},
         {0.8, 0.45},
         {c30, 0.5}},
        {"isometric: on the vertical", {{"SNAPMODE", std::int64_t{33}}}, {0.1, 0.9}, {0, 1}},
        {"isometric: across a cell", {{"SNAPMODE", std::int64_t{33}}}, {1.6, 0.1}, {2 * c30, 0}},
        {"isometric: every plane has the same lattice",
         {{"SNAPMODE", std::int64_t{33}}, {"SNAPISOPAIR", std::int64_t{2}}},
         {1.6, 0.1},
         {2 * c30, 0}},
        {"isometric bit alone is not on",
         {{"SNAPMODE", std::int64_t{32}}},
         {0.8, 0.45},
         {0.8, 0.45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::SysVars vars;
        // Written straight into the map so that the stored type is the one in the table: the
        // whole-number unit must arrive as an integer, not as a real.
        for (const auto& [name, value] : c.vars) vars.values[name] = value;
        const core::Point2D got = apply_grid_snap(read_grid_snap(vars), c.cursor);
        EXPECT_NEAR(got.x, c.want.x, 1e-9);
        EXPECT_NEAR(got.y, c.want.y, 1e-9);
    }
}

// Pairs 0, 1 and 2 give 30, 150 and 270 degrees; an absent or out-of-range pair falls back to 30.
// SNAPMODE is not set here, so the angle is filled in even while the grid is off.
TEST(GridSnap, IsometricPlaneAngles) {
    struct Row {
        std::optional<std::int64_t> pair;
        double angle;
    };
    for (Row row :
         {Row{std::nullopt, 30}, Row{0, 30}, Row{1, 150}, Row{2, 270}, Row{3, 30}, Row{-1, 30}}) {
        core::SysVars vars;
        if (row.pair) vars.set_sysvar_int("SNAPISOPAIR", *row.pair);
        EXPECT_EQ(read_grid_snap(vars).iso_angle, row.angle);
    }
}

// From (0, 0), (4, 3) is farther along x and keeps x. The last case starts at (2, 2): the offsets
// are 1 and 7, so y is kept and x comes from the base point, not from zero.
TEST(Ortho, SquaresToTheNearerAxisVerticalOnATie) {
    EXPECT_EQ(ortho_project({4, 3}, {0, 0}), (core::Point2D{4, 0}));
    EXPECT_EQ(ortho_project({3, 3}, {0, 0}), (core::Point2D{0, 3}));
    EXPECT_EQ(ortho_project({1, -5}, {2, 2}), (core::Point2D{2, -5}));
}

// Drawing and state are shared by all calls in a test, so variables set and points acquired
// earlier still apply to later calls.
struct Pointer : ::testing::Test {
    Drawing d;
    SnapState state;
    void set(const char* name, std::int64_t v) {
        core::edit_member<&core::Document::sys_vars>(d.doc).set_sysvar_int(name, v);
    }
    // Here last is the point ortho squares from; left out, there is none.
    PointerResolution at(double x, double y, std::optional<core::Point2D> last = std::nullopt) {
        return resolve_pointer(state, d.doc, {x, y}, last);
    }
};

TEST_F(Pointer, ObjectSnapDecidesAloneOverGridAndOrtho) {
    set("SNAPMODE", 1);
    set("ORTHOMODE", 1);
    d.line(0.3, 0.3, 20.3, 7.3);
    const auto r = at(0.6, 0.5, core::Point2D{-10, -10});
    ASSERT_TRUE(r.snap);
    // Exact equality shows that nothing moved the endpoint afterwards: the grid would have given
    // whole numbers, and ortho would have put one coordinate at -10.
    EXPECT_EQ(r.effective, (core::Point2D{0.3, 0.3}));
    EXPECT_FALSE(r.grid_applied);
    EXPECT_FALSE(r.ortho_applied);
}

TEST_F(Pointer, GridThenOrthoFromTheLastPoint) {
    set("SNAPMODE", 1);
    set("ORTHOMODE", 1);
    // The grid rounds (5.2, 1.4) to (5, 1); seen from (0, 0) that is farther along x, so ortho
    // drops y to 0.
    auto r = at(5.2, 1.4, core::Point2D{0, 0});
    EXPECT_EQ(r.effective, (core::Point2D{5, 0}));
    EXPECT_TRUE(r.grid_applied);
    EXPECT_TRUE(r.ortho_applied);

    r = at(5.2, 1.4);  // nothing to square to
    EXPECT_EQ(r.effective, (core::Point2D{5, 1}));
    EXPECT_FALSE(r.ortho_applied);
}

TEST_F(Pointer, TrackingPullDecidesAloneAndReportsPolar) {
    set("SNAPMODE", 1);
    set("POLARMODE", 1);
    core::edit_member<&core::Document::sys_vars>(d.doc).set_sysvar_real("POLARANG", 45.0);
    state.acquired = {{0, 0, SnapKind::Endpoint}};
    auto r = at(5, 5.5);
    // The foot on the 45-degree line is kept as it is; the grid, though on, would have rounded it
    // to a whole number.
    EXPECT_NEAR(r.effective.x, 5.25, 1e-9);
    EXPECT_TRUE(r.polar_applied);
    EXPECT_FALSE(r.grid_applied);

    // The horizontal of (0, 0) is 1.4 away and pulls, so y becomes 0 and x stays at 30.2,
    // unrounded. The polar flag stays false because the horizontal did the pulling.
    r = at(30.2, 1.4);
    EXPECT_EQ(r.effective, (core::Point2D{30.2, 0}));
    EXPECT_FALSE(r.polar_applied);
}

TEST_F(Pointer, SnapsWithTheRunningModesOfOsmodeWhileTrackingKeepsTheFixedSet) {
    d.line(0, 0, 10, 0);
    struct Row {
        std::optional<std::int64_t> osmode;
        std::optional<SnapKind> kind;
    };
    // The row without OSMODE must come first: the drawing is shared by all rows, so a value once
    // set stays for those after it. In the last row bit 16384 switches snapping off although the
    // endpoint bit is set.
    for (Row row :
         {Row{std::nullopt, SnapKind::Endpoint}, Row{1, SnapKind::Endpoint},
          Row{2, SnapKind::Midpoint}, Row{0, std::nullopt}, Row{16384 + 1, std::nullopt}}) {
        SCOPED_TRACE(row.osmode.value_or(-1));
        if (row.osmode) set("OSMODE", *row.osmode);
        // A new state for each row, so that no point acquired in one row pulls in the next.
        SnapState fresh;
        const auto r = resolve_pointer(fresh, d.doc, {0.5, 0.4}, std::nullopt);
        ASSERT_EQ(r.snap.has_value(), row.kind.has_value());
        if (row.kind) {
            EXPECT_EQ(r.snap->kind, *row.kind);
        }
        // Holds in every row, even where OSMODE selects the midpoint or turns snapping off.
        EXPECT_EQ(resolve_tracking_point(fresh, 0.5, 0.4, d.doc).snap->kind, SnapKind::Endpoint);
    }
}

}  // namespace
}  // namespace cad::snap
