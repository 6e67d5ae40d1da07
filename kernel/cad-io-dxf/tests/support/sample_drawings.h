// Drawings the writer tests save: one with every table filled and an entity of every kind.
#pragma once

#include <cmath>

#include "cad/core/block_definition.h"
#include "cad/core/change_journal.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"

namespace cad::dxf::samples {

using namespace cad::core;

// The entity is taken by value, so the caller's object keeps its layer; whatever layer the copy
// had is replaced.
inline Entity on_layer(Entity e, const LayerId& layer) {
    entity_props(e).layer = layer;
    return e;
}

// A drawing with layers, linetypes, styles, layouts, materials, multiline styles and one
// entity of each of the 25 kinds, with every dimension type, a hatch with an island, an INSERT
// with attributes and an array INSERT, a 3D face and a true colour.
inline Document rich_drawing() {
    Document doc = new_document();
    Layer walls = new_layer("Walls");
    walls.color = Color::aci(1);
    walls.linetype = "Dashed";
    walls.lineweight = 0.5;
    Layer hidden = new_layer("\xE9\x9A\x90\xE8\x97\x8F");  // non-ASCII name
    hidden.visible = false;
    hidden.locked = true;
    hidden.color = Color::rgb(10, 20, 30);
    // Entities and the viewport's frozen list refer to the layer by id and not by name, so the id
    // is kept for use below.
    const LayerId walls_id = walls.id;
    doc.layers.insert(walls);
    doc.layers.insert(hidden);

    Linetype border;
    border.name = "BORDER2";
    border.description = "Border __ __ .";
    border.pattern_length = 1.5;
    // Positive lengths are dashes, negative ones gaps and zero is a dot: dash, gap, dot, gap.
    border.elements = {0.5, -0.25, 0.0, -0.25};
    doc.linetypes.insert(border);
    TextStyle romans;
    romans.name = "RomanS";
    romans.font = "romans.shx";
    romans.oblique_angle = 0.2;
    doc.text_styles.insert(romans);
    // Starting from the standard style leaves the name and dimtxt as the only differences.
    DimStyle arch = standard_dim_style();
    arch.name = "Arch";
    arch.dimtxt = 3.5;
    doc.dim_styles.insert(arch);

    add_layout(edit_member<&Document::layouts>(doc), "Sheet A");
    add_layout(edit_member<&Document::layouts>(doc), "Sheet B");
    // back() is Sheet B, the layout added last, so Sheet A keeps the page setup it was created
    // with. Adding a layout between these lines would move the changes to that one.
    edit_member<&Document::layouts>(doc).layouts.back().page_setup.orientation =
        Orientation::Landscape;
    edit_member<&Document::layouts>(doc).layouts.back().page_setup.paper_size =
        PaperSize::custom(500, 300);

    Material steel;
    steel.name = "Steel";
    steel.description = "brushed";
    steel.extra = std::string("x");
    add_material(edit_member<&Document::materials>(doc), steel);
    MLineStyle wall_style = standard_mline_style();
    // The multiline further down names this style, so the two spellings must stay the same.
    wall_style.name = "WALL";
    wall_style.description = "double wall";
    add_mline_style(edit_member<&Document::mline_styles>(doc), wall_style);

    // Everything added through this lambda lands on Walls, and its id is returned for later
    // references. It takes a copy, so an entity must be fully set up before the call; later
    // changes to the local variable do not reach the drawing.
    auto add = [&](Entity e) { return add_entity(doc, on_layer(std::move(e), walls_id)); };
    // Block members come first, as a reader files them: stored handles then follow the file.
    Circle knob = new_circle({1, 1, 0}, 0.5);
    // The two block members go through add_entity directly, so they keep the layer they were
    // created with instead of moving to Walls.
    const EntityId knob_id = add_entity(doc, knob);
    const EntityId width_id =
        add_entity(doc, new_dimension(DimAligned{{0, 0, 0}, {0, 2, 0}}, {-1, 0, 0}));
    // The inserts below find this definition by the name DOOR. Its member ids are also what
    // expectations() uses to keep the circle and the dimension out of the entity section.
    insert_block_definition(doc.block_definitions,
                            make_block_definition("DOOR", {knob_id, width_id}, {0, 0, 0}));

    Line line = new_line({0, 0, 0}, {100, 50, 0});
    line.props.color = Color::aci(3);
    line.props.linetype = LineType::Hidden;
    line.props.lineweight = LineWeight::value(0.35);
    add(line);
    add(new_circle({10, 10, 0}, 5));
    add(new_arc({0, 0, 0}, 10, 0, M_PI / 2));
    Polyline pl = new_polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, true);
    // There is one bulge per vertex, for the segment that starts there. A bulge is the tangent of
    // a quarter of the arc's angle, so 0.5 bends the first segment by about 106 degrees and 0
    // keeps the others straight.
    pl.bulges = {0.5, 0, 0};
    pl.vertex_widths = {{{}, 0, 0, 2}};
    pl.linetype_generation = true;
    add(pl);
    Polyline p3 = new_polyline({{0, 0, 0}, {1, 1, 1}}, true);
    // The flag turns the same record from an LWPOLYLINE into a POLYLINE, where the differing z
    // values are kept.
    p3.is_3d = true;
    add(p3);
    add(new_point({5, 5, 0}));
    TextEntity t = new_text({1, 2, 0}, "Hello \xC2\xB0", 2.5);
    t.alignment_h = 1;
    add(t);
    // The paragraph mark alone makes this an MTEXT, while the text before it is a plain TEXT.
    TextEntity mt = new_text({1, 20, 0}, "two\\Plines", 2.5);
    add(mt);
    BlockEntity ins = new_block_entity("DOOR", {3, 3, 0}, {});
    // Two rows of three columns make one INSERT that stands for six doors.
    ins.edit_rare().row_count = 2;
    ins.edit_rare().column_count = 3;
    ins.edit_rare().row_spacing = 10;
    ins.edit_rare().column_spacing = 20;
    ins.attributes.push_back(AttributeRef{"TAG", "value", 0, {3, 3, 0}, 2.5});
    add(ins);
    add(new_ellipse({0, 0, 0}, {10, 0, 0}, 0.5));
    Spline sp = new_spline({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}, 3);
    // A spline needs as many knots as control points plus degree plus one: 4 + 3 + 1 = 8. Four
    // equal knots at each end make the curve start and end on its outer control points.
    sp.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    add(sp);
    add(new_xline({0, 0, 0}, {1, 0, 0}));
    Hatch h = new_hatch("ANSI31", {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}});
    // The angle is in radians: M_PI / 4 gives the 45 degree lines of ANSI31.
    h.pattern_defs.push_back(PatternLineDef{M_PI / 4, 0, 0, 0, 3.175, 0, {}});
    add(h);
    add(new_hatch("SOLID", {{{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}}));
    Hatch island = new_hatch("ANSI31", {{{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}},
                                        {{5, 5, 0}, {15, 5, 0}, {15, 15, 0}, {5, 15, 0}}});
    island.pattern_defs.push_back(PatternLineDef{M_PI / 4, 0, 0, 0, 3.175, 0, {}});
    add(island);
    // An associative hatch following two closed polylines (its outer loop and an island), with
    // the outer island style.
    const std::vector<Point3D> rim = {{50, 0, 0}, {70, 0, 0}, {70, 20, 0}, {50, 20, 0}};
    const std::vector<Point3D> hole = {{55, 5, 0}, {65, 5, 0}, {65, 15, 0}, {55, 15, 0}};
    const EntityId rim_id = add(new_polyline(rim, true));
    const EntityId hole_id = add(new_polyline(hole, true));
    Hatch follows = new_hatch("SOLID", {rim, hole});
    follows.associative = true;
    // The ids follow the order of the loops, rim before hole, and both polylines must be added
    // first to have ids. Each polyline is then expected to name this hatch among its reactors.
    follows.boundary_refs = {rim_id, hole_id};
    follows.hatch_style = 1;
    add(follows);
    BlockEntity tagged = new_block_entity("DOOR", {30, 3, 0}, {});
    tagged.attributes.push_back(AttributeRef{"NO", "D-\xE4\xB8\xAD", 0, {30, 5, 0}, 2.5});
    add(tagged);
    // The corners run round the face and lie in one sloping plane, z = 1 + y, so z matters when
    // they are compared.
    SolidEntity face = new_solid({0, 0, 1}, {1, 0, 1}, {1, 1, 2}, {0, 1, 2});
    face.is_3dface = true;
    add(face);
    Circle rgb = new_circle({40, 40, 0}, 2);
    rgb.props.color = Color::rgb(200, 100, 50);
    add(rgb);
    add(new_ray({0, 0, 0}, {0, 1, 0}));
    add(new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0}));
    add(new_dimension(DimOrdinate{{1, 1, 0}, {1, 5, 0}, OrdinateAxis::X}, {0, 0, 0}));
    add(new_dimension(DimRadial{{0, 0, 0}, 5}, {5, 0, 0}));
    DimensionEntity rotated = new_dimension(DimLinear{{0, 0, 0}, {8, 6, 0}}, {0, 12, 0});
    rotated.rotation = M_PI / 6;
    rotated.text_position = {4, 12, 0};
    // In a DXF dimension text <> stands for the measured value, so the unit is appended and the
    // number is not replaced.
    rotated.text_override = "<> mm";
    add(rotated);
    add(new_dimension(DimAligned{{0, 0, 0}, {3, 4, 0}}, {-2, 6, 0}));
    add(new_dimension(DimAngular{{0, 0, 0}, 0.2, 1.2}, {6, 4, 0}));
    add(new_dimension(DimDiametric{{20, 20, 0}, 4}, {24, 20, 0}));
    add(new_dimension(DimOrdinate{{3, 4, 0}, {8, 4, 0}, OrdinateAxis::Y}, {0, 0, 0}));
    add(new_dimension(DimArcLength{{0, 0, 0}, 0.5, 2.0, 10}, {0, 12, 0}));
    add(new_dimension(DimJogged{{50, 50, 0}, 40, 0.785, 10}, {80, 80, 0}));
    MlineEntity ml = new_mline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    ml.style_name = "WALL";
    add(ml);
    RegionEntity rg = new_region({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    rg.inner_loops.push_back({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}});
    add(rg);
    add(new_wipeout({{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2, 0}}));
    ToleranceEntity tol = new_tolerance({0, 0, 0}, "{\\Fgdt;j}");
    tol.tolerance_values = {"0.1", "0.2", "0.3"};
    add(tol);
    add(new_underlay("plans/site.pdf", UnderlayType::Pdf, {0, 0, 0}));
    ViewportEntity vp = new_viewport({100, 100, 0}, 200, 150);
    // Index 1 exists because two layouts were added above. The viewport is put in that layout's
    // paper space, unlike the entities around it.
    vp.props.space = Space::paper(doc.layouts->layouts[1].id);
    // The frozen layer is also the one add() puts the viewport on; the expected list holds its
    // name, Walls.
    vp.frozen_layers.push_back(walls_id);
    add(vp);
    add(new_attdef("NAME", "Name?", "none", {0, 0, 0}, 2.5));
    // Face indices count from 1, and a negative one hides the edge that starts at that vertex:
    // here the edge from vertex 4 back to vertex 1.
    add(new_polyface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3, -4}}));
    // A 2 by 2 mesh takes exactly four vertices.
    add(new_polymesh(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, false, true));
    // A DXF SOLID lists its last two corners crosswise, so this order gives a square, whereas the
    // 3D face above goes round its outline.
    add(new_solid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}));
    add(new_solid_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    MLeaderEntity leader = new_mleader(new_text({10, 10, 0}, "note", 2.5));
    leader.leaders.push_back(MLeader{{0, 0, 0}, {{5, 5, 0}}, false, {}});
    add(leader);
    TableEntity table = new_table(0, 0, 2, 2);
    add(table);
    return doc;
}

}  // namespace cad::dxf::samples
