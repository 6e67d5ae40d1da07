#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/dxf/reader.h"

#include "cad/render/display_list.h"
#include "render_fixture.h"

using namespace render_test;
using namespace cad::render;
using nlohmann::json;

namespace {

std::vector<std::string> ids_of(const json& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item["id"]);
    return out;
}

}  // namespace

TEST(DisplayList, EmptyDrawing) {
    Document doc = new_document();
    EXPECT_EQ(display_list_json(doc), "[]");
    const auto items = display_list_binary(doc).to_bytes();
    ASSERT_EQ(items.size(), 18u);
    EXPECT_EQ(std::string(items.begin(), items.begin() + 4), "CDB1");
    // The compact list: its header, no float, record or id, and two empty arrays.
    const auto compact = display_list_binary_fast(doc).to_bytes();
    ASSERT_EQ(compact.size(), 36u);
    EXPECT_EQ(std::string(compact.begin(), compact.begin() + 4), "CDB2");
    for (const auto& bytes : {items, compact}) {
        auto b = read_binary(bytes);
        EXPECT_EQ(b.n, 0u);
        EXPECT_EQ(b.f, 0u);
        EXPECT_EQ(b.j, 2u);
    }
}

TEST(DisplayList, OneLineInAllThreeForms) {
    Document doc = new_document();
    EntityId id = add(doc, new_line({0, 0, 0}, {10, 5, 0}));
    auto list = list_of(doc);
    ASSERT_EQ(list.size(), 1u);
    const auto& item = list[0];
    EXPECT_EQ(item["id"], id.to_string());
    EXPECT_EQ(item["type"], "Line");
    EXPECT_EQ(item["layer"], "0");
    EXPECT_EQ(item["color"], "#FFFFFF");
    EXPECT_EQ(item["handle"], 1);
    EXPECT_EQ(item["linetype"], "continuous");
    EXPECT_EQ(item["x2"], 10.0);
    EXPECT_EQ(item["geometry"]["y2"], 5.0);
    EXPECT_FALSE(item["geometry"].contains("id"));
    EXPECT_EQ(item["geometry"]["linetype_scale"], 1.0);

    for (const auto& bytes :
         {display_list_binary(doc).to_bytes(), display_list_binary_fast(doc).to_bytes()}) {
        auto b = read_binary(bytes);
        EXPECT_EQ(b.n, 1u);
        EXPECT_EQ(b.f, 32u);
        EXPECT_EQ(b.floats, (std::vector<double>{0, 0, 10, 5}));
        if (b.magic == 0x31424443u) EXPECT_EQ(16 + b.f + b.j, b.size);
        const auto& rec = b.records[0];
        EXPECT_EQ(rec["k"], 1);
        EXPECT_EQ(rec["o"], 0);
        EXPECT_EQ(rec["n"], 4);
        EXPECT_EQ(rec["u"], false);
        EXPECT_EQ(rec["m"]["id"], id.to_string());
        EXPECT_FALSE(rec.contains("g"));
    }
}

TEST(DisplayList, HiddenEntitiesAndLayers) {
    Document doc = new_document();
    LayerId off = add_layer(doc, "Off");
    LayerId frozen = add_layer(doc, "Frozen");
    doc.layers.get("Off")->visible = false;
    doc.layers.get("Frozen")->frozen = true;

    Line a = new_line({0, 0, 0}, {1, 0, 0});
    a.props.layer = off;
    Line b = new_line({0, 0, 0}, {2, 0, 0});
    b.props.layer = frozen;
    Line c = new_line({0, 0, 0}, {3, 0, 0});
    c.props.visible = false;
    Line d = new_line({0, 0, 0}, {4, 0, 0});  // its layer id matches no layer: shown
    Line e = new_line({0, 0, 0}, {5, 0, 0});  // paper space: not shown while model space is
    e.props.space = Space::paper(1);
    e.props.layer = doc.layers.get("0")->id;
    add_entity(doc, a);
    add_entity(doc, b);
    add_entity(doc, c);
    EntityId did = add_entity(doc, d);
    EntityId eid = add_entity(doc, e);

    auto list = list_of(doc);
    EXPECT_EQ(ids_of(list), (std::vector<std::string>{did.to_string()}));
    EXPECT_EQ(list[0]["layer"], "");
    cad::core::edit_member<&cad::core::Document::layouts>(doc).current_id = 1;
    EXPECT_EQ(ids_of(list_of(doc)), (std::vector<std::string>{did.to_string(), eid.to_string()}));

    doc.layers.get("Off")->visible = true;
    doc.layers.get("Frozen")->frozen = false;
    EXPECT_EQ(list_of(doc).size(), 4u);  // a and b back in their draw-order places
    EXPECT_EQ(list_of(doc)[0]["x2"], 1.0);
}

TEST(DisplayList, InsertsShowTheirBlockOncePerReferenceWithUniqueIds) {
    Document doc = new_document();
    auto members = define_block(doc, "B", {on0(doc, new_line({0, 0, 0}, {1, 0, 0}))});
    EntityId i1 = add(doc, new_block_entity("B", {10, 0, 0}, {}));
    EntityId i2 = add(doc, new_block_entity("B", {20, 0, 0}, {}));
    auto list = list_of(doc);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["insert_id"], i1.to_string());
    EXPECT_EQ(list[1]["insert_id"], i2.to_string());
    EXPECT_NE(list[0]["id"], list[1]["id"]);
    EXPECT_EQ(list[0]["id"], i1.to_string() + ":" + members[0].to_string());
    EXPECT_EQ(list[0]["x1"], 10.0);
    EXPECT_EQ(list[1]["x2"], 21.0);
}

