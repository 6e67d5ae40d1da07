// Regression cases of the load-and-save road, one small drawing per fault that once lost or
// corrupted data on the way: each is loaded, saved, and the saved text or the drawing read
// back from it is checked for what went missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "cad/core/entity_store.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/reader_pairs.h"
#include "cad/dxf/writer.h"
#include "reader_test_util.h"
#include "support/fixtures.h"

using namespace cad;
using dxf::testing::dxf_text;

namespace {

// Takes small DXF texts through reading and writing and looks at the result from two sides: as a
// document read back, and as raw group pairs. The texts are assembled by drawing(), read by
// load_text() and written by save(), with resave() doing both in turn. The saved text is then
// taken apart by group code, record kind or handle, which shows what was written even where the
// reader would hide it. Many tests end by saving a second time and asking for identical text, so a
// value that shifts a little on each trip is caught. A failed load or save marks the test as
// failed and yields an empty document or string, so the code after it still runs.
dxf::DxfReadResult load_text(const std::string& text) {
    auto r = dxf::read_dxf_document(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? std::move(r.value()) : dxf::DxfReadResult{};
}

// An empty string stands for a failed save. Two of those would compare equal, so a check that two
// saves agree proves something only when the text is not empty.
std::string save(const core::Document& doc) {
    auto w = dxf::write_dxf_document(doc);
    EXPECT_TRUE(w.ok());
    return w.ok() ? w.value() : std::string();
}

// One full trip. Comparing resave(saved) with saved tests whether the first save has already
// reached its final form; the input text itself may differ from both.
std::string resave(const std::string& text) { return save(load_text(text).document); }

// A drawing of the given sections; each section is a list of (code, value) pairs.
std::string drawing(const std::string& tables, const std::string& entities,
                    const std::string& objects = "") {
    // The arguments are finished pair text, not lists, and go in as they are. AC1027 is a version
    // whose text is UTF-8, so tests of older code pages build their own header. No BLOCKS section
    // and no handle seed are written; tests that need them insert them into the returned text.
    std::string out =
        dxf_text({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1027"}, {0, "ENDSEC"}});
    out += dxf_text({{0, "SECTION"}, {2, "TABLES"}}) + tables + dxf_text({{0, "ENDSEC"}});
    out += dxf_text({{0, "SECTION"}, {2, "ENTITIES"}}) + entities + dxf_text({{0, "ENDSEC"}});
    out += dxf_text({{0, "SECTION"}, {2, "OBJECTS"}}) + objects + dxf_text({{0, "ENDSEC"}});
    return out + dxf_text({{0, "EOF"}});
}

// Values of a code in the text, in order.
std::vector<std::string> values_of(const std::string& text, int code) {
    // Gathers the code from the whole file, whatever record it stands in, so code 2, for instance,
    // mixes section, table and symbol names. Text that cannot be split into pairs gives an empty
    // list, which looks the same as a code that does not occur.
    std::vector<std::string> out;
    auto pairs = dxf::read_group_pairs(text);
    if (!pairs.ok()) return out;
    for (const auto& p : pairs.value()) {
        if (p.code == code) out.emplace_back(p.value);
    }
    return out;
}

}  // namespace

TEST(RoundTripFaults, PlotStyleNormalThatLayersReferToIsWritten) {
    // The chain under test runs from the layer's 390 to handle F, a placeholder that dictionary E
    // lists as "Normal", and E in turn hangs under root dictionary C. If the save wrote the
    // layer's 390 but left out the placeholder, the layer would point at nothing.
    const std::string text = drawing(dxf_text({{0, "TABLE"},
                                               {2, "LAYER"},
                                               {0, "LAYER"},
                                               {5, "10"},
                                               {100, "AcDbSymbolTableRecord"},
                                               {100, "AcDbLayerTableRecord"},
                                               {2, "Walls"},
                                               {70, "0"},
                                               {62, "1"},
                                               {6, "Continuous"},
                                               {390, "F"},
                                               {0, "ENDTAB"}}),
                                     "",
                                     dxf_text({{0, "DICTIONARY"},
                                               {5, "C"},
                                               {330, "0"},
                                               {100, "AcDbDictionary"},
                                               {3, "ACAD_PLOTSTYLENAME"},
                                               {350, "E"},
                                               {0, "ACDBDICTIONARYWDFLT"},
                                               {5, "E"},
                                               {330, "C"},
                                               {100, "AcDbDictionary"},
                                               {3, "Normal"},
                                               {350, "F"},
                                               {0, "ACDBPLACEHOLDER"},
                                               {5, "F"},
                                               {330, "E"}}));
    const std::string saved = resave(text);
    const auto handles = values_of(saved, 5);
    // Handles may be numbered differently in the saved file, so the test asks only that each plot
    // style named is also defined there, not that it is still F.
    const std::set<std::string> defined(handles.begin(), handles.end());
    const auto plot_styles = values_of(saved, 390);
    // Without this the loop below would pass on a file that writes no plot style at all.
    ASSERT_FALSE(plot_styles.empty());
    for (const auto& h : plot_styles) EXPECT_TRUE(defined.count(h)) << "dangling plot style " << h;
    const auto keys = values_of(saved, 3);
    // The placeholder has to be listed under its name as well, since the name is held by the
    // dictionary entry and not by the object.
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Normal"), keys.end());
}

// The first text entity of the drawing read back from the saved text.
std::string saved_text_of(const std::string& text) {
    auto back = load_text(resave(text));
    for (const core::Entity* e : core::collect_entities_in_order(back.document)) {
        if (const auto* t = core::entity_if<core::TextEntity>(e)) return t->text;
    }
    // A marker that none of the expected texts equals, so a lost entity shows up as a mismatch.
    return "<no text>";
}

TEST(RoundTripFaults, TextValuesKeepTheirBlanks) {
    struct Case {
        const char* name;
        std::string entities, want;
    };
    // Long MTEXT comes as chunks under code 3 and ends with code 1, joined with nothing between
    // them. "word1 word2 " followed by " word3" therefore has two blanks in the middle, and
    // trimming either chunk would lose one. In the last case the CR belongs to the line end and
    // goes, while the blank before it belongs to the text and stays; the padded group codes must
    // still read as numbers.
    const Case cases[] = {
        {"continuation chunks",
         dxf_text({{0, "MTEXT"},
                   {8, "0"},
                   {10, "0"},
                   {20, "0"},
                   {40, "1"},
                   {3, "word1 word2 "},
                   {3, " word3"},
                   {1, " word4 "}}),
         "word1 word2  word3 word4 "},
        {"text with blanks around",
         dxf_text({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "  centred  "}}),
         "  centred  "},
        {"CR LF line ends", "  0\r\nTEXT\r\n  8\r\n0\r\n 40\r\n1\r\n  1\r\nA B \r\n", "A B "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saved_text_of(drawing("", c.entities)), c.want) << c.name;
    }
}

TEST(RoundTripFaults, EntitiesOnLayersMissingFromTheTableKeepTheirLayer) {
    // The layer table is empty here, so "Missing" is known only from the first line's code 8.
    const std::string text = drawing("", dxf_text({{0, "LINE"},
                                                   {8, "Missing"},
                                                   {10, "0"},
                                                   {20, "0"},
                                                   {11, "1"},
                                                   {21, "1"},
                                                   {0, "LINE"},
                                                   {8, "0"},
                                                   {10, "0"},
                                                   {20, "0"},
                                                   {11, "2"},
                                                   {21, "2"}}));
    // The first pass shows that reading makes the missing layer, the second that saving writes it
    // in a form that reads back the same.
    for (const std::string& t : {text, resave(text)}) {
        auto doc = load_text(t).document;
        const core::Layer* missing = doc.layers.get("Missing");
        ASSERT_TRUE(missing);
        std::vector<std::string> layers;
        for (const core::Entity* e : core::collect_entities_in_order(doc)) {
            // Entities refer to layers by id, so the name is looked up through the document. An id
            // without a layer gives "?", which fails the comparison below.
            const core::Layer* l = core::find_layer_by_id(doc.layers, core::entity_props(*e).layer);
            layers.push_back(l ? l->name : "?");
        }
        // The order matters too: the line on "Missing" was first in the file and must still be
        // first.
        EXPECT_EQ(layers, (std::vector<std::string>{"Missing", "0"}));
    }
}

TEST(RoundTripFaults, InvalidUtf8IsReplacedOnceAndSparesItsNeighbours) {
    struct Case {
        std::string text, want;
    };
    // A byte that cannot start a character, such as FF, becomes one U+FFFD. E5 A2 is the beginning
    // of a three-byte character cut short, and the two bytes together become one. F4 90 would lie
    // past U+10FFFF, so F4 is not joined with what follows and each of the four bytes is replaced
    // by itself. The letters right after the bad bytes must survive, or a broken character would
    // swallow its neighbours.
    const Case cases[] = {
        {"A\xFF"
         "BCDE",
         "A\xEF\xBF\xBD"
         "BCDE"},
        {"A\xE5\xA2"
         "BC",
         "A\xEF\xBF\xBD"
         "BC"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80"
         "Z",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "Z"},
    };
    for (const Case& c : cases) {
        const std::string text = drawing(
            "", dxf_text({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, c.text}}));
        // The text has been read, saved and read again by now, so a replacement made a second time
        // would show as extra characters.
        EXPECT_EQ(saved_text_of(text), c.want);
    }
}

TEST(RoundTripFaults, EntitiesKeepTheFileHandlesAndNewOnesGoAboveTheSeed) {
    std::string text = drawing("", dxf_text({{0, "LINE"},
                                             {5, "1F0"},
                                             {8, "0"},
                                             {10, "0"},
                                             {20, "0"},
                                             {11, "1"},
                                             {21, "1"},
                                             {0, "CIRCLE"},
                                             {5, "2A"},
                                             {8, "0"},
                                             {10, "0"},
                                             {20, "0"},
                                             {40, "1"}}));
    // The first ENDSEC closes the header. Adding 1 skips the newline that was matched, so the seed
    // goes in as whole lines just before that record.
    text.insert(text.find("\n0\nENDSEC") + 1, dxf_text({{9, "$HANDSEED"}, {5, "400"}}));
    auto read = load_text(text);
    core::Document& doc = read.document;
    // Looking the entities up by number shows that the reader registered the handles from the file
    // instead of giving out new ones.
    EXPECT_TRUE(core::entity_id_for_handle(doc, 0x1F0));
    EXPECT_TRUE(core::entity_id_for_handle(doc, 0x2A));
    core::Line extra;
    // The line is made by hand and needs an id of its own before it joins the document.
    extra.props.id = core::EntityId::random();
    const core::EntityId added = core::add_entity(doc, extra);
    // The seed names the first free handle, so a new entity gets 400 hexadecimal or more. The
    // default of 0 makes a missing handle fail here as well.
    EXPECT_GE(core::entity_handle(doc, added).value_or(0), 0x400u);

    const std::string saved = save(doc);
    const auto handles = values_of(saved, 5);
    for (const char* h : {"1F0", "2A"}) {
        // Exactly one: none would mean the entity was renumbered, and two would mean the writer
        // gave the same handle to one of its own records.
        EXPECT_EQ(std::count(handles.begin(), handles.end(), h), 1) << h;
    }
    EXPECT_EQ(resave(saved), saved);
}

TEST(RoundTripFaults, KindsTheKernelDoesNotModelAreWrittenBackAsRead) {
    // TRACE has no entity type of its own in the document, so its pairs have to be carried through
    // the trip. Its layer "Tracks" is not in the layer table either.
    const std::string trace = dxf_text({{0, "TRACE"},
                                        {5, "3C"},
                                        {330, "1F"},
                                        {100, "AcDbEntity"},
                                        {8, "Tracks"},
                                        {100, "AcDbTrace"},
                                        {10, "0"},
                                        {20, "0"},
                                        {11, "2"},
                                        {21, "0"},
                                        {12, "0"},
                                        {22, "1"},
                                        {13, "2"},
                                        {23, "1"}});
    const std::string saved = resave(drawing("", trace));
    const auto kinds = values_of(saved, 0);
    // Counting catches both a dropped record and one written twice.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "TRACE"), 1);
    const auto handles = values_of(saved, 5);
    EXPECT_EQ(std::count(handles.begin(), handles.end(), "3C"), 1);
    const auto layers = values_of(saved, 8);
    EXPECT_NE(std::find(layers.begin(), layers.end(), "Tracks"), layers.end());
    EXPECT_TRUE(load_text(saved).document.layers.get("Tracks")) << "its layer is made";
    // The carried record must not pick up or lose pairs from one save to the next.
    EXPECT_EQ(resave(saved), saved);
}

TEST(RoundTripFaults, ByteOrderMarkIsAccepted) {
    const std::string text =
        drawing("", dxf_text({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "bom"}}));
    // The three bytes of the mark stand directly before the first group code. Unless they are
    // skipped, the first line is not a number and the read fails.
    auto read = dxf::read_dxf_document("\xEF\xBB\xBF" + text);
    ASSERT_TRUE(read.ok());
    // The entity is counted as well, since a read that succeeds with an empty drawing would not be
    // enough.
    EXPECT_EQ(core::entity_count(read.value().document), 1u);
}

