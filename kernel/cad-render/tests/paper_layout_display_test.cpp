// A paper layout on screen: its own entities, and the model only through its viewports, placed
// by each viewport's centre, view and scale, clipped to the window, in all three list forms.
#include <gtest/gtest.h>

#include <algorithm>

#include "cad/core/change_journal.h"
#include "cad/core/layout.h"
#include "cad/render/display_list.h"
#include "render_fixture.h"

using namespace render_test;
using namespace cad::render;
using nlohmann::json;

namespace {

struct Sheet {
    Document doc = new_document();
    LayoutId layout = 0;
    EntityId model_line, paper_line, viewport;
    std::string vp_text;
};

// A model line from (0,0) to (1000,500), a paper line, and one 1:10 viewport 200 x 100 at
// (200,150) looking at (500,250).
Sheet make_sheet() {
    Sheet s;
    s.layout = std::get<LayoutId>(
        add_layout(cad::core::edit_member<&cad::core::Document::layouts>(s.doc), "Sheet"));
    s.model_line = add(s.doc, new_line({0, 0, 0}, {1000, 500, 0}));
    Line border = new_line({0, 0, 0}, {400, 0, 0});
    border.props.space = Space::paper(s.layout);
    s.paper_line = add(s.doc, border);
    ViewportEntity vp;
    vp.props = new_entity_properties();
    vp.props.space = Space::paper(s.layout);
    vp.id = 2;
    vp.center = {200, 150, 0};
    vp.width = 200;
    vp.height = 100;
    vp.view_center = {500, 250, 0};
    vp.view_height = 1000;
    s.viewport = add(s.doc, vp);
    s.vp_text = "vp:" + s.viewport.to_string();
    (void)set_current_layout(cad::core::edit_member<&cad::core::Document::layouts>(s.doc),
                             s.layout);
    return s;
}

std::vector<json> items_with_prefix(const json& list, const std::string& prefix) {
    std::vector<json> out;
    for (const auto& item : list) {
        const std::string id = item.contains("m") ? item["m"]["id"] : item["id"];
        if (id.starts_with(prefix)) out.push_back(item);
    }
    return out;
}

}  // namespace

TEST(PaperLayoutDisplay, TheModelShowsOnlyThroughViewportsAtTheirScale) {
    Sheet s = make_sheet();
    const json list = json::parse(display_list_json(s.doc));
    // The paper line, the viewport's frame and the model line seen through it; never the model
    // line itself at 1:1.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["id"], s.paper_line.to_string());
    EXPECT_EQ(list[1]["id"], s.viewport.to_string());
    const json& seen = list[2];
    EXPECT_EQ(seen["id"], s.vp_text + ":" + s.model_line.to_string());
    EXPECT_EQ(seen["insert_id"], s.vp_text);
    // (500,250) lands on the viewport's centre; 1000 model units become 100 on paper.
    EXPECT_DOUBLE_EQ(seen["x1"].get<double>(), 150.0);
    EXPECT_DOUBLE_EQ(seen["y1"].get<double>(), 125.0);
    EXPECT_DOUBLE_EQ(seen["x2"].get<double>(), 250.0);
    EXPECT_DOUBLE_EQ(seen["y2"].get<double>(), 175.0);
    const json& clip = seen["clip_boundary"];
    EXPECT_EQ(clip["type"], "rectangular");
    EXPECT_EQ(clip["vertices"][0], (json{{"x", 100.0}, {"y", 100.0}}));
    EXPECT_EQ(clip["vertices"][1], (json{{"x", 300.0}, {"y", 200.0}}));

    // The binary lists carry the same placed item.
    for (bool fast : {false, true}) {
        auto b = read_binary(
            (fast ? display_list_binary_fast(s.doc) : display_list_binary(s.doc)).to_bytes());
        ASSERT_EQ(b.n, 3u) << fast;
        const auto placed = items_with_prefix(b.records, s.vp_text);
        ASSERT_EQ(placed.size(), 1u) << fast;
        EXPECT_EQ(placed[0]["m"]["insert_id"], s.vp_text);
    }

    // Back in the Model layout the model line shows as itself and the paper does not show.
    (void)set_current_layout(cad::core::edit_member<&cad::core::Document::layouts>(s.doc), 0);
    const json model = json::parse(display_list_json(s.doc));
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model[0]["id"], s.model_line.to_string());
    EXPECT_EQ(model[0]["x2"], 1000.0);
}