TEST(DisplayList, ArrayInsertCellsInRowOrder) {
    Document doc = new_document();
    define_block(doc, "B", {on0(doc, new_point({0, 0, 0}))});
    BlockEntity ref = new_block_entity("B", {0, 0, 0}, {});
    ref.edit_rare().row_count = 3, ref.edit_rare().column_count = 2,
    ref.edit_rare().row_spacing = 10, ref.edit_rare().column_spacing = 5;
    EntityId iid = add(doc, ref);
    auto list = list_of(doc);
    ASSERT_EQ(list.size(), 6u);
    const char* suffixes[] = {"-0-0", "-0-1", "-1-0", "-1-1", "-2-0", "-2-1"};
    const double xs[] = {0, 5, 0, 5, 0, 5}, ys[] = {0, 0, 10, 10, 20, 20};
    for (int i = 0; i < 6; ++i) {
        const std::string id = list[i]["id"];
        EXPECT_TRUE(id.ends_with(suffixes[i])) << id;
        EXPECT_EQ(list[i]["insert_id"], iid.to_string());
        EXPECT_EQ(list[i]["x"], xs[i]);
        EXPECT_EQ(list[i]["y"], ys[i]);
    }
}

TEST(DisplayList, InsertsThatShowNothing) {
    Document doc = new_document();
    define_block(doc, "B", {on0(doc, new_point({0, 0, 0}))});
    add(doc, new_block_entity("Missing", {0, 0, 0}, {}));
    BlockEntity hidden = new_block_entity("B", {0, 0, 0}, {});
    hidden.props.visible = false;
    add(doc, hidden);
    EXPECT_EQ(display_list_json(doc), "[]");
}

TEST(DisplayList, NestedInsertsLayerZeroByBlockAndAttributes) {
    Document doc = new_document();
    LayerId red = add_layer(doc, "Red");
    doc.layers.get("Red")->color = Color::aci(1);
    Line inner_line = new_line({0, 0, 0}, {1, 0, 0});
    inner_line.props.color = Color::by_block();
    define_block(doc, "Inner", {on0(doc, inner_line)});
    BlockEntity nested = new_block_entity("Inner", {0, 0, 0}, {});
    nested.props.color = Color::by_block();
    EntityId nested_id = nested.props.id;
    define_block(doc, "Outer", {on0(doc, nested)});
    BlockEntity ref = new_block_entity("Outer", {100, 0, 0}, {});
    ref.props.layer = red;
    ref.props.color = Color::aci(3);
    AttributeRef tag;
    tag.tag = "NO";
    tag.value = "7";
    tag.position = {100, 5, 0};
    tag.height = 2;
    ref.attributes.push_back(tag);
    AttributeRef hidden_tag = tag;
    hidden_tag.tag = "HID";
    hidden_tag.flags = 1;
    ref.attributes.push_back(hidden_tag);
    EntityId rid = add_entity(doc, ref);

    auto list = list_of(doc);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["layer"], "Red");
    EXPECT_EQ(list[0]["color"], "#00FF00");  // ByBlock through both references
    EXPECT_EQ(list[0]["insert_id"], nested_id.to_string());
    EXPECT_EQ(list[0]["x1"], 100.0);
    EXPECT_EQ(list[1]["id"], "attrib-" + rid.to_string() + "-NO");
    EXPECT_EQ(list[1]["type"], "Text");
    EXPECT_EQ(list[1]["isAttrib"], true);
    EXPECT_EQ(list[1]["x"], 100.0);
    EXPECT_EQ(list[1]["height"], 2.0);
    EXPECT_FALSE(list[1].contains("geometry"));
}