// The records of one kind in a saved text, each as its list of pairs.
std::vector<std::vector<std::pair<int, std::string>>> records_of(const std::string& text,
                                                                 std::string_view kind) {
    // A code 0 pair opens a record, and pairs belong to it until the next code 0. The opening pair
    // is kept as the record's first element, and anything before the first match is passed over.
    std::vector<std::vector<std::pair<int, std::string>>> out;
    auto pairs = dxf::read_group_pairs(text);
    if (!pairs.ok()) return out;
    bool in = false;
    for (const auto& p : pairs.value()) {
        if (p.code == 0) {
            in = p.value == kind;
            if (in) out.emplace_back();
        }
        if (in) out.back().emplace_back(p.code, std::string(p.value));
    }
    return out;
}

TEST(RoundTripFaults, DimensionsKeepTheirKindPointsAndPictureUntilChanged) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> record;  // after the common head
        const char* subclass;
    };
    // The low part of code 70 gives the kind and 32 is added to it: 34 is 32 + 2 for angular, 36
    // is 32 + 4 for radius, 35 is 32 + 3 for diameter. The 70 has to stay at index 8 in each list,
    // because the check on the saved value picks it by position.
    const Case cases[] = {
        {"two-line angular",
         {{100, "AcDbDimension"},
          {2, "*D1"},
          {10, "10"},
          {20, "0"},
          {30, "0"},
          {11, "7"},
          {21, "4"},
          {31, "0"},
          {70, "34"},
          {3, "Standard"},
          {100, "AcDb2LineAngularDimension"},
          {13, "0"},
          {23, "0"},
          {33, "0"},
          {14, "10"},
          {24, "0.5"},
          {34, "0"},
          {15, "0"},
          {25, "1"},
          {35, "0"},
          {16, "8"},
          {26, "3"},
          {36, "0"}},
         "AcDb2LineAngularDimension"},
        {"radius",
         {{100, "AcDbDimension"},
          {2, "*D1"},
          {10, "5"},
          {20, "5"},
          {30, "0"},
          {11, "9"},
          {21, "9"},
          {31, "0"},
          {70, "36"},
          {3, "Standard"},
          {100, "AcDbRadialDimension"},
          {15, "5"},
          {25, "8.25"},
          {35, "0"},
          {40, "0"}},
         "AcDbRadialDimension"},
        {"diameter",
         {{100, "AcDbDimension"},
          {2, "*D1"},
          {10, "0"},
          {20, "3"},
          {30, "0"},
          {11, "9"},
          {21, "9"},
          {31, "0"},
          {70, "35"},
          {3, "Standard"},
          {100, "AcDbDiametricDimension"},
          {15, "4"},
          {25, "3"},
          {35, "0"},
          {40, "0"}},
         "AcDbDiametricDimension"},
    };
    // The anonymous block "*D1" holds the drawn form of the dimension, here a single line. The
    // dimension names it with code 2, so the save has to write both under one name.
    const std::string picture = dxf_text(
        {{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {5, "B1"},    {8, "0"},   {2, "*D1"},
         {70, "1"},      {10, "0"},     {20, "0"},    {30, "0"},    {3, "*D1"}, {0, "LINE"},
         {5, "B2"},      {8, "0"},      {10, "1"},    {20, "2"},    {11, "3"},  {21, "4"},
         {0, "ENDBLK"},  {5, "B3"},     {8, "0"},     {0, "ENDSEC"}});
    for (const Case& c : cases) {
        std::string record = dxf_text({{0, "DIMENSION"}, {5, "2D"}, {8, "0"}});
        for (const auto& [code, value] : c.record)
            record += std::to_string(code) + "\n" + value + "\n";
        std::string text = drawing("", record);
        // drawing() makes no BLOCKS section, so the block is put in front of ENTITIES, where it is
        // read before the dimension that uses it.
        text.insert(text.find(dxf_text({{0, "SECTION"}, {2, "ENTITIES"}})), picture);

        const std::string saved = resave(text);
        auto dims = records_of(saved, "DIMENSION");
        ASSERT_EQ(dims.size(), 1u) << c.name;
        auto value = [&](int code) {
            std::vector<std::string> v;
            for (const auto& [k, s] : dims[0]) {
                if (k == code) v.push_back(s);
            }
            return v;
        };
        // Points are compared as numbers, so "5" and "5.0" count as equal and only a changed value
        // fails.
        auto numbers = [](const std::vector<std::string>& v) {
            std::vector<double> out;
            for (const auto& s : v) out.push_back(std::stod(s));
            return out;
        };
        EXPECT_EQ(value(70), std::vector<std::string>{c.record[8].second}) << c.name;
        const auto subclasses = value(100);
        EXPECT_NE(std::find(subclasses.begin(), subclasses.end(), c.subclass), subclasses.end())
            << c.name;
        EXPECT_EQ(value(2), std::vector<std::string>{"*D1"}) << c.name << ": the file's picture";
        // For each point code the x values come first and then the y values, which for a single
        // point is the order of the record too. A code the record lacks gives two empty lists, so
        // the writer may not add points that the kind does not have. For the radius case, code 15
        // compares {5, 8.25} on both sides.
        for (int code : {10, 13, 14, 15, 16}) {
            std::vector<std::string> want;
            for (const auto& [k, s] : c.record) {
                if (k == code || k == code + 10) want.push_back(s);
            }
            std::vector<std::string> got = value(code), got_y = value(code + 10);
            got.insert(got.end(), got_y.begin(), got_y.end());
            EXPECT_EQ(numbers(got), numbers(want)) << c.name << " code " << code;
        }
        EXPECT_EQ(resave(saved), saved) << c.name;

        // Once the dimension changes its picture is drawn again under a name of its own.
        auto read = load_text(saved);
        core::Document& doc = read.document;
        // The dimension is copied out, changed and put back through replace_entity under its own
        // id, so the change reaches the document by the way an edit takes.
        core::DimensionEntity moved;
        for (const core::Entity* e : core::collect_entities_in_order(doc)) {
            if (const auto* dim = core::entity_if<core::DimensionEntity>(e)) moved = *dim;
        }
        // A shift of one unit is enough: the block from the file no longer shows the dimension as
        // it is, so its name may not be used again.
        moved.text_position.x += 1;
        core::replace_entity(doc, moved.props.id, moved);
        const auto changed = records_of(save(doc), "DIMENSION");
        ASSERT_EQ(changed.size(), 1u);
        for (const auto& [k, s] : changed[0]) {
            if (k == 2) {
                EXPECT_NE(s, "*D1") << c.name;
            }
        }
    }
}

