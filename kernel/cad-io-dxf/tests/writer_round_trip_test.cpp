/*
 * Writes drawings to DXF text, reads them back and compares at two levels. One test compares the
 * texts of two successive writes, which catches unstable order or number forms but not data that
 * the writer drops both times; the other two compare the reread entities with the originals. Those
 * two pair entities by position, so they rely on top_level listing both documents in drawing order
 * without block members. Ids are left out of the comparison, since reading gives new ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "support/sample_drawings.h"
#include "writer_test_util.h"

using namespace cad::core;
using namespace cad::dxf;
using cad::dxf::testing::write;

namespace {

// A failed read is recorded without ending the test, as a fatal assertion cannot be used in a
// function that returns a value. The caller goes on with an empty document, so its later
// comparisons can fail as well.
Document read(const std::string& text) {
    auto r = read_dxf_document(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? std::move(r.value().document) : Document{};
}

// The first line where two texts differ, with a little context, for readable failures.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // Goes back to the nearest code 0 line, where a record begins, so that the excerpt shows which
    // record differs. The match starts at or before i, which lies within both texts, so substr
    // cannot throw and the size subtractions cannot wrap.
    std::size_t from = a.rfind("  0\n", i);
    from = from == std::string::npos ? 0 : from;
    return "written:\n" + a.substr(from, std::min<std::size_t>(400, a.size() - from)) +
           "\nre-written:\n" + b.substr(from, std::min<std::size_t>(400, b.size() - from));
}

// Entities outside block definitions, in drawing order.
std::vector<const Entity*> top_level(const Document& doc) {
    // Block members come from the same collection as the drawing's own entities; only the ids
    // listed by the definitions tell them apart.
    std::set<EntityId> members;
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
    }
    // The pointers lead into doc, which must outlive the result and stay unchanged while it is
    // used.
    std::vector<const Entity*> out;
    for (const Entity* e : collect_entities_in_order(doc)) {
        if (!members.count(entity_id(*e))) out.push_back(e);
    }
    return out;
}

}  // namespace

TEST(DxfRoundTrip, WriteReadWriteGivesTheSameText) {
    for (const Document& doc : {new_document(), samples::rich_drawing()}) {
        std::string first = write(doc);
        std::string second = write(read(first));
        EXPECT_EQ(first, second) << first_difference(first, second);
        // The variable must name an existing folder, as ofstream creates none. When both drawings
        // differ, the second pair of files overwrites the first.
        if (first != second && std::getenv("VEXLORA_DUMP_ROUND_TRIP")) {
            std::ofstream(std::string(std::getenv("VEXLORA_DUMP_ROUND_TRIP")) + "/a.dxf") << first;
            std::ofstream(std::string(std::getenv("VEXLORA_DUMP_ROUND_TRIP")) + "/b.dxf") << second;
        }
    }
}

TEST(DxfRoundTrip, EveryKindComesBackWithItsProperties) {
    Document doc = samples::rich_drawing();
    Document back = read(write(doc));
    ASSERT_EQ(entity_count(back), entity_count(doc));
    // Entities come back in drawing order with new ids: compare them without their ids and
    // with layers by name.
    auto ordered = top_level(doc);
    auto ordered_back = top_level(back);
    ASSERT_EQ(ordered.size(), ordered_back.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        Entity a = *ordered[i];
        Entity b = *ordered_back[i];
        EXPECT_EQ(entity_kind(a), entity_kind(b)) << i;
        // A layer id has meaning only in its own document, so each is looked up in its own table.
        // An id without a layer counts as layer 0 on either side.
        const Layer* la = find_layer_by_id(doc.layers, entity_props(a).layer);
        const Layer* lb = find_layer_by_id(back.layers, entity_props(b).layer);
        EXPECT_EQ(la ? la->name : "0", lb ? lb->name : "0") << entity_kind_name(a);
        EXPECT_EQ(entity_props(a).color, entity_props(b).color) << entity_kind_name(a);
        EXPECT_EQ(entity_props(a).linetype, entity_props(b).linetype) << entity_kind_name(a);
        EXPECT_EQ(entity_props(a).lineweight, entity_props(b).lineweight) << entity_kind_name(a);
    }
}

// Records of the text and annotation kinds in each form come back field for field: what the
// writer puts under each code is what the reader takes from it.
TEST(DxfRoundTrip, TextAndAnnotationRecordsComeBackAsWritten) {
    constexpr double deg = M_PI / 180;
    TextEntity rotated = new_text({1, 2, 0.5}, "Hello", 2.5);
    // Records hold radians while DXF text angles are in degrees, so this value is converted on the
    // way out and again on the way in.
    rotated.rotation = 30 * deg;
    rotated.edit_rare().oblique_angle = 15 * deg;
    rotated.width_factor = 0.8;
    rotated.style_name = "Narrow";
    TextEntity centred = new_text({4, 5, 0}, "Mid", 1.5);
    centred.alignment_h = 1;
    centred.alignment_v = 2;
    TextEntity fit = new_text({10, 0, 0}, "Fit", 2);
    fit.alignment_h = 5;
    // The fitted text has two points, (10, 0) and (2, 0). They differ, so that swapping them
    // between their codes would show.
    fit.edit_rare().first_alignment_point = Point3D{2, 0, 0};
    fit.width_factor = -1.5;
    fit.mirror_y = true;
    TextEntity aligned = new_text({9, 1, 0}, "Aligned", 2);
    aligned.alignment_h = 3;
    aligned.edit_rare().first_alignment_point = Point3D{1, 1, 0};
    TextEntity paragraph = new_text({1, 20, 0}, "one\\Ptwo", 3);
    paragraph.reference_width = 40;
    paragraph.alignment_h = 2;
    paragraph.alignment_v = 0;
    paragraph.rotation = 45 * deg;
    paragraph.style_name = "Notes";
    paragraph.edit_rare().flow_direction = 3;
    TextEntity one_line = new_text({0, 30, 0}, "single", 2.5);
    // Nothing in the text itself, such as a \P, marks it as a paragraph, so the flag has to
    // survive on its own.
    one_line.paragraph = true;
    one_line.alignment_v = 3;
    DimensionEntity linear = new_dimension(DimLinear{{0, 0, 0}, {8, 6, 0}}, {0, 12, 0});
    linear.rotation = 30 * deg;
    linear.text_position = {4, 12, 0};
    linear.text_override = "<> mm";
    // Measured along 30 degrees, the points are 8 * cos 30 + 6 * sin 30 apart, about 9.93, so the
    // 8 comes back only if the stored value is kept and not computed anew from that angle.
    linear.actual_measurement = 8;
    linear.style_name = "ISO-25";
    ToleranceEntity frame = new_tolerance({1, 1, 0}, "{\\Fgdt;j}");
    frame.rotation = 90 * deg;
    frame.tolerance_values = {"0.1", "0.2"};
    frame.datum_refs = {"A", "B"};
    TableEntity table = new_table(5, 6, 2, 3);
    table.cells[1][2].text = "cell";
    const std::vector<Entity> records = {
        rotated,
        centred,
        fit,
        aligned,
        paragraph,
        one_line,
        linear,
        new_dimension(DimAligned{{0, 0, 0}, {3, 4, 0}}, {-2, 6, 0}),
        new_dimension(DimAngular{{0, 0, 0}, 0.2, 1.2}, {6, 4, 0}),
        new_dimension(DimRadial{{0, 0, 0}, 5}, {5, 0, 0}),
        new_dimension(DimDiametric{{20, 20, 0}, 4}, {24, 20, 0}),
        new_dimension(DimOrdinate{{1, 1, 0}, {1, 5, 0}, OrdinateAxis::X}, {0, 0, 0}),
        new_dimension(DimOrdinate{{3, 4, 0}, {8, 4, 0}, OrdinateAxis::Y}, {1, 0, 0}),
        new_dimension(DimArcLength{{0, 0, 0}, 0.5, 2.0, 10}, {0, 12, 0}),
        new_dimension(DimJogged{{50, 50, 0}, 40, 0.785, 10}, {80, 80, 0}),
        frame,
        table,
    };
    Document doc = new_document();
    for (const Entity& record : records) add_entity(doc, record);
    const std::string first = write(doc);
    const Document back = read(first);
    const auto ordered = top_level(doc);
    const auto ordered_back = top_level(back);
    ASSERT_EQ(ordered_back.size(), ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        SCOPED_TRACE(::testing::Message()
                     << "record " << i << ": " << entity_kind_name(*ordered[i]));
        Entity b = *ordered_back[i];
        // The common properties, the layer id among them, are taken from the original, so the
        // comparison below judges the fields of the kind itself. Colour, linetype and lineweight
        // are covered by the test before this one.
        entity_props(b) = entity_props(*ordered[i]);
        EXPECT_TRUE(b == *ordered[i]);
    }
}
