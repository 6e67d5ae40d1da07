// What multileaders, multilines and helices of real files show in the display list: leader
// lines from the arrowhead to the dogleg's end, a multileader's block with its attribute value,
// multiline elements at their style's offsets with their own linetypes and caps.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "cad/dxf/reader.h"
#include "cad/render/display_list.h"
#include "render_fixture.h"

using namespace render_test;
using namespace cad::render;
using nlohmann::json;

namespace {

Document parts_fixture(const std::string& name) {
    std::ifstream in(std::string(VEXLORA_FIXTURES_DIR) + "/dxf/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto result = cad::dxf::read_dxf_document(text.str());
    EXPECT_TRUE(result.ok());
    return std::move(result.value().document);
}

const json* item_with_handle(const json& list, std::uint64_t handle) {
    // Attribute items carry no handle at all: look the key up rather than index a const value.
    for (const auto& item : list) {
        const auto h = item.find("handle");
        if (h != item.end() && h->is_number() && h->get<std::uint64_t>() == handle) return &item;
    }
    return nullptr;
}

json parts_of(const json& list, const std::string& owner) {
    json out = json::array();
    for (const auto& item : list) {
        if (item.value("insert_id", "") == owner && item["id"] != owner) out.push_back(item);
    }
    return out;
}

using Path = std::vector<std::pair<double, double>>;

Path path_of(const json& points) {
    Path out;
    for (const auto& p : points) out.emplace_back(p["x"].get<double>(), p["y"].get<double>());
    return out;
}

void expect_path(const Path& got, const Path& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-6) << "point " << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-6) << "point " << i;
    }
}

}  // namespace