// A definition point without its y code is read with the y of the point the reading falls back
// on; the save writes it whole, so a second load and save changes nothing.
TEST(RoundTripFaults, DimensionPointWithoutYIsWrittenAsRead) {
    // Code 14 is present and 24 is not. The candidates for the missing y are kept apart on
    // purpose: the definition point has -15, the text point -11.85 and the first extension point
    // 0, so the result tells which one was taken.
    const std::string record = dxf_text({{0, "DIMENSION"},
                                         {5, "2D"},
                                         {8, "0"},
                                         {100, "AcDbDimension"},
                                         {10, "0"},
                                         {20, "-15"},
                                         {30, "0"},
                                         {11, "60"},
                                         {21, "-11.85"},
                                         {31, "0"},
                                         {70, "32"},
                                         {3, "Standard"},
                                         {100, "AcDbAlignedDimension"},
                                         {13, "0"},
                                         {23, "0"},
                                         {33, "0"},
                                         {14, "120"},
                                         {34, "0"},
                                         {50, "0"}});
    const std::string saved = resave(drawing("", record));
    const auto dims = records_of(saved, "DIMENSION");
    ASSERT_EQ(dims.size(), 1u);
    // Code and value are collected together, so a missing 24, a second 14 or a changed order fails
    // as plainly as a wrong number.
    std::vector<std::pair<int, double>> point14;
    for (const auto& [k, v] : dims[0]) {
        if (k == 14 || k == 24) point14.emplace_back(k, std::stod(v));
    }
    // The y is that of the text point, code 21. With it written out, the next load has nothing
    // left to fill in.
    EXPECT_EQ(point14, (std::vector<std::pair<int, double>>{{14, 120}, {24, -11.85}}));
    EXPECT_EQ(resave(saved), saved);
}