// Viewport 1 of a layout is the sheet itself: drawing its frame put a dashed rectangle around
// every paper layout.
TEST(PaperLayoutDisplay, TheSheetsOwnViewportDrawsNoFrame) {
    Sheet s = make_sheet();
    ViewportEntity sheet;
    sheet.props = new_entity_properties();
    sheet.props.space = Space::paper(s.layout);
    sheet.id = 1;
    sheet.center = {150, 100, 0};
    sheet.width = 300;
    sheet.height = 200;
    sheet.view_center = {150, 100, 0};
    sheet.view_height = 200;
    const EntityId own = add(s.doc, sheet);
    const json list = json::parse(display_list_json(s.doc));
    ASSERT_EQ(list.size(), 3u);
    for (const auto& item : list) EXPECT_NE(item["id"], own.to_string());
    EXPECT_TRUE(items_with_prefix(list, "vp:" + own.to_string()).empty());
    for (bool fast : {false, true}) {
        auto b = read_binary(
            (fast ? display_list_binary_fast(s.doc) : display_list_binary(s.doc)).to_bytes());
        EXPECT_EQ(b.n, 3u) << fast;
    }
}

TEST(PaperLayoutDisplay, ViewportStatesAndReferencesSeenThroughIt) {
    struct Case {
        const char* name;
        void (*change)(Sheet&);
        std::size_t frames, placed;
    };
    const Case cases[] = {
        {"plain", [](Sheet&) {}, 1, 1},
        {"off",
         [](Sheet& s) {
             entity_get<ViewportEntity>(*get_entity(s.doc, s.viewport)).viewport_on = false;
         },
         1, 0},
        {"no view",
         [](Sheet& s) {
             entity_get<ViewportEntity>(*get_entity(s.doc, s.viewport)).view_height = 0;
         },
         1, 0},
        {"layer off",
         [](Sheet& s) {
             auto& vp = entity_get<ViewportEntity>(*get_entity(s.doc, s.viewport));
             vp.props.layer = add_layer(s.doc, "Frames");
             s.doc.layers.get("Frames")->visible = false;
         },
         0, 1},
        {"layer frozen",
         [](Sheet& s) {
             auto& vp = entity_get<ViewportEntity>(*get_entity(s.doc, s.viewport));
             vp.props.layer = add_layer(s.doc, "Frames");
             s.doc.layers.get("Frames")->frozen = true;
         },
         0, 0},
        {"frozen in viewport",
         [](Sheet& s) {
             entity_get<ViewportEntity>(*get_entity(s.doc, s.viewport))
                 .frozen_layers.push_back(layer0(s.doc));
         },
         1, 0},
    };
    for (const Case& c : cases) {
        Sheet s = make_sheet();
        c.change(s);
        const json list = json::parse(display_list_json(s.doc));
        std::size_t frames = 0;
        for (const auto& item : list) frames += item["id"] == s.viewport.to_string();
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(items_with_prefix(list, s.vp_text).size(), c.placed) << c.name;
    }

    // A model block reference shows through the viewport with ids unique per viewport.
    Sheet s = make_sheet();
    define_block(s.doc, "B", {on0(s.doc, new_line({0, 0, 0}, {10, 0, 0}))});
    const EntityId ref = add(s.doc, new_block_entity("B", {500, 250, 0}, {}));
    const json list = json::parse(display_list_json(s.doc));
    const auto placed = items_with_prefix(list, s.vp_text + ":" + ref.to_string() + ":");
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]["insert_id"], s.vp_text);
    EXPECT_DOUBLE_EQ(placed[0]["x1"].get<double>(), 200.0);
    EXPECT_DOUBLE_EQ(placed[0]["x2"].get<double>(), 201.0);
}

