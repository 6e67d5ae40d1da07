// Dimension pictures: the arrowhead of every standard kind, each end's arrowhead from the style
// and its overrides, the colours of the dimension line, extension lines and text, and the
// pictures of test drawings from other programs (arrow blocks inside the file's picture block).
#include <gtest/gtest.h>
#include "cad/core/change_journal.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "cad/dxf/reader.h"
#include "cad/render/display_list.h"
#include "cad/render/extents.h"
#include "dimension_arrows.h"
#include "render_fixture.h"

using namespace render_test;
using namespace cad::render;
using nlohmann::json;

namespace {

const json* item_with_id(const json& list, const std::string& id) {
    for (const json& item : list) {
        if (item["id"] == id) return &item;
    }
    return nullptr;
}

// The points of a shape, each as far as it reaches: along the arrow (x, tip 0, back -1 per unit
// size) and across it (y), in the frame of an arrow pointing along +x from (0, 0).
struct Reach {
    double min_x = 1e300, max_x = -1e300, max_y = 0;
    void add(ArrowPoint p) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, std::fabs(p.y));
    }
};

Reach reach_of(const ArrowShape& s) {
    Reach r;
    for (const auto& [a, b] : s.lines) r.add(a), r.add(b);
    for (const auto& t : s.fills) r.add(t[0]), r.add(t[1]), r.add(t[2]);
    for (const auto& a : s.arcs) {
        r.add({a.center.x - a.radius, a.center.y - a.radius});
        r.add({a.center.x + a.radius, a.center.y + a.radius});
    }
    return r;
}

}  // namespace

TEST(DimensionArrows, EveryStandardKindHasItsShape) {
    struct Case {
        const char* name;
        std::size_t lines, arcs, fills;
        double back;    // how far behind the tip it reaches, in sizes
        double across;  // how far to each side
    };
    const Case cases[] = {
        {"", 0, 0, 1, 1, 1.0 / 6},
        {"_CLOSEDFILLED", 0, 0, 1, 1, 1.0 / 6},
        {"_CLOSED", 4, 0, 0, 1, 1.0 / 6},
        {"_CLOSEDBLANK", 3, 0, 0, 1, 1.0 / 6},
        {"_OPEN", 2, 0, 0, 1, 1.0 / 6},
        {"_OPEN30", 2, 0, 0, 1, std::tan(M_PI / 12)},
        {"_OPEN90", 2, 0, 0, 1, 1},
        {"_OBLIQUE", 1, 0, 0, 0.5, 0.5},
        {"_ARCHTICK", 0, 0, 2, 0.5 + 0.075 / std::sqrt(2), 0.5 + 0.075 / std::sqrt(2)},
        {"_DOT", 0, 0, 16, 0.5, 0.5},
        {"_DOTSMALL", 0, 0, 16, 0.125, 0.125},
        {"_DOTBLANK", 0, 1, 0, 0.5, 0.5},
        {"_SMALL", 0, 1, 0, 0.25, 0.25},
        {"_ORIGIN", 0, 1, 0, 0.5, 0.5},
        {"_ORIGIN2", 0, 2, 0, 0.5, 0.5},
        {"_BOXFILLED", 0, 0, 2, 0.5, 0.5},
        {"_BOXBLANK", 4, 0, 0, 0.5, 0.5},
        {"_DATUMFILLED", 0, 0, 1, 1, 0.5},
        {"_DATUMBLANK", 3, 0, 0, 1, 0.5},
        {"_INTEGRAL", 0, 2, 0, 1, 0.5},
        {"_NONE", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kind = standard_arrow(c.name);
        ASSERT_TRUE(kind);
        // Size 4, pointing along +x from the origin: what is drawn lies behind the tip.
        const ArrowShape s = arrowhead(*kind, {0, 0}, {2, 0}, 4);
        EXPECT_EQ(s.lines.size(), c.lines);
        EXPECT_EQ(s.arcs.size(), c.arcs);
        EXPECT_EQ(s.fills.size(), c.fills);
        if (*kind == ArrowKind::None) continue;
        const Reach r = reach_of(s);
        EXPECT_NEAR(r.min_x, -4 * c.back, 1e-9);
        EXPECT_NEAR(r.max_y, 4 * c.across, 1e-9);
        EXPECT_LE(r.max_x, 4 * 1.0 + 1e-9) << "nothing reaches far past the tip";
        // Turned to point down (-y) from (10, 10), the same shape lies above the tip.
        const Reach down = reach_of(arrowhead(*kind, {10, 10}, {0, -1}, 4));
        EXPECT_NEAR(down.max_x, 10 + 4 * c.across, 1e-9);
    }
    // Names are read without regard to case or the leading underscore; others are blocks.
    EXPECT_EQ(standard_arrow("archtick"), ArrowKind::ArchTick);
    EXPECT_EQ(standard_arrow("_Dot"), ArrowKind::Dot);
    EXPECT_FALSE(standard_arrow("MYARROW"));
    // Nothing for a size or direction of zero.
    EXPECT_TRUE(arrowhead(ArrowKind::ClosedFilled, {0, 0}, {0, 0}, 1).fills.empty());
    EXPECT_TRUE(arrowhead(ArrowKind::ClosedFilled, {0, 0}, {1, 0}, 0).fills.empty());
}

namespace {

// A linear dimension from (0, 0) to (10, 0) with its line at y = 5, in the named style.
EntityId add_linear(Document& doc, const std::string& style) {
    DimensionEntity d = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0});
    d.style_name = style;
    return add(doc, d);
}

