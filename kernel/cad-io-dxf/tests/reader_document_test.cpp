// Whole-document reading: the header, the tables, blocks, objects, the fixed pass order and the
// two failures.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/layer.h"
#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "reader_test_util.h"

using namespace cad;
using namespace cad::dxf::testing;

namespace {

// Adds no EOF pair, so that several sections can be joined with + into one drawing. An EOF in the
// middle would end the reading there. The tests that load such text as it stands also show that a
// drawing without a closing EOF is accepted.
std::string section(const std::string& name, Pairs body) {
    return dxf_text({{0, "SECTION"}, {2, name}}) + dxf_text(body) + dxf_text({{0, "ENDSEC"}});
}

// Each record brings its own leading 0 pair. The 70 count is fixed at 1 however many records
// follow: LayerTable passes six under it and expects them read, so the count must not limit the
// reader.
std::string table(const std::string& name, std::initializer_list<Pairs> records) {
    std::string out = dxf_text({{0, "TABLE"}, {2, name}, {70, "1"}});
    for (const Pairs& r : records) out += dxf_text(r);
    return out + dxf_text({{0, "ENDTAB"}});
}

// Takes finished texts from table() and puts them into a single TABLES section in the order given.
// Like section(), it ends without EOF, so other sections can be joined before or after it.
std::string tables(std::initializer_list<std::string> parts) {
    std::string out = dxf_text({{0, "SECTION"}, {2, "TABLES"}});
    for (const auto& p : parts) out += p;
    return out + dxf_text({{0, "ENDSEC"}});
}

// Unwraps a read that is expected to succeed. Tests about errors call read_dxf_document
// themselves, because a failure here is recorded as a test failure.
dxf::DxfReadResult load(const std::string& text) {
    auto r = dxf::read_dxf_document(text);
    if (!r.ok()) {
        ADD_FAILURE() << r.error().display();
        return {core::new_document(), {}, {}};
    }
    return std::move(r).value();
}

// The result refers into doc, so the document must outlive it; callers keep doc in a local
// variable first. A missing layer is recorded as a failure and answered with a default one.
// ASSERT_TRUE cannot be used here, since it returns without a value.
const core::Layer& layer(const core::Document& doc, const std::string& name) {
    static const core::Layer none;
    const core::Layer* l = doc.layers.get(name);
    EXPECT_TRUE(l) << name;
    return l ? *l : none;
}

}  // namespace

// The second text has a code line but no value line and counts as too short, like an empty one. In
// the last case a complete section comes before the bad code, and the read still fails as a whole
// instead of handing back what it had. The messages are compared in full, so a change of wording
// breaks this test.
TEST(ReadDocument, Failures) {
    for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
             {"", "Parse error: File too short"},
             {"0\n", "Parse error: File too short"},
             {"A\n0\n", "Parse error: Invalid group code: 'A'"},
             {section("ENTITIES", {{0, "LINE"}}) + "x1\nEOF\n",
              "Parse error: Invalid group code: 'x1'"},
         }) {
        auto r = dxf::read_dxf_document(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().display(), message);
    }
}

// Two destinations are filled from one section: the texts about the drawing, such as $TITLE and
// $AUTHOR, go to the summary, while settings go to the system variables without their dollar sign.
TEST(ReadDocument, HeaderVariables) {
    auto doc = load(section("HEADER", {{9, "$LWDISPLAY"},
                                       {290, "5"},
                                       {9, "$OSMODE"},
                                       {70, "abc"},
                                       {9, "$INSUNITS"},
                                       {70, "4"},
                                       {9, "$INSUNITS"},
                                       {70, "6"},
                                       {9, "$LTSCALE"},
                                       {40, "2.5"},
                                       {9, "$DIMSTYLE"},
                                       {2, "\\U+6807\\U+6CE8"},
                                       {9, "$ACADVER"},
                                       {1, "AC1015"},
                                       {9, "$EXTMIN"},
                                       {10, "1"},
                                       {20, "2"},
                                       {9, "$TITLE"},
                                       {1, "Plan \\U+4E00"},
                                       {9, "$AUTHOR"},
                                       {1, "Li"},
                                       {9, "$REVISIONNUMBER"},
                                       {70, "7"},
                                       {9, "$HYPERBASE"},
                                       {1, "http://x/"}}))
                   .document;
    // The escape \U+4E00 becomes the three UTF-8 bytes E4 B8 80. The same decoding applies to
    // $DIMSTYLE below.
    EXPECT_EQ(doc.summary->title, "Plan \xE4\xB8\x80");
    EXPECT_EQ(doc.summary->author, "Li");
    EXPECT_EQ(doc.summary->hyperlink_base, "http://x/");
    EXPECT_EQ(doc.summary->revision_number, 7u);
    EXPECT_EQ(doc.summary->subject, "");
    const auto& v = doc.sys_vars.get();
    // The variable acts as a flag, so the 5 in the file is stored as 1.
    EXPECT_EQ(v.get_sysvar_int("LWDISPLAY"), 1);
    // "abc" is no number, so the pair changes nothing. The expected value is taken from the
    // defaults, so that this check survives a change of the default itself.
    EXPECT_EQ(v.get_sysvar_int("OSMODE"), core::default_sys_vars().get_sysvar_int("OSMODE"));
    EXPECT_EQ(v.get_sysvar_int("INSUNITS"), 6) << "a later occurrence wins";
    EXPECT_EQ(v.get_sysvar_real("LTSCALE"), 2.5);
    EXPECT_EQ(v.get_sysvar_str("DIMSTYLE"), "\xE6\xA0\x87\xE6\xB3\xA8");
    // These two are present in the header but get no entry among the system variables; neither the
    // version text nor the point may turn up there.
    EXPECT_FALSE(v.get_sysvar_value("ACADVER"));
    EXPECT_FALSE(v.get_sysvar_value("EXTMIN"));
}

