// The engine's snap queries: the fixed set of query_snap against the OSMODE set of the candidate
// listing, their JSON, the tracking lines, and the state a new drawing starts from.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {
namespace {

using nlohmann::json;

core::EntityId add_line(CadEngine& e, double x1, double y1, double x2, double y2) {
    return core::add_entity(e.document(), core::new_line({x1, y1, 0}, {x2, y2, 0}));
}

TEST(EngineSnap, QuerySnapUsesTheFixedSetWhateverOsmodeSays) {
    CadEngine e;
    const auto id = add_line(e, 0, 0, 10, 0);
    e.sysvars().set_sysvar("OSMODE", "0");
    EXPECT_EQ(json::parse(e.snap().query_snap(0.5, 0.5)), (json{{"found", true},
                                                                {"x", 0.0},
                                                                {"y", 0.0},
                                                                {"type", "endpoint"},
                                                                {"entityId", id.to_string()}}));
    EXPECT_EQ(e.snap().query_snap(50, 50), "null");
    EXPECT_EQ(json::parse(e.snap().query_snap_candidates(0.5, 0.5)),
              (json{{"candidates", json::array()}, {"count", 0}}));
}

TEST(EngineSnap, CandidatesFollowOsmodeRankedByScore) {
    CadEngine e;
    add_line(e, 0, 0, 8, 0);
    e.sysvars().set_sysvar("OSMODE", "514");  // midpoint and nearest
    const json reply = json::parse(e.snap().query_snap_candidates(4, 3));
    ASSERT_EQ(reply["count"], 2);
    // The midpoint scores 3·2, the nearest point (the same place) 3·4.
    EXPECT_EQ(reply["candidates"][0]["type"], "midpoint");
    EXPECT_EQ(reply["candidates"][1]["type"], "nearest");
    EXPECT_EQ(reply["candidates"][0].size(), 4u);
}

// The pointer's best point is the head of the candidate listing, under the same OSMODE, at
// every place: with equal scores the first generated, and null where the listing is empty.
TEST(EngineSnap, BestIsTheFirstCandidate) {
    CadEngine e;
    add_line(e, 0, 0, 8, 0);
    add_line(e, 4, -4, 4, 4);
    core::Polyline wave = core::new_polyline({}, false);
    for (int i = 0; i < 3000; ++i) wave.vertices.push_back({i * 0.01, (i % 2) * 0.01, 0});
    core::add_entity(e.document(), std::move(wave));
    struct Row {
        const char* osmode;
        double x, y;
    };
    for (Row row : {Row{"514", 4, 3}, Row{"1", 4, 3}, Row{"33", 4.2, 0.1}, Row{"0", 4, 3},
                    Row{"1", 50, 50}, Row{"9", 15, 0.02}, Row{"512", 29.5, 0.5}}) {
        SCOPED_TRACE(std::string(row.osmode) + " at " + std::to_string(row.x));
        e.sysvars().set_sysvar("OSMODE", row.osmode);
        const json list = json::parse(e.snap().query_snap_candidates(row.x, row.y));
        json first = list["candidates"].empty() ? json(nullptr) : list["candidates"][0];
        if (!first.is_null()) first["found"] = true;
        EXPECT_EQ(json::parse(e.snap().query_snap_best(row.x, row.y)), first);
    }
}

// The aperture is APERTURE screen pixels at every zoom: zoomed in, a point a few drawing units
// away no longer attracts; zoomed out, a farther one does.
TEST(EngineSnap, ApertureIsMeasuredInScreenPixels) {
    CadEngine e;
    add_line(e, 0, 0, 10, 0);
    struct Row {
        double scale;     // pixels per drawing unit
        double cursor_y;  // the cursor is this far above the end point (0, 0)
        bool found;
    };
    for (Row row : {Row{1, 9, true}, Row{1, 11, false}, Row{50, 0.15, true}, Row{50, 3, false},
                    Row{0.1, -90, true}}) {
        SCOPED_TRACE(row.scale);
        e.view().set_view(row.scale, 0, 0);
        EXPECT_EQ(json::parse(e.snap().query_snap(0.0, row.cursor_y)) != nullptr, row.found);
    }
    e.sysvars().set_sysvar("APERTURE", "20");
    e.view().set_view(1, 0, 0);
    EXPECT_NE(json::parse(e.snap().query_snap(0, 15)), nullptr);
}

TEST(EngineSnap, TrackingLinesOfTheAcquiredPointsUntilTheDrawingIsReplaced) {
    CadEngine e;
    EXPECT_EQ(e.snap().tracking_json(), R"({"trackingLines":[]})");
    e.snap().snap_state().acquired = {{1, 2, snap::SnapKind::Endpoint}};
    e.sysvars().set_sysvar("POLARMODE", "1");
    e.sysvars().set_sysvar("POLARANG", "45");
    e.snap().query_snap(100, 100);  // reads the settings of the moment
    EXPECT_EQ(json::parse(e.snap().tracking_json())["trackingLines"].size(), 10u);
    e.drawing().clear();
    EXPECT_EQ(e.snap().tracking_json(), R"({"trackingLines":[]})");
    EXPECT_FALSE(e.snap().snap_state().polar_on);
}

}  // namespace
}  // namespace cad::wasm
