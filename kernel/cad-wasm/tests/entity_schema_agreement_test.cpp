// The entity schemas read alike by the DXF writer and LISP's entity lists: ENTMAKE of a
// record's ENTGET list makes a record that is saved as the same DXF record, and every code the
// list shows is a code the saved record holds.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cad/core/entity_schema.h"
#include "cad/dxf/writer.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

constexpr double kDeg = 0.017453292519943295;

// A record of every kind that LISP's lists make and change: each field, from its schema or from
// its kind's hook, away from the value a record left without it holds, and each file form of a
// kind with several.
std::vector<Entity> samples() {
    Ellipse ellipse = new_ellipse({1, 1, 0}, {4, 3, 0}, 0.5);
    ellipse.start_param = 0.25;
    ellipse.end_param = 4.5;
    Spline spline = new_spline({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}}, 3);
    spline.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    spline.weights = {1, 2, 2, 1};
    spline.fit_points = {{0, 0, 0}, {4, 0, 0}};
    Spline quadratic = new_spline({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}}, 2);
    AttDefEntity attdef = new_attdef("PART", "Part number?", "A-1", {2, 3, 0}, 1.5);
    attdef.rotation = 90 * kDeg;
    attdef.text_style = "Narrow";
    attdef.generation_flags = 2;
    attdef.flags = {true, false, true, true};
    Polyline light = new_polyline({{0, 0, 1.5}, {4, 0, 1.5}, {4, 3, 1.5}}, true);
    light.bulges = {0, 0.5, 0};
    light.vertex_widths = {{{}, 0, 0.25, 0.5}, {{}, 0.5, 0, 0}, {{}, 0, 1, 1}};
    light.linetype_generation = true;
    Polyline plane = new_polyline({{0, 0, 0}, {2, 1, 0}, {3, 3, 0}}, false);
    plane.vertex_records = true;
    plane.bulges = {-0.25, 0, 0};
    plane.vertex_widths = {{{}, -0.25, 0.5, 0}, {{}, 0, 0, 0}, {{}, 0, 0, 0}};
    Polyline spatial = new_polyline({{0, 0, 1}, {2, 1, 2}, {3, 3, -1}}, true);
    spatial.is_3d = true;
    SolidEntity face = new_solid({0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {0, 1, 1});
    face.is_3dface = true;
    face.invisible_edges = 5;
    SolidEntity solid = new_solid({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0});
    solid.thickness = 1.5;
    Hatch pattern = new_hatch("ANSI31", {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
                                         {{2, 2, 0}, {4, 2, 0}, {3, 4, 0}}});
    pattern.associative = false;
    pattern.hatch_style = 1;
    pattern.pattern_angle = 45 * kDeg;
    pattern.pattern_scale = 2;
    PatternLineDef line;
    line.angle = 45 * kDeg;
    line.base_x = 1;
    line.base_y = 0.5;
    line.offset_x = -2;
    line.offset_y = 2;
    line.dash_offsets = {3, -1.5};
    pattern.pattern_defs = {line};
    Hatch fill = new_hatch("SOLID", {{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}}});
    fill.associative = false;
    ViewportEntity viewport = new_viewport({100, 80, 0}, 120, 90);
    viewport.id = 3;
    viewport.status = 2;
    viewport.view_center = {12, 7, 0};
    viewport.view_height = 45;
    viewport.twist_angle = 30 * kDeg;
    UnderlayEntity underlay = new_underlay("", UnderlayType::Dwf, {5, 6, 0});
    underlay.scale = 2.5;
    underlay.rotation = 90 * kDeg;
    underlay.clip_boundary = {{0, 0, 0}, {8, 0, 0}, {8, 6, 0}};
    return {
        new_line({1, 2, 3}, {4, 5, 6}),
        new_circle({1, 2, 0.5}, 3.25),
        new_arc({1, 2, 0}, 3, 30 * kDeg, 200 * kDeg),
        new_point({7, 8, 9}),
        ellipse,
        new_xline({1, 2, 0}, {0.6, 0.8, 0}),
        new_ray({3, 4, 0}, {0, -1, 0}),
        spline,
        quadratic,
        attdef,
        light,
        plane,
        spatial,
        new_polymesh(2, 3, {{0, 0, 0}, {0, 1, 1}, {0, 2, 0}, {1, 0, 1}, {1, 1, 2}, {1, 2, 1}},
                     false, true),
        new_polyface({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}, {2, 0, 0}},
                     {{1, 2, 3, -4}, {2, 5, 3}}),
        face,
        solid,
        new_solid_triangle({0, 0, 0}, {3, 0, 0}, {0, 2, 0}),
        pattern,
        fill,
        viewport,
        underlay,
    };
}

std::string record_text(const Entity& e) {
    std::string out;
    cad::dxf::write_dxf_entity(out, e, 0x100);
    return out;
}

std::set<int> record_codes(const std::string& text) {
    std::set<int> codes;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t code_end = text.find('\n', pos);
        const std::size_t value_end = text.find('\n', code_end + 1);
        if (code_end == std::string::npos || value_end == std::string::npos) break;
        codes.insert(std::stoi(text.substr(pos, code_end - pos)));
        pos = value_end + 1;
    }
    return codes;
}

}  // namespace

TEST(EntitySchemaAgreement, EntmakeOfEntgetSavesTheSameRecord) {
    for (const Entity& sample : samples()) {
        SCOPED_TRACE(record_text(sample));
        CadEngine e;
        const EntityId id = visit_entity([&](const auto& rec) { return add(e, rec); }, sample);
        const json reply = j(e.run_lisp("(entmake (entget (entlast)))"));
        ASSERT_EQ(reply["status"], "ok") << reply.dump();
        const EntityId made = e.document().draw_order.back();
        ASSERT_NE(made, id);
        const std::string original = record_text(*get_entity(e.document(), id));
        EXPECT_EQ(record_text(*get_entity(e.document(), made)), original);

        const json codes =
            j(e.run_lisp("(foreach p (entget (entlast)) (princ (car p)) (princ \" \"))"));
        ASSERT_EQ(codes["status"], "ok") << codes.dump();
        const std::set<int> written = record_codes(original);
        // The codes as printed, the separators between them (printed with quotes) blanked.
        std::string printed = codes.value("output", "");
        for (char& c : printed) {
            if (c == '"') c = ' ';
        }
        std::istringstream listed(printed);
        int shown = 0;
        for (int code = 0; listed >> code; ++shown) {
            // The entity name is the list's own; every other code is one of the file's.
            if (code != -1) {
                EXPECT_TRUE(written.count(code)) << "code " << code;
            }
        }
        EXPECT_GT(shown, 4) << codes.dump();
    }
}
