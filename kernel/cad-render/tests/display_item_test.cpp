/*
 * Checks how a DisplayItem is written out as JSON text and as a binary list, and which colours the
 * palette gives for chosen indices. Items are built field by field, then either turned into text
 * by item_json or handed to a BinaryListWriter, whose finished bytes are split by the local decode
 * helper. The binary tests then compare the float block with the JSON records, since each record
 * says where its floats start and how many it has. The palette test stands apart and shares
 * nothing with the others.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "cad/render/aci_palette.h"
#include "cad/render/binary_display_list.h"
#include "cad/render/display_item.h"

using namespace cad::render;
using nlohmann::json;

namespace {

// A last argument of false keeps a field at the top level of the item; without it the field is
// repeated under "geometry" in the JSON form. In the binary form the four coordinates become
// floats, while the fields marked false go to the record's "m".
void fill_line(DisplayItem& item, const char* id) {
    item.clear();
    item.add_text("id", id, false);
    item.add_text("type", "Line", false);
    item.add_text("layer", "0", false);
    item.add_text("color", "#FFFFFF", false);
    item.add_int("handle", 7, false);
    item.add_text("linetype", "continuous", false);
    item.add_real("linetype_scale", 1.0);
    item.add_real("lineweight", 0.25, false);
    item.add_bool("visible", true, false);
    item.add_real("x1", 0);
    item.add_real("y1", 0);
    item.add_real("x2", 10);
    item.add_real("y2", 5);
}

}  // namespace

// The text is compared exactly, so order counts: "insert_id" is added last yet must come out
// between "id" and "layer", and "geometry" sorts between "color" and "handle".
TEST(DisplayItem, WritesKeysInByteOrderWithGeometryAmongThem) {
    DisplayItem item;
    fill_line(item, "abc");
    item.add_text("insert_id", "ins", false);
    const std::string out = item_json(item);
    EXPECT_EQ(out,
              R"({"color":"#FFFFFF","geometry":{"linetype_scale":1.0,"x1":0.0,"x2":10.0,)"
              R"("y1":0.0,"y2":5.0},"handle":7,"id":"abc","insert_id":"ins","layer":"0",)"
              R"("linetype":"continuous","linetype_scale":1.0,"lineweight":0.25,"type":"Line",)"
              R"("visible":true,"x1":0.0,"x2":10.0,"y1":0.0,"y2":5.0})");
}

TEST(DisplayItem, PointListsAndNestedJson) {
    DisplayItem item;
    item.add_text("type", "Polyline", false);
    item.add_bool("closed", true);
    // Each point carries three values here, and the third comes out as "bulge"; two points follow.
    item.begin_points("vertices", 3);
    item.add_point(1, 2, 0.5);
    item.add_point(3, 4, 0);
    auto w = item.begin_json("clip_boundary", false);
    w.begin_object().field("inverted", false).end_object();
    item.end_json();
    // Without this, "closed" and the vertices would call for a "geometry" object, which the
    // expected JSON does not have.
    item.set_geometry_object(false);
    const std::string out = item_json(item);
    // Both sides are parsed, so key order and spellings such as 1 against 1.0 make no difference.
    EXPECT_EQ(json::parse(out),
              json::parse(R"({"clip_boundary":{"inverted":false},"closed":true,"type":"Polyline",
                  "vertices":[{"bulge":0.5,"x":1,"y":2},{"bulge":0,"x":3,"y":4}]})"));
}

namespace {

// The four header words in their order in the bytes: the magic, the number of records, then the
// sizes in bytes of the float block and of the JSON text.
struct Decoded {
    std::uint32_t magic, n, f, j;
    std::vector<double> floats;
    std::string json_text;
};

Decoded decode(const std::vector<std::uint8_t>& bytes) {
    Decoded d{};
    EXPECT_GE(bytes.size(), 16u);
    std::memcpy(&d.magic, bytes.data(), 4);
    std::memcpy(&d.n, bytes.data() + 4, 4);
    std::memcpy(&d.f, bytes.data() + 8, 4);
    std::memcpy(&d.j, bytes.data() + 12, 4);
    EXPECT_EQ(16u + d.f + d.j, bytes.size());
    // The header gives bytes, not a count: 32 bytes make 4 doubles.
    d.floats.resize(d.f / 8);
    if (d.f) std::memcpy(d.floats.data(), bytes.data() + 16, d.f);  // no floats: data() may be null
    // The JSON follows the floats directly, so for one line it starts at byte 16 + 32 = 48.
    d.json_text.assign(reinterpret_cast<const char*>(bytes.data()) + 16 + d.f, d.j);
    return d;
}

}  // namespace

TEST(BinaryListWriter, EmptyListIsEighteenBytes) {
    auto bytes = BinaryListWriter().finish().to_bytes();
    // 16 bytes of header and the 2 characters of "[]".
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CDB1");
    auto d = decode(bytes);
    EXPECT_EQ(d.n, 0u);
    EXPECT_EQ(d.f, 0u);
    EXPECT_EQ(d.j, 2u);
    EXPECT_EQ(d.json_text, "[]");
}

TEST(BinaryListWriter, ItemEncodingOfALine) {
    DisplayItem item;
    fill_line(item, "0f8fad5b-d9cb-469f-a165-70867728950e");
    BinaryListWriter w;
    w.add_item(item);
    auto d = decode(w.finish().to_bytes());
    EXPECT_EQ(d.n, 1u);
    EXPECT_EQ(d.f, 32u);
    EXPECT_EQ(d.floats, (std::vector<double>{0, 0, 10, 5}));
    // Within "m" the fields keep the order they were added in, except that the id moves to the
    // end. The linetype scale of 1.0 is left out, so there is no "g".
    EXPECT_EQ(d.json_text,
              R"([{"m":{"type":"Line","layer":"0","color":"#FFFFFF","handle":7,)"
              R"("linetype":"continuous","lineweight":0.25,"visible":true,)"
              R"("id":"0f8fad5b-d9cb-469f-a165-70867728950e"},"k":1,"o":0,"n":4,"u":false}])");
}

TEST(BinaryListWriter, NumericIdsGoToTheFloatBlock) {
    struct Case {
        const char* id;
        bool numeric;
        double value;
    };
    // Digits with an optional plus sign count as numeric up to the largest unsigned 64-bit value.
    // That value has no exact double and rounds to 2^64; the next integer up stays text.
    const Case cases[] = {{"42", true, 42},
                          {"+7", true, 7},
                          {"18446744073709551615", true, 1.8446744073709552e19},
                          {"18446744073709551616", false, 0},
                          {"-1", false, 0},
                          {"", false, 0},
                          {"4a", false, 0}};
    for (const auto& c : cases) {
        DisplayItem item;
        item.add_text("id", c.id, false);
        item.add_text("type", "Point", false);
        item.add_real("x", 1);
        item.add_real("y", 2);
        BinaryListWriter w;
        w.add_item(item);
        auto d = decode(w.finish().to_bytes());
        auto rec = json::parse(d.json_text)[0];
        EXPECT_EQ(rec["u"], c.numeric) << c.id;
        // A numeric id is not counted in "n": the block holds three floats, the id first, but "n"
        // still covers just x and y.
        EXPECT_EQ(rec["n"], 2) << c.id;
        if (c.numeric) {
            EXPECT_EQ(d.floats.size(), 3u);
            EXPECT_EQ(d.floats[0], c.value);
            EXPECT_FALSE(rec["m"].contains("id"));
        } else {
            // An empty id is dropped from "m" altogether, while "-1" and "4a" stay there as text.
            EXPECT_EQ(rec["m"].contains("id"), std::string(c.id).size() > 0) << c.id;
        }
    }
}

TEST(BinaryListWriter, KindZeroKeepsItsFieldsInGAndPointsAtTheCurrentFloat) {
    DisplayItem line;
    fill_line(line, "a");
    DisplayItem hatch;
    hatch.add_text("id", "h", false);
    hatch.add_text("type", "Hatch", false);
    hatch.add_text("layer", "0", false);
    hatch.add_real("linetype_scale", 2.0);
    hatch.add_text("pattern", "SOLID");
    hatch.add_text("insert_id", "i", false);
    BinaryListWriter w;
    w.add_item(line);
    w.add_item(hatch);
    auto d = decode(w.finish().to_bytes());
    auto recs = json::parse(d.json_text);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1]["k"], 0);
    EXPECT_EQ(recs[1]["n"], 0);
    // The offset counts floats, not bytes: the line before took 4 of them. The hatch adds none,
    // yet still records that position.
    EXPECT_EQ(recs[1]["o"], 4);
    EXPECT_EQ(recs[1]["g"], (json{{"linetype_scale", 2.0}, {"pattern", "SOLID"}}));
    EXPECT_EQ(recs[1]["m"]["insert_id"], "i");
}

TEST(BinaryListWriter, PointListsWithoutArraysGiveOneZero) {
    DisplayItem poly;
    poly.add_text("type", "Polyline", false);
    poly.add_bool("closed", false);
    DisplayItem spline;
    spline.add_text("type", "Spline", false);
    spline.add_int("degree", 3);
    BinaryListWriter w;
    w.add_item(poly);
    w.add_item(spline);
    auto d = decode(w.finish().to_bytes());
    // The polyline gives the first two values, its closed flag and a zero; the spline gives its
    // degree 3 and two zeros. An absent list thus still takes up room in the block.
    EXPECT_EQ(d.floats, (std::vector<double>{0, 0, 3, 0, 0}));
    auto recs = json::parse(d.json_text);
    EXPECT_EQ(recs[0]["n"], 2);
    EXPECT_EQ(recs[1]["n"], 3);
}

TEST(BinaryListWriter, LinetypeScaleRidesInGWhenNotTheDefault) {
    DisplayItem item;
    fill_line(item, "a");
    BinaryListWriter plain;
    plain.add_item(item);
    EXPECT_FALSE(json::parse(decode(plain.finish().to_bytes()).json_text)[0].contains("g"));
    // The key is taken out before it is added again, so that the item holds a single scale.
    item.remove("linetype_scale");
    item.add_real("linetype_scale", 0.5);
    BinaryListWriter scaled;
    scaled.add_item(item);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(json::parse(decode(scaled.finish().to_bytes()).json_text)[0]["g"],
              (json{{"linetype_scale", 0.5}}));
}

TEST(AciPalette, FixedColoursHuesAndGreys) {
    struct Case {
        int index;
        const char* hex;
    };
    // From 10 to 249 each step of ten turns the hue by 15 degrees, so 20 has green at a quarter of
    // 255, cut down to 63 (3F). Odd indices there raise the lowest channel to half the highest, as
    // 11 does with 7F. The greys from 250 follow no such rule and are listed in full.
    const Case cases[] = {
        {0, "#FFFFFF"},   {1, "#FF0000"},   {2, "#FFFF00"},   {3, "#00FF00"},   {4, "#00FFFF"},
        {5, "#0000FF"},   {6, "#FF00FF"},   {7, "#FFFFFF"},   {8, "#414141"},   {9, "#808080"},
        {10, "#FF0000"},  {11, "#FF7F7F"},  {12, "#A50000"},  {13, "#A55252"},  {18, "#260000"},
        {19, "#261313"},  {20, "#FF3F00"},  {21, "#FF9F7F"},  {23, "#A56752"},  {29, "#261713"},
        {50, "#FFFF00"},  {60, "#BFFF00"},  {90, "#00FF00"},  {130, "#00FFFF"}, {170, "#0000FF"},
        {210, "#FF00FF"}, {249, "#261317"}, {250, "#333333"}, {251, "#505050"}, {252, "#696969"},
        {253, "#828282"}, {254, "#BEBEBE"}, {255, "#FFFFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex_color_string(aci_rgb(static_cast<std::uint8_t>(c.index))), c.hex) << c.index;
    }
}