TEST(DisplayList, BinaryEdgeKinds) {
    Document doc = new_document();
    add(doc, new_polyline({}, false));
    Spline s = new_spline({}, 3);
    add(doc, s);
    Hatch h = new_hatch("SOLID", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
    h.props.linetype_scale = 2.0;
    add(doc, h);
    add(doc, new_text({1, 2, 0}, "abc", 2.5));
    for (bool fast : {false, true}) {
        auto b = read_binary(
            (fast ? display_list_binary_fast(doc) : display_list_binary(doc)).to_bytes());
        ASSERT_EQ(b.n, 4u);
        EXPECT_EQ(b.records[0]["n"], 2);
        EXPECT_EQ(b.records[1]["n"], 3);
        EXPECT_EQ(b.records[2]["k"], 0);
        EXPECT_EQ(b.records[2]["n"], 0);
        EXPECT_EQ(b.records[2]["o"], 5);
        EXPECT_EQ(b.records[2]["g"]["linetype_scale"], 2.0);
        EXPECT_EQ(b.records[2]["g"]["pattern"], "SOLID");
        EXPECT_EQ(b.records[3]["k"], 10);
        EXPECT_EQ(b.records[3]["n"], 14);
        EXPECT_EQ(b.records[3]["g"]["text"], "abc");
        EXPECT_EQ(std::vector<double>(b.floats.begin(), b.floats.begin() + 5),
                  (std::vector<double>{0, 0, 3, 0, 0}));
    }
}

TEST(DisplayList, ClippedInsertCarriesOnlyTheClipInG) {
    Document doc = new_document();
    define_block(
        doc, "B",
        {on0(doc, new_line({0, 0, 0}, {1, 0, 0})), on0(doc, new_line({0, 0, 0}, {0, 1, 0}))});
    BlockEntity ref = new_block_entity("B", {0, 0, 0}, {});
    ref.edit_rare().clip_boundary = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
    EntityId rid = add(doc, ref);
    for (bool fast : {false, true}) {
        auto b = read_binary(
            (fast ? display_list_binary_fast(doc) : display_list_binary(doc)).to_bytes());
        ASSERT_EQ(b.n, 2u);
        for (const auto& rec : b.records) {
            EXPECT_EQ(rec["m"]["insert_id"], rid.to_string());
            ASSERT_EQ(rec["g"].size(), 1u);
            EXPECT_EQ(rec["g"]["clip_boundary"]["type"], "rectangular");
            EXPECT_EQ(rec["g"]["clip_boundary"]["inverted"], false);
        }
    }
}

TEST(DisplayList, LinetypeScaleReachesBothBinaryLists) {
    Document doc = new_document();
    Line l = new_line({0, 0, 0}, {1, 0, 0});
    l.props.linetype_scale = 0.5;
    add(doc, l);
    for (bool fast : {false, true}) {
        auto b = read_binary(
            (fast ? display_list_binary_fast(doc) : display_list_binary(doc)).to_bytes());
        EXPECT_EQ(b.records[0]["g"]["linetype_scale"], 0.5) << fast;
    }
}

// A filled ring (two half circles, drawn 2.5 wide) must not show as a thin circle.
TEST(DisplayList, AWidePolylineCarriesItsWidthInEveryForm) {
    Document doc = new_document();
    Polyline ring = new_polyline({{-3.75, 0, 0}, {3.75, 0, 0}}, true);
    ring.bulges = {1, 1};
    ring.vertex_widths = {PolylineVertex{{}, 1, 2.5, 2.5}, PolylineVertex{{}, 1, 2.5, 2.5}};
    add(doc, ring);
    Polyline taper = new_polyline({{0, 0, 0}, {5, 0, 0}}, false);
    taper.vertex_widths = {PolylineVertex{{}, 0, 1, 0}, PolylineVertex{{}, 0, 0, 0}};
    add(doc, taper);
    add(doc, new_polyline({{0, 0, 0}, {1, 1, 0}}, false));
    // Widths without vertices (a damaged file) give no width and must not be read past.
    Polyline bare = new_polyline({}, false);
    bare.vertex_widths = {PolylineVertex{{}, 0, 2.5, 2.5}};
    add(doc, bare);
    auto list = list_of(doc);
    EXPECT_EQ(list[0]["width"], 2.5);
    EXPECT_FALSE(list[1].contains("width"));
    EXPECT_FALSE(list[2].contains("width"));
    if (list.size() > 3) EXPECT_FALSE(list[3].contains("width"));
    for (bool fast : {false, true}) {
        auto b = read_binary(
            (fast ? display_list_binary_fast(doc) : display_list_binary(doc)).to_bytes());
        EXPECT_EQ(b.records[0]["g"]["width"], 2.5) << fast;
        // A tapering polyline has no one width: its segment widths travel instead.
        EXPECT_FALSE(b.records[1].contains("g") && b.records[1]["g"].contains("width")) << fast;
        EXPECT_FALSE(b.records[2].contains("g")) << fast;
    }
}

// A slanted text must not lose its slant on the way to the page, whichever list carries it.
TEST(DisplayList, ASlantedTextCarriesItsObliqueAngleInEveryForm) {
    Document doc = new_document();
    TextEntity slanted = new_text({0, 0, 0}, "SLANT", 2.5);
    slanted.edit_rare().oblique_angle = 0.25;
    add(doc, slanted);
    add(doc, new_text({0, 5, 0}, "UPRIGHT", 2.5));
    auto list = list_of(doc);
    EXPECT_EQ(list[0]["oblique"], 0.25);
    EXPECT_FALSE(list[1].contains("oblique"));
    for (bool fast : {false, true}) {
        auto b = read_binary(
            (fast ? display_list_binary_fast(doc) : display_list_binary(doc)).to_bytes());
        ASSERT_EQ(b.n, 2u) << fast;
        EXPECT_EQ(b.records[0]["g"]["oblique"], 0.25) << fast;
        EXPECT_FALSE(b.records[1].contains("g") && b.records[1]["g"].contains("oblique")) << fast;
    }
}

// A circle standing in a plane of its own is placed by its world centre and carries its plane's
// normal, and a closed spline on an unclamped knot vector says it is closed, whichever list
// carries them; a plain circle and an open spline carry neither.
TEST(DisplayList, TiltedCirclesAndClosedSplinesCarryWhatTheyAreDrawnByInEveryForm) {
    Document doc = new_document();
    Circle upright = new_circle({0, 300, 0}, 10);
    upright.extrusion = {0, 1, 0};
    add(doc, upright);
    add(doc, new_circle({1, 2, 0}, 3));
    Spline closed = new_spline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, 3);
    closed.knots = {0, 1, 2, 3, 4, 5, 6, 7};
    closed.closure_flags = 1;
    add(doc, closed);
    Spline open = new_spline(closed.control_points, 3);
    open.knots = closed.knots;
    add(doc, open);
    auto list = list_of(doc);
    EXPECT_EQ(list[0]["cx"], 0.0);
    EXPECT_EQ(list[0]["cy"], 0.0);
    EXPECT_EQ(list[0]["normal"], json::array({0.0, 1.0, 0.0}));
    EXPECT_FALSE(list[1].contains("normal"));
    EXPECT_EQ(list[2]["closed"], true);
    EXPECT_FALSE(list[3].contains("closed"));
    for (bool fast : {false, true}) {
        auto b = read_binary(
            (fast ? display_list_binary_fast(doc) : display_list_binary(doc)).to_bytes());
        ASSERT_EQ(b.n, 4u) << fast;
        EXPECT_EQ(b.records[0]["g"]["normal"], json::array({0.0, 1.0, 0.0})) << fast;
        // Its floats place it by its world centre (0, 0), not by its centre in its plane.
        const std::size_t o = b.records[0]["o"].get<std::size_t>();
        EXPECT_EQ(b.floats[o + 1], 0.0) << fast;
        EXPECT_FALSE(b.records[1].contains("g") && b.records[1]["g"].contains("normal")) << fast;
        EXPECT_EQ(b.records[2]["g"]["closed"], true) << fast;
        EXPECT_FALSE(b.records[3].contains("g") && b.records[3]["g"].contains("closed")) << fast;
    }
}

