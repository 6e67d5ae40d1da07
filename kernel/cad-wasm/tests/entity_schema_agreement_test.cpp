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

// Records of the text and annotation kinds in each of their forms, each field away from the
// value a record left without it holds.
std::vector<Entity> annotation_samples() {
    TextEntity plain = new_text({1, 2, 0.5}, "Hello", 2.5);
    plain.rotation = 30 * kDeg;
    plain.edit_rare().oblique_angle = 15 * kDeg;
    plain.width_factor = 0.8;
    plain.style_name = "Narrow";
    TextEntity centred = new_text({4, 5, 0}, "Mid", 1.5);
    centred.alignment_h = 1;
    centred.alignment_v = 2;
    // A FIT text runs from its first point to its position; written backward and upside down.
    TextEntity fit = new_text({10, 0, 0}, "Fit", 2);
    fit.alignment_h = 5;
    fit.edit_rare().first_alignment_point = Point3D{2, 0, 0};
    fit.width_factor = -1.5;
    fit.mirror_y = true;
    TextEntity vertical = new_text({7, 8, 0}, "Top", 1);
    vertical.alignment_v = 3;
    TextEntity paragraph = new_text({1, 20, 0}, "one\\Ptwo", 3);
    paragraph.reference_width = 40;
    paragraph.alignment_h = 1;
    paragraph.alignment_v = 2;
    paragraph.rotation = 45 * kDeg;
    paragraph.edit_rare().oblique_angle = 10 * kDeg;
    paragraph.style_name = "Notes";
    paragraph.edit_rare().flow_direction = 3;
    TextEntity one_line = new_text({0, 30, 0}, "single", 2.5);
    one_line.paragraph = true;
    one_line.alignment_h = 2;

    DimensionEntity linear = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0});
    linear.text_position = {5, 6, 0};
    linear.rotation = 30 * kDeg;
    linear.actual_measurement = 10;
    linear.style_name = "ISO-25";
    linear.text_override = "<> mm";
    DimensionEntity aligned = new_dimension(DimAligned{{0, 0, 0}, {3, 4, 0}}, {-2, 6, 0});
    aligned.actual_measurement = 5;
    DimensionEntity along_x =
        new_dimension(DimOrdinate{{1, 1, 0}, {1, 5, 0}, OrdinateAxis::X}, {2, 2, 0});
    DimensionEntity along_y =
        new_dimension(DimOrdinate{{3, 4, 0}, {8, 4, 0}, OrdinateAxis::Y}, {1, 0, 0});
    along_y.text_position = {9, 4, 0};

    // The frame as files from other programs give it: all in its text.
    ToleranceEntity frame = new_tolerance({2, 3, 0}, "{\\Fgdt;j}%%v0.1%%vA");
    frame.rotation = 90 * kDeg;

    // A closed multiline of another style, scale and justification.
    MlineEntity mline = new_mline({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}});
    mline.style_name = "Double";
    mline.scale = 2.5;
    mline.justification = 1;
    mline.closed = true;
    // A text multileader with two leaders, one with its dogleg; a block multileader.
    TextEntity note = new_text({12, 6, 0}, "note\\Ptwo", 3);
    note.rotation = 0.25;
    note.reference_width = 20;
    note.style_name = "Notes";
    MLeaderEntity noted = new_mleader(note);
    noted.style = {"Callouts", "Notes", 3, 1.5, 0.5, 4, MLeaderContentType::MText};
    MLeader first;
    first.arrow_head_position = {0, 0, 0};
    first.vertices = {{4, 6, 0}, {8, 6, 0}};
    first.has_dogleg = true;
    first.dogleg_vector = {1, 0};
    MLeader second;
    second.arrow_head_position = {2, -3, 0};
    second.vertices = {{8, 6, 0}};
    noted.leaders = {first, second};
    MLeaderEntity tagged = new_mleader(MLeaderContentBlock{"PART", {20, 10, 0}, 1.5, 0.5, {}});
    tagged.style.content_type = MLeaderContentType::Block;
    MLeader pointer;
    pointer.arrow_head_position = {15, 2, 0};
    pointer.vertices = {{19, 10, 0}};
    pointer.has_dogleg = true;
    pointer.dogleg_vector = {-1, 0};
    tagged.leaders = {pointer};
    return {plain,  centred, fit,     vertical, paragraph, one_line,
            linear, aligned, along_x, along_y,  frame,     new_table(5, 6, 2, 3),
            mline,  noted,   tagged};
}

// Records whose standard codes leave some of their values to the writer's own data (angles'
// and radii's centres, a frame's separate values): their lists still show only the file's codes.
std::vector<Entity> derived_samples() {
    ToleranceEntity frame = new_tolerance({0, 0, 0}, "{\\Fgdt;j}");
    frame.tolerance_values = {"0.1", "0.2"};
    frame.datum_refs = {"A"};
    return {
        new_dimension(DimAngular{{0, 0, 0}, 0.2, 1.2}, {6, 4, 0}),
        new_dimension(DimRadial{{0, 0, 0}, 5}, {5, 0, 0}),
        new_dimension(DimDiametric{{20, 20, 0}, 4}, {24, 20, 0}),
        new_dimension(DimArcLength{{0, 0, 0}, 0.5, 2.0, 10}, {0, 12, 0}),
        new_dimension(DimJogged{{50, 50, 0}, 40, 0.785, 10}, {80, 80, 0}),
        frame,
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
    std::vector<Entity> samples = ::samples();
    for (Entity& sample : annotation_samples()) samples.push_back(std::move(sample));
    const std::size_t remade = samples.size();
    for (Entity& sample : derived_samples()) samples.push_back(std::move(sample));
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const Entity& sample = samples[k];
        SCOPED_TRACE(::testing::Message() << "sample " << k << ": " << entity_kind_name(sample));
        CadEngine e;
        const EntityId id = visit_entity([&](const auto& rec) { return add(e, rec); }, sample);
        const std::string original = record_text(*get_entity(e.document(), id));
        if (k < remade) {
            const json reply = j(e.lisp().run_lisp("(entmake (entget (entlast)))"));
            ASSERT_EQ(reply["status"], "ok") << reply.dump();
            const EntityId made = e.document().draw_order.back();
            ASSERT_NE(made, id);
            EXPECT_EQ(record_text(*get_entity(e.document(), made)), original);
        }

        const json codes =
            j(e.lisp().run_lisp("(foreach p (entget (entlast)) (princ (car p)) (princ \" \"))"));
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
            // The entity name is the list's own; every other code is one of the file's, but
            // for a text's default style, which files leave out and lists always show.
            if (code != -1 && code != 7) {
                EXPECT_TRUE(written.count(code)) << "code " << code;
            }
        }
        EXPECT_GT(shown, 4) << codes.dump();
    }
}