// A clipped reference seen through a viewport keeps its own boundary: its members form a group
// cut to the boundary placed on the paper and to the window at once; a reference clipped wholly
// outside the window shows nothing.
TEST(PaperLayoutDisplay, AClippedReferenceIsCutByItsBoundaryAndTheWindow) {
    Sheet s = make_sheet();
    define_block(s.doc, "B", {on0(s.doc, new_line({-400, 0, 0}, {400, 0, 0}))});
    BlockEntity clipped = new_block_entity("B", {500, 250, 0}, {});
    // Model (300, 200) .. (2000, 300) lands on paper at (180, 145) .. (350, 155): past the
    // window's right edge at x = 300, inside it otherwise.
    clipped.edit_rare().clip_boundary = {
        {300, 200, 0}, {2000, 200, 0}, {2000, 300, 0}, {300, 300, 0}};
    const EntityId ref = add(s.doc, clipped);
    const json list = json::parse(display_list_json(s.doc));
    const auto placed = items_with_prefix(list, s.vp_text + ":" + ref.to_string() + ":");
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]["insert_id"], s.vp_text + ":" + ref.to_string());
    const json& clip = placed[0]["clip_boundary"];
    EXPECT_EQ(clip["type"], "polygonal");
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& v : clip["vertices"]) {
        x0 = std::min(x0, v["x"].get<double>()), x1 = std::max(x1, v["x"].get<double>());
        y0 = std::min(y0, v["y"].get<double>()), y1 = std::max(y1, v["y"].get<double>());
    }
    EXPECT_DOUBLE_EQ(x0, 180.0);
    EXPECT_DOUBLE_EQ(x1, 300.0);
    EXPECT_DOUBLE_EQ(y0, 145.0);
    EXPECT_DOUBLE_EQ(y1, 155.0);
    // The model line itself still groups under the window alone.
    for (const auto& item : items_with_prefix(list, s.vp_text + ":" + s.model_line.to_string()))
        EXPECT_EQ(item["insert_id"], s.vp_text);

    auto& far = entity_get<BlockEntity>(*get_entity(s.doc, ref));
    far.edit_rare().clip_boundary = {{5000, 5000, 0}, {6000, 6000, 0}};
    const json none = json::parse(display_list_json(s.doc));
    EXPECT_TRUE(items_with_prefix(none, s.vp_text + ":" + ref.to_string() + ":").empty());
}

TEST(PaperLayoutDisplay, ChangesToTheModelOrAViewportResyncInAPaperLayout) {
    Sheet s = make_sheet();
    const auto resyncs = [&](const EntityId& id) {
        return json::parse(display_delta_json(s.doc, {id}, 7))["fullResync"].get<bool>();
    };
    EXPECT_TRUE(resyncs(s.model_line));
    EXPECT_TRUE(resyncs(s.viewport));
    EXPECT_FALSE(resyncs(s.paper_line));
    (void)set_current_layout(cad::core::edit_member<&cad::core::Document::layouts>(s.doc), 0);
    EXPECT_FALSE(resyncs(s.model_line));
}

