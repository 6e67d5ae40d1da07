// Drawings written by our writer read back as they were: every entity kind with its common
// properties, block definitions, layers and styles.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "cad/core/block_operations.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/entity_text.h"
#include "cad/core/layer.h"
#include "cad/core/layout.h"
#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"

using namespace cad;
using core::Point3D;

namespace {

// The diagnostic text with every real rounded to nine significant digits: angles pass through
// degrees in the file and may come back one unit in the last place off.
std::string comparable(const core::Entity& e) {
    std::string text = core::debug_text(e);
    // Only numbers with a decimal point match. Whole numbers, such as counts and flags, stay as
    // printed and must agree exactly.
    static const std::regex number(R"(-?\d+\.\d+(e-?\d+)?)");
    std::string out;
    auto begin = std::sregex_iterator(text.begin(), text.end(), number);
    // End of the previous match: the text between two numbers is copied unchanged from here.
    std::size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        out.append(text, last, static_cast<std::size_t>(it->position()) - last);
        double v = std::stod(it->str());
        char buf[64];
        // Nine significant digits make 0.49999999999999994 and 0.5 both print as 0.5. That does
        // not help near zero, where 1e-17 and 0 would still print differently, so anything below
        // 1e-12 in size is printed as 0; this also removes the sign of a negative zero.
        std::snprintf(buf, sizeof buf, "%.9g", std::fabs(v) < 1e-12 ? 0.0 : v);
        out += buf;
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    out.append(text, last);
    return out;
}

// The order of the list matters: the round trip compares entity by entity with the draw order that
// was read. The insert and the second multileader name the block DOOR, which the caller has to
// define in the document before writing.
std::vector<core::Entity> every_kind() {
    std::vector<core::Entity> all;
    all.push_back(core::new_line({1, 2, 3}, {4, 5, 6}));
    all.push_back(core::new_circle({1, 2, 0}, 3));
    all.push_back(core::new_arc({1, 2, 0}, 3, 0.5, 2.5));
    core::Polyline lw = core::new_polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
    // Bulges and widths hold one entry per vertex, three here; a vertex added above needs an entry
    // in both.
    lw.bulges = {0, 0.5, 0};
    lw.vertex_widths = {{{}, 0, 0, 0}, {{}, 0.5, 1, 2}, {{}, 0, 0, 0}};
    lw.linetype_generation = true;
    all.push_back(lw);
    core::Polyline p3 = core::new_polyline({{0, 0, 1}, {1, 2, 3}}, false);
    p3.is_3d = true;
    p3.linetype_generation = true;
    all.push_back(p3);
    all.push_back(core::new_point({7, 8, 9}));
    // Holds a three-byte and a four-byte UTF-8 sequence. The literal is split before "1" because
    // the hex escape would otherwise take that digit in.
    core::TextEntity text = core::new_text({1, 1, 0},
                                           "Room \xE4\xB8\xAD \xF0\xA0\xAE\xB7"
                                           "1",
                                           2.5);
    text.rotation = 0.25;
    text.width_factor = 0.8;
    text.alignment_h = 1;
    text.style_name = "Notes";
    all.push_back(text);
    // The value holds a backslash and a P, the MTEXT paragraph break, not a line feed.
    core::TextEntity mtext = core::new_text({2, 2, 0}, "line one\\Pline two", 3);
    mtext.reference_width = 40;
    mtext.alignment_h = 1;
    mtext.alignment_v = 2;
    all.push_back(mtext);
    core::BlockEntity insert = core::new_block_entity("DOOR", {5, 5, 0}, {});
    insert.scale_x = 2;
    insert.rotation = 0.5;
    insert.edit_rare().row_count = 2;
    insert.edit_rare().column_count = 3;
    insert.edit_rare().row_spacing = 4;
    insert.edit_rare().column_spacing = 5;
    core::AttributeRef attribute;
    attribute.tag = "NO";
    attribute.value = "D-\xE4\xB8\xAD";
    attribute.position = {5, 6, 0};
    attribute.height = 2;
    insert.attributes = {attribute};
    all.push_back(insert);
    core::Ellipse ellipse = core::new_ellipse({1, 1, 0}, {3, 0, 0}, 0.5);
    ellipse.start_param = 0.25;
    all.push_back(ellipse);
    core::Spline spline = core::new_spline({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, 3);
    // Degree 3 with 4 control points needs 4 + 3 + 1 = 8 knots and one weight per control point.
    // Change the points and both lists must follow.
    spline.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    spline.weights = {1, 2, 2, 1};
    spline.fit_points = {{0, 0, 0}, {3, 1, 0}};
    // The start tangent has length 1, but the end tangent has length 1.5 (the root of 1 + 1 +
    // 0.25), so a direction that is not of unit length is carried through as well.
    spline.start_tangent = {0.6, 0.8, 0};
    spline.end_tangent = {1, -1, 0.5};
    all.push_back(spline);
    all.push_back(core::new_xline({1, 1, 0}, {0, 1, 0}));
    core::Hatch hatch = core::new_hatch("ANSI31", {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}});
    hatch.pattern_angle = 0.5;
    hatch.pattern_scale = 2;
    // 2.8284271247461903 is the square root of 8, the length of the step (-2, 2) before it, so
    // these values have to change together.
    hatch.pattern_defs = {{0.785398, 0, 0, -2, 2, 2.8284271247461903, {1, -0.5}}};
    all.push_back(hatch);
    all.push_back(core::new_ray({0, 0, 0}, {1, 1, 0}));
    core::DimensionEntity dim =
        core::new_dimension(core::DimAligned{{0, 0, 0}, {3, 4, 0}}, {0, 5, 0});
    dim.text_position = {1, 6, 0};
    // The distance from (0, 0) to (3, 4). The measurements set by hand below also fit their
    // geometry: 2 is the radius of the radial one, and 1 is the X of the point that the ordinate
    // one measures.
    dim.actual_measurement = 5;
    dim.tolerance_upper = 0.1;
    dim.text_override = "<> mm";
    all.push_back(dim);
    core::DimensionEntity radial = core::new_dimension(core::DimRadial{{1, 1, 0}, 2}, {3, 1, 0});
    radial.actual_measurement = 2;
    all.push_back(radial);
    core::DimensionEntity ordinate = core::new_dimension(
        core::DimOrdinate{{1, 2, 0}, {5, 6, 0}, core::OrdinateAxis::X}, {0, 0, 0});
    ordinate.actual_measurement = 1;
    all.push_back(ordinate);
    // The other dimension kinds, each in its standard record with its picture block.
    core::DimensionEntity linear =
        core::new_dimension(core::DimLinear{{0, 0, 0}, {4, 3, 0}}, {0, 6, 0});
    linear.rotation = 0.3;
    linear.tolerance_lower = 0.05;
    all.push_back(linear);
    all.push_back(core::new_dimension(core::DimAngular{{1, 1, 0}, 0.25, 1.5}, {4, 3, 0}));
    all.push_back(core::new_dimension(core::DimDiametric{{2, 2, 0}, 3}, {4, 4, 0}));
    all.push_back(core::new_dimension(
        core::DimOrdinate{{3, 4, 0}, {6, 8, 0}, core::OrdinateAxis::Y}, {0, 0, 0}));
    all.push_back(core::new_dimension(core::DimArcLength{{1, 1, 0}, 5.5, 0.5, 4}, {1, 7, 0}));
    all.push_back(core::new_dimension(core::DimJogged{{1, 1, 0}, 20, 0.785, 6}, {15, 15, 0}));
    core::MlineEntity mline = core::new_mline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    mline.justification = 1;
    mline.scale = 2;
    all.push_back(mline);
    core::RegionEntity region = core::new_region({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    region.inner_loops = {{{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}};
    all.push_back(region);
    core::WipeoutEntity wipeout = core::new_wipeout({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    wipeout.draw_frame = true;
    all.push_back(wipeout);
    core::ToleranceEntity tolerance = core::new_tolerance({1, 1, 0}, "{\\Fgdt;j}");
    tolerance.tolerance_values = {"0.1", "0.2", "0.3"};
    tolerance.datum_refs = {"A"};
    tolerance.rotation = 0.5;
    all.push_back(tolerance);
    core::UnderlayEntity underlay =
        core::new_underlay("plan.pdf", core::UnderlayType::Pdf, {1, 1, 0});
    underlay.scale = 2;
    underlay.clip_boundary = {{0, 0, 0}, {1, 1, 0}};
    all.push_back(underlay);
    core::AttDefEntity attdef = core::new_attdef("TAG", "Prompt?", "x", {1, 1, 0}, 2.5);
    attdef.flags.constant = true;
    attdef.text_style = "Standard";
    attdef.rotation = 0.5;
    all.push_back(attdef);
    // Face corners count from 1. The square is cut into the triangles 1-2-3 and 1-3-4, and the
    // minus sign is the DXF mark for an edge that is not shown.
    all.push_back(
        core::new_polyface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, -4}}));
    all.push_back(
        core::new_polymesh(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, true, false));
    // The third and fourth corners are in the crossed order of a DXF SOLID: going round the
    // outline visits the first, second, fourth and third.
    core::SolidEntity solid = core::new_solid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    solid.thickness = 2;
    all.push_back(solid);
    all.push_back(core::new_solid_triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1}));
    core::MLeaderEntity mleader = core::new_mleader(core::new_text({5, 5, 0}, "Note", 2.5));
    core::MLeader leader;
    leader.arrow_head_position = {0, 0, 0};
    leader.vertices = {{2, 2, 0}, {4, 2, 0}};
    leader.has_dogleg = true;
    leader.dogleg_vector = {1, 0};
    mleader.leaders = {leader};
    all.push_back(mleader);
    core::MLeaderContentBlock balloon;
    balloon.block_name = "DOOR";
    balloon.insertion_point = {9, 9, 0};
    balloon.scale = 2;
    balloon.attributes = {{"NO", "7"}, {"NAME", "Door"}};
    core::MLeaderEntity block_leader = core::new_mleader(balloon);
    // The content type in the style is set separately from the content itself, so it has to be
    // made to agree with the block content by hand.
    block_leader.style.content_type = core::MLeaderContentType::Block;
    block_leader.leaders = {leader};
    all.push_back(block_leader);
    core::MlineEntity room = core::new_mline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    room.closed = true;
    all.push_back(room);
    core::TableEntity table = core::new_table(1, 2, 2, 2);
    table.cells[0][0].text = "Qty";
    table.cells[1][1].text = "\xE4\xB8\xAD";
    // The cell is both merged and filled, so its text has to survive beside the flag.
    table.cells[1][1].merged = true;
    all.push_back(table);
    core::ViewportEntity viewport = core::new_viewport({100, 100, 0}, 200, 150);
    viewport.view_center = {10, 10, 0};
    viewport.view_height = 300;
    // The viewport is 150 high and shows a view 300 high, and 150 / 300 = 0.5. Keep the three
    // values in agreement.
    viewport.scale_factor = 0.5;
    viewport.locked = true;
    all.push_back(viewport);
    return all;
}

}  // namespace