TEST(DisplayList, BothBinaryEncodersAgreeOnEveryKind) {
    Document doc = new_document();
    add_every_kind(doc);
    auto slow = read_binary(display_list_binary(doc).to_bytes());
    auto fast = read_binary(display_list_binary_fast(doc).to_bytes());
    auto list = list_of(doc);
    ASSERT_EQ(slow.n, list.size());
    ASSERT_EQ(fast.n, slow.n);
    EXPECT_EQ(fast.floats, slow.floats);
    for (std::size_t i = 0; i < slow.n; ++i) {
        const auto& a = slow.records[i];
        const auto& b = fast.records[i];
        for (const char* k : {"k", "o", "n", "u"}) EXPECT_EQ(a[k], b[k]) << i << k;
        // The metadata agree apart from what the two encodings spell differently.
        json ma = a["m"], mb = b["m"];
        if (ma["handle"].is_null()) ma.erase("handle");
        EXPECT_EQ(ma, mb) << i;
        json ga = a.value("g", json::object()), gb = b.value("g", json::object());
        for (const char* k : {"isAttrib", "tag", "mirrorY", "columnHeights"}) {
            ga.erase(k);
            gb.erase(k);
        }
        EXPECT_EQ(ga, gb) << i;
        // Every record's metadata is the list item's.
        for (const auto& [k, v] : a["m"].items()) EXPECT_EQ(list[i][k], v) << i << k;
    }
}

TEST(DisplayList, LineweightFromTheEntityOrItsLayer) {
    Document doc = new_document();
    add_layer(doc, "Thick");
    doc.layers.get("Thick")->lineweight = 0.35;  // layers keep millimetres
    struct Case {
        LineWeight own;
        const char* layer;
        json expected;
    };
    const Case cases[] = {
        {LineWeight::value(0.5), "0", 0.5},
        {LineWeight::by_layer(), "Thick", 0.35},
        {LineWeight::value(0), "Thick", 0.35},
        {LineWeight::by_layer(), "0", nullptr},  // layer "0" holds the default marker -3
    };
    for (const auto& c : cases) {
        Line l = new_line({0, 0, 0}, {1, 0, 0});
        l.props.lineweight = c.own;
        l.props.layer = doc.layers.get(c.layer)->id;
        add_entity(doc, Entity{l});
    }
    auto list = list_of(doc);
    auto fast = read_binary(display_list_binary_fast(doc).to_bytes());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(list[i]["lineweight"], cases[i].expected) << i;
        EXPECT_EQ(fast.records[i]["m"]["lineweight"], cases[i].expected) << i;
    }
}

TEST(DisplayList, ReferencesExpandWithinTheBudget) {
    struct Case {
        const char* name;
        bool over;
        void (*build)(Document&);
    };
    const Case cases[] = {
        {"twelve levels of ten references", true,
         [](Document& doc) {
             define_block(doc, "L0", {on0(doc, new_point({0, 0, 0}))});
             for (int level = 1; level < 12; ++level) {
                 std::vector<Entity> refs;
                 for (int k = 0; k < 10; ++k) {
                     refs.push_back(on0(doc, new_block_entity("L" + std::to_string(level - 1),
                                                              {double(k), 0, 0}, {})));
                 }
                 define_block(doc, "L" + std::to_string(level), std::move(refs));
             }
             add(doc, new_block_entity("L11", {0, 0, 0}, {}));
         }},
        {"an array of 100000 by 100000", true,
         [](Document& doc) {
             define_block(doc, "P", {on0(doc, new_point({0, 0, 0}))});
             BlockEntity grid = new_block_entity("P", {0, 0, 0}, {});
             grid.edit_rare().row_count = grid.edit_rare().column_count = 100000;
             grid.edit_rare().row_spacing = grid.edit_rare().column_spacing = 1;
             add(doc, grid);
         }},
        {"a small array", false,
         [](Document& doc) {
             define_block(doc, "P", {on0(doc, new_point({0, 0, 0}))});
             BlockEntity grid = new_block_entity("P", {0, 0, 0}, {});
             grid.edit_rare().row_count = grid.edit_rare().column_count = 100;
             add(doc, grid);
         }},
        {"a huge array that is hidden", false,
         [](Document& doc) {
             define_block(doc, "P", {on0(doc, new_point({0, 0, 0}))});
             BlockEntity grid = new_block_entity("P", {0, 0, 0}, {});
             grid.edit_rare().row_count = grid.edit_rare().column_count = 100000;
             grid.props.visible = false;
             add(doc, grid);
         }},
        {"a huge array inside a block nothing places", false,
         [](Document& doc) {
             define_block(doc, "P", {on0(doc, new_point({0, 0, 0}))});
             BlockEntity grid = new_block_entity("P", {0, 0, 0}, {});
             grid.edit_rare().row_count = grid.edit_rare().column_count = 100000;
             define_block(doc, "Unplaced", {on0(doc, grid)});
         }},
    };
    for (const Case& c : cases) {
        Document doc = new_document();
        c.build(doc);
        EXPECT_EQ(expansion_exceeds_budget(doc), c.over) << c.name;
        // Handed every reference (block members, hidden ones and a stale id among them, last
        // drawn first), the check over the references agrees with the walk over the drawing.
        std::vector<EntityId> references{EntityId::random()};
        for (const EntityId& id : doc.draw_order) {
            if (entity_is<BlockEntity>(*get_entity(doc, id))) references.push_back(id);
        }
        std::reverse(references.begin(), references.end());
        EXPECT_EQ(expansion_exceeds_budget(doc, references), c.over) << c.name;
    }
    // The list itself stops where the budget ends.
    Document doc = new_document();
    cases[0].build(doc);
    const auto b = read_binary(display_list_binary_fast(doc).to_bytes());
    EXPECT_GT(b.n, 0u);
    EXPECT_LE(b.n, DrawingContext::kExpansionBudget);
}