TEST(RoundTripFaults, MultilineWithoutVerticesStaysWithout) {
    // Code 72 announces no vertices, while 10 and 20 still give a start point of (4, 5). That
    // point must not turn into a vertex, or each trip would change the entity.
    const std::string text = drawing("", dxf_text({{0, "MLINE"},
                                                   {8, "0"},
                                                   {100, "AcDbMline"},
                                                   {2, "STANDARD"},
                                                   {40, "1"},
                                                   {70, "0"},
                                                   {71, "0"},
                                                   {72, "0"},
                                                   {73, "2"},
                                                   {10, "4"},
                                                   {20, "5"},
                                                   {30, "0"}}));
    const std::string saved = resave(text);
    for (const std::string& t : {text, saved}) {
        auto doc = load_text(t).document;
        const auto entities = core::collect_entities_in_order(doc);
        // The entity has to be kept even though it has nothing to draw; dropping it would lose
        // data from the file.
        ASSERT_EQ(entities.size(), 1u);
        EXPECT_TRUE(core::entity_get<core::MlineEntity>(*entities.front()).vertices.empty());
    }
    EXPECT_EQ(resave(saved), saved);
}

TEST(RoundTripFaults, LegacyCodePagesAreDecoded) {
    struct Case {
        const char* version;
        const char* code_page;
        std::string bytes, want;
    };
    // In the AC1021 case B2 and E3 are looked at as UTF-8: the first cannot start a character and
    // the second lacks its continuation bytes, so each becomes a U+FFFD. The last case names code
    // page 1252, but its bytes already form one valid UTF-8 character and are kept; decoding them
    // again would give three wrong ones.
    const Case cases[] = {
        {"AC1015", "ANSI_936",
         "\xCD\xBC\xB2\xE3"
         "1",
         "\xE5\x9B\xBE\xE5\xB1\x82"
         "1"},  // 图层1
        {"AC1018", "ANSI_1252", "caf\xE9", "caf\xC3\xA9"},
        // The second byte of 表 is a backslash in Shift-JIS: no escape starts there.
        {"AC1015", "ANSI_932",
         "\x95\x5C"
         "A",
         "\xE8\xA1\xA8"
         "A"},
        // Shift-JIS as the page's decoder reads it (Windows-31J): backslash and tilde as ASCII, the
        // NEC and IBM rows, the full-width wave dash, backslash, cent and not signs.
        {"AC1015", "ANSI_932",
         "\x5C\x7E\x87\x40\xB1\x81\x60\xFA\x40\xED\x40\x81\x5F\x81\x91\x81\xCA",
         "\\~"
         "\xE2\x91\xA0\xEF\xBD\xB1\xEF\xBD\x9E\xE2\x85\xB0\xE7\xBA\x8A\xEF\xBC\xBC\xEF\xBF\xA0\xEF"
         "\xBF\xA2"},
        // R2007 and later are UTF-8 whatever code page they name.
        {"AC1021", "ANSI_936", "\xB2\xE3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"AC1015", "ANSI_1252", "\xE5\x9B\xBE", "\xE5\x9B\xBE"},  // decoded already
    };
    for (const Case& c : cases) {
        // The header is written out here because drawing() always states AC1027, and the version
        // decides whether the code page counts. The same bytes serve as layer name and as text, so
        // one drawing checks both places.
        std::string text = dxf_text({{0, "SECTION"},
                                     {2, "HEADER"},
                                     {9, "$ACADVER"},
                                     {1, c.version},
                                     {9, "$DWGCODEPAGE"},
                                     {3, c.code_page},
                                     {0, "ENDSEC"},
                                     {0, "SECTION"},
                                     {2, "ENTITIES"},
                                     {0, "TEXT"},
                                     {8, c.bytes},
                                     {10, "0"},
                                     {20, "0"},
                                     {40, "1"},
                                     {1, c.bytes},
                                     {0, "ENDSEC"},
                                     {0, "EOF"}});
        auto doc = load_text(text).document;
        const auto entities = core::collect_entities_in_order(doc);
        ASSERT_EQ(entities.size(), 1u) << c.code_page;
        EXPECT_EQ(core::entity_get<core::TextEntity>(*entities.front()).text, c.want)
            << c.code_page;
        // Layer names must be decoded like the text. Otherwise the layer would be stored under raw
        // bytes and could not be found by its readable name.
        EXPECT_TRUE(doc.layers.get(c.want)) << c.code_page << ": the layer's name";
    }
}

TEST(RoundTripFaults, BackwardAndUpsideDownTextsKeepTheirFlags) {
    struct Case {
        const char* flags;
        bool backward, upside_down;
    };
    // The flags are bits: 2 turns the text backward, 4 upside down, and 6 is both.
    for (const Case c : {Case{"2", true, false}, Case{"4", false, true}, Case{"6", true, true}}) {
        const std::string text = drawing("", dxf_text({{0, "TEXT"},
                                                       {8, "0"},
                                                       {10, "1"},
                                                       {20, "2"},
                                                       {40, "2.5"},
                                                       {41, "0.8"},
                                                       {1, "flip"},
                                                       {71, c.flags}}));
        const std::string saved = resave(text);
        for (const std::string& t : {text, saved}) {
            auto doc = load_text(t).document;
            const auto& e =
                core::entity_get<core::TextEntity>(*core::collect_entities_in_order(doc).front());
            // In the document a backward text is one with a negative width factor, so 0.8 with
            // flag 2 is held as -0.8. Upside down has a field of its own, which is why the two are
            // checked in different ways.
            EXPECT_EQ(e.width_factor < 0, c.backward) << c.flags;
            EXPECT_DOUBLE_EQ(std::fabs(e.width_factor), 0.8) << c.flags;
            EXPECT_EQ(e.mirror_y, c.upside_down) << c.flags;
        }
        const auto texts = records_of(saved, "TEXT");
        ASSERT_EQ(texts.size(), 1u);
        // A map keeps only the first value of a code that repeats, which does no harm for 71 and
        // 41.
        std::map<int, std::string> by_code(texts[0].begin(), texts[0].end());
        // A code that was not written comes back as an empty string from the map and fails the
        // comparison. The sign held in the document must have been turned back into the flag,
        // leaving the written width at 0.8.
        EXPECT_EQ(by_code[71], c.flags);
        EXPECT_EQ(by_code[41], "0.8") << "the width stays positive";
    }
}

namespace {

// The records of a text by handle (code 5), each as its (code, value) pairs.
std::map<std::string, std::vector<std::pair<int, std::string>>> records_by_handle(
    const std::string& text) {
    // Pairs are gathered until the next code 0 and then filed under the record's first code 5.
    // Records without a code 5 are left out, and a later record with the same handle replaces the
    // earlier one, so counting duplicates needs values_of() instead.
    std::map<std::string, std::vector<std::pair<int, std::string>>> out;
    auto pairs = dxf::read_group_pairs(text);
    if (!pairs.ok()) return out;
    std::vector<std::pair<int, std::string>> current;
    auto flush = [&] {
        for (const auto& [code, value] : current) {
            if (code == 5) {
                out[value] = current;
                break;
            }
        }
        current.clear();
    };
    for (const auto& p : pairs.value()) {
        if (p.code == 0) flush();
        current.emplace_back(p.code, std::string(p.value));
    }
    // No code 0 follows the last record, so it has to be filed by hand.
    flush();
    return out;
}

// Returns the first value of a code, or with a third argument the first one after a pair holding
// that value. For a dictionary, asking for 350 after "APP_DICT" gives the handle listed under that
// key. An empty string means nothing was found.
std::string value_after(const std::vector<std::pair<int, std::string>>& record, int code,
                        const std::string& previous = "") {
    bool armed = previous.empty();
    for (const auto& [c, v] : record) {
        if (armed && c == code) return v;
        // Tested after the return above, so the pair that matches the marker is never itself the
        // answer.
        if (!previous.empty() && v == previous) armed = true;
    }
    return {};
}

}  // namespace

TEST(RoundTripFaults, ObjectsOfOtherKindsAreKeptWhenNothingTheyNameDangles) {
    // Root C lists dictionary D and object E1, and D lists E2 and E0. E2 points at E1, which
    // exists, so both can be kept. E0 points at FFF, which no record defines, so it must go, and
    // its key "stray" with it. E2 also names its owner D twice, once inside the reactors group.
    const std::string objects =
        dxf_text({{0, "DICTIONARY"}, {5, "C"},         {330, "0"},      {100, "AcDbDictionary"},
                  {3, "APP_DICT"},   {350, "D"},       {3, "APP_VARS"}, {350, "E1"},
                  {0, "DICTIONARY"}, {5, "D"},         {330, "C"},      {100, "AcDbDictionary"},
                  {3, "first"},      {350, "E2"},      {3, "stray"},    {350, "E0"},
                  {0, "FOOVARS"},    {5, "E1"},        {330, "C"},      {100, "AcDbFooVars"},
                  {70, "7"},         {0, "FOOOBJ"},    {5, "E2"},       {102, "{ACAD_REACTORS"},
                  {330, "D"},        {102, "}"},       {330, "D"},      {100, "AcDbFoo"},
                  {1, "kept"},       {340, "E1"},      {0, "FOOOBJ"},   {5, "E0"},
                  {330, "D"},        {100, "AcDbFoo"}, {340, "FFF"}});
    const std::string saved = resave(drawing("", "", objects));
    auto records = records_by_handle(saved);
    // The objects keep their handles from the file, so they can be looked up by them; the
    // dictionaries cannot.
    ASSERT_TRUE(records.count("E1"));
    ASSERT_TRUE(records.count("E2"));
    EXPECT_FALSE(records.count("E0")) << "its reference names nothing the file holds";
    EXPECT_EQ(records["E1"][0].second, "FOOVARS");
    EXPECT_EQ(value_after(records["E1"], 70), "7");
    EXPECT_EQ(value_after(records["E2"], 1), "kept");
    // The reference from one kept object to another still holds, because the handle of E1 has not
    // changed.
    EXPECT_EQ(value_after(records["E2"], 340), "E1");

    // Dictionaries are numbered anew: the kept object names its owner by the new number,
    // in its reactors as well, and the root and its dictionary list what was kept.
    std::string root, app_dict;
    for (const auto& [handle, record] : records) {
        // The root is the dictionary whose owner is handle 0. It has to be searched for, since its
        // old handle C may now belong to something else or to nothing.
        if (record[0].second == "DICTIONARY" && value_after(record, 330) == "0") root = handle;
    }
    ASSERT_FALSE(root.empty());
    // The second dictionary is reached through its key in the root, which gives its new handle and
    // at the same time shows that the entry was written.
    app_dict = value_after(records[root], 350, "APP_DICT");
    EXPECT_EQ(value_after(records[root], 350, "APP_VARS"), "E1");
    EXPECT_EQ(value_after(records["E1"], 330), root);
    EXPECT_EQ(value_after(records["E2"], 330), app_dict);
    EXPECT_EQ(value_after(records["E2"], 330, "{ACAD_REACTORS"), app_dict);
    EXPECT_EQ(value_after(records[app_dict], 350, "first"), "E2");
    // An entry left behind for the dropped object would itself be a dangling reference.
    EXPECT_EQ(value_after(records[app_dict], 350, "stray"), "");
    EXPECT_EQ(resave(saved), saved);
}

// The inputs the round-trip fuzzer once failed on, replayed with its own checks on every run:
// the saved text reads back with nothing lost and a second save gives the same text.
TEST(RoundTripFaults, FuzzCasesRoundTripWithoutDrift) {
    const auto cases = dxf::fixtures::dxf_files(std::filesystem::path(VEXLORA_SOURCE_DIR) /
                                                "kernel/cad-io-dxf/fuzz/cases");
    // An empty or misplaced folder would otherwise let the test pass without reading a single
    // file.
    ASSERT_FALSE(cases.empty());
    for (const auto& file : cases) {
        SCOPED_TRACE(file.filename().string());
        auto first = dxf::read_dxf_document(dxf::fixtures::read_file(file));
        // The reader may refuse a damaged input. What it does accept has to survive the trip, so
        // from here on a failure counts.
        if (!first.ok()) continue;
        const core::Document& doc = first.value().document;
        const std::string saved = save(doc);
        auto second = dxf::read_dxf_document(saved);
        // Text that the writer made must always be readable, however odd the drawing it came from.
        ASSERT_TRUE(second.ok()) << second.error().display();
        const core::Document& back = second.value().document;
        // Counts are compared before the texts because they name what was lost: entities, carried
        // records, layers or layouts. Two equal texts alone would not show a loss that had already
        // happened in the first save.
        EXPECT_EQ(core::entity_count(back), core::entity_count(doc));
        EXPECT_EQ(back.foreign_entities.size(), doc.foreign_entities.size());
        EXPECT_EQ(back.foreign_objects.size(), doc.foreign_objects.size());
        EXPECT_EQ(back.layers.size(), doc.layers.size());
        EXPECT_EQ(back.layouts->layouts.size(), doc.layouts->layouts.size());
        EXPECT_EQ(save(back), saved);
    }
}

// A "*Paper_SpaceN" block that no layout names stays a block through saves, also when the
// drawing has a second paper layout whose entities the writer puts into a block of its own.
TEST(RoundTripFaults, PaperSpaceBlockWithoutLayoutStaysABlock) {
    const std::string text = dxf::fixtures::read_file(
        std::filesystem::path(VEXLORA_SOURCE_DIR) /
        "kernel/cad-io-dxf/fuzz/cases/paper_space_block_without_record.dxf");
    std::string saved = text;
    // The second round reads what the first one saved, so a block that turns into a layout only
    // after being written is caught too.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto read = load(saved);
        const core::Document& doc = read.document;
        const core::BlockDefinition* block = doc.block_definitions.get("*Paper_Space0");
        ASSERT_NE(block, nullptr);
        // The block must keep its content as well as its name; its single entity could otherwise
        // have been moved to a layout.
        ASSERT_EQ(block->entity_ids.size(), 1u);
        const core::Entity* line = core::get_entity(doc, block->entity_ids.front());
        ASSERT_NE(line, nullptr);
        // The line inside the block is marked as model space. A paper space mark would mean that
        // the reader had tied it to a layout because of the block's name.
        EXPECT_EQ(core::entity_props(*line).space.kind, core::Space::Kind::Model);
        saved = save(doc);
    }
}