DimStyle& add_style(Document& doc, const std::string& name) {
    DimStyle s = standard_dim_style();
    s.name = name;
    doc.dim_styles.insert(s);
    return *doc.dim_styles.get(name);
}

}  // namespace

TEST(DimensionPicture, EachEndTakesTheArrowheadItsStyleNames) {
    Document doc = new_document();
    // A block of the drawing as arrowhead: a square of side 1 behind its base point.
    define_block(
        doc, "MYARROW",
        {on0(doc, new_line({0, 0, 0}, {-1, 0, 0})), on0(doc, new_line({-1, 0, 0}, {-1, 1, 0}))});
    add_style(doc, "BLOCKED").dimblk = "MYARROW";
    DimStyle& split = add_style(doc, "SPLIT");
    split.dimblk = "_DOT";
    split.dimblk1 = "_BOXBLANK";
    add_style(doc, "TICKS").dimblk = "_ARCHTICK";
    add_linear(doc, "BLOCKED");
    const EntityId with_sah = add_linear(doc, "SPLIT");
    entity_get<DimensionEntity>(*get_entity(doc, with_sah)).overrides =
        DimensionOverrides{{{"DIMSAH", 1.0}}};
    add_linear(doc, "SPLIT");
    add_linear(doc, "TICKS");
    const json list = list_of(doc);
    ASSERT_EQ(list.size(), 4u);

    // The block at both ends, 2.5 long, pointing outwards: its back edge at x = -2.5 and 12.5
    // (closed filled room fits between the extension lines, so the arrowheads stay inside and
    // point at them: the block's +x runs towards each tip).
    const json& blocked = list[0];
    EXPECT_TRUE(blocked["picFills"].empty());
    int backs = 0;
    for (std::size_t i = 0; i + 3 < blocked["picLines"].size(); i += 4) {
        const double x1 = blocked["picLines"][i], x2 = blocked["picLines"][i + 2];
        if (std::fabs(x1 - 2.5) < 1e-9 && std::fabs(x2 - 2.5) < 1e-9) ++backs;
        if (std::fabs(x1 - 7.5) < 1e-9 && std::fabs(x2 - 7.5) < 1e-9) ++backs;
    }
    EXPECT_EQ(backs, 2) << blocked["picLines"];

    // With DIMSAH the first end is a blank box (lines) and the second a dot (16 triangles);
    // without it both are dots.
    EXPECT_EQ(list[1]["picFills"].size(), 16u * 6);
    EXPECT_EQ(list[2]["picFills"].size(), 32u * 6);
    // The writer's own picture draws a tick as one line per end.
    EXPECT_TRUE(list[3]["picFills"].empty());
}

