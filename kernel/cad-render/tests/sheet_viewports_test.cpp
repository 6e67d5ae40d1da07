// Paper layouts of drawings written by another program, on screen: each viewport that is on
// shows the model at its place, scale and twist, cut to its window or clip boundary, without its
// frozen layers; dimensions seen through a viewport read what they measure in the model.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "cad/core/layout.h"
#include "cad/dxf/reader.h"
#include "cad/render/display_list.h"
#include "render_fixture.h"

using namespace render_test;
using nlohmann::json;

namespace {

Document read_fixture(const char* name) {
    std::ifstream in(std::string(VEXLORA_FIXTURES_DIR) + "/dxf/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto result = cad::dxf::read_dxf_document(text.str());
    EXPECT_TRUE(result.ok()) << name;
    return std::move(result.value().document);
}

void show_layout(Document& doc, const std::string& name) {
    auto& layouts = edit_member<&Document::layouts>(doc);
    for (const Layout& l : layouts.layouts) {
        if (l.name == name) {
            ASSERT_FALSE(set_current_layout(layouts, l.id));
            return;
        }
    }
    FAIL() << "no layout " << name;
}

// The viewports of the paper layouts by their DXF handle, or by their number (69).
std::map<EntityHandle, const ViewportEntity*> viewports_by(const Document& doc, bool handle) {
    std::map<EntityHandle, const ViewportEntity*> out;
    for (const EntityId& id : doc.draw_order) {
        const auto* vp = entity_if<ViewportEntity>(get_entity(doc, id));
        if (!vp || vp->props.space.kind != Space::Kind::Paper) continue;
        out[handle ? *entity_handle(doc, id) : static_cast<EntityHandle>(vp->id)] = vp;
    }
    return out;
}

// The items the model shows through one viewport.
std::vector<json> seen_through(const json& list, const ViewportEntity& vp) {
    const std::string prefix = "vp:" + vp.props.id.to_string() + ":";
    std::vector<json> out;
    for (const auto& item : list) {
        if (item["id"].get<std::string>().starts_with(prefix)) out.push_back(item);
    }
    return out;
}

std::vector<json> circles_of_radius(const std::vector<json>& items, double r) {
    std::vector<json> out;
    for (const auto& item : items) {
        if (item.contains("r") && std::abs(item["r"].get<double>() - r) < 1e-9) out.push_back(item);
    }
    return out;
}

}  // namespace

// The viewports of r2004_layouts_viewports have status 1 and no flags: they came back off, and
// the sheet showed two empty frames.
TEST(SheetViewports, AViewportWhoseStatusSaysOnShowsTheGear) {
    Document doc = read_fixture("r2004_layouts_viewports.dxf");
    show_layout(doc, "A3 Sheet");
    const auto vps = viewports_by(doc, true);
    ASSERT_TRUE(vps.count(0xA8) && vps.count(0xA9));
    const json list = json::parse(cad::render::display_list_json(doc));
    for (EntityHandle h : {0xA8, 0xA9}) {
        SCOPED_TRACE(h);
        const ViewportEntity& vp = *vps.at(h);
        EXPECT_TRUE(vp.viewport_on);
        const std::vector<json> seen = seen_through(list, vp);
        EXPECT_FALSE(seen.empty());
        bool part = false;
        for (const auto& item : seen) part = part || item["layer"] == "PART";
        EXPECT_TRUE(part) << "the gear's outline shows";
    }
    // A9 freezes RASTER, A8 does not.
    for (const auto& item : seen_through(list, *vps.at(0xA9))) EXPECT_NE(item["layer"], "RASTER");
}

TEST(SheetViewports, EachViewportPlacesTheModelAtItsScaleTwistAndClip) {
    Document doc = read_fixture("r2010_sheet_viewports.dxf");
    show_layout(doc, "Sheet");
    const auto vps = viewports_by(doc, false);
    const json list = json::parse(cad::render::display_list_json(doc));
    const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
    struct Case {
        EntityHandle number;
        double scale;
        double hub_x, hub_y;        // where the hub's centre lands on the paper
        double tooth_dx, tooth_dy;  // the +x tooth's direction on the paper
        bool centre_lines;
        const char* clip;
    };
    for (const Case& c : {
             Case{3, 1.0, 100, 160, 1, 0, true, "rectangular"},
             // Looking at (22, 0) four times as large: the hub's centre lies 88 left of the
             // window's centre; the window is cut to the paper circle around it.
             Case{4, 4.0, 270 - 88, 200, 1, 0, false, "polygonal"},
             Case{5, 0.5, 300, 70, c30, s30, true, "rectangular"},
         }) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(vps.count(c.number));
        const ViewportEntity& vp = *vps.at(c.number);
        EXPECT_TRUE(vp.viewport_on);
        const std::vector<json> seen = seen_through(list, vp);
        const auto hubs = circles_of_radius(seen, 20 * c.scale);
        ASSERT_EQ(hubs.size(), 1u);
        EXPECT_NEAR(hubs[0]["cx"].get<double>(), c.hub_x, 1e-9);
        EXPECT_NEAR(hubs[0]["cy"].get<double>(), c.hub_y, 1e-9);
        EXPECT_EQ(circles_of_radius(seen, 5 * c.scale).size(), 1u) << "the bore";
        EXPECT_EQ(hubs[0]["clip_boundary"]["type"], c.clip);
        if (std::string(c.clip) == "polygonal") {
            // Every corner of the clip lies on the paper circle of radius 50.
            for (const auto& v : hubs[0]["clip_boundary"]["vertices"]) {
                EXPECT_NEAR(std::hypot(v["x"].get<double>() - 270, v["y"].get<double>() - 200), 50,
                            1e-6);
            }
        }
        // The tooth along +x runs from radius 20 to 25, turned by the twist.
        bool tooth = false;
        for (const auto& item : seen) {
            if (!item.contains("x1") || item["layer"] != "PART") continue;
            const double x1 = c.hub_x + 20 * c.scale * c.tooth_dx;
            const double y1 = c.hub_y + 20 * c.scale * c.tooth_dy;
            tooth = tooth ||
                    (std::abs(item["x1"].get<double>() - x1) < 1e-6 &&
                     std::abs(item["y1"].get<double>() - y1) < 1e-6 &&
                     std::abs(item["x2"].get<double>() - (x1 + 5 * c.scale * c.tooth_dx)) < 1e-6);
        }
        EXPECT_TRUE(tooth);
        bool centre = false;
        for (const auto& item : seen) centre = centre || item["layer"] == "CENTER";
        EXPECT_EQ(centre, c.centre_lines) << "CENTER is frozen in the detail only";
    }
}