// Kept TRACE and LEADER records are drawn in the space they belong to: a paper-space one in its
// layout only, a model-space one in the model and, in a layout, only through its viewports.
TEST(PaperLayoutDisplay, KeptRecordsShowInTheirOwnSpace) {
    Sheet s = make_sheet();
    auto kept = [&](std::uint64_t handle, bool paper) {
        ForeignEntity f;
        f.kind = "TRACE";
        f.handle = handle;
        f.layout = paper ? s.layout : 0;
        f.pairs = {{8, "0"},    {10, "500"}, {20, "250"}, {11, "510"}, {21, "250"},
                   {12, "500"}, {22, "260"}, {13, "510"}, {23, "260"}};
        if (paper) f.pairs.insert(f.pairs.begin(), {67, "1"});
        cad::core::edit_member<&cad::core::Document::foreign_entities>(s.doc).push_back(
            std::move(f));
    };
    kept(0x70, false);
    kept(0x71, true);
    // A paper record read without its layout named belongs to the first paper layout.
    kept(0x72, true);
    cad::core::edit_member<&cad::core::Document::foreign_entities>(s.doc).back().layout = 0;

    auto kept_ids = [](const json& list) {
        std::vector<std::string> out;
        for (const auto& item : list) {
            const std::string id = item["id"];
            if (id.find("kept-") != std::string::npos) out.push_back(id);
        }
        return out;
    };
    const json paper = json::parse(display_list_json(s.doc));
    EXPECT_EQ(kept_ids(paper),
              (std::vector<std::string>{s.vp_text + ":kept-112", "kept-113", "kept-114"}));
    // Through the 1:10 viewport the model trace lands on the viewport's centre, a tenth the size.
    const auto through = items_with_prefix(paper, s.vp_text + ":kept-");
    ASSERT_EQ(through.size(), 1u);
    const json& seen = through[0];
    EXPECT_EQ(seen["type"], "Solid");
    EXPECT_EQ(seen["insert_id"], s.vp_text);
    for (bool fast : {false, true}) {
        const auto b = read_binary(fast ? display_list_binary_fast(s.doc).to_bytes()
                                        : display_list_binary(s.doc).to_bytes());
        EXPECT_EQ(b.n, paper.size()) << fast;
    }

    (void)set_current_layout(cad::core::edit_member<&cad::core::Document::layouts>(s.doc), 0);
    EXPECT_EQ(kept_ids(json::parse(display_list_json(s.doc))),
              (std::vector<std::string>{"kept-112"}));
}

// A dimension made in the drawing and seen at 1:10 read a tenth of its length ("100" shown as
// "10"), with arrowheads and text a tenth of the size the style asks for on the paper measured
// again; it reads its model value with its model picture scaled by the viewport.
TEST(PaperLayoutDisplay, ADimensionSeenThroughAViewportReadsItsModelValue) {
    Sheet s = make_sheet();
    const EntityId dim =
        add(s.doc, new_dimension(DimLinear{{400, 250, 0}, {500, 250, 0}}, {450, 270, 0}));
    (void)set_current_layout(cad::core::edit_member<&cad::core::Document::layouts>(s.doc), 0);
    json model;
    for (const auto& item : json::parse(display_list_json(s.doc)))
        if (item["id"] == dim.to_string()) model = item;
    (void)set_current_layout(cad::core::edit_member<&cad::core::Document::layouts>(s.doc),
                             s.layout);
    json seen;
    for (const auto& item : json::parse(display_list_json(s.doc)))
        if (item["id"] == s.vp_text + ":" + dim.to_string()) seen = item;
    ASSERT_TRUE(model.is_object() && seen.is_object());
    EXPECT_DOUBLE_EQ(seen["measurement"].get<double>(), 100.0);
    ASSERT_EQ(seen["picTexts"].size(), model["picTexts"].size());
    EXPECT_EQ(seen["picTexts"][0]["text"], "100");
    EXPECT_NEAR(seen["picTexts"][0]["height"].get<double>(),
                model["picTexts"][0]["height"].get<double>() / 10, 1e-12);
    // The text stands where the model's stands, placed by the viewport's map.
    EXPECT_NEAR(seen["picTexts"][0]["x"].get<double>(),
                200 + (model["picTexts"][0]["x"].get<double>() - 500) / 10, 1e-9);
    const auto& mf = model["picFills"];
    const auto& sf = seen["picFills"];
    ASSERT_EQ(sf.size(), mf.size());
    ASSERT_GE(sf.size(), 12u) << "two arrowheads";
    for (std::size_t i = 0; i < sf.size(); i += 2) {
        EXPECT_NEAR(sf[i].get<double>(), 200 + (mf[i].get<double>() - 500) / 10, 1e-9);
        EXPECT_NEAR(sf[i + 1].get<double>(), 150 + (mf[i + 1].get<double>() - 250) / 10, 1e-9);
    }
}