TEST(DisplayList, KeptTracesAreFilledAndLeadersCarryArrowheads) {
    Document doc = new_document();
    Layer off = new_layer("Off");
    off.visible = false;
    doc.layers.insert(off);
    using Pairs = std::vector<std::pair<std::int16_t, std::string>>;
    auto kept = [&](const char* kind, std::uint64_t handle, Pairs pairs) {
        ForeignEntity f;
        f.kind = kind;
        f.handle = handle;
        f.pairs = std::move(pairs);
        cad::core::edit_member<&cad::core::Document::foreign_entities>(doc).push_back(std::move(f));
    };
    kept("TRACE", 0x60,
         {{8, "0"},
          {10, "0"},
          {20, "0"},
          {11, "2"},
          {21, "0"},
          {12, "0"},
          {22, "1"},
          {13, "2"},
          {23, "1"}});
    kept("LEADER", 0x61,
         {{8, "0"},
          {3, "Standard"},
          {71, "1"},
          {10, "0"},
          {20, "0"},
          {10, "10"},
          {20, "0"},
          {10, "10"},
          {20, "5"}});
    kept("LEADER", 0x62, {{8, "Off"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}});
    kept("HELIX", 0x63, {{8, "0"}});
    const json list = list_of(doc);
    ASSERT_EQ(ids_of(list), (std::vector<std::string>{"kept-96", "kept-97", "kept-97-1"}));
    EXPECT_EQ(list[0]["type"], "Solid");
    EXPECT_EQ(list[1]["type"], "Polyline");
    EXPECT_EQ(list[2]["type"], "Solid") << "the arrowhead";
    for (const auto& bytes :
         {display_list_binary(doc).to_bytes(), display_list_binary_fast(doc).to_bytes()}) {
        EXPECT_EQ(read_binary(bytes).n, 3u);
    }
}