// A hatch keeps the edges its file gave its boundary (here a half circle) while its loops are
// as read; once they change, the loops it fills are written instead.
TEST(RoundTripFaults, HatchEdgesAreKeptUntilItsLoopsChange) {
    // The values of a code in the hatch's own record.
    auto hatch_values = [](const std::string& text, int code) {
        // Only the hatch's own record is searched, by its handle 40, so a 72 or 92 in another
        // record of the saved file cannot mix in.
        std::vector<std::string> out;
        auto records = records_by_handle(text);  // kept alive for the loop below
        for (const auto& [c, v] : records["40"]) {
            if (c == code) out.push_back(v);
        }
        return out;
    };
    // Path type 92 = 1 with 93 = 2 means a boundary of two edges. The first is a line from (0,0)
    // to (10,0); the second is an arc about (5,0) with radius 5 from 0 to 180 degrees, which leads
    // from (10,0) back to (0,0) and closes the half circle.
    const std::string hatch = dxf_text(
        {{0, "HATCH"}, {5, "40"},    {8, "0"},  {100, "AcDbHatch"}, {10, "0"},  {20, "0"},
         {30, "0"},    {2, "SOLID"}, {70, "1"}, {71, "0"},          {91, "1"},  {92, "1"},
         {93, "2"},    {72, "1"},    {10, "0"}, {20, "0"},          {11, "10"}, {21, "0"},
         {72, "2"},    {10, "5"},    {20, "0"}, {40, "5"},          {50, "0"},  {51, "180"},
         {73, "1"},    {97, "0"},    {75, "0"}, {76, "1"},          {98, "0"}});
    auto read = load(drawing("", hatch));
    const std::string saved = save(read.document);
    // In an edge path 72 gives the type of each edge, 1 for a line and 2 for an arc. Both must
    // come back in that order, not as a chain of short segments.
    EXPECT_EQ(hatch_values(saved, 72), (std::vector<std::string>{"1", "2"}))
        << "line and arc edges";
    EXPECT_EQ(hatch_values(saved, 92), (std::vector<std::string>{"1"}));
    EXPECT_EQ(resave(saved), saved);

    core::Document& doc = read.document;
    const auto id = core::entity_id_for_handle(doc, 0x40);
    ASSERT_TRUE(id);
    // A copy is edited and then put back, so the stored entity changes only through
    // replace_entity.
    core::Entity moved = *core::get_entity(doc, *id);
    // Only the loop's points move. The edges from the file still describe the old place, so
    // writing them again would put the hatch back where it was.
    for (auto& p : core::entity_get<core::Hatch>(moved).boundaries.front()) p.x += 100;
    core::replace_entity(doc, *id, moved);
    const std::string edited = save(doc);
    // In a polyline path 72 says whether the vertices have bulges, so a lone 0 means one path of
    // straight segments and no edges left over.
    EXPECT_EQ(hatch_values(edited, 72), (std::vector<std::string>{"0"})) << "one polyline path";
    auto back = load(edited);
    const core::Entity* again =
        core::get_entity(back.document, *core::entity_id_for_handle(back.document, 0x40));
    ASSERT_NE(again, nullptr);
    // The moved points must come back exactly, which shows that the written path holds the new
    // loop and not a rebuilt half circle.
    EXPECT_EQ(core::entity_get<core::Hatch>(*again).boundaries,
              core::entity_get<core::Hatch>(moved).boundaries);
}