TEST(MultileaderPicture, LeaderLinesRunFromTheArrowheadToTheDoglegEnd) {
    const json list = list_of(parts_fixture("r2013_leaders_mleaders_mlines.dxf"));
    struct Case {
        std::uint64_t handle;
        std::vector<Path> leaders;
    };
    const double lx = -19.626607372481786;
    const std::vector<Case> cases = {
        // Two lines to one landing, the dogleg 8 units on to the right.
        {0x95, {{{100, 0}, {120, 28.5}, {128, 28.5}}, {{90, 10}, {120, 28.5}, {128, 28.5}}}},
        // The dogleg pointing left.
        {0x96, {{{0, 0}, {lx, -21.5}, {lx - 8, -21.5}}}},
        {0x9C, {{{30, 20}, {47, 100}, {55, 100}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        const json* item = item_with_handle(list, c.handle);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ((*item)["type"], "MLeader");
        const json& leaders = (*item)["geometry"]["leaders"];
        ASSERT_EQ(leaders.size(), c.leaders.size());
        for (std::size_t k = 0; k < c.leaders.size(); ++k) {
            expect_path(path_of(leaders[k]["vertices"]), c.leaders[k]);
            EXPECT_EQ(leaders[k]["arrow"]["x"], c.leaders[k][0].first);
        }
    }
}

TEST(MultileaderPicture, BlockContentIsListedWithItsAttributeValue) {
    const json list = list_of(parts_fixture("r2013_leaders_mleaders_mlines.dxf"));
    const json* mleader = item_with_handle(list, 0x9C);
    ASSERT_NE(mleader, nullptr);
    const json parts = parts_of(list, (*mleader)["id"]);
    // The balloon block: its circle placed at the content's position, and the value the
    // multileader gives the block's attribute (its definition itself is not drawn).
    ASSERT_EQ(parts.size(), 2u) << parts.dump();
    EXPECT_EQ(parts[0]["type"], "Circle");
    EXPECT_EQ(parts[0]["cx"], 60);
    EXPECT_EQ(parts[0]["cy"], 100);
    EXPECT_EQ(parts[0]["r"], 5);
    EXPECT_EQ(parts[0]["layer"], "ANNO") << "a member on layer 0 takes the multileader's layer";
    EXPECT_EQ(parts[1]["type"], "Text");
    EXPECT_EQ(parts[1]["text"], "7");
    EXPECT_EQ(parts[1]["x"], 60);
    EXPECT_EQ(parts[1]["y"], 100);
    EXPECT_EQ(parts[1]["height"], 4);
}

TEST(MultilinePicture, ElementsLieAtTheStyleOffsetsWithTheirCaps) {
    const Document doc = parts_fixture("r2013_leaders_mleaders_mlines.dxf");
    const json list = list_of(doc);

    // WALL3: elements 120 (red), 0 (dashed), -120 (red), top-justified so that the path is the
    // first line; square caps at both ends.
    const json* wall = item_with_handle(list, 0xA1);
    ASSERT_NE(wall, nullptr);
    EXPECT_TRUE(wall->at("geometry")["offsets"].empty()) << "drawn by its parts alone";
    const json parts = parts_of(list, (*wall)["id"]);
    ASSERT_EQ(parts.size(), 7u) << parts.dump();
    const std::vector<Path> elements = {
        {{0, 200}, {300, 200}, {300, 400}},
        {{0, 80}, {420, 80}, {420, 400}},
        {{0, -40}, {540, -40}, {540, 400}},
    };
    for (std::size_t k = 0; k < elements.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(parts[k]["type"], "Polyline");
        expect_path(path_of(parts[k]["vertices"]), elements[k]);
    }
    EXPECT_EQ(parts[0]["color"], "#FF0000");
    EXPECT_EQ(parts[1]["linetype"], "dashed");
    EXPECT_EQ(parts[2]["linetype"], "continuous");
    // Each square cap runs from both outermost lines to the middle, in their looks.
    const std::vector<Path> caps = {{{0, 200}, {0, 80}},
                                    {{0, -40}, {0, 80}},
                                    {{300, 400}, {420, 400}},
                                    {{540, 400}, {420, 400}}};
    for (std::size_t k = 0; k < caps.size(); ++k) {
        SCOPED_TRACE(k);
        const json& cap = parts[3 + k];
        EXPECT_EQ(cap["type"], "Line");
        EXPECT_EQ(cap["color"], "#FF0000");
        expect_path({{cap["x1"], cap["y1"]}, {cap["x2"], cap["y2"]}}, caps[k]);
    }

    // The standard style at scale 20 on a closed square: two closed lines 20 apart, mitred at
    // every corner, the first one on the path.
    const json* room = item_with_handle(list, 0xA2);
    ASSERT_NE(room, nullptr);
    const json closed = parts_of(list, (*room)["id"]);
    ASSERT_EQ(closed.size(), 2u) << closed.dump();
    EXPECT_TRUE(closed[0]["closed"]);
    expect_path(path_of(closed[0]["vertices"]), {{400, 200}, {500, 200}, {500, 300}, {400, 300}});
    expect_path(path_of(closed[1]["vertices"]), {{380, 180}, {520, 180}, {520, 320}, {380, 320}});

    // A change of the multiline replaces all its items.
    std::vector<EntityId> changed;
    for (const EntityId& e : doc.draw_order) {
        if (entity_handle(doc, e) == 0xA1u) changed.push_back(e);
    }
    ASSERT_EQ(changed.size(), 1u);
    const json delta = json::parse(display_delta_json(doc, changed, 2));
    EXPECT_EQ(delta["removed"], json::array({(*wall)["id"]}));
    EXPECT_EQ(delta["upserted"].size(), 8u);
}

TEST(ForeignPicture, HelixIsDrawnAsItsSpline) {
    const json list = list_of(parts_fixture("r2018_curves.dxf"));
    const json* helix = nullptr;
    for (const auto& item : list) {
        if (item["id"] == "kept-166") helix = &item;
    }
    ASSERT_NE(helix, nullptr);
    EXPECT_EQ((*helix)["type"], "Spline");
    const json& g = (*helix)["geometry"];
    ASSERT_EQ(g["controlPoints"].size(), 49u);
    EXPECT_EQ(g["controlPoints"][0]["x"], 410);
    EXPECT_EQ(g["controlPoints"][0]["y"], 150);
    EXPECT_EQ(g["degree"], 3);
    EXPECT_EQ(g["knots"].size(), 53u);
}