// An IMAGE shows its frame (or clip outline) with the name of the file its definition names, so
// a missing picture file still shows where it is; under them an "Image" item places the picture
// for a page that has the file's pixels.
TEST(DisplayList, ImagesShowTheirFrameAndFileName) {
    using Pairs = std::vector<std::pair<std::int16_t, std::string>>;
    // 40 × 20 pixels of 0.5 from (100, 50): a frame 20 wide and 10 high.
    const Pairs image = {{8, "0"},  {10, "100"}, {20, "50"}, {11, "0.5"}, {21, "0"},
                         {12, "0"}, {22, "0.5"}, {13, "40"}, {23, "20"},  {340, "2A"}};
    Pairs clipped = image;
    // Pixels 9.5 to 29.5 across and 4.5 to 14.5 down: the middle half of the frame.
    for (const auto& p :
         Pairs{{280, "1"}, {71, "1"}, {14, "9.5"}, {24, "4.5"}, {14, "29.5"}, {24, "14.5"}})
        clipped.push_back(p);
    Pairs hidden = image;
    hidden.push_back({70, "14"});  // clipping and transparency on, the picture itself off
    struct Case {
        const char* what;
        Pairs pairs;
        bool with_definition;
        std::vector<double> outline;  // x, y of each corner
        bool picture;
    };
    const std::vector<Case> cases = {
        {"whole frame", image, true, {100, 50, 120, 50, 120, 60, 100, 60}, true},
        // The clip corners count rows down from the top: the first is the upper left.
        {"clip outline", clipped, true, {105, 57.5, 115, 57.5, 115, 52.5, 105, 52.5}, true},
        {"no definition", image, false, {100, 50, 120, 50, 120, 60, 100, 60}, false},
        {"picture turned off", hidden, true, {100, 50, 120, 50, 120, 60, 100, 60}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = new_document();
        ForeignEntity f;
        f.kind = "IMAGE";
        f.handle = 0x70;
        f.pairs = c.pairs;
        cad::core::edit_member<&cad::core::Document::foreign_entities>(doc).push_back(f);
        if (c.with_definition) {
            ForeignObject def;
            def.kind = "IMAGEDEF";
            def.handle = 0x2A;
            def.pairs = {{100, "AcDbRasterImageDef"}, {1, "C:\\photos\\site plan.png"}};
            cad::core::edit_member<&cad::core::Document::foreign_objects>(doc).push_back(def);
        }
        json list = list_of(doc);
        ASSERT_EQ(list.size(), (c.with_definition ? 2u : 1u) + (c.picture ? 1u : 0u));
        if (c.picture) {
            // Pixel (x, y), counted from the top left corner, lies at corner + x·u + y·v.
            const json& pic = list[0];
            EXPECT_EQ(pic["id"], "kept-112-image");
            EXPECT_EQ(pic["type"], "Image");
            EXPECT_EQ(pic["file"], "C:\\photos\\site plan.png");
            EXPECT_EQ(pic["name"], "site plan.png");
            EXPECT_EQ(pic["clipped"], c.pairs.size() == clipped.size());
            const std::vector<double> placement = {
                pic["ox"].get<double>(),          pic["oy"].get<double>(),
                pic["ux"].get<double>(),          pic["uy"].get<double>(),
                pic["vx"].get<double>(),          pic["vy"].get<double>(),
                pic["pixel_width"].get<double>(), pic["pixel_height"].get<double>()};
            EXPECT_EQ(placement, (std::vector<double>{100, 60, 0.5, 0, 0, -0.5, 40, 20}));
            EXPECT_EQ(pic["vertices"], list[1]["vertices"]) << "bounded by its frame";
            list.erase(list.begin());
        }
        EXPECT_EQ(list[0]["id"], "kept-112");
        EXPECT_EQ(list[0]["type"], "Polyline");
        EXPECT_EQ(list[0]["closed"], true);
        const json& v = list[0]["vertices"];
        ASSERT_EQ(v.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(v[k]["x"].get<double>(), c.outline[2 * k], 1e-9) << k;
            EXPECT_NEAR(v[k]["y"].get<double>(), c.outline[2 * k + 1], 1e-9) << k;
        }
        if (!c.with_definition) continue;
        const json& label = list[1];
        EXPECT_EQ(label["type"], "Text");
        // Over a picture that may show, the name is told apart so that a page with the pixels
        // leaves it out.
        EXPECT_EQ(label["id"], c.picture ? "kept-112-name" : "kept-112-1");
        EXPECT_EQ(label["text"], "site plan.png") << "the file's name without its folders";
        // Inside the whole frame, a line short enough to fit across it.
        const double h = label["height"].get<double>();
        EXPECT_GT(h, 0.0);
        EXPECT_LE(h, 1.0);
        EXPECT_GT(label["x"].get<double>(), 100.0);
        EXPECT_GT(label["y"].get<double>(), 50.0);
        EXPECT_LT(label["x"].get<double>() + 13 * h * 0.7, 120.0);
    }
}

namespace {

// Its text is left where the style places it: over the middle of the dimension line.
DimensionEntity linear_dimension() {
    return new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0});
}

// The segments of a flat "picLines" list.
std::vector<std::array<double, 4>> segments_of(const json& flat) {
    std::vector<std::array<double, 4>> out;
    for (std::size_t i = 0; i + 3 < flat.size(); i += 4) {
        out.push_back({flat[i], flat[i + 1], flat[i + 2], flat[i + 3]});
    }
    return out;
}

}  // namespace

TEST(DisplayList, DimensionsCarryTheirPictureInEveryForm) {
    Document doc = new_document();
    add(doc, linear_dimension());
    const json item = list_of(doc)[0];
    // The dimension line runs along y = 5 over the measured span; the extension lines rise from
    // the measured points to it.
    bool dimension_line = false, left = false, right = false;
    for (const auto& [x1, y1, x2, y2] : segments_of(item["picLines"])) {
        if (y1 == 5 && y2 == 5 && std::min(x1, x2) <= 0 && std::max(x1, x2) >= 10) {
            dimension_line = true;
        }
        if (x1 == 0 && x2 == 0 && std::min(y1, y2) < 1 && std::max(y1, y2) > 5) left = true;
        if (x1 == 10 && x2 == 10 && std::min(y1, y2) < 1 && std::max(y1, y2) > 5) right = true;
    }
    EXPECT_TRUE(dimension_line && left && right) << item["picLines"];
    // Two filled arrowheads with their tips on the extension lines, pointing outwards.
    const json& fills = item["picFills"];
    ASSERT_EQ(fills.size(), 12u);
    EXPECT_EQ((std::array<double, 2>{fills[0], fills[1]}), (std::array<double, 2>{0, 5}));
    EXPECT_GT(fills[2].get<double>(), 0.0);
    EXPECT_EQ((std::array<double, 2>{fills[6], fills[7]}), (std::array<double, 2>{10, 5}));
    EXPECT_LT(fills[8].get<double>(), 10.0);
    ASSERT_EQ(item["picTexts"].size(), 1u);
    const json& text = item["picTexts"][0];
    EXPECT_EQ(text["text"], "10");
    EXPECT_EQ(text["x"], 5.0);
    EXPECT_GT(text["y"].get<double>(), 5.0);
    EXPECT_EQ(text["alignmentH"], 4);
    // Only on the item: the picture is not repeated under "geometry".
    EXPECT_FALSE(item["geometry"].contains("picLines"));
    for (const auto& bytes :
         {display_list_binary(doc).to_bytes(), display_list_binary_fast(doc).to_bytes()}) {
        const Binary b = read_binary(bytes);
        const json& g = b.records[0]["g"];
        EXPECT_EQ(g["picLines"], item["picLines"]);
        EXPECT_EQ(g["picTexts"], item["picTexts"]);
    }
}