TEST(ReadDocument, LayerTable) {
    auto doc =
        load(tables({table(
                 "LAYER",
                 {
                     {{0, "LAYER"}, {2, "0"}, {62, "1"}},
                     {{0, "LAYER"}, {2, "Off"}, {62, "-3"}, {70, "5"}, {290, "0"}, {370, "25"}},
                     {{0, "LAYER"}, {2, "Big"}, {62, "300"}, {6, "Dashed"}},
                     {{0, "LAYER"}, {2, "\\U+5899"}, {62, "2"}},
                     {{0, "LAYER"}, {2, "Twice"}, {62, "1"}},
                     {{0, "LAYER"}, {2, "Twice"}, {62, "2"}},
                 })}))
            .document;
    // The record asks for colour 1 and is ignored: layer 0 must equal the one a new document
    // starts with, in every field that the comparison covers.
    EXPECT_EQ(layer(doc, "0"), *core::new_document().layers.get("0"));
    // One record covers several encodings. The sign of 62 is the visibility and its size the
    // colour, so -3 is a hidden layer of colour 3. The 70 of 5 is 1 + 4, where 1 means frozen and
    // 4 locked.
    const auto& off = layer(doc, "Off");
    EXPECT_FALSE(off.visible);
    EXPECT_EQ(off.color, core::Color::aci(3));
    EXPECT_TRUE(off.frozen);
    EXPECT_TRUE(off.locked);
    EXPECT_FALSE(off.plottable);
    EXPECT_EQ(off.lineweight, 0.25) << "the file's hundredths of a millimetre as millimetres";
    const auto& big = layer(doc, "Big");
    EXPECT_TRUE(big.visible);
    // A colour number past the end of the index range is brought down to the limit, so 300 gives
    // 255, and the layer stays visible because the number is positive.
    EXPECT_EQ(big.color, core::Color::aci(255));
    // The record has no 370 pair, and -1.0 is what the field then holds. It is a marker and not a
    // width in millimetres.
    EXPECT_EQ(big.lineweight, -1.0);
    EXPECT_EQ(big.linetype, "Dashed");
    EXPECT_TRUE(doc.layers.contains("\xE5\xA2\x99"));
    // For layers the later record of a name wins. Linetypes and layouts do the opposite and keep
    // the first one, as the tests below show.
    EXPECT_EQ(layer(doc, "Twice").color, core::Color::aci(2));
    // The names are 0, Off, Big, the decoded one and Twice. The six records give five layers
    // because the two called Twice share one entry.
    EXPECT_EQ(doc.layers.size(), 5u);
}