// Transformed to the paper and measured again, the dimension read "50" times the scale, and its
// arrowheads and text took the model's sizes on the paper.
TEST(SheetViewports, DimensionsReadTheirModelValueAtTheViewportsScale) {
    Document doc = read_fixture("r2010_sheet_viewports.dxf");
    show_layout(doc, "Sheet");
    const auto vps = viewports_by(doc, false);
    const json list = json::parse(cad::render::display_list_json(doc));
    // The model's own picture of the dimension, for its text height and arrowhead size.
    json model_dim;
    {
        Document model = read_fixture("r2010_sheet_viewports.dxf");
        for (const auto& item : json::parse(cad::render::display_list_json(model))) {
            if (item["type"] == "Dimension") model_dim = item;
        }
    }
    ASSERT_TRUE(model_dim.is_object());
    const auto text_of = [](const json& dim) {
        for (const auto& t : dim["picTexts"])
            if (!t["text"].get<std::string>().empty()) return t;
        return json();
    };
    const json model_text = text_of(model_dim);
    ASSERT_EQ(model_text["text"], "50");
    const auto fill_area = [](const json& dim) {
        double area = 0;
        const auto& f = dim["picFills"];
        for (std::size_t i = 0; i + 5 < f.size(); i += 6) {
            area += std::abs((f[i + 2].get<double>() - f[i].get<double>()) *
                                 (f[i + 5].get<double>() - f[i + 1].get<double>()) -
                             (f[i + 3].get<double>() - f[i + 1].get<double>()) *
                                 (f[i + 4].get<double>() - f[i].get<double>())) /
                    2;
        }
        return area;
    };
    ASSERT_GT(fill_area(model_dim), 0) << "the model's dimension has arrowheads";
    for (const auto& [number, scale] : {std::pair{3, 1.0}, std::pair{5, 0.5}}) {
        SCOPED_TRACE(number);
        json dim;
        for (const auto& item : seen_through(list, *vps.at(number)))
            if (item["type"] == "Dimension") dim = item;
        ASSERT_TRUE(dim.is_object());
        const json t = text_of(dim);
        EXPECT_EQ(t["text"], "50");
        EXPECT_NEAR(t["height"].get<double>(), model_text["height"].get<double>() * scale, 1e-9);
        EXPECT_NEAR(fill_area(dim), fill_area(model_dim) * scale * scale, 1e-9);
    }
}