TEST(DisplayList, AnUnchangedDimensionOfAFileShowsTheFilesOwnPicture) {
    Document doc = new_document();
    define_block(doc, "*D7", {on0(doc, new_line({1, 2, 0}, {3, 4, 0}))});
    DimensionEntity d = linear_dimension();
    const EntityId id = add(doc, d);
    DimensionAsRead kept;
    kept.reading = entity_get<DimensionEntity>(*get_entity(doc, id));
    kept.block = "*D7";
    cad::core::edit_member<&cad::core::Document::dimensions_as_read>(doc)[id] = kept;
    json item = list_of(doc).back();
    EXPECT_EQ(item["picLines"], json::parse("[1,2,3,4]"));
    EXPECT_EQ(item["picTexts"], json::array());

    // Once moved, it shows the picture of its new points instead.
    entity_get<DimensionEntity>(*get_entity(doc, id)).definition_point.y = 7;
    item = list_of(doc).back();
    EXPECT_GT(item["picLines"].size(), 4u);
    EXPECT_EQ(item["picTexts"][0]["text"], "10");
}

// A hatch read with its edges carries them beside its points, so that a drawer can cut its arcs
// for its own view: runs of points and arcs (centre, major axis, ratio, start, signed sweep) per
// loop, head to tail. A hatch whose loops no longer match its paths carries none.
TEST(DisplayList, HatchItemsCarryTheirBoundaryEdges) {
    const std::string text =
        "0\nSECTION\n2\nENTITIES\n0\nHATCH\n5\n40\n8\n0\n2\nSOLID\n70\n1\n71\n0\n91\n2\n"
        // A square whose right side is a half circle round (10, 5), counter-clockwise.
        "92\n1\n93\n4\n72\n1\n10\n0\n20\n0\n11\n10\n21\n0\n"
        "72\n2\n10\n10\n20\n5\n40\n5\n50\n-90\n51\n90\n73\n1\n"
        "72\n1\n10\n10\n20\n10\n11\n0\n21\n10\n72\n1\n10\n0\n20\n10\n11\n0\n21\n0\n97\n0\n"
        // A polyline path with a clockwise half circle from (2, 5) to (4, 5).
        "92\n2\n72\n1\n73\n1\n93\n2\n10\n2\n20\n5\n42\n-1\n10\n4\n20\n5\n42\n0\n97\n0\n"
        "75\n0\n76\n1\n98\n0\n0\nENDSEC\n0\nEOF\n";
    auto read = cad::dxf::read_dxf_document(text);
    ASSERT_TRUE(read.ok());
    Document& doc = read.value().document;
    const auto edges_of = [&] {
        for (const json& item : list_of(doc))
            if (item["type"] == "Hatch") return item.value("boundaryEdges", json());
        return json();
    };
    const json edges = edges_of();
    ASSERT_TRUE(edges.is_array());
    ASSERT_EQ(edges.size(), 2u);
    const double pi = std::numbers::pi;
    ASSERT_EQ(edges[0].size(), 4u);
    EXPECT_EQ(edges[0][0]["p"], json::array({0, 0, 10, 0}));
    const std::vector<double> arc = edges[0][1]["a"];
    const std::vector<double> want = {10, 5, 5, 0, 1, -pi / 2, pi};
    ASSERT_EQ(arc.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(arc[k], want[k], 1e-12) << k;
    EXPECT_EQ(edges[0][2]["p"], json::array({10, 10, 0, 10}));
    // The bulge: an arc of radius 1 round (3, 5) from (2, 5), turning clockwise by a half turn;
    // the closing segment straight back.
    ASSERT_EQ(edges[1].size(), 2u);
    const std::vector<double> bulge = edges[1][0]["a"];
    ASSERT_EQ(bulge.size(), 7u);
    EXPECT_NEAR(bulge[0], 3, 1e-12);
    EXPECT_NEAR(bulge[1], 5, 1e-12);
    EXPECT_NEAR(bulge[2], 1, 1e-12);
    EXPECT_NEAR(std::fabs(bulge[5]), pi, 1e-12);
    EXPECT_NEAR(bulge[6], -pi, 1e-12);
    EXPECT_EQ(edges[1][1]["p"], json::array({4, 5, 2, 5}));

    // Loops changed past their paths: the points alone stand for them.
    std::optional<cad::core::Entity> moved;
    cad::core::EntityId hatch;
    for (const auto& [id, e] : doc.entities) {
        if (cad::core::entity_if<cad::core::Hatch>(&e)) moved = e, hatch = id;
    }
    ASSERT_TRUE(moved);
    for (auto& loop : cad::core::entity_if<cad::core::Hatch>(&*moved)->boundaries)
        for (auto& p : loop) p.x += 1;
    cad::core::replace_entity(doc, hatch, std::move(*moved));
    EXPECT_TRUE(edges_of().is_null());
}

// A hatch in a block carries its edges placed as each reference places it: turned and scaled, or
// mirrored (its arcs then run through the negated parameters). A reference that stretches one way
// more than the other makes its circles, bulges and ellipses the exact elliptic arcs they become,
// so that drawers cut them for the view rather than drawing the points the file gave.
TEST(DisplayList, HatchMembersOfReferencesCarryTheirEdgesPlaced) {
    const std::string hatch =
        "0\nHATCH\n8\n0\n2\nSOLID\n70\n1\n71\n0\n91\n3\n"
        // A square whose right side is a half circle round (10, 5).
        "92\n1\n93\n4\n72\n1\n10\n0\n20\n0\n11\n10\n21\n0\n"
        "72\n2\n10\n10\n20\n5\n40\n5\n50\n-90\n51\n90\n73\n1\n"
        "72\n1\n10\n10\n20\n10\n11\n0\n21\n10\n72\n1\n10\n0\n20\n10\n11\n0\n21\n0\n97\n0\n"
        // A whole ellipse round (30, 5), its major axis on the diagonal.
        "92\n1\n93\n1\n72\n3\n10\n30\n20\n5\n11\n4\n21\n4\n40\n0.5\n50\n0\n51\n360\n73\n1\n97\n0\n"
        // A polyline path with a clockwise half circle from (2, 5) to (4, 5).
        "92\n2\n72\n1\n73\n1\n93\n2\n10\n2\n20\n5\n42\n-1\n10\n4\n20\n5\n42\n0\n97\n0\n"
        "75\n0\n76\n1\n98\n0\n";
    const double pi = std::numbers::pi;
    // The block's own arcs, by loop.
    const std::vector<std::vector<double>> own = {
        {10, 5, 5, 0, 1, -pi / 2, pi}, {30, 5, 4, 4, 0.5, 0, 2 * pi}, {3, 5, 1, 0, 1, pi, -pi}};
    const auto arc_at = [](const std::vector<double>& a, double f) {
        const double t = a[5] + a[6] * f;
        return std::array<double, 2>{a[0] + a[2] * std::cos(t) - a[3] * a[4] * std::sin(t),
                                     a[1] + a[3] * std::cos(t) + a[2] * a[4] * std::sin(t)};
    };
    struct Case {
        const char* what;
        double x, y, sx, sy, degrees;  // the reference's placement
        std::vector<double> arc;       // the placed half circle where it is known exactly
    };
    const std::vector<Case> cases = {
        {"turned a quarter and doubled", 100, 0, 2, 2, 90, {90, 20, 0, 10, 1, -pi / 2, pi}},
        {"mirrored", 100, 0, -1, 1, 0, {90, 5, -5, 0, 1, pi / 2, -pi}},
        {"stretched twice as wide", 100, 0, 2, 1, 0, {120, 5, 10, 0, 0.5, -pi / 2, pi}},
        {"stretched twice as high", 100, 0, 1, 2, 0, {110, 10, 0, 10, 0.5, -pi, pi}},
        {"stretched and turned", 100, 50, 3, 1, 30, {}},
        {"stretched and mirrored", -20, 7, -1, 2.5, 200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nH\n70\n0\n10\n0\n20\n0\n" + hatch +
            "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nH\n" +
            fmt::format("10\n{}\n20\n{}\n41\n{}\n42\n{}\n50\n{}\n", c.x, c.y, c.sx, c.sy,
                        c.degrees) +
            "0\nENDSEC\n0\nEOF\n";
        auto read = cad::dxf::read_dxf_document(text);
        ASSERT_TRUE(read.ok());
        json edges;
        for (const json& item : list_of(read.value().document))
            if (item["type"] == "Hatch") edges = item.value("boundaryEdges", json());
        ASSERT_TRUE(edges.is_array());
        ASSERT_EQ(edges.size(), 3u);
        ASSERT_EQ(edges[0].size(), 4u);
        const std::vector<std::vector<double>> placed = {edges[0][1]["a"], edges[1][0]["a"],
                                                         edges[2][0]["a"]};
        if (!c.arc.empty()) {
            ASSERT_EQ(placed[0].size(), c.arc.size());
            for (std::size_t k = 0; k < c.arc.size(); ++k)
                EXPECT_NEAR(placed[0][k], c.arc[k], 1e-9) << k;
        }
        // Every point of each placed arc, taken back through the placement, is the block's own
        // arc's point at the same fraction of its sweep: the placed arcs are exact.
        const double turn = c.degrees * pi / 180;
        const auto unplace = [&](std::array<double, 2> p) {
            const double dx = p[0] - c.x, dy = p[1] - c.y;
            return std::array<double, 2>{(dx * std::cos(turn) + dy * std::sin(turn)) / c.sx,
                                         (dy * std::cos(turn) - dx * std::sin(turn)) / c.sy};
        };
        for (std::size_t loop = 0; loop < 3; ++loop) {
            ASSERT_EQ(placed[loop].size(), 7u);
            EXPECT_LE(placed[loop][4], 1.0);
            for (int k = 0; k <= 16; ++k) {
                const auto back = unplace(arc_at(placed[loop], k / 16.0));
                const auto want = arc_at(own[loop], k / 16.0);
                EXPECT_NEAR(back[0], want[0], 1e-9) << "loop " << loop << " at " << k;
                EXPECT_NEAR(back[1], want[1], 1e-9) << "loop " << loop << " at " << k;
            }
        }
        // The stretched half circle lies on the ellipse of half-axes 10 and 5 round (120, 5).
        if (c.sx == 2 && c.sy == 1) {
            for (int k = 0; k <= 16; ++k) {
                const auto p = arc_at(placed[0], k / 16.0);
                const double dx = p[0] - 120, dy = p[1] - 5;
                EXPECT_NEAR(dx * dx / 100 + dy * dy / 25, 1.0, 1e-12) << k;
                EXPECT_GE(dx, -1e-9) << k;
            }
        }
    }
}