// A spline edge written without its fit point count (files before 2010 leave it out) followed
// by the path's source objects: the 97 there counts the sources, not fit points, so the
// handles stay out of the path and the save names each source once, after the path.
TEST(RoundTripFaults, HatchSplineEdgeWithoutFitCountLeavesTheSourcesToThePath) {
    // This line is the source object that the hatch refers to by handle 30. It is in the drawing
    // so that the reference has something to point at.
    const std::string line = dxf_text({{0, "LINE"},
                                       {5, "30"},
                                       {8, "0"},
                                       {100, "AcDbLine"},
                                       {10, "0"},
                                       {20, "0"},
                                       {11, "10"},
                                       {21, "0"}});
    // The second edge is a spline of degree 3 with eight knots and four control points, which fits
    // the rule that knots = control points + degree + 1. It has no 97 of its own.
    std::vector<std::pair<int, std::string>> hatch = {
        {0, "HATCH"}, {5, "40"},    {8, "0"},  {100, "AcDbHatch"}, {10, "0"},  {20, "0"},
        {30, "0"},    {2, "SOLID"}, {70, "1"}, {71, "1"},          {91, "1"},  {92, "1"},
        {93, "2"},    {72, "1"},    {10, "0"}, {20, "0"},          {11, "10"}, {21, "0"},
        {72, "4"},    {94, "3"},    {73, "0"}, {74, "0"},          {95, "8"},  {96, "4"}};
    // Four zeros and four ones tie the curve to its first and last control points. It therefore
    // starts at (10,0), where the line ends, and finishes at (0,0), where the line began.
    for (const char* k : {"0", "0", "0", "0", "1", "1", "1", "1"}) hatch.push_back({40, k});
    for (auto [x, y] : {std::pair{"10", "0"}, {"10", "5"}, {"5", "10"}, {"0", "0"}})
        hatch.insert(hatch.end(), {{10, x}, {20, y}});
    // This 97 counts one source object, and the 330 after it is that object's handle. Taking the
    // 97 as a fit point count would hand the path's count to the spline edge.
    hatch.insert(hatch.end(), {{97, "1"}, {330, "30"}, {75, "0"}, {76, "1"}, {98, "0"}});
    std::string text = line;
    // dxf_text() takes a braced list, which a vector cannot become, so the pairs are turned into
    // text one at a time.
    for (const auto& [code, value] : hatch) text += dxf_text({{code, value}});
    auto read = load_text(drawing("", text));
    const auto id = core::entity_id_for_handle(read.document, 0x40);
    ASSERT_TRUE(id);
    const auto& h = core::entity_get<core::Hatch>(*core::get_entity(read.document, *id));
    ASSERT_EQ(h.boundaries.size(), 1u);
    // The line's two ends and the four control points make six points at most, so more than ten
    // can only come from following the curve.
    EXPECT_GT(h.boundaries[0].size(), 10u) << "the spline edge drawn along its curve";

    const std::string saved = save(read.document);
    auto record = records_by_handle(saved)["40"];
    std::vector<std::string> counts, sources;
    // The record has other uses for 330, such as the owner, so only the one that names the source
    // line is collected.
    for (const auto& [code, value] : record) {
        if (code == 97) counts.push_back(value);
        if (code == 330 && value == "30") sources.push_back(value);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"1"})) << "one count, the sources'";
    // A second mention would mean that the handle was kept with the edge as well as with the path.
    EXPECT_EQ(sources.size(), 1u) << "the source named once";
    EXPECT_EQ(resave(saved), saved);
}