// The tables treat a name that already exists in different ways: the linetype Continuous and the
// text style Standard are left alone, while the dimension style Standard takes the values from the
// file.
TEST(ReadDocument, StyleTables) {
    auto doc =
        load(tables({
                 table("LTYPE", {{{0, "LTYPE"}, {2, "Continuous"}, {3, "changed"}},
                                 {{0, "LTYPE"},
                                  {2, "DASHED"},
                                  {3, "__ __"},
                                  {40, "1.5"},
                                  {49, "1"},
                                  {49, "-0.5"},
                                  {49, "x"}},
                                 {{0, "LTYPE"}, {2, "DASHED"}, {3, "second"}},
                                 {{0, "LTYPE"},
                                  {2, "GAS"},
                                  {49, "2"},
                                  {74, "2"},
                                  {75, "0"},
                                  {340, "11"},
                                  {46, "0.5"},
                                  {50, "0"},
                                  {44, "-1"},
                                  {45, "-0.25"},
                                  {9, "GAS"},
                                  {49, "-1"},
                                  {74, "0"}}}),
                 table("STYLE", {{{0, "STYLE"}, {2, "Standard"}, {3, "arial.ttf"}},
                                 {{0, "STYLE"},
                                  {2, "Notes"},
                                  {3, "simplex"},
                                  {4, ""},
                                  {41, "0.8"},
                                  {42, "2.5"},
                                  {50, "15"},
                                  {70, "3"}}}),
                 table("DIMSTYLE", {{{0, "DIMSTYLE"},
                                     {2, "Standard"},
                                     {140, "3.5"},
                                     {176, "-1023410171"},
                                     {177, "300"},
                                     {371, "-2"}},
                                    {{0, "DIMSTYLE"}, {2, "Mine"}, {147, "0.5"}, {147, "2"}}}),
                 table("VIEW", {{{0, "VIEW"}, {2, "Front"}, {10, "1"}}}),
                 table("VPORT", {{{0, "VPORT"}, {2, "*ACTIVE"}, {12, "5"}, {22, "6"}, {40, "50"}}}),
             }))
            .document;
    // Compared with a fresh document and not with a literal, so the check holds whatever the
    // built-in description is.
    EXPECT_EQ(doc.linetypes.get("Continuous")->description,
              core::new_document().linetypes.get("Continuous")->description);
    const auto* dashed = doc.linetypes.get("DASHED");
    ASSERT_TRUE(dashed);
    EXPECT_EQ(dashed->description, "__ __") << "the first record of a name stays";
    // The 49 pairs become the elements in file order. The one holding "x" is dropped without
    // failing the record, and the 40 pair with 1.5 is not taken for an element.
    EXPECT_EQ(dashed->elements, (std::vector<double>{1, -0.5}));
    const auto* gas = doc.linetypes.get("GAS");
    ASSERT_TRUE(gas);
    // There are two 49 pairs, each followed by a 74. The first 74 is 2 and makes a text element;
    // the second is 0 and makes none, so a single complex element is left.
    ASSERT_EQ(gas->complex_elements.size(), 1u);
    EXPECT_EQ(gas->complex_elements[0].kind, core::LinetypeElement::Kind::Text);
    EXPECT_EQ(gas->complex_elements[0].text, "GAS");
    // The pairs after a 74 belong to that element: 44 and 45 are the offsets, 46 is the scale and
    // 9 is the text.
    EXPECT_EQ(gas->complex_elements[0].offset_x, -1);
    EXPECT_EQ(gas->complex_elements[0].offset_y, -0.25);
    EXPECT_EQ(gas->complex_elements[0].scale, 0.5);

    EXPECT_EQ(doc.text_styles.get("Standard")->font, "txt") << "Standard is never replaced";
    const auto* notes = doc.text_styles.get("Notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->font, "simplex");
    EXPECT_FALSE(notes->bigfont);
    EXPECT_EQ(notes->font_file, "") << "42 = 2.5 is a height, not a file";
    // The file gives the angle in degrees and the document keeps radians, so 15 becomes about
    // 0.2618.
    EXPECT_DOUBLE_EQ(notes->oblique_angle, 15 * dxf::kDegToRad);
    // The 3 from group 70 is not stored whole; the flag that remains is 1.
    EXPECT_EQ(notes->flag, 1);

    const auto* standard = doc.dim_styles.get("Standard");
    EXPECT_EQ(standard->dimtxt, 3.5);
    // The signed number -1023410171 has the bit pattern 0xC3000005, so removing the top byte
    // leaves colour 5. The number must be handled as 32 bits for this to work.
    EXPECT_EQ(standard->dimclrd, 5) << "top byte 0xC3 carries an index colour";
    // 300 is 0x0000012C. It lacks the 0xC3 top byte and is also too large for a plain index, and
    // the field reads 0.
    EXPECT_EQ(standard->dimclre, 0);
    // Negative line weights are special values and pass through unchanged, without the scaling to
    // millimetres that a layer's 370 gets.
    EXPECT_EQ(standard->dimlwd, -2);
    // The record says nothing about this field, so the 1 is a default and shows that a partial
    // record leaves the remaining fields usable.
    EXPECT_EQ(standard->dimtad, 1);
    const auto* mine = doc.dim_styles.get("Mine");
    // Group 147 occurs twice in the record and its position decides the meaning: the first goes to
    // dimgap and the second to dimgap2. Reading the pairs into a map by code would lose one of
    // them.
    EXPECT_EQ(mine->dimgap, 0.5);
    EXPECT_EQ(mine->dimgap2, 2);
    // ISO-25 is not in the text; it comes with the new document and must still be there after a
    // DIMSTYLE table has been read.
    EXPECT_EQ(doc.dim_styles.get("ISO-25")->dimgap2, 1);

    EXPECT_EQ(doc.views.get("Front")->center.x, 1);
    // The VIEW record gives no height, so this is the default. The same goes for the upper right
    // corner of the viewport below.
    EXPECT_EQ(doc.views.get("Front")->height, 100);
    EXPECT_EQ(doc.vports.get("*ACTIVE")->view_center.x, 5);
    EXPECT_EQ(doc.vports.get("*ACTIVE")->view_height, 50);
    EXPECT_EQ(doc.vports.get("*ACTIVE")->upper_right.x, 1);
}

TEST(ReadDocument, OwnLayoutMlineStyleAndMaterialTables) {
    auto doc = load(tables({
                        table("LAYOUT", {{{0, "LAYOUT"},
                                          {2, "Sheet"},
                                          {70, "0"},
                                          {71, "3"},
                                          {44, "1189"},
                                          {45, "841"},
                                          {54, "1"},
                                          {74, "1"},
                                          {40, "10"}},
                                         {{0, "LAYOUT"}, {2, "Sheet"}, {44, "500"}},
                                         {{0, "LAYOUT"}, {2, "Odd"}, {44, "500"}, {45, "300"}},
                                         {{0, "LAYOUT"}, {2, "Modell"}, {70, "1"}, {46, "2"}}}),
                        table("MLSTYLE", {{{0, "MLSTYLE"},
                                           {2, "Two"},
                                           {91, "2"},
                                           {49, "0.5"},
                                           {62, "1"},
                                           {6, "Dashed"},
                                           {49, "-0.5"},
                                           {49, "9"}},
                                          {{0, "MLSTYLE"}, {2, "None"}, {49, "0.5"}}}),
                        table("MATERIAL",
                              {{{0, "MATERIAL"}, {2, "Steel"}, {4, "300"}, {10, "7"}, {40, "2"}},
                               {{0, "MATERIAL"}, {2, "Global"}, {3, "changed"}}}),
                    }))
                   .document;
    const auto& layouts = doc.layouts->layouts;
    ASSERT_EQ(layouts.size(), 3u) << "a second layout of one name is dropped";
    // Modell is the last record of the table, with 70 set to 1, yet it stands first in the list.
    // It takes the place of the model layout, which is why the count above is three and not four.
    EXPECT_EQ(layouts[0].name, "Modell");
    EXPECT_EQ(layouts[0].page_setup.plot_scale, 2);
    EXPECT_EQ(layouts[1].name, "Sheet");
    // The tab order is the number in group 71 and is independent of the position in the list,
    // which is 1 here.
    EXPECT_EQ(layouts[1].tab_order, 3u);
    // The file gives 1189 by 841, which is A0 lying on its side. The size is recognised in that
    // order too and does not become a custom one.
    EXPECT_EQ(layouts[1].page_setup.paper_size, core::PaperSize::of(core::PaperSize::Kind::A0));
    EXPECT_EQ(layouts[1].page_setup.orientation, core::Orientation::Landscape);
    EXPECT_TRUE(layouts[1].page_setup.plot_centered);
    EXPECT_EQ(layouts[1].page_setup.left, 10);
    // 500 by 300 matches no standard sheet, so both numbers are kept as a custom size in the order
    // of the file.
    EXPECT_EQ(layouts[2].page_setup.paper_size, core::PaperSize::custom(500, 300));

    const auto& two = doc.mline_styles.at("Two");
    ASSERT_EQ(two.elements.size(), 2u) << "elements while fewer than 91";
    // Groups 62 and 6 apply to the element opened by the 49 before them. The second element has
    // neither, so its colour falls back to by-layer.
    EXPECT_EQ(two.elements[0].color, core::Color::aci(1));
    EXPECT_EQ(two.elements[0].linetype, "Dashed");
    EXPECT_EQ(two.elements[1].color, core::Color::by_layer());
    // This record has a 49 but no 91. The missing count works as zero, so the element is not
    // taken.
    EXPECT_TRUE(doc.mline_styles.at("None").elements.empty());

    const auto& steel = doc.materials.at("Steel");
    // 300 is 0x12C and its low byte 0x2C is 44; the value wraps instead of stopping at 127. The
    // -128 in the next setting is a default, since the record has no pair for it.
    EXPECT_EQ(steel.signed_settings[0], 44) << "the low byte of 300";
    EXPECT_EQ(steel.signed_settings[1], -128);
    EXPECT_EQ(steel.unsigned_settings[0], 7);
    EXPECT_EQ(steel.factor, 2);
    // Global exists in a new document, and a record of that name does not overwrite it. at() would
    // throw if the material were missing, so its presence is checked as well.
    EXPECT_NE(doc.materials.at("Global").description, "changed");
}

// DOOR refers to WINDOW, which is defined after it, so a reference can only be tied to its
// definition once the later block is known. The block also mixes records that end up in different
// places: stored entities, attribute definitions and records kept as read.
TEST(ReadDocument, BlocksAndTheirMembers) {
    auto result = load(tables({table("LAYER", {{{0, "LAYER"}, {2, "Walls"}}})}) +
                       section("BLOCKS", {{0, "BLOCK"},    {2, "DOOR"},
                                          {10, "1"},       {20, "2"},
                                          {70, "2"},       {0, "LINE"},
                                          {8, "Walls"},    {0, "ATTDEF"},
                                          {2, "NO"},       {3, "Number?"},
                                          {1, "1"},        {40, "3"},
                                          {0, "HATCH"},    {0, "IMAGE"},
                                          {0, "POLYLINE"}, {0, "VERTEX"},
                                          {0, "VERTEX"},   {0, "SEQEND"},
                                          {0, "INSERT"},   {2, "WINDOW"},
                                          {0, "ENDBLK"},   {8, "0"},
                                          {0, "BLOCK"},    {2, "WINDOW"},
                                          {70, "0"},       {0, "CIRCLE"},
                                          {0, "ENDBLK"},   {0, "BLOCK"},
                                          {2, "*U7"},      {0, "ENDBLK"},
                                          {0, "BLOCK"},    {2, "REF"},
                                          {70, "4.0"},     {1, "C:\\parts\\ref.dxf"},
                                          {0, "ENDBLK"}}) +
                       section("ENTITIES", {{0, "INSERT"}, {2, "DOOR"}, {330, "1F"}}));
    const auto& doc = result.document;
    const auto* door = core::find_block_definition(doc, "DOOR");
    ASSERT_TRUE(door);
    EXPECT_EQ(door->base_point, (core::Point3D{1, 2, 0}));
    // The ATTDEF is filed under the block's attribute definitions and the IMAGE among the foreign
    // entities, so neither has an id here. The two VERTEX records belong to their POLYLINE and are
    // not members themselves.
    ASSERT_EQ(door->entity_ids.size(), 4u) << "LINE, HATCH, POLYLINE, INSERT";
    EXPECT_EQ(core::entity_props(*core::get_entity(doc, door->entity_ids[0])).layer,
              doc.layers.get("Walls")->id);
    EXPECT_TRUE(result.skipped.empty()) << "SEQEND is not reported";
    ASSERT_EQ(doc.foreign_entities.size(), 1u);
    EXPECT_EQ(doc.foreign_entities[0].kind, "IMAGE") << "kept as read, in its block";
    EXPECT_EQ(doc.foreign_entities[0].block, "DOOR");
    const auto& attdefs = doc.block_attribute_definitions.at("DOOR");
    ASSERT_EQ(attdefs.size(), 1u);
    EXPECT_EQ(attdefs[0].tag, "NO");
    EXPECT_EQ(attdefs[0].height, 3);

    // References name their definition; the block table's entry is kept on them.
    auto* nested = core::entity_if<core::BlockEntity>(core::get_entity(doc, door->entity_ids[3]));
    ASSERT_TRUE(nested);
    ASSERT_TRUE(nested->rare().definition_ref);
    // The reference gives the block by name in group 2, and the handle stored for it is the id of
    // the table entry with that name.
    EXPECT_EQ(nested->rare().definition_ref->handle, doc.block_definitions.entry("WINDOW")->id);
    // The INSERT of the ENTITIES section is filed after the members of the blocks, so it is the
    // last in the draw order.
    const core::EntityId top = doc.draw_order.back();
    const auto& placed = core::entity_get<core::BlockEntity>(*core::get_entity(doc, top));
    EXPECT_EQ(placed.rare().definition_ref->handle, doc.block_definitions.entry("DOOR")->id);

    // This block has no 70 pair, so the mark cannot come from the flags; it follows from the name.
    EXPECT_TRUE(core::find_block_definition(doc, "*U7")->anonymous);
    const auto* ref = core::find_block_definition(doc, "REF");
    // The flags are written as "4.0" and still count as the integer 4, which is the bit for an
    // external reference. Such a block is also entered in the document's xrefs, as checked below.
    EXPECT_TRUE(ref->is_xref);
    EXPECT_EQ(ref->xref_path, "C:\\parts\\ref.dxf");
    EXPECT_TRUE(doc.xrefs->records.count("REF"));
    // Four members of DOOR, the CIRCLE of WINDOW and the INSERT in the model make six.
    EXPECT_EQ(core::entity_count(doc), 6u) << "block members are entities of the store";
}

// The TABLES section is placed after the ENTITIES on purpose: the result must depend on the fixed
// order of the passes and not on the order in the file.
TEST(ReadDocument, PassOrderAndEntityPass) {
    auto result = load(section("ENTITIES", {{0, "LINE"},
                                            {8, "Late"},
                                            {0, "IMAGE"},
                                            {8, "Late"},
                                            {0, "MTEXT"},
                                            {7, "Handwriting"},
                                            {1, "x"},
                                            {0, "TEXT"},
                                            {7, "Standard"},
                                            {1, "y"},
                                            {0, "DIMENSION"},
                                            {0, "SEQEND"}}) +
                       tables({table("LAYER", {{{0, "LAYER"}, {2, "Late"}}})}));
    const auto& doc = result.document;
    ASSERT_EQ(core::entity_count(doc), 3u)
        << "IMAGE is kept as read, the degenerate DIMENSION is not read";
    EXPECT_EQ(core::entity_props(*core::get_entity(doc, doc.draw_order[0])).layer,
              doc.layers.get("Late")->id)
        << "tables are read before entities";
    // A SEQEND that closes no POLYLINE is reported, unlike the one inside the block of the test
    // before.
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"SEQEND"}));
    ASSERT_EQ(doc.foreign_entities.size(), 1u);
    EXPECT_EQ(doc.foreign_entities[0].kind, "IMAGE");
    // Records without a handle take the drawing's next ones in the file's order, a record kept
    // as read among them.
    const auto handle_at = [&](std::size_t place) {
        return doc.entities.handle_of(doc.draw_order[place]);
    };
    EXPECT_EQ(doc.foreign_entities[0].handle, handle_at(0) + 1);
    EXPECT_LT(doc.foreign_entities[0].handle, handle_at(1));
    EXPECT_LT(handle_at(1), handle_at(2));
    // No STYLE table exists here. The style is made because the MTEXT names it, and it gets the
    // default font.
    const auto* style = doc.text_styles.get("Handwriting");
    ASSERT_TRUE(style);
    EXPECT_EQ(style->font, "txt");
    EXPECT_EQ(style->font_file, "");
    // Reading adds layers, styles and entities, but a freshly loaded drawing must not count as
    // changed.
    EXPECT_FALSE(doc.modified);
}