TEST(ReadRoundTrip, EveryKindComesBackAsWritten) {
    core::Document doc = core::new_document();
    core::Layer walls = core::new_layer(
        "\xE5\xA2\x99 Walls \xF0\xA0\xAE\xB7"
        "2");
    walls.color = core::Color::rgb(10, 20, 30);
    walls.lineweight = 0.35;
    // Identities differ between the two documents. This one is good only for the document being
    // written; the layer that was read is looked up by name.
    const core::LayerId walls_id = walls.id;
    doc.layers.insert_or_replace(walls);
    core::put_block_definition(doc, "DOOR", {}, {1, 2, 0});
    // std::get throws if add_layout gives its other alternative, which ends the test here instead
    // of going on without a sheet.
    const core::LayoutId sheet = std::get<core::LayoutId>(
        core::add_layout(cad::core::edit_member<&cad::core::Document::layouts>(doc), "Sheet"));
    // A reference into the layout of the document, so the assignments below are what gets written.
    // It is used again for the comparison after the read, so that layout has to stay in place
    // until then.
    core::PageSetup& setup =
        core::find_layout(cad::core::edit_member<&cad::core::Document::layouts>(doc), sheet)
            ->page_setup;
    setup.paper_size = core::PaperSize::of(core::PaperSize::Kind::A3);
    setup.orientation = core::Orientation::Landscape;
    setup.left = 10;
    setup.top = 5;
    setup.plot_offset_x = 3;
    setup.plot_scale = 0.5;
    setup.plot_centered = false;

    const std::vector<core::Entity> originals = every_kind();
    std::vector<core::EntityId> ids;
    // Each entity is a copy, so the common properties set here do not reach the originals. The
    // comparison therefore fetches the entity from the document through ids, which runs in step
    // with originals.
    for (core::Entity e : originals) {
        auto& p = core::entity_props(e);
        p.layer = walls_id;
        p.color = core::Color::aci(3);
        p.linetype = core::LineType::Dashed;
        p.lineweight = core::LineWeight::value(0.5);
        p.linetype_scale = 2;
        // Only the viewport is moved to the sheet; the other entities stay in the space they were
        // made with.
        if (core::entity_is<core::ViewportEntity>(e)) p.space = core::Space::paper(sheet);
        ids.push_back(core::add_entity(doc, e));
    }

    auto text = dxf::write_dxf_document(doc);
    ASSERT_TRUE(text.ok()) << text.error().display();
    auto read = dxf::read_dxf_document(text.value());
    ASSERT_TRUE(read.ok()) << read.error().display();
    const core::Document& back = read.value().document;
    // Checked before the entities, so that a record the reader passed over is reported as such and
    // not only as a wrong count further down.
    EXPECT_TRUE(read.value().skipped.empty());

    const core::Layer* walls_back = back.layers.get(
        "\xE5\xA2\x99 Walls \xF0\xA0\xAE\xB7"
        "2");
    ASSERT_TRUE(walls_back);
    EXPECT_EQ(walls_back->color, walls.color);
    EXPECT_EQ(walls_back->lineweight, 0.35);

    // A new document brings one layout of its own, so the added sheet is the second, at index 1.
    ASSERT_EQ(back.layouts->layouts.size(), 2u);
    EXPECT_EQ(back.layouts->layouts[1].name, "Sheet");
    EXPECT_EQ(back.layouts->layouts[1].page_setup, setup);

    // Has to stop the test on a mismatch, since the loop uses one index for originals, ids and the
    // draw order that was read.
    ASSERT_EQ(back.draw_order.size(), originals.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
        // Both are copies, so the adjustments below leave the two documents as they are. Each
        // adjustment first checks the value that was read, where there is something to check, and
        // only then overwrites it with the original's.
        core::Entity original = *core::get_entity(doc, ids[i]);
        core::Entity got = *core::get_entity(back, back.draw_order[i]);
        SCOPED_TRACE(core::entity_kind_name(original));
        EXPECT_EQ(core::entity_props(got).layer, walls_back->id);
        // Identities are new in the new document.
        core::entity_props(got).id = core::entity_props(original).id;
        core::entity_props(got).layer = core::entity_props(original).layer;
        // The reader ties the insert to the definition in its own document, a link the original
        // does not have. It must be present, and is then cleared so that the texts can match.
        if (auto* b = core::entity_if<core::BlockEntity>(&got)) {
            EXPECT_TRUE(b->rare().definition_ref);
            b->edit_rare().definition_ref.reset();
        }
        // What the file has no place for: a 3D polyline's bulges (all 0 when read), the
        // associativity of a hatch that follows no objects, and the header of a multileader's
        // inner text.
        if (auto* p = core::entity_if<core::Polyline>(&got); p && p->is_3d) {
            EXPECT_EQ(p->bulges, std::vector<double>(p->vertices.size(), 0.0));
            p->bulges = core::entity_get<core::Polyline>(original).bulges;
        }
        // The layout in the space is an identity too, so it is checked by following it to the
        // layout named "Sheet". That layout must list this viewport and no other; a second
        // viewport on the sheet in the list of kinds would break the check.
        if (core::entity_is<core::ViewportEntity>(got)) {
            const core::Space space = core::entity_props(got).space;
            ASSERT_EQ(space.kind, core::Space::Kind::Paper);
            const core::Layout* layout = core::find_layout(back.layouts, space.layout);
            ASSERT_TRUE(layout);
            EXPECT_EQ(layout->name, "Sheet");
            EXPECT_EQ(layout->viewport_ids, (std::vector<core::EntityId>{back.draw_order[i]}));
            core::entity_props(got).space = core::entity_props(original).space;
        }
        if (auto* h = core::entity_if<core::Hatch>(&got))
            h->associative = core::entity_get<core::Hatch>(original).associative;
        // The text lookup gives null for a leader with block content, so both sides must agree on
        // having text before it is used. Only the properties of the inner text are copied over;
        // its words and position are still compared.
        if (auto* m = core::entity_if<core::MLeaderEntity>(&got)) {
            const auto* want =
                core::mleader_text_content(core::entity_get<core::MLeaderEntity>(original).content);
            auto* t = core::mleader_text_content(m->content);
            ASSERT_EQ(t != nullptr, want != nullptr);
            if (t) t->props = want->props;
        }
        EXPECT_EQ(comparable(got), comparable(original));
    }
}