TEST(DimensionPicture, PartsTakeTheStyleColoursAndByBlockMeansTheDimensions) {
    Document doc = new_document();
    DimStyle& coloured = add_style(doc, "COLOURED");
    coloured.dimclrd = 1;  // red dimension line and arrowheads
    coloured.dimclre = 3;  // green extension lines
    coloured.dimclrt = 5;  // blue text
    add_linear(doc, "COLOURED");
    add_linear(doc, "Standard");  // all ByBlock: every part in the dimension's own colour
    const EntityId overridden = add_linear(doc, "COLOURED");
    entity_get<DimensionEntity>(*get_entity(doc, overridden)).overrides =
        DimensionOverrides{{{"DIMCLRE", 0.0}}};
    const json list = list_of(doc);

    const json& item = list[0];
    const json& lines = item["picLines"];
    const json& colors = item["picLineColors"];
    ASSERT_EQ(colors.size() * 4, lines.size());
    int ext = 0, dim = 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const bool vertical = lines[4 * i] == lines[4 * i + 2];
        EXPECT_EQ(colors[i], vertical ? "#00FF00" : "#FF0000") << i;
        (vertical ? ext : dim)++;
    }
    EXPECT_EQ(ext, 2);
    EXPECT_GE(dim, 1);
    ASSERT_EQ(item["picFillColors"].size(), 2u);
    EXPECT_EQ(item["picFillColors"][0], "#FF0000");
    EXPECT_EQ(item["picTexts"][0]["color"], "#0000FF");

    EXPECT_FALSE(list[1].contains("picLineColors"));
    EXPECT_FALSE(list[1].contains("picFillColors"));
    EXPECT_FALSE(list[1]["picTexts"][0].contains("color"));

    // The dimension's own override of DIMCLRE (ByBlock) wins over its style.
    for (std::size_t i = 0; i < list[2]["picLineColors"].size(); ++i) {
        const json& l = list[2]["picLines"];
        if (l[4 * i] == l[4 * i + 2]) EXPECT_TRUE(list[2]["picLineColors"][i].is_null());
    }
    // The binary lists carry the colours as they carry the rest of the picture.
    for (const auto& bytes :
         {display_list_binary(doc).to_bytes(), display_list_binary_fast(doc).to_bytes()}) {
        EXPECT_EQ(read_binary(bytes).records[0]["g"]["picLineColors"], colors);
    }
}

