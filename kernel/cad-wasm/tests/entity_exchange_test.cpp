/*
 * Checks the JSON text that carries entities between drawings, first as a bare format and then
 * through copy and paste. The format tests build records in memory, write them, read them back and
 * compare both the values and the text, and they hold the reader to exact error words for broken
 * input. The engine tests export entities by id, import the resulting string into the same or
 * another engine, and look at the ids, layers, styles and blocks that arrive. Imports are expected
 * to be all or nothing and to form one undo step, so many checks compare counts or whole documents
 * before and after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "../../support/ezdxf_resolved.h"
#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "cad/core/entity_text.h"
#include "cad/core/table_edit.h"
#include "cad/dxf/writer.h"
#include "cad/wasm/entity_exchange.h"
#include "engine_fixture.h"

using namespace engine_test;
using cad::wasm::ExchangeReadError;
using cad::wasm::read_exchange_json;
using cad::wasm::write_exchange_json;

namespace {

// A header with every field away from its default, so that a lost field shows.
EntityProperties rich_props() {
    EntityProperties p = new_entity_properties();
    p.color = Color::rgb(255, 0, 7);
    p.linetype = LineType::Dashdot;
    p.lineweight = LineWeight::value(0.35);
    p.locked = true;
    // One value of each sort used here: text with a quote, a newline and a control character to
    // exercise the escapes, a real, a negative integer, a handle and a point. The coordinate
    // 1e-300 would become zero if the number were written with a fixed count of decimals.
    p.edit_rare().xdata.apps["APP"] = {XDataValue{std::string("t\"x\n\x01")}, XDataValue{2.5},
                                       XDataValue{std::int32_t{-7}}, XDataValue{XDataHandle{0x2A}},
                                       XDataValue{XDataPoint{{1.0, -2.0, 1e-300}}}};
    p.edit_rare().extension_dict = 0x1F;
    // The sum is 0.30000000000000004, so the writer must give 17 significant digits for it to read
    // back equal.
    p.linetype_scale = 0.1 + 0.2;  // not a short decimal
    p.edit_rare().material_name = "Steel";
    p.edit_rare().plot_style_name = "Style 1";
    p.space = Space::paper(3);
    return p;
}

TextEntity sample_text() {
    // Mixes non-ASCII characters, a backslash code and quotes. The same sample also serves as the
    // text content of a multileader.
    TextEntity t = new_text({1, 2, 0}, "多行\\P文字 \"q\"", 2.5);
    t.reference_width = 40;
    t.edit_rare().column_heights = {1.5, 2.5};
    t.alignment_h = -1;
    t.mirror_y = true;
    return t;
}

// One record of every kind, each with its less common members filled.
std::vector<Entity> one_of_each_kind() {
    std::vector<Entity> out;
    // 1e21 and 1e-7 are written with an exponent, so both exponent signs pass through the reader.
    Line line = new_line({0, 0, 0}, {1e21, -3.25, 1e-7});
    out.emplace_back(line);
    out.emplace_back(new_circle({1, 2, 3}, 4.5));
    out.emplace_back(new_arc({0, 0, 0}, 2, 0.25, 7.0));
    Polyline pl = new_polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
    pl.bulges = {0.5, -1.0};
    pl.is_3d = true;
    pl.vertex_widths = {{{0, 0, 0}, 0.1, 0.2, 0.3}};
    out.emplace_back(pl);
    // Comparison with == cannot tell -0.0 from 0.0. A reader that dropped the sign would show up
    // just in the comparison of the two texts.
    out.emplace_back(new_point({-0.0, 5, 6}));
    out.emplace_back(sample_text());
    BlockEntity b = new_block_entity("Door", {3, 4, 0}, {EntityId::random()});
    b.edit_rare().definition_ref = ObjectRef{ObjectRefKind::HardOwner, 77};
    b.attributes = {{"TAG", "v", 9, {1, 1, 0}, 2.0, true, 0.5, 4}};
    b.edit_rare().clip_boundary = {{0, 0, 0}, {2, 2, 0}};
    b.edit_rare().row_count = 2;
    b.edit_rare().column_spacing = 1.5;
    out.emplace_back(b);
    Ellipse el = new_ellipse({0, 0, 0}, {3, 1, 0}, 0.4);
    el.start_param = 0.5;
    out.emplace_back(el);
    Spline sp = new_spline({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}, 3);
    sp.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    sp.weights = {1, 0.5, 0.5, 1};
    sp.fit_points = {{0, 0, 0}};
    out.emplace_back(sp);
    out.emplace_back(new_xline({0, 0, 0}, {0.6, 0.8, 0}));
    // Two loops, the second lying inside the first, so a reader that kept just the outer boundary
    // would fail.
    Hatch h =
        new_hatch("ANSI31", {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}});
    h.associative = true;
    h.boundary_refs = {EntityId::random()};
    h.annotative_data = HatchAnnotativeData{2.0, true};
    h.pattern_defs = {{0.7, 0, 0, 0.1, 0.2, 3.0, {1.0, -0.5}}};
    h.pattern_scale = 2;
    out.emplace_back(h);
    out.emplace_back(new_ray({1, 1, 0}, {1, 0, 0}));
    DimensionEntity d =
        new_dimension(DimOrdinate{{1, 2, 0}, {3, 4, 0}, OrdinateAxis::Y}, {5, 5, 0});
    d.association = DimensionAssociation{
        {EntityId::random()}, AssociationKind::ArcLength, {ObjectRef{ObjectRefKind::SoftOwner, 5}}};
    d.overrides = DimensionOverrides{{{"DIMSCALE", 2.0}, {"DIMTXT", 0.18}}};
    d.text_override = "<> mm";
    out.emplace_back(d);
    MlineEntity ml = new_mline({{0, 0, 0}, {5, 0, 0}});
    ml.justification = 2;
    out.emplace_back(ml);
    RegionEntity rg = new_region({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    rg.inner_loops = {{{0.1, 0.1, 0}, {0.2, 0.1, 0}, {0.1, 0.2, 0}}};
    out.emplace_back(rg);
    WipeoutEntity wo = new_wipeout({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    wo.draw_frame = true;
    out.emplace_back(wo);
    ToleranceEntity tol = new_tolerance({1, 1, 0}, "{\\Fgdt;j}");
    tol.tolerance_values = {"0.1", "M"};
    tol.datum_refs = {"A"};
    out.emplace_back(tol);
    UnderlayEntity ul = new_underlay("c:\\plans\\a.pdf", UnderlayType::Dgn, {1, 2, 0});
    ul.clip_boundary = {{0, 0, 0}};
    out.emplace_back(ul);
    ViewportEntity vp = new_viewport({5, 5, 0}, 10, 8);
    vp.circle_sides = 100;
    vp.standard_scale = "1:2";
    vp.frozen_layers = {LayerId::random()};
    vp.clip_boundary = 99;
    vp.clip_shape = ClipShape{ClipPolygon{{{0, 0}, {1, 0}, {1, 1}}}};
    vp.viewport_on = false;
    out.emplace_back(vp);
    AttDefEntity ad = new_attdef("T", "P?", "D", {0, 0, 0}, 1.0);
    ad.flags.verify = true;
    out.emplace_back(ad);
    out.emplace_back(new_polyface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, -3, 0}}));
    out.emplace_back(new_polymesh(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, true, false));
    out.emplace_back(new_solid_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    // A multileader's content is itself one of several alternatives. Text, block and none each get
    // a record here and in the two that follow, although they count as a single entity kind.
    MLeaderEntity mt = new_mleader(Boxed<TextEntity>(sample_text()));
    mt.leaders = {{{0, 0, 0}, {{1, 1, 0}}, true, {0.5, 0}}};
    mt.style.content_type = MLeaderContentType::Block;
    out.emplace_back(mt);
    MLeaderEntity mb = new_mleader(MLeaderContentBlock{"B", {1, 1, 0}, 2, 0.5});
    out.emplace_back(mb);
    out.emplace_back(new_mleader(MLeaderContentNone{}));
    TableEntity tb = new_table(1, 2, 1, 2);
    tb.cells[0][1].merged = true;
    // Cell (0,1) is covered by a merge that starts at cell (0,0), which fills the optional source
    // position.
    tb.cells[0][1].merge_src = std::pair<Count, Count>{0, 0};
    out.emplace_back(tb);
    for (Entity& e : out) {
        // The id is saved first because the next line replaces the whole header, id included.
        const EntityId id = entity_id(e);
        entity_props(e) = rich_props();
        entity_props(e).id = id;
    }
    return out;
}

// The pointers refer to the elements of v, so v must outlive the result and must not grow
// meanwhile.
std::vector<const Entity*> pointers(const std::vector<Entity>& v) {
    std::vector<const Entity*> out;
    for (const Entity& e : v) out.push_back(&e);
    return out;
}

// Turns both outcomes into a string: the reader's message on refusal, "(read)" on success. Tests
// can then compare either one directly and print it when a check fails.
std::string error_of(std::string_view text) {
    auto r = read_exchange_json(text);
    if (auto* e = std::get_if<ExchangeReadError>(&r)) return e->text();
    return "(read)";
}

}  // namespace

TEST(EntityExchange, EveryKindReadsBackEqual) {
    const std::vector<Entity> records = one_of_each_kind();
    // Collects the variant index of each record. If a new entity kind is added without a sample
    // above, the count falls short and the test fails, instead of leaving that kind untested.
    std::set<std::size_t> kinds;
    for (const Entity& e : records) kinds.insert(e.index());
    ASSERT_EQ(kinds.size(), kEntityKindCount);

    const std::string text = write_exchange_json(pointers(records));
    auto read = read_exchange_json(text);
    // Must be an assertion, since std::get on the next line would throw if the reader had returned
    // an error.
    ASSERT_TRUE(std::holds_alternative<std::vector<Entity>>(read)) << error_of(text);
    const auto& back = std::get<std::vector<Entity>>(read);
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(back[i], records[i]) << entity_kind_name(records[i]) << "\n"
                                       << debug_text(back[i]) << "\n"
                                       << debug_text(records[i]);
    }
    // Writing what was read gives the same text: nothing is lost or reordered.
    EXPECT_EQ(write_exchange_json(pointers(back)), text);
}

TEST(EntityExchange, WritesTheAgreedForms) {
    Line l = new_line({1, -0.5, 0}, {1e21, 1e-7, 2});
    // Replaces the header that new_line made with a default one, so the expected text can be
    // spelled out in full.
    l.props = EntityProperties{};
    l.props.color = Color::aci(7);
    l.props.lineweight = LineWeight::value(0.25);
    const std::string text = write_exchange_json(Entity{l});
    // The whole text is compared, which fixes the member order and the number forms too: whole
    // numbers keep ".0", and exponents have a sign and at least two digits, as in 1e+21 and 1e-07.
    // A variant without data is a plain string; one with data is an object with a single member,
    // such as {"Aci":7}.
    EXPECT_EQ(
        text,
        R"([{"Line":{"props":{"id":"00000000-0000-0000-0000-000000000000",)"
        R"("layer":"00000000-0000-0000-0000-000000000000","color":{"Aci":7},)"
        R"("linetype":"ByLayer","linetype_name":"","lineweight":{"Value":0.25},"visible":true,)"
        R"("locked":false,)"
        R"("xdata":{"apps":{}},"extension_dict":null,"linetype_scale":1.0,)"
        R"("material_name":null,"plot_style_name":"ByLayer","space":"Model"},)"
        R"("start":{"x":1.0,"y":-0.5,"z":0.0},"end":{"x":1e+21,"y":1e-07,"z":2.0}}}])");

    // A coordinate that is not finite is written as null and then refused.
    l.end.x = std::numeric_limits<double>::infinity();
    const std::string bad = write_exchange_json(Entity{l});
    EXPECT_NE(bad.find(R"("end":{"x":null,)"), std::string::npos);
    // The writer reports nothing itself; it is the reader that turns the null down. The column is
    // left out of the comparison.
    EXPECT_NE(error_of(bad).find("invalid type: null, expected f64 at line 1"), std::string::npos);

    // Control characters use the short escapes where there are some, else \u00XX.
    TextEntity t = new_text({0, 0, 0}, "a\"\\\b\f\n\r\t\x1f/é", 1);
    const std::string tt = write_exchange_json(Entity{t});
    EXPECT_NE(tt.find(R"("text":"a\"\\\b\f\n\r\t\u001f/é")"), std::string::npos);
}

TEST(EntityExchange, ReadsTheLenientForms) {
    // The entity id is given plain and the layer id in braces; the reader takes both spellings.
    const std::string id = "\"" + EntityId::random().to_string() + "\"";
    const std::string braces = "\"{" + LayerId::random().to_string() + "}\"";
    // Array forms, a unit variant as {name: null}, missing defaulted fields, unknown members.
    const std::string text = "[ {\"Circle\": {\"props\": {\"id\": " + id +
                             ", \"layer\": " + braces +
                             ", \"color\": {\"ByLayer\": null}, \"linetype\": \"Center\","
                             " \"lineweight\": \"ByLayer\", \"visible\": true, \"locked\": false,"
                             " \"extra\": [[{\"deep\": null}]]},\n"
                             "  \"center\": [1, 2, 3], \"radius\": 2, \"future\": {}}},\r\n"
                             " {\"Point\": [{\"id\": " +
                             id + ", \"layer\": " + braces +
                             ", \"color\": \"ByBlock\", \"linetype\": \"ByLayer\","
                             " \"lineweight\": {\"Value\": 1}, \"visible\": false,"
                             " \"locked\": true}, {\"x\": 1, \"y\": 2, \"z\": 3}]} ]  \n";
    auto r = read_exchange_json(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<Entity>>(r)) << error_of(text);
    const auto& v = std::get<std::vector<Entity>>(r);
    ASSERT_EQ(v.size(), 2u);
    const auto& c = entity_get<Circle>(v[0]);
    EXPECT_EQ(c.center, (Point3D{1, 2, 3}));
    // The text has the integer 2, which is accepted where a real number is expected.
    EXPECT_EQ(c.radius, 2.0);
    EXPECT_EQ(c.props.linetype, LineType::Center);
    // Header fields left out take their defaults.
    EXPECT_EQ(c.props.linetype_scale, 1.0);
    EXPECT_FALSE(c.props.rare().material_name.has_value());
    EXPECT_EQ(c.props.rare().plot_style_name, "ByLayer");
    EXPECT_EQ(c.props.space, Space::model());
    // This record came as an array, so its members are matched by position: header first, then
    // location.
    const auto& p = entity_get<PointEntity>(v[1]);
    EXPECT_EQ(p.props.color, Color::by_block());
    EXPECT_EQ(p.props.lineweight, LineWeight::value(1.0));
    EXPECT_EQ(p.location, (Point3D{1, 2, 3}));
}

// Holds the reader to specific wording for damaged input. The valid line built below is the
// starting point, and most cases differ from it in one spot.
TEST(EntityExchange, RefusesWhatIsNotAWholeRecord) {
    const std::string id = EntityId::random().to_string();
    // The same id string stands for entity and layer. A search for it finds the entity's id first,
    // which the UUID case below depends on.
    const std::string props =
        R"({"id":")" + id + R"(","layer":")" + id +
        R"(","color":"ByLayer","linetype":"ByLayer","lineweight":"ByLayer","visible":true,"locked":false})";
    const std::string pt = R"({"x":0,"y":0,"z":0})";
    // Puts extra text inside the Line object, after its last member, so extra has to begin with
    // its own comma.
    const auto line = [&](const std::string& extra) {
        return R"([{"Line":{"props":)" + props + R"(,"start":)" + pt + R"(,"end":)" + pt + extra +
               "}}]";
    };
    const std::string ok_line = line("");
    // The unchanged line must be readable; otherwise the cases below could be failing for some
    // other reason than their one change.
    ASSERT_EQ(error_of(ok_line), "(read)");
    const std::string spline_no_knots =
        R"({"Spline":{"props":)" + props +
        R"(,"control_points":[],"degree":3,"fit_points":[],"weights":[]}})";
    // Three levels are already open at this point: the list, the record object and the Line
    // object. 124 brackets bring that to 127, while 125 bring it to 128 and are refused. The
    // member is unknown to Line, but its value still has to be parsed in order to be skipped.
    std::string nested = line(R"(,"junk":)" + std::string(124, '[') + std::string(124, ']'));
    std::string too_deep = line(R"(,"junk":)" + std::string(125, '[') + std::string(125, ']'));

    struct Case {
        std::string text;
        std::string error;  // without the position unless the position is the point
    };
    // The replace calls hit the first match, and their lengths cover exactly what they remove: 9
    // is "ByLayer" with its quotes, here the color; 36 is a UUID; 19 is the whole start point; 6
    // is its x member with the comma. Of the two cases cut from ok_line, the first drops the
    // closing }] to add a second member to the record object, and the other drops just the ] to
    // append a spline. Faults inside the unknown member "n" count as well.
    const std::vector<Case> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {line(R"(,"n":[1 2])"), "expected `,` or `]`"},
        {"[] x", "trailing characters at line 1 column 4"},
        {"[{}]", "expected value at line 1 column 3"},
        {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
        {R"(["Line"])", "invalid type: unit variant, expected newtype variant at line 1 column 7"},
        {R"([{"Lion":{}}])",
         "unknown variant `Lion`, expected one of `Line`, `Circle`, `Arc`, `Polyline`, `Point`, "
         "`Text`, `Block`, `Ellipse`, `Spline`, `XLine`, `Hatch`, `Ray`, `Dimension`, `Mline`, "
         "`Region`, `Wipeout`, `Tolerance`, `Underlay`, `Viewport`, `AttDef`, `PolyFace`, "
         "`PolyMesh`, `Solid`, `MLeader`, `Table` at line 1 column 9"},
        {"[" + ok_line.substr(1, ok_line.size() - 3) + R"(,"x":1}])", "expected value"},
        {"[" + ok_line.substr(1, ok_line.size() - 2) + "," + spline_no_knots + "]",
         "missing field `knots`"},
        {line(R"(,"start":)" + pt), "duplicate field `start`"},
        {line("").replace(line("").find("\"ByLayer\""), 9, "\"Aci\""),
         "invalid type: unit variant, expected newtype variant"},
        {line("").replace(line("").find("\"ByLayer\""), 9, R"({"Aci":256})"),
         "invalid value: integer `256`, expected u8"},
        {line("").replace(line("").find("\"ByLayer\""), 9, R"({"Aci":1.5})"),
         "invalid type: floating point `1.5`, expected u8"},
        {line("").replace(line("").find(id), 36, "xyz"), "UUID parsing failed: invalid "},
        {line("").replace(line("").find(R"({"x":0,)"), 19, "[0,0]"),
         "invalid length 2, expected struct Point3D with 3 elements"},
        {line("").replace(line("").find(R"("x":0,)"), 6, R"("x":"0",)"),
         R"(invalid type: string "0", expected f64)"},
        {line("").replace(line("").find(R"("x":0,)"), 6, R"("x":1e999,)"), "number out of range"},
        {line("").replace(line("").find(R"("x":0,)"), 6, R"("x":01,)"), "invalid number"},
        {line("").replace(line("").find(R"("x":0,)"), 6, R"("x":0,,)"), "key must be a string"},
        {line("").replace(line("").find(R"("x":0,)"), 6, R"("x" 0,)"), "expected `:`"},
        {line("").replace(line("").find("true"), 4, "tru"), "expected ident"},
        {line(R"(,"n":"\q")"), "invalid escape"},
        {line(R"(,"n":"\ud800x")"), "unexpected end of hex escape"},
        {line(R"(,"n":"\ud800\u0041")"), "lone leading surrogate in hex escape"},
        {line(",\"n\":\"a\tb\""),
         "control character (\\u0000-\\u001F) found while parsing a string"},
        {line(R"(,"n":[1,])"), "trailing comma"},
        {ok_line.substr(0, ok_line.size() - 3), "EOF while parsing an object"},
        {too_deep, "recursion limit exceeded"},
    };
    for (const Case& c : cases) {
        const std::string got = error_of(c.text);
        // A substring search, so most cases can leave out the line and column. The check after it
        // still demands that a position is reported.
        EXPECT_NE(got.find(c.error), std::string::npos) << c.text << "\n→ " << got;
        EXPECT_NE(got.find(" at line "), std::string::npos) << got;
    }
    EXPECT_EQ(error_of(nested), "(read)");  // 127 open at once is still allowed
}

TEST(EngineExchange, ExportThenImportAddsMovedCopiesAsOneStep) {
    CadEngine e;
    const EntityId a = add(e, new_line({0, 0, 0}, {1, 2, 0}));
    const EntityId b = add(e, new_circle({5, 5, 0}, 1));
    const EntityId gone = add(e, new_point({9, 9, 0}));
    // The point is removed again so that its id is well formed but names nothing.
    e.history().edit([&](Document& doc) { remove_entity(doc, gone); });

    // Five entries, of which the malformed id and the removed one are skipped without an error.
    // The repeated id counts twice, so three records come out: a, b and a again.
    const std::string ids =
        json::array({"not an id", gone.to_string(), a.to_string(), b.to_string(), a.to_string()})
            .dump();
    const std::string exported = e.exchange().export_entities_json(ids);
    // Looking for the raw prefix also fixes the member order. The entities member is a string that
    // contains JSON, not a nested array.
    EXPECT_EQ(exported.find(R"({"count":3,"entities":")"), 0u) << exported;
    EXPECT_NE(exported.find(R"(,"status":"ok"})"), std::string::npos);
    // Even an argument that is no JSON list is answered with ok and an empty list rather than an
    // error.
    EXPECT_EQ(j(e.exchange().export_entities_json("nonsense")),
              (json{{"count", 0}, {"entities", "[]"}, {"status", "ok"}}));

    // Taking the string out of the reply removes one layer of escaping and leaves the text the
    // importer expects.
    const std::string records = j(exported)["entities"];
    const auto version = e.history().data_version();
    const std::string imported = e.exchange().import_entities_json(records, 10, 10);
    const json reply = j(imported);
    EXPECT_EQ(imported.find(R"({"count":3,"ids":[)"), 0u) << imported;
    ASSERT_EQ(reply["ids"].size(), 3u);
    // Two entities were left after the removal, and the three pasted ones make five. The repeated
    // line becomes a copy in its own right.
    EXPECT_EQ(e.drawing().entity_count(), 5u);
    EXPECT_GT(e.history().data_version(), version + 1);  // the step, then the full resync
    const auto new_ids = e.document().draw_order;
    EXPECT_EQ(new_ids.back().to_string(), reply["ids"][2]);  // appended at the end
    const auto* moved = entity_if<Line>(
        get_entity(e.document(), *parse_entity_id(reply["ids"][0].get<std::string>())));
    ASSERT_NE(moved, nullptr);
    // The import arguments 10, 10 are added to x and y: (0,0) becomes (10,10) and (1,2) becomes
    // (11,12).
    EXPECT_EQ(moved->start, (Point3D{10, 10, 0}));
    EXPECT_EQ(moved->end, (Point3D{11, 12, 0}));
    // Copies need fresh ids because the original is still in the same drawing.
    EXPECT_NE(moved->props.id, a);
    EXPECT_EQ(moved->props.layer, e.document().layers.get("0")->id);

    // A single undo takes out all three copies, five back to two.
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    EXPECT_EQ(j(e.history().redo())["status"], "ok");
    EXPECT_EQ(e.drawing().entity_count(), 5u);
}

TEST(EngineExchange, RefusedOrEmptyImportChangesNothing) {
    CadEngine e;
    const EntityId a = add(e, new_line({0, 0, 0}, {1, 0, 0}));
    // The list text is reused below. Its last bracket is dropped to append a second record, and
    // the stretch from {"id" up to ,"start" is cut out as a ready-made header for it.
    std::string records =
        j(e.exchange().export_entities_json(json::array({a.to_string()}).dump()))["entities"];
    const auto version = e.history().data_version();
    // A good record followed by one that lacks a field: neither is added.
    const std::string broken =
        records.substr(0, records.size() - 1) + R"(,{"Circle":{"props":)" +
        records.substr(records.find("{\"id\""),
                       records.find(",\"start\"") - records.find("{\"id\"")) +
        R"(,"center":{"x":0,"y":0,"z":0}}}])";
    // The reader's words, in the English replies as they have always read.
    ASSERT_TRUE(e.commands().set_language("en"));
    const std::string reply = e.exchange().import_entities_json(broken, 0, 0);
    EXPECT_EQ(reply.find(R"({"message":"missing field `radius` at line 1 column )"), 0u) << reply;
    EXPECT_NE(reply.find(R"(","status":"error"})"), std::string::npos);
    // Empty text is an error, whereas an empty list, as in the next check, is a valid import of
    // nothing.
    EXPECT_EQ(j(e.exchange().import_entities_json("", 0, 0))["message"],
              "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(j(e.exchange().import_entities_json(" [ ] ", 1, 1)),
              (json{{"count", 0}, {"ids", json::array()}, {"status", "ok"}}));
    EXPECT_EQ(e.drawing().entity_count(), 1u);
    // Neither the refusals nor the empty import may touch the version, as nothing changed.
    EXPECT_EQ(e.history().data_version(), version);
    EXPECT_EQ(j(e.history().undo())["status"],
              "ok");  // the line's own step, nothing of the imports
    EXPECT_FALSE(e.history().can_undo());
}

// Copying in one drawing and pasting in another: the layers and linetypes the target lacks come
// with the records, a layer of the same name is used as it is, and one undo takes it all back.
TEST(EngineExchange, PasteIntoAnotherDrawingBringsLayersAndLinetypes) {
    CadEngine source;
    // DASHED is used through the layer and HIDDEN2 directly by an entity, so the copy has to
    // follow both routes.
    source.history().edit([](Document& doc) {
        for (const char* name : {"DASHED", "HIDDEN2"}) {
            Linetype lt;
            lt.name = name;
            lt.description = "__ __";
            lt.pattern_length = 0.75;
            // A positive length is a dash and a negative one a gap; together they make up the
            // pattern length, 0.5 + 0.25 = 0.75.
            lt.elements = {0.5, -0.25};
            (void)insert_table_record(doc, std::move(lt));
        }
        Layer walls = new_layer("Walls");
        walls.color = Color::aci(1);
        walls.linetype = "DASHED";
        (void)insert_table_record(doc, std::move(walls));
    });
    const EntityId on_walls = add(source, new_line({0, 0, 0}, {1, 0, 0}), "Walls");
    const EntityId on_walls_too = add(source, new_line({0, 1, 0}, {1, 1, 0}), "Walls");
    const EntityId hidden = add(source, new_circle({0, 0, 0}, 1));
    source.history().edit([&](Document& doc) {
        // Entities are changed by copying, editing the copy and replacing the stored record under
        // the same id.
        Entity changed = *get_entity(doc, hidden);
        entity_props(changed).set_linetype_name("HIDDEN2");
        replace_entity(doc, hidden, std::move(changed));
    });
    const std::string copied = j(source.exchange().export_entities_json(
        json::array({on_walls.to_string(), on_walls_too.to_string(), hidden.to_string()})
            .dump()))["entities"];

    // Follows a reply's id to its entity and on to the layer, giving nullptr if the entity is
    // absent. The id must be well formed, since the parsed value is dereferenced unchecked. The
    // pointer leads into the engine's document, so it should be used before the next change.
    auto layer_of_record = [](CadEngine& e, const std::string& id) -> const Layer* {
        const Entity* rec = get_entity(e.document(), *parse_entity_id(id));
        return rec ? find_layer_by_id(e.document().layers, entity_props(*rec).layer) : nullptr;
    };

    CadEngine target;
    json r = j(target.exchange().import_entities_json(copied, 0, 0));
    ASSERT_EQ(r["status"], "ok") << r;
    const Layer* walls = target.document().layers.get("Walls");
    ASSERT_NE(walls, nullptr);
    EXPECT_EQ(walls->color, Color::aci(1));
    EXPECT_EQ(walls->linetype, "DASHED");
    // No copied record names DASHED; it has to arrive because the layer Walls needs it.
    ASSERT_NE(target.document().linetypes.get("DASHED"), nullptr);
    EXPECT_EQ(target.document().linetypes.get("DASHED")->elements,
              (std::vector<double>{0.5, -0.25}));
    // Comparing addresses shows that the record's layer id leads to the very layer found by name.
    // Both lines must share it.
    EXPECT_EQ(layer_of_record(target, r["ids"][0]), walls);
    EXPECT_EQ(layer_of_record(target, r["ids"][1]), walls);
    const Entity* circle =
        get_entity(target.document(), *parse_entity_id(r["ids"][2].get<std::string>()));
    EXPECT_EQ(entity_props(*circle).rare().linetype_name, "HIDDEN2");
    EXPECT_NE(target.document().linetypes.get("HIDDEN2"), nullptr);

    // Pasted again: the layer made the first time is used, not made twice.
    const std::size_t layers = target.document().layers.entries.size();
    r = j(target.exchange().import_entities_json(copied, 5, 5));
    EXPECT_EQ(target.document().layers.entries.size(), layers);
    // The layer is looked up again instead of reusing the pointer from before the second import.
    EXPECT_EQ(layer_of_record(target, r["ids"][0]), target.document().layers.get("Walls"));
    (void)target.history().undo();
    (void)target.history().undo();
    // Going back past the first paste must also remove the layer and linetype it brought, not just
    // the entities.
    EXPECT_EQ(target.document().layers.get("Walls"), nullptr);
    EXPECT_EQ(target.document().linetypes.get("HIDDEN2"), nullptr);
    EXPECT_EQ(target.drawing().entity_count(), 0u);

    // A drawing with its own layer of that name keeps its own settings.
    CadEngine own;
    (void)own.layers().create_layer("Walls");
    r = j(own.exchange().import_entities_json(copied, 0, 0));
    ASSERT_EQ(r["status"], "ok") << r;
    EXPECT_EQ(layer_of_record(own, r["ids"][0]), own.document().layers.get("Walls"));
    // The source's Walls has color 1. Seeing 7 here means that the paste did not overwrite the
    // target's layer.
    EXPECT_EQ(own.document().layers.get("Walls")->color, Color::aci(7));

    // Text without definitions (records alone): the unknown linetype draws as the layer does
    // instead of refusing the paste.
    const std::string bare = write_exchange_json(*get_entity(source.document(), hidden));
    CadEngine plain;
    r = j(plain.exchange().import_entities_json(bare, 0, 0));
    ASSERT_EQ(r["status"], "ok") << r;
    const Entity* pasted =
        get_entity(plain.document(), *parse_entity_id(r["ids"][0].get<std::string>()));
    // The name is cleared and the linetype set to ByLayer, so no reference to a missing table
    // entry remains.
    EXPECT_TRUE(entity_props(*pasted).rare().linetype_name.empty());
    EXPECT_EQ(entity_props(*pasted).linetype, LineType::ByLayer);
}

// A pasted block reference drew nothing and another program dropped it ("INSERT without required
// BLOCK definition"); text and dimension styles were left dangling. The records now carry every
// definition they name, nested blocks too, and the drawing they are pasted into saves a file
// with every reference resolved; one undo takes it all back.
TEST(EngineExchange, PasteCarriesBlocksAndStylesTheRecordsName) {
    CadEngine source;
    const EntityId inner = add(source, new_circle({0, 0, 0}, 1));
    const EntityId frame = add(source, new_line({0, 0, 0}, {4, 0, 0}));
    source.history().edit([&](Document& doc) {
        TextStyle style;
        style.name = "MYSTYLE";
        style.font = "romans.shx";
        style.width_factor = 0.8;
        (void)insert_table_record(doc, style);
        // Starting from a copy of Standard fills the remaining settings; just the name, the text
        // height and the text style differ.
        DimStyle dim = *doc.dim_styles.get("Standard");
        dim.name = "MYDIM";
        dim.dimtxt = 7.5;
        dim.text_style = "MYSTYLE";
        (void)insert_table_record(doc, dim);
        // WHEEL is defined before CART because CART's content refers to it.
        put_block_definition(doc, "WHEEL", {inner}, {0, 0, 0});
        // CART holds a line and a reference to WHEEL, and asks for one attribute.
        BlockEntity wheel = new_block_entity("WHEEL", {2, 0, 0}, {inner});
        // The layer is set by hand because this entity goes into the document directly, without
        // the add helper used elsewhere.
        wheel.props.layer = doc.layers.get("0")->id;
        const EntityId nested = add_entity(doc, Entity{wheel});
        put_block_definition(doc, "CART", {frame, nested}, {0, 0, 0});
        BlockAttributeDefinition tag;
        tag.tag = "NO";
        tag.height = 1;
        put_block_attribute_definitions(doc, "CART", {tag});
    });
    BlockEntity cart = new_block_entity("CART", {10, 10, 0}, {});
    // The tag matches the attribute definition of CART, which therefore has to travel with the
    // reference as well.
    cart.attributes.push_back(AttributeRef{"NO", "7", 0, {10, 12, 0}, 1.0});
    const EntityId ref = add(source, cart);
    TextEntity text = new_text({0, 20, 0}, "styled", 2.5);
    text.style_name = "MYSTYLE";
    // Names MYSTYLE directly, while MYDIM refers to the same style through its own text style.
    const EntityId styled = add(source, text);
    DimensionEntity dim = new_dimension(DimLinear{{0, 0, 0}, {4, 0, 0}}, {0, 5, 0});
    dim.style_name = "MYDIM";
    dim.text_position = {2, 5, 0};
    dim.actual_measurement = 4;
    const EntityId measured = add(source, dim);
    const std::string copied = j(source.exchange().export_entities_json(
        json::array({ref.to_string(), styled.to_string(), measured.to_string()})
            .dump()))["entities"];

    CadEngine target;
    // A full copy taken before the paste, for the comparison after both undos.
    const Document before = target.document();
    const json r = j(target.exchange().import_entities_json(copied, 0, 0));
    ASSERT_EQ(r["status"], "ok") << r;
    const Document& doc = target.document();
    ASSERT_NE(find_block_definition(doc, "CART"), nullptr);
    ASSERT_NE(find_block_definition(doc, "WHEEL"), nullptr);
    // Two members: the line and the nested reference to WHEEL. The copied records name just CART,
    // so WHEEL can arrive only by following that nested reference.
    EXPECT_EQ(find_block_definition(doc, "CART")->entity_ids.size(), 2u);
    EXPECT_EQ(doc.block_attribute_definitions->at("CART").at(0).tag, "NO");
    ASSERT_NE(doc.text_styles.get("MYSTYLE"), nullptr);
    EXPECT_EQ(doc.text_styles.get("MYSTYLE")->width_factor, 0.8);
    ASSERT_NE(doc.dim_styles.get("MYDIM"), nullptr);
    EXPECT_EQ(doc.dim_styles.get("MYDIM")->dimtxt, 7.5);
    const auto* pasted =
        entity_if<BlockEntity>(get_entity(doc, *parse_entity_id(r["ids"][0].get<std::string>())));
    ASSERT_NE(pasted, nullptr);
    // The source reference was built with an empty member list; the pasted one must list the
    // members of the target's CART.
    EXPECT_EQ(pasted->entity_ids, find_block_definition(doc, "CART")->entity_ids);

    auto saved = cad::dxf::write_dxf_document(doc);
    ASSERT_TRUE(saved.ok());
    const json seen = vexlora_test::ezdxf_resolved(saved.value(), "paste_definitions");
    ASSERT_FALSE(seen.contains("failed")) << seen;
    // One INSERT is the pasted CART. The reference to WHEEL sits inside a block definition and is
    // not part of this count.
    EXPECT_EQ(seen["types"].value("INSERT", 0), 1) << seen;
    EXPECT_EQ(seen["types"].value("DIMENSION", 0), 1) << seen;
    EXPECT_TRUE(seen["errors"].empty()) << seen;
    // An empty list of fixes means that ezdxf had nothing to repair, a stricter demand than the
    // absence of errors.
    EXPECT_TRUE(seen["fixes"].empty()) << seen;
    EXPECT_TRUE(seen["unresolved"].empty()) << seen;

    // Pasted again, the definitions made the first time are used as they are.
    const std::size_t blocks = doc.block_definitions.entries.size();
    ASSERT_EQ(j(target.exchange().import_entities_json(copied, 5, 5))["status"], "ok");
    EXPECT_EQ(target.document().block_definitions.entries.size(), blocks);
    (void)target.history().undo();
    (void)target.history().undo();
    // The two undos together must restore the document as a whole, so definitions left behind by a
    // paste would be listed here.
    EXPECT_EQ(undo_differences(target.document(), before), std::vector<std::string>{});

    // A drawing with its own CART keeps it.
    CadEngine own;
    const EntityId mine = add(own, new_point({0, 0, 0}));
    // This CART holds a single point, so a merge with the pasted definition or a replacement by it
    // would both change the member list checked below.
    own.history().edit([&](Document& d) { put_block_definition(d, "CART", {mine}, {0, 0, 0}); });
    ASSERT_EQ(j(own.exchange().import_entities_json(copied, 0, 0))["status"], "ok");
    EXPECT_EQ(find_block_definition(own.document(), "CART")->entity_ids,
              std::vector<EntityId>{mine});
}