// A section large enough to be filed while it is read on: the document still changes in the
// file's order. Records without a handle (entities and records kept as read) take the drawing's
// next, which is one past the handle of the record before them; texts name styles the drawing
// lacks.
TEST(ReadDocument, LargeEntitySectionFiledInFileOrder) {
    constexpr std::size_t kRecords = 30000;
    std::string body;
    const auto pair = [&](int code, const std::string& value) {
        body += std::to_string(code) + "\n" + value + "\n";
    };
    std::vector<std::uint64_t> expected;  // entity handles in file order
    std::vector<std::uint64_t> expected_foreign;
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < kRecords; ++i) {
        // The step of 2 leaves a free number after each handle. Record 3 has none and follows
        // 0x1004, so it takes 0x1005, and record 4 brings 0x1008 without a clash.
        const std::uint64_t handle = 0x1000 + 2 * i;
        // True for 7, 5006, 10005, 15004, 20003 and 25002, so six records are kept as read. They
        // use up handles like entities do, hence the ++last, but go into their own list.
        if (i % 4999 == 7) {
            pair(0, "IMAGE");
            pair(8, "0");
            expected_foreign.push_back(++last);
            continue;
        }
        if (i == 15000) pair(0, "SEQEND");  // belongs to no entity: passed over
        const bool with_handle = i % 997 != 3;
        pair(0, i % 3 == 0 ? "TEXT" : "LINE");
        if (with_handle) pair(5, fmt::format("{:X}", handle));
        // Layers the table lacks, named first far into the section, again further on.
        if (i == 12001 || i == 20002) pair(8, "Other");
        if (i == 20001 || i == 29998) pair(8, "Fresh");
        // The x coordinate is the record's number, which gives the spatial queries below a known
        // place to look.
        pair(10, std::to_string(i));
        if (i % 3 == 0) {
            // Texts are the multiples of 3, and their remainders by 5 run 0, 3, 1, 4, 2, so all
            // five style names occur although no table defines them.
            pair(7, fmt::format("Style{}", i % 5));
            pair(1, "t");
        }
        last = with_handle ? handle : last + 1;
        expected.push_back(last);
    }
    auto result = load(dxf_text({{0, "SECTION"}, {2, "ENTITIES"}}) + body +
                       dxf_text({{0, "ENDSEC"}, {0, "EOF"}}));
    const auto& doc = result.document;
    ASSERT_EQ(doc.draw_order.size(), expected.size());
    std::size_t out_of_place = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::uint64_t h = doc.entities.handle_of(doc.draw_order[k]);
        // A single slip in the order can shift thousands of handles. The counter rises with each
        // mismatch, but only the first five are printed.
        if (h != expected[k] && out_of_place++ < 5)
            ADD_FAILURE() << "entity " << k << ": handle " << h << ", expected " << expected[k];
    }
    EXPECT_EQ(out_of_place, 0u);
    ASSERT_EQ(doc.foreign_entities.size(), expected_foreign.size());
    for (std::size_t k = 0; k < expected_foreign.size(); ++k)
        EXPECT_EQ(doc.foreign_entities[k].handle, expected_foreign[k]);
    // Every entity is found by id, by handle and in the spatial index.
    for (std::size_t k = 0; k < expected.size(); k += 1009) {
        const core::EntityId& id = doc.draw_order[k];
        EXPECT_EQ(doc.entities.find_handle(expected[k])->first, id);
        const auto& line_or_text = *core::get_entity(doc, id);
        const double x = core::entity_is<core::Line>(line_or_text)
                             ? core::entity_get<core::Line>(line_or_text).start.x
                             : core::entity_get<core::TextEntity>(line_or_text).position.x;
        // The query is a narrow strip around the entity's own x. Other entities may reach into it,
        // so the check asks just that this one is among the results.
        const auto near = core::ids_in_rect(doc, x - 0.25, -1, x + 0.25, 1);
        EXPECT_NE(std::find(near.begin(), near.end(), id), near.end()) << "entity " << k;
    }
    for (int s = 0; s < 5; ++s) EXPECT_TRUE(doc.text_styles.get(fmt::format("Style{}", s)));
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"SEQEND"}));
    // Each layer is made once, and every entity naming it is on it.
    const core::Layer* other = doc.layers.get("Other");
    const core::Layer* fresh = doc.layers.get("Fresh");
    ASSERT_TRUE(other && fresh);
    std::size_t on_other = 0, on_fresh = 0;
    for (const core::EntityId& id : doc.draw_order) {
        const core::LayerId layer = core::entity_props(*core::get_entity(doc, id)).layer;
        on_other += layer == other->id;
        on_fresh += layer == fresh->id;
    }
    EXPECT_EQ(on_other, 2u);
    EXPECT_EQ(on_fresh, 2u);
}