namespace {

Document read_fixture(const std::string& name) {
    std::ifstream in(std::string(VEXLORA_FIXTURES_DIR) + "/dxf/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto result = cad::dxf::read_dxf_document(text.str());
    EXPECT_TRUE(result.ok());
    return std::move(result.value().document);
}

}  // namespace

TEST(DimensionPicture, FilesArrowBlocksAreDrawnInTheirColours) {
    // The pictures of these files place their arrowheads as references to arrow blocks whose
    // SOLID is ByBlock; the references lie on the dimension's layer, so the arrowheads take
    // that layer's colour, which is the dimension's own.
    for (const char* name : {"r12_mechanical_part.dxf", "r2010_floor_plan.dxf"}) {
        SCOPED_TRACE(name);
        const Document doc = read_fixture(name);
        int dimensions = 0;
        for (const json& item : list_of(doc)) {
            if (item["type"] != "Dimension") continue;
            ++dimensions;
            // Each arrowhead is one triangle: the second, empty one of its SOLID is left out.
            const json& fills = item["picFills"];
            EXPECT_GE(fills.size(), 6u) << "at least one arrowhead";
            for (std::size_t i = 0; i + 5 < fills.size(); i += 6) {
                const double area = (fills[i + 2].get<double>() - fills[i].get<double>()) *
                                        (fills[i + 5].get<double>() - fills[i + 1].get<double>()) -
                                    (fills[i + 3].get<double>() - fills[i + 1].get<double>()) *
                                        (fills[i + 4].get<double>() - fills[i].get<double>());
                EXPECT_GT(std::fabs(area), 1e-6) << item["handle"];
            }
            EXPECT_FALSE(item.contains("picFillColors"));
            EXPECT_FALSE(item.contains("picLineColors"));
        }
        EXPECT_GE(dimensions, 4);
    }
}

TEST(DimensionPicture, ArrowBlocksTakeTheReferencesColourAndLayer) {
    Document doc = new_document();
    const LayerId blue = add_layer(doc, "BLUE");
    doc.layers.get("BLUE")->color = Color::aci(5);
    // An arrow block of one ByBlock triangle, and a picture block referencing it twice: once
    // in red, once ByLayer on layer BLUE; a line of the picture ByLayer on layer "0".
    SolidEntity tri;
    tri.pt1 = {0, 0, 0}, tri.pt2 = {-1, 0.2, 0}, tri.pt3 = {-1, -0.2, 0};
    tri.props.color = Color::by_block();
    define_block(doc, "_CLOSEDFILLED", {on0(doc, tri)});
    BlockEntity red = new_block_entity("_CLOSEDFILLED", {10, 5, 0}, {});
    red.props.layer = layer0(doc);
    red.props.color = Color::aci(1);
    red.scale_x = red.scale_y = 2;
    BlockEntity on_blue = new_block_entity("_CLOSEDFILLED", {0, 5, 0}, {});
    on_blue.props.layer = blue;
    on_blue.rotation = M_PI;
    define_block(doc, "*D9",
                 {Entity{red}, Entity{on_blue}, on0(doc, new_line({0, 5, 0}, {10, 5, 0}))});
    DimensionEntity d = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0});
    d.props.color = Color::aci(2);
    const EntityId id = add(doc, d);
    DimensionAsRead kept;
    kept.reading = entity_get<DimensionEntity>(*get_entity(doc, id));
    kept.block = "*D9";
    cad::core::edit_member<&cad::core::Document::dimensions_as_read>(doc)[id] = kept;

    const json item = list_of(doc).back();
    ASSERT_EQ(item["picFills"].size(), 12u);
    // Placed: scaled by 2 at (10, 5); turned half round at (0, 5).
    EXPECT_EQ(item["picFills"][2], 8.0);
    EXPECT_NEAR(item["picFills"][8].get<double>(), 1.0, 1e-12);
    EXPECT_EQ(item["picFillColors"], json::parse(R"(["#FF0000","#0000FF"])"));
    // The line on layer "0" takes the dimension's layer ("0", white), not its colour.
    EXPECT_EQ(item["picLineColors"], json::parse(R"(["#FFFFFF"])"));
}

TEST(DisplayList, TheMPolygonOfAFileShowsItsFillAndOutlines) {
    Document doc = read_fixture("r2007_hatches.dxf");
    const json list = list_of(doc);
    // Handle A7: a square of 60 with a square hole of 20, red outlines, filled in colour 3.
    const json* fill = item_with_id(list, "kept-167");
    ASSERT_TRUE(fill);
    EXPECT_EQ((*fill)["type"], "Hatch");
    EXPECT_EQ((*fill)["pattern"], "SOLID");
    EXPECT_EQ((*fill)["color"], "#00FF00");
    ASSERT_EQ((*fill)["boundaries"].size(), 2u);
    EXPECT_EQ((*fill)["boundaries"][0].size(), 4u);
    for (const char* id : {"kept-167-1", "kept-167-2"}) {
        const json* outline = item_with_id(list, id);
        ASSERT_TRUE(outline) << id;
        EXPECT_EQ((*outline)["type"], "Polyline");
        EXPECT_EQ((*outline)["closed"], true);
        EXPECT_EQ((*outline)["color"], "#FF0000");
        EXPECT_EQ((*outline)["vertices"].size(), 4u);
    }
    EXPECT_EQ((*item_with_id(list, "kept-167-2"))["vertices"][0]["x"], 420.0);
    for (const auto& bytes :
         {display_list_binary(doc).to_bytes(), display_list_binary_fast(doc).to_bytes()}) {
        EXPECT_EQ(read_binary(bytes).n, list.size());
    }
    // It is the rightmost shape of the drawing: zooming to the extents shows it whole.
    const auto box = drawing_extents(doc);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->max_x, 460.0);
}