TEST(ReadRoundTrip, AssociativeHatchKeepsItsBoundaryObjectsAndStyle) {
    core::Document doc = core::new_document();
    const std::vector<Point3D> rim = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}};
    const std::vector<Point3D> hole = {{5, 5, 0}, {15, 5, 0}, {15, 15, 0}, {5, 15, 0}};
    // The outer loop runs along four lines, the island along a closed polyline; a line that
    // touches no loop is named by none.
    std::vector<core::EntityId> refs;
    // The remainder closes the loop: for i = 3 the line runs from rim[3] back to rim[0].
    for (std::size_t i = 0; i < 4; ++i)
        refs.push_back(core::add_entity(doc, core::new_line(rim[i], rim[(i + 1) % 4])));
    refs.push_back(core::add_entity(doc, core::new_polyline(hole, true)));
    const auto stray = core::add_entity(doc, core::new_line({50, 50, 0}, {60, 50, 0}));
    core::Hatch h = core::new_hatch("ANSI31", {rim, hole});
    h.associative = true;
    // Copied before the stray line is added, so refs keeps the five objects expected back while
    // the hatch is written with six.
    h.boundary_refs = refs;
    h.boundary_refs.push_back(stray);
    h.hatch_style = 1;
    core::add_entity(doc, h);
    core::Hatch loose = core::new_hatch("SOLID", {rim});
    loose.associative = false;
    loose.hatch_style = 2;
    core::add_entity(doc, loose);

    auto text = dxf::write_dxf_document(doc);
    ASSERT_TRUE(text.ok());
    auto read = dxf::read_dxf_document(text.value());
    ASSERT_TRUE(read.ok()) << read.error().display();
    const core::Document& back = read.value().document;
    // The pointers lead into the document held by read, which has to outlive them. Hatches are
    // gathered in draw order, so index 0 is the associative one and index 1 the loose one.
    std::vector<const core::Hatch*> hatches;
    for (const auto& id : back.draw_order) {
        if (const auto* got = core::entity_if<core::Hatch>(core::get_entity(back, id)))
            hatches.push_back(got);
    }
    ASSERT_EQ(hatches.size(), 2u);
    EXPECT_TRUE(hatches[0]->associative);
    EXPECT_EQ(hatches[0]->hatch_style, 1);
    // The same objects, found by their handles in the file.
    ASSERT_EQ(hatches[0]->boundary_refs.size(), refs.size());
    for (std::size_t i = 0; i < refs.size(); ++i) {
        // Entity identities cannot be compared across two documents, but handles are written to
        // the file, so equal handles mean the same object.
        EXPECT_EQ(core::entity_handle(back, hatches[0]->boundary_refs[i]),
                  core::entity_handle(doc, refs[i]))
            << i;
    }
    EXPECT_EQ(hatches[0]->boundaries.size(), 2u) << "the island is marked as the outer style keeps";
    EXPECT_FALSE(hatches[1]->associative);
    EXPECT_TRUE(hatches[1]->boundary_refs.empty());
    EXPECT_EQ(hatches[1]->hatch_style, 2);
}