// An EOF record inside a large entity section ends the reading there, as in a small one.
TEST(ReadDocument, LargeEntitySectionEndsAtEof) {
    std::string body;
    for (std::size_t i = 0; i < 40000; ++i) {
        // The EOF comes just before record 31000. The 9000 well-formed lines after it must be
        // ignored, and the last handle shows that the cut is neither early nor late.
        if (i == 31000) body += "0\nEOF\n";
        body += fmt::format("0\nLINE\n5\n{:X}\n10\n{}\n", 0x100 + i, i);
    }
    auto result = load(dxf_text({{0, "SECTION"}, {2, "ENTITIES"}}) + body +
                       dxf_text({{0, "ENDSEC"}, {0, "EOF"}}));
    const auto& doc = result.document;
    ASSERT_EQ(doc.draw_order.size(), 31000u);
    EXPECT_EQ(doc.entities.handle_of(doc.draw_order.back()), 0x100u + 30999);
}

TEST(ReadDocument, CrLfAndPaddedCodes) {
    // The literal is split inside a code line: the two spaces at the end of the first part and the
    // 0 of the second form one padded code. Both the blanks and the carriage returns must be
    // stripped, or the names and codes would not match.
    std::string text =
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n 10\r\n1.5\r\n  0\r\nENDSEC\r\n  "
        "0\r\nEOF\r\n";
    auto doc = load(text).document;
    ASSERT_EQ(core::entity_count(doc), 1u);
    EXPECT_EQ(core::entity_get<core::Line>(*core::get_entity(doc, doc.draw_order[0])).start.x, 1.5);
}

