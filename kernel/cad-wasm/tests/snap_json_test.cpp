// The wire form of snapping: snap points, tracking lines and the pointer-move reply.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/entity_store.h"
#include "cad/wasm/snap_json.h"

namespace cad::wasm {
namespace {

using snap::SnapCandidate;
using snap::SnapState;
using K = snap::SnapKind;

TEST(SnapJson, Point) {
    SnapCandidate c{1.5, -2, core::EntityId::random(), 1, 1, K::ApparentIntersection};
    const auto j = snap_point_json(c);
    EXPECT_EQ(j["x"], 1.5);
    EXPECT_EQ(j["y"], -2.0);
    EXPECT_EQ(j["type"], "apparentIntersection");
    EXPECT_EQ(j["entityId"], c.entity_id.to_string());
    // Pins the reply to exactly four keys, so the candidate's other numbers stay out of the wire
    // form.
    EXPECT_EQ(j.size(), 4u);
    // No candidate becomes JSON null, not an object with found set to false; a hit carries found
    // as true.
    EXPECT_TRUE(found_snap_json(std::nullopt).is_null());
    EXPECT_EQ(found_snap_json(c)["found"], true);
}

TEST(TrackingLines, HorizontalVerticalAndPolarPerAcquiredPoint) {
    SnapState s;
    EXPECT_EQ(tracking_lines_json(s).dump(), R"({"trackingLines":[]})");

    s.acquired = {{1, 2, K::Endpoint}};
    auto j = tracking_lines_json(s)["trackingLines"];
    ASSERT_EQ(j.size(), 2u);
    // Each line runs 10000 units either way from the acquired point (1, 2), so x goes from 1 -
    // 10000 = -9999 to 1 + 10000 = 10001. The exact text also depends on the JSON library sorting
    // keys by name.
    EXPECT_EQ(j[0].dump(),
              R"({"alignment":"horizontal","fromX":-9999.0,"fromY":2.0,"toX":10001.0,"toY":2.0})");
    EXPECT_EQ(j[1].dump(),
              R"({"alignment":"vertical","fromX":1.0,"fromY":-9998.0,"toX":1.0,"toY":10002.0})");

    s.polar_on = true;
    s.polar_angle = 45.0;
    j = tracking_lines_json(s)["trackingLines"];
    // A 45 degree step adds 360 / 45 = 8 polar lines after the first two.
    ASSERT_EQ(j.size(), 2u + 8u);
    std::vector<std::string> alignments;
    for (const auto& line : j) alignments.push_back(line["alignment"]);
    EXPECT_EQ(alignments,
              (std::vector<std::string>{"horizontal", "vertical", "polar:0.0", "polar:45.0",
                                        "polar:90.0", "polar:135.0", "polar:180.0", "polar:225.0",
                                        "polar:270.0", "polar:315.0"}));
    // Index 3 is polar:45.0. It also passes through the point and runs 10000 both ways, so each
    // coordinate shifts by 10000 / sqrt(2).
    EXPECT_NEAR(j[3]["toX"].get<double>(), 1 + 10000 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(j[3]["fromY"].get<double>(), 2 - 10000 / std::sqrt(2.0), 1e-9);
}

TEST(PointerReply, Fields) {
    core::Document doc;
    const auto id = core::add_entity(doc, core::new_line({0, 0, 0}, {10, 0, 0}));
    SnapState state;
    auto r = snap::resolve_pointer(state, doc, {0.5, 0.4}, std::nullopt);
    auto j = pointer_reply_json(r, state);
    EXPECT_EQ(j["snap"].dump(), R"({"entityId":")" + id.to_string() +
                                    R"(","found":true,"type":"endpoint","x":0.0,"y":0.0})");
    EXPECT_EQ(j["found"], true);
    EXPECT_EQ(j["effective"].dump(), R"({"x":0.0,"y":0.0})");
    // Two lines mean this one call left a single acquired point in the state, which the reply
    // reads after resolving.
    EXPECT_EQ(j["trackingLines"].size(), 2u);
    EXPECT_EQ(j["orthoApplied"], false);
    EXPECT_EQ(j["polarApplied"], false);

    r = snap::resolve_pointer(state, doc, {40, 40}, std::nullopt);
    j = pointer_reply_json(r, state);
    EXPECT_TRUE(j["snap"].is_null());
    EXPECT_EQ(j["found"], false);
    // All six keys stay present when nothing snaps, so a reader can rely on them.
    EXPECT_EQ(j.size(), 6u);
}

}  // namespace
}  // namespace cad::wasm