// Gradient fills keep their kind, colours (index or true colour), angle, shift and tint.
TEST(ReadRoundTrip, GradientFillsKeepTheirDefinition) {
    core::Document doc = core::new_document();
    const std::vector<Point3D> rim = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}};
    core::HatchGradient two;
    two.name = "INVCYLINDER";
    two.color1 = core::Color::rgb(255, 0, 0);
    two.color2 = core::Color::aci(3);
    two.angle = 0.5;
    two.shift = 1.0;
    core::HatchGradient one;
    one.name = "SPHERICAL";
    one.one_color = true;
    one.tint = 0.75;
    // The second colour, angle and shift are left at their defaults. The comparison takes in the
    // whole gradient, so the reader must come back to these defaults for a one-colour fill.
    one.color1 = core::Color::rgb(0, 0, 128);
    for (const auto& g : {two, one}) {
        core::Hatch h = core::new_hatch("SOLID", {rim});
        h.gradient = g;
        core::add_entity(doc, h);
    }
    core::add_entity(doc, core::new_hatch("SOLID", {rim}));
    auto text = dxf::write_dxf_document(doc);
    ASSERT_TRUE(text.ok());
    auto read = dxf::read_dxf_document(text.value());
    ASSERT_TRUE(read.ok()) << read.error().display();
    const core::Document& back = read.value().document;
    std::vector<std::optional<core::HatchGradient>> got;
    for (const auto& id : back.draw_order) {
        // Pushes the optional even when it is empty, so the count of 3 is a count of hatches and
        // the plain fill keeps its place at index 2.
        if (const auto* h = core::entity_if<core::Hatch>(core::get_entity(back, id)))
            got.push_back(h->gradient);
    }
    ASSERT_EQ(got.size(), 3u);
    // An empty optional is unequal to any gradient, so a fill that lost its gradient fails here
    // without being dereferenced.
    EXPECT_EQ(got[0], two);
    EXPECT_EQ(got[1], one);
    EXPECT_FALSE(got[2].has_value()) << "a plain solid fill stays plain";
}