// A LAYOUT object has two halves, divided by the 100 AcDbLayout marker: page setup before it, the
// layout's own data after it. Codes 1 and 70 occur in both with different meanings, so "setup" is
// the name of a page setup and "Plan" that of the layout.
TEST(ReadDocument, LayoutObjectsAndDictionaries) {
    auto doc =
        load(tables({table("LAYOUT", {{{0, "LAYOUT"}, {2, "Taken"}}})}) +
             section(
                 "OBJECTS",
                 {{0, "DICTIONARY"},
                  {5, "C"},
                  {3, "ACAD_GROUP"},
                  {350, "D"},
                  {3, "MYAPP"},
                  {350, "E"},
                  {0, "DICTIONARY"},
                  {5, "D"},
                  {0, "DICTIONARY"},
                  {5, "E"},
                  {3, "settings"},
                  {360, "F"},
                  {3, "elsewhere"},
                  {350, "99"},
                  {0, "XRECORD"},
                  {5, "F"},
                  {100, "AcDbXrecord"},
                  {1, "hello"},
                  {40, "2.5"},
                  {0, "LAYOUT"},
                  {5, "1000"},
                  {1, "setup"},
                  {44, "297"},
                  {45, "210"},
                  {70, "16"},
                  {6, "1"},
                  {100, "AcDbLayout"},
                  {1, "Plan"},
                  {70, "1"},
                  {0, "LAYOUT"},
                  {1, "setup"},
                  {44, "420"},
                  {45, "297"},
                  {100, "AcDbLayout"},
                  {1, "Model"},
                  {0, "LAYOUT"},
                  {1, "only a setup"},
                  {0, "LAYOUT"},
                  {1, "x"},
                  {1, "Taken"},
                  {44, "841"},
                  {45, "1189"},
                  // another program's page setup: margins first, rotation in 73, scale in 142/143
                  {0, "LAYOUT"},
                  {1, ""},
                  {40, "5"},
                  {42, "7"},
                  {44, "210"},
                  {45, "297"},
                  {46, "11"},
                  {70, "692"},
                  {72, "1"},
                  {73, "1"},
                  {75, "16"},
                  {142, "1"},
                  {143, "50"},
                  {147, "0.02"},
                  {100, "AcDbLayout"},
                  {1, "Sheet"}}))
            .document;
    const auto& layouts = doc.layouts->layouts;
    // Model, Taken, Plan and Sheet. The object that holds nothing but a setup name adds no layout,
    // and the one called Model fills the existing first layout.
    ASSERT_EQ(layouts.size(), 4u);
    const auto& plan = layouts[2];
    EXPECT_EQ(plan.name, "Plan");
    EXPECT_EQ(plan.page_setup.paper_size, core::PaperSize::of(core::PaperSize::Kind::A4));
    EXPECT_EQ(plan.page_setup.orientation, core::Orientation::Landscape);
    EXPECT_TRUE(plan.page_setup.plot_to_fit) << "the plot settings' own 70, not the layout's";
    EXPECT_TRUE(plan.page_setup.plot_centered);
    EXPECT_EQ(layouts[0].page_setup.paper_size, core::PaperSize::of(core::PaperSize::Kind::A3));
    EXPECT_EQ(layouts[1].page_setup.paper_size, core::PaperSize::of(core::PaperSize::Kind::A4))
        << "a LAYOUT object of a name read from the table has no effect";
    const auto& sheet = layouts[3].page_setup;
    EXPECT_EQ(sheet.left, 5);
    EXPECT_EQ(sheet.right, 7);
    // Group 46 is the plot offset here, whereas in the LAYOUT table tested above it is the plot
    // scale. The two readings must stay separate.
    EXPECT_EQ(sheet.plot_offset_x, 11);
    // 142 over 143 is 1 / 50 = 0.02, and 147 says the same, so this value agrees with both
    // sources.
    EXPECT_DOUBLE_EQ(sheet.plot_scale, 0.02);
    // The paper is 210 by 297, upright, so the landscape result comes from the rotation in group
    // 73.
    EXPECT_EQ(sheet.orientation, core::Orientation::Landscape);
    // The 70 of 692 is 512 + 128 + 32 + 16 + 4, and the bit 4 stands for a centred plot.
    EXPECT_TRUE(sheet.plot_centered);
    EXPECT_FALSE(sheet.plot_to_fit) << "a standard scale other than fit";

    const auto& store = doc.dictionaries.get();
    // The file lists ACAD_GROUP with its own dictionary D, but the entry of the new document
    // stays. A name the document lacks, such as MYAPP, is added.
    EXPECT_EQ(store.named.at("ACAD_GROUP"),
              core::new_document().dictionaries->named.at("ACAD_GROUP"));
    ASSERT_TRUE(store.named.count("MYAPP"));
    const auto* app = store.find(store.named.at("MYAPP"));
    ASSERT_TRUE(app);
    // Handle F belongs to an XRECORD in the section, so the entry becomes a nested dictionary.
    // Handle 99 belongs to no object there and is kept as plain text.
    const auto& settings = std::get<core::NestedDictionary>(app->at("settings"));
    EXPECT_EQ(std::get<std::string>(app->at("elsewhere")), "99");
    const auto& data = std::get<core::XRecordData>(store.find(settings.id)->at("__xrecord_data__"));
    // The 100 marker is left out of the data, and the values stay text, so 2.5 is compared as a
    // string.
    EXPECT_EQ(data, (core::XRecordData{{1, "hello"}, {40, "2.5"}}));
}