// Records whose second save once differed from the first: each is saved, read back and saved
// again, and the two texts must be the same.
TEST(RoundTripFaults, SecondSaveGivesTheFirstSaveText) {
    struct Case {
        const char* what;
        std::string entities;
        std::string objects;
    };
    // Most of these records lack a count or value, repeat one, or hold one that cannot be read, so
    // the reader has to settle on something and the writer has to state that choice in full. In
    // the hatch cases 92 = 2 is a polyline path and 92 = 1 an edge path. The layouts go in as
    // objects and the rest as entities, which the checks below use to tell them apart.
    const std::vector<Case> cases = {
        {"hatch polyline path without vertices and no source count",
         dxf_text({{0, "HATCH"},
                   {5, "40"},
                   {8, "0"},
                   {100, "AcDbHatch"},
                   {10, "0"},
                   {20, "0"},
                   {30, "0"},
                   {2, "SOLID"},
                   {70, "1"},
                   {71, "0"},
                   {91, "1"},
                   {92, "2"},
                   {72, "0"},
                   {73, "1"},
                   {93, "0"},
                   {75, "0"},
                   {76, "1"},
                   {98, "0"}}),
         ""},
        {"hatch polyline path without vertices before its source count",
         dxf_text({{0, "HATCH"},
                   {5, "40"},
                   {8, "0"},
                   {100, "AcDbHatch"},
                   {10, "0"},
                   {20, "0"},
                   {30, "0"},
                   {2, "SOLID"},
                   {70, "1"},
                   {71, "0"},
                   {91, "1"},
                   {92, "2"},
                   {72, "0"},
                   {73, "1"},
                   {93, "0"},
                   {97, "0"},
                   {75, "0"},
                   {76, "1"},
                   {98, "0"}}),
         ""},
        {"hatch polyline path with a source count and no vertex count",
         dxf_text({{0, "HATCH"},
                   {5, "40"},
                   {8, "0"},
                   {100, "AcDbHatch"},
                   {10, "0"},
                   {20, "0"},
                   {30, "0"},
                   {2, "SOLID"},
                   {70, "1"},
                   {71, "0"},
                   {91, "1"},
                   {92, "2"},
                   {72, "0"},
                   {73, "1"},
                   {97, "0"},
                   {75, "0"},
                   {76, "1"},
                   {98, "0"}}),
         ""},
        {"hatch spline edge without its fit point count before the path's sources",
         dxf_text({{0, "LINE"},
                   {5, "30"},
                   {8, "0"},
                   {100, "AcDbLine"},
                   {10, "0"},
                   {20, "0"},
                   {11, "10"},
                   {21, "0"}}) +
             dxf_text({{0, "HATCH"}, {5, "40"},   {8, "0"},     {100, "AcDbHatch"}, {10, "0"},
                       {20, "0"},    {30, "0"},   {2, "SOLID"}, {70, "1"},          {71, "1"},
                       {91, "1"},    {92, "1"},   {93, "2"},    {72, "1"},          {10, "0"},
                       {20, "0"},    {11, "10"},  {21, "0"},    {72, "4"},          {94, "3"},
                       {73, "0"},    {74, "0"},   {95, "8"},    {96, "4"},          {40, "0"},
                       {40, "0"},    {40, "0"},   {40, "0"},    {40, "1"},          {40, "1"},
                       {40, "1"},    {40, "1"},   {10, "10"},   {20, "0"},          {10, "10"},
                       {20, "5"},    {10, "5"},   {20, "10"},   {10, "0"},          {20, "0"},
                       {97, "1"},    {330, "30"}, {75, "0"},    {76, "1"},          {98, "0"}}),
         ""},
        {"hatch edge path ending in a spline edge without its fit point count",
         dxf_text({{0, "HATCH"}, {5, "40"},  {8, "0"},     {100, "AcDbHatch"}, {10, "0"},
                   {20, "0"},    {30, "0"},  {2, "SOLID"}, {70, "1"},          {71, "0"},
                   {91, "1"},    {92, "1"},  {93, "2"},    {72, "1"},          {10, "0"},
                   {20, "0"},    {11, "10"}, {21, "0"},    {72, "4"},          {94, "3"},
                   {73, "0"},    {74, "0"},  {95, "8"},    {96, "4"},          {40, "0"},
                   {40, "0"},    {40, "0"},  {40, "0"},    {40, "1"},          {40, "1"},
                   {40, "1"},    {40, "1"},  {10, "10"},   {20, "0"},          {10, "10"},
                   {20, "5"},    {10, "5"},  {20, "10"},   {10, "0"},          {20, "0"},
                   {75, "0"},    {76, "1"},  {98, "0"}}),
         ""},
        {"radius dimension whose text point has an unreadable y",
         dxf_text({{0, "DIMENSION"},
                   {5, "2D"},
                   {8, "0"},
                   {100, "AcDbDimension"},
                   {10, "112"},
                   {20, "72"},
                   {30, "0"},
                   {11, "120"},
                   {21, "85.1-9"},
                   {31, "0"},
                   {70, "36"},
                   {3, "Standard"},
                   {100, "AcDbRadialDimension"},
                   {15, "117"},
                   {25, "77"},
                   {35, "0"},
                   {40, "0"}}),
         ""},
        {"layout repeating its paper height and without a width", "",
         dxf_text({{0, "LAYOUT"},
                   {5, "L1"},
                   {100, "AcDbPlotSettings"},
                   {1, ""},
                   {45, "100"},
                   {45, "150"},
                   {100, "AcDbLayout"},
                   {1, "L1"},
                   {70, "1"},
                   {71, "1"}})},
        {"layout with a custom sheet wider than high", "",
         dxf_text({{0, "LAYOUT"},
                   {5, "L1"},
                   {100, "AcDbPlotSettings"},
                   {1, ""},
                   {44, "300"},
                   {45, "100"},
                   {75, "0"},
                   {100, "AcDbLayout"},
                   {1, "L1"},
                   {70, "1"},
                   {71, "1"}})},
        {"turned layout with a custom sheet wider than high", "",
         dxf_text({{0, "LAYOUT"},
                   {5, "L1"},
                   {100, "AcDbPlotSettings"},
                   {1, ""},
                   {44, "300"},
                   {45, "100"},
                   {73, "1"},
                   {75, "0"},
                   {100, "AcDbLayout"},
                   {1, "L1"},
                   {70, "1"},
                   {71, "1"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saved = resave(drawing("", c.entities, c.objects));
        // Needed because a failed save gives an empty string, which must not count as a stable
        // result.
        ASSERT_FALSE(saved.empty());
        // A layout that was dropped on reading would still save the same way twice. Finding its
        // name under code 1 shows that the case tests what it means to.
        if (!c.objects.empty()) {
            const auto names = values_of(saved, 1);
            EXPECT_NE(std::find(names.begin(), names.end(), "L1"), names.end()) << "layout read";
        }
        EXPECT_EQ(resave(saved), saved);
    }
}

// An entity naming a linetype the file never defines keeps the name; the save defines it (a
// plain continuous line), so that other readers find it and a second save writes the same text.
// A name differing from a defined one only in case names that one.
TEST(RoundTripFaults, LinetypesNamedButNotDefinedAreKeptAndWrittenDefined) {
    // BORDER is the one linetype defined here, with a dash of 1.0 and a gap of 0.5 that add up to
    // the stated pattern length of 1.5.
    const std::string tables = dxf_text({{0, "TABLE"},
                                         {2, "LTYPE"},
                                         {70, "1"},
                                         {0, "LTYPE"},
                                         {2, "BORDER"},
                                         {70, "0"},
                                         {3, "Border"},
                                         {72, "65"},
                                         {73, "2"},
                                         {40, "1.5"},
                                         {49, "1.0"},
                                         {49, "-0.5"},
                                         {0, "ENDTAB"}});
    auto line = [](const char* linetype) {
        return dxf_text(
            {{0, "LINE"}, {8, "0"}, {6, linetype}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
    };
    // "border" differs from the defined name only in case, and DASHED2 is used by both a line and
    // the circle. One name must find its definition, and the other must be defined once and not
    // twice.
    const std::string text = drawing(
        tables,
        line("DASHED2") + line("Fence_X") + line("border") +
            dxf_text({{0, "CIRCLE"}, {8, "0"}, {6, "DASHED2"}, {10, "0"}, {20, "0"}, {40, "2"}}));
    const std::vector<std::string> named = {"DASHED2", "Fence_X", "border", "DASHED2"};
    const core::Document read = load_text(text).document;
    const std::string saved = save(read);
    for (const std::string& t : {text, saved}) {
        const core::Document doc = load_text(t).document;
        std::vector<std::string> got;
        for (const core::Entity* e : core::collect_entities_in_order(doc))
            got.push_back(core::entity_props(*e).rare().linetype_name);
        // Names are compared exactly as written in the file: "border" stays in lower case even
        // though it means BORDER.
        EXPECT_EQ(got, named);
    }
    // Each name once in the table, the defined one with its dashes.
    std::multiset<std::string> upper;
    // Names are counted in upper case, so that "border" and "BORDER" would show as two definitions
    // of one linetype. A multiset keeps repeats, which makes a count of 1 mean exactly one in the
    // file.
    for (const std::string& n : values_of(saved, 2)) {
        std::string u = n;
        std::transform(u.begin(), u.end(), u.begin(), ::toupper);
        upper.insert(u);
    }
    EXPECT_EQ(upper.count("DASHED2"), 1u);
    EXPECT_EQ(upper.count("FENCE_X"), 1u);
    EXPECT_EQ(upper.count("BORDER"), 1u);
    const core::Document back = load_text(saved).document;
    ASSERT_TRUE(back.linetypes.get("DASHED2"));
    // No elements means a continuous line, which is all the save can say about a pattern the file
    // never gave.
    EXPECT_TRUE(back.linetypes.get("DASHED2")->elements.empty());
    ASSERT_TRUE(back.linetypes.get("BORDER"));
    // The dashes must come through untouched: the lower-case use may not replace the real
    // definition with an empty one.
    EXPECT_EQ(back.linetypes.get("BORDER")->elements, (std::vector<double>{1.0, -0.5}));
    EXPECT_EQ(resave(saved), saved);
    EXPECT_EQ(dxf::ezdxf::run_ezdxf_check(saved, read, "undefined_linetypes", true), 0);
}

// A layer naming a linetype the file never defines keeps the name, and the save defines it, so
// that ezdxf's audit has nothing to repair and a second save writes the same text.
TEST(RoundTripFaults, LayerLinetypeNamedButNotDefinedIsWrittenDefined) {
    // There is no linetype table at all, so both FENCE_L and DASHED are known only from the layers
    // that name them.
    const std::string tables = dxf_text({{0, "TABLE"},
                                         {2, "LAYER"},
                                         {0, "LAYER"},
                                         {2, "Fence"},
                                         {70, "0"},
                                         {62, "3"},
                                         {6, "FENCE_L"},
                                         {0, "LAYER"},
                                         {2, "Rail"},
                                         {70, "0"},
                                         {62, "4"},
                                         {6, "DASHED"},
                                         {0, "ENDTAB"}});
    // The only entity lies on "Fence". "Rail" has none, yet the linetype it names must be defined
    // as well, so the names have to be taken from the layers and not just from what is drawn.
    const std::string text = drawing(
        tables, dxf_text({{0, "LINE"}, {8, "Fence"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}));
    const core::Document read = load_text(text).document;
    const std::string saved = save(read);
    const core::Document back = load_text(saved).document;
    ASSERT_TRUE(back.layers.get("Fence"));
    // The layer must keep the name; falling back to a continuous linetype would also make the file
    // valid but would lose data.
    EXPECT_EQ(back.layers.get("Fence")->linetype, "FENCE_L");
    EXPECT_TRUE(back.linetypes.get("FENCE_L"));
    EXPECT_TRUE(back.linetypes.get("DASHED"));
    // Upper case and a multiset again, so that two definitions differing only in case would be
    // counted as two.
    std::multiset<std::string> upper;
    for (const std::string& n : values_of(saved, 2)) {
        std::string u = n;
        std::transform(u.begin(), u.end(), u.begin(), ::toupper);
        upper.insert(u);
    }
    EXPECT_EQ(upper.count("FENCE_L"), 1u);
    EXPECT_EQ(resave(saved), saved);
    EXPECT_EQ(dxf::ezdxf::run_ezdxf_check(saved, read, "undefined_layer_linetype", true), 0);
}

// Angles made in radians (by commands) were written as degrees whose conversion back and forth
// moved the last bit: the second save of an arc drawn by ARC differed from the first.
TEST(RoundTripFaults, AnglesMadeInRadiansSaveToAFixedPoint) {
    core::Document doc = load_text(drawing("", "")).document;
    // The start angles run from -3.3 to about 3.357 radians, a little past half a turn on both
    // sides, so negative angles and ones that may need wrapping are included. The end angle, a / 3
    // + 1.1, goes from about 0 to 2.22. An odd step size gives values that are not round in
    // degrees, and 2000 of them make it likely that an unstable last digit shows up.
    for (int i = 0; i < 2000; ++i) {
        const double a = -3.3 + i * 0.0033301;
        // The radius is 1 + i, so no two arcs are alike and a difference between the texts can be
        // traced to one of them.
        core::add_entity(doc, core::Entity{core::new_arc({0, 0, 0}, 1 + i, a, a / 3 + 1.1)});
    }
    const std::string first = save(doc);
    // A single trip has to be enough: the degrees written first must turn into radians that are
    // written as the same digits again.
    EXPECT_EQ(resave(first), first);
}