// Kinds the kernel does not model are kept as their file wrote them, whatever counts they claim:
// a MESH or LEADER whose count no record could hold (2e9) is neither dropped nor warned about, and
// is saved back with its pairs, like a sound one.
TEST(ReadDocument, MeshAndLeaderWithAbsurdCountsAreKeptWhole) {
    struct Case {
        const char* name;
        const char* kind;
        std::pair<std::int16_t, std::string> count;  // the pair that claims the count
        std::string rest;                            // the record's pairs after it
    };
    const std::string corner = "10\n0\n20\n0\n30\n0\n";
    // The sound records stand beside the absurd ones so that both go through the same checks; the
    // outcome must not depend on the count. An absurd one claims 2e9 items but carries a handful
    // of pairs.
    const Case cases[] = {
        {"mesh counting 2e9 vertices", "MESH", {92, "2000000000"}, corner + "93\n4\n90\n3\n"},
        {"mesh counting 2e9 face entries", "MESH", {93, "2000000000"}, "90\n3\n"},
        {"sound mesh",
         "MESH",
         {92, "3"},
         corner + "10\n1\n20\n0\n30\n0\n10\n0\n20\n1\n30\n0\n93\n4\n90\n3\n90\n0\n90\n1\n90\n2\n"},
        {"leader counting 2e9 vertices",
         "LEADER",
         {76, "2000000000"},
         corner + "10\n5\n20\n5\n30\n0\n"},
        {"sound leader", "LEADER", {76, "2"}, corner + "10\n5\n20\n5\n30\n0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count follows directly after the layer pair. The handle is kept apart from the
        // pairs, so the layer is pair 0 and the count pair 1, which the check on pairs[1] relies
        // on.
        const std::string record = fmt::format("0\n{}\n5\n2A\n8\n0\n{}\n{}\n{}", c.kind,
                                               c.count.first, c.count.second, c.rest);
        dxf::DxfReadResult r = load(dxf_text({{0, "SECTION"}, {2, "ENTITIES"}}) + record +
                                    dxf_text({{0, "ENDSEC"}, {0, "EOF"}}));
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_TRUE(r.skipped.empty());
        ASSERT_EQ(r.document.foreign_entities.size(), 1u);
        const core::ForeignEntity& kept = r.document.foreign_entities[0];
        EXPECT_EQ(kept.kind, c.kind);
        EXPECT_EQ(kept.handle, 0x2Au);
        ASSERT_GE(kept.pairs.size(), 2u);
        EXPECT_EQ(kept.pairs[1], c.count) << "the count is kept as the file wrote it";
        auto saved = dxf::write_dxf_document(r.document);
        ASSERT_TRUE(saved.ok());
        dxf::DxfReadResult again = load(saved.value());
        ASSERT_EQ(again.document.foreign_entities.size(), 1u);
        // Comparing the complete list after writing and reading again proves that neither the
        // writer nor the second read corrects the count or drops a pair.
        EXPECT_EQ(again.document.foreign_entities[0].pairs, kept.pairs);
    }
}
