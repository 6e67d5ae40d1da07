// The dimension commands driven through the command interface: what each click sequence stores
// (checked against values computed here), the prompts, the associations that let dimensions
// follow their geometry, and the edits of existing dimensions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "cad/cmd/command.h"
#include "cad/cmd/dimension_regen.h"
#include "cad/core/change_journal.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "support/command_steps.h"
#include "support/make_command.h"

using namespace cad::cmd;
using namespace cad::core;
using Kind = CommandResult::Kind;

namespace {

// Clicks every point; answers the last answer and checks the prompt shown before each click.
CommandResult click_through(Command& c, Document& doc, const std::vector<Point2D>& clicks,
                            const std::vector<const char*>& prompts) {
    CommandResult r;
    // The prompt is read before its click is sent, since the click moves the command on. A prompt
    // list shorter than the clicks leaves the later prompts unchecked, and an empty one checks
    // none.
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        if (i < prompts.size()) {
            // A case names the prompt in either interface language.
            const auto prompt = c.prompt();
            // A command without a prompt yields an empty string here, so the check fails with a
            // message instead of reading an empty optional.
            const std::string shown = prompt ? prompt->message : "";
            EXPECT_TRUE(shown == prompts[i] || english(prompt) == prompts[i])
                << c.name() << " step " << i << ": " << shown;
        }
        r = c.on_input(CommandInput::point(clicks[i].x, clicks[i].y), doc);
    }
    return r;
}

// The id must belong to a dimension that is in the drawing, because the lookup is dereferenced
// without a check. Tests that edit a dimension look it up again afterwards.
const DimensionEntity& dimension(const Document& doc, const EntityId& id) {
    return entity_get<DimensionEntity>(*get_entity(doc, id));
}

}  // namespace

TEST(DimensionCommands, ClicksToStoredDimensions) {
    struct Case {
        const char* word;
        std::vector<Point2D> clicks;
        std::vector<const char*> prompts;
        double measurement;  // computed here, independently of the command
        // May be null when the measurement alone is of interest.
        std::function<void(const DimensionEntity&)> check;
    };
    // The points (0, 0) and (3, 4) form a 3-4-5 triangle, so this is 5. The horizontal, vertical
    // and aligned readings of them, 3, 4 and 5, are then all different, and a mixed-up direction
    // shows.
    const double r5 = std::hypot(3.0, 4.0);
    const Case cases[] = {
        {"DIMLINEAR",
         {{0, 0}, {3, 4}, {1, 7}},
         {"Specify first extension line origin", "Specify second extension line origin",
          "Specify dimension line location"},
         std::fabs(3.0 - 0.0),  // above the points: horizontal, the x distance
         [](const DimensionEntity& d) {
             EXPECT_EQ(d.dimension_type, (DimensionType{DimLinear{{0, 0, 0}, {3, 4, 0}}}));
             // The third click is stored twice, as the place of the dimension line and as that of
             // the text.
             EXPECT_EQ(d.definition_point, (Point3D{1, 7, 0}));
             EXPECT_EQ(d.text_position, (Point3D{1, 7, 0}));
             EXPECT_EQ(d.rotation, 0);
             EXPECT_EQ(d.style_name, "Standard");
         }},
        {"DLI",
         {{0, 0}, {3, 4}, {10, 2}},
         {},
         std::fabs(4.0 - 0.0),  // beside them: vertical
         [](const DimensionEntity& d) { EXPECT_DOUBLE_EQ(d.rotation, kPi / 2); }},
        {"DIMALIGNED",
         {{0, 0}, {3, 4}, {1, 7}},
         {"指定第一条尺寸界线的起点", "指定第二条尺寸界线的起点", "指定尺寸线位置"},
         r5,
         [](const DimensionEntity& d) {
             EXPECT_TRUE(std::holds_alternative<DimAligned>(d.dimension_type));
             // An aligned dimension carries an association even though the drawing holds no
             // geometry to bind to, which is why its list of entities is empty. A DIMLINEAR that
             // matches no geometry has none at all, as a later test checks.
             ASSERT_TRUE(d.association);
             EXPECT_EQ(d.association->kind, AssociationKind::Aligned);
             EXPECT_TRUE(d.association->entity_refs.empty());
         }},
        {"DIMORDINATE",
         {{10, 20}, {13, 50}},
         {"指定特征点", "指定引线端点 (X=沿X轴 / Y=沿Y轴)"},
         20,
         [](const DimensionEntity& d) {
             // The leader runs 3 across and 30 up, so the Y ordinate is taken and the value is the
             // feature's y, 20. In the next case it runs 30 across and 1 up, which gives X and the
             // value 10.
             EXPECT_EQ(std::get<DimOrdinate>(d.dimension_type).axis, OrdinateAxis::Y);
         }},
        {"DOR",
         {{10, 20}, {40, 21}},
         {},
         10,
         [](const DimensionEntity& d) {
             EXPECT_EQ(std::get<DimOrdinate>(d.dimension_type).axis, OrdinateAxis::X);
         }},
        {"DIMANGULAR",
         {{0, 0}, {1, 0}, {0, 1}, {2, 2}},
         {"指定圆心", "指定第一条边的端点", "指定第二条边的端点", "指定标注弧线位置"},
         std::atan2(1.0, 0.0) - std::atan2(0.0, 1.0),
         [](const DimensionEntity& d) {
             // The sides are clicked at 0 and 90 degrees and kept as angles in radians. Clicked in
             // the other order, as in the next case, the sweep goes from 90 degrees round to 360,
             // which is 1.5 pi.
             EXPECT_EQ(d.dimension_type,
                       (DimensionType{DimAngular{{0, 0, 0}, 0, 1.5707963267948966}}));
         }},
        {"DAN", {{0, 0}, {0, 1}, {1, 0}, {2, 2}}, {}, 1.5 * kPi, nullptr},  // counter-clockwise
        {"DIMRADIUS",
         {{0, 0}, {3, 4}, {6, 0}},
         {"指定圆心", "指定圆周上的点（确定半径）", "指定标注引线位置"},
         r5,
         [](const DimensionEntity& d) {
             EXPECT_EQ(d.dimension_type, (DimensionType{DimRadial{{0, 0, 0}, 5}}));
             EXPECT_EQ(d.definition_point, (Point3D{6, 0, 0}));
         }},
        {"DIMDIAMETER",
         {{0, 0}, {3, 4}, {6, 0}},
         {"指定圆心", "指定圆周上的点（确定直径）"},
         2 * r5,
         [](const DimensionEntity& d) {
             // The radius of 5 is what gets stored, while the measurement is the diameter of 10.
             EXPECT_EQ(d.dimension_type, (DimensionType{DimDiametric{{0, 0, 0}, 5}}));
         }},
        {"DIMARC",
         {{0, 0}, {2, 0}, {1, 0}, {0, 1}, {3, 3}},
         {"选择圆弧或指定圆心", "指定半径", "指定起始角度", "指定终止角度", "指定标注文字位置"},
         kPi,
         [](const DimensionEntity& d) {
             // Each click after the centre gives one value: (2, 0) the radius 2, (1, 0) the start
             // angle 0 and (0, 1) the end angle pi / 2. The arc length is 2 * pi / 2 = pi.
             EXPECT_EQ(d.dimension_type,
                       (DimensionType{DimArcLength{{0, 0, 0}, 0, 1.5707963267948966, 2}}));
             EXPECT_EQ(d.definition_point, (Point3D{3, 3, 0}));
         }},
        {"DIMJOGGED",
         {{0, 0}, {4, 0}, {0, 5}, {3, 0}, {6, 6}},
         {"指定圆心", "指定半径", "指定折弯角度", "指定折弯距离", "指定标注文字位置"},
         4,
         [](const DimensionEntity& d) {
             // The click at (0, 5) gives the jog angle by its direction and (3, 0) the jog
             // distance by its length. The angle is kept in degrees, as 90, unlike the radians of
             // the angular and arc dimensions.
             EXPECT_EQ(d.dimension_type, (DimensionType{DimJogged{{0, 0, 0}, 4, 90, 3}}));
         }},
        {"DIMCONTINUE",
         {{0, 0}, {4, 3}},
         {"指定上一标注终点", "指定标注文字位置"},
         r5,
         [](const DimensionEntity& d) {
             // Two clicks are enough because the second one serves both as the measured end and as
             // the text position.
             EXPECT_EQ(d.dimension_type, (DimensionType{DimAligned{{0, 0, 0}, {4, 3, 0}}}));
             EXPECT_EQ(d.text_position, (Point3D{4, 3, 0}));
         }},
        {"DIMBASELINE",
         {{0, 0}, {10, 2}},
         {"指定基线起点", "指定标注文字位置"},
         10,
         [](const DimensionEntity& d) {
             // The measurement is the x distance of 10, although the second point lies 2 higher.
             // The dimension line is placed without a click: x = 5 is halfway between the points,
             // and y = 2 + 5 = 7.
             EXPECT_EQ(d.dimension_type, (DimensionType{DimLinear{{0, 0, 0}, {10, 2, 0}}}));
             EXPECT_EQ(d.definition_point, (Point3D{5, 7, 0}));  // 5 above the higher point
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Each case gets an empty drawing, so geometry from another case cannot take part in the
        // association.
        Document doc = new_document();
        auto cmd = make(c.word);
        ASSERT_NE(cmd, nullptr);
        const CommandResult r = click_through(*cmd, doc, c.clicks, c.prompts);
        // The id in the answer is used below to look up the dimension, so the test cannot go on
        // without it.
        ASSERT_EQ(r.kind, Kind::Created);
        EXPECT_EQ(cmd->created_id(), r.id);
        EXPECT_EQ(cmd->status(), CommandStatus::Completed);
        EXPECT_FALSE(cmd->prompt());
        const DimensionEntity& d = dimension(doc, r.id);
        EXPECT_NEAR(d.actual_measurement, c.measurement, 1e-12);
        if (c.check) c.check(d);
        // A completed command must refuse further clicks, or a stray one could add a second
        // dimension.
        EXPECT_EQ(cmd->on_input(CommandInput::point(1, 1), doc).kind, Kind::Unhandled);
    }
}

TEST(DimensionCommands, StyleTypedAxisAndRefusedInput) {
    Document doc = new_document();
    edit_member<&Document::sys_vars>(doc).set_sysvar_str("DIMSTYLE", "ISO-25");
    auto linear = make("DIMLINEAR");
    // A mouse move before the first point is accepted but has nothing to show yet. Neither it nor
    // the refused right click uses up a step, so the full click sequence still works on the same
    // command.
    EXPECT_EQ(linear->on_input(CommandInput::move(1, 1), doc).kind, Kind::Continue);
    EXPECT_FALSE(linear->preview());
    EXPECT_EQ(linear->on_input(CommandInput::right_click(1, 1), doc).kind, Kind::Unhandled);
    auto r = click_through(*linear, doc, {{0, 0}, {3, 0}, {1, 2}}, {});
    EXPECT_EQ(dimension(doc, r.id).style_name, "ISO-25");
    // DIMALIGNED stores the style Standard even while DIMSTYLE names another; DIMLINEAR takes the
    // variable's value.
    r = click_through(*make("DIMALIGNED"), doc, {{0, 0}, {3, 0}, {1, 2}}, {});
    EXPECT_EQ(dimension(doc, r.id).style_name, "Standard");

    auto ordinate = make("DIMORDINATE");
    ordinate->on_input(CommandInput::point(10, 20), doc);
    EXPECT_EQ(ordinate->prompt()->options, (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(ordinate->on_text("z", doc).kind, Kind::Unhandled);
    // Spaces around the letter and its case do not matter.
    EXPECT_EQ(ordinate->on_text(" x ", doc).kind, Kind::Continue);
    // This leader rises 30 and runs 3 across, which would choose Y by itself; the typed X takes
    // precedence and the value is the feature's x, 10.
    r = ordinate->on_input(CommandInput::point(13, 50), doc);
    EXPECT_EQ(std::get<DimOrdinate>(dimension(doc, r.id).dimension_type).axis, OrdinateAxis::X);
    EXPECT_EQ(dimension(doc, r.id).actual_measurement, 10);

    // Unlike DIMLINEAR, these commands do not handle a mouse move at their first step.
    for (const char* word : {"DIMARC", "DIMJOGGED", "DIMBASELINE", "DIMCONTINUE", "DIMORDINATE"}) {
        EXPECT_EQ(make(word)->on_input(CommandInput::move(1, 1), doc).kind, Kind::Unhandled)
            << word;
    }
}

// Dimensions whose points are a line's ends (or a circle's centre and radius) follow it.
TEST(DimensionCommands, MeasuredGeometryIsFollowed) {
    Document doc = new_document();
    const EntityId line = add_entity(doc, new_line({0, 0, 0}, {10, 0, 0}));
    const EntityId circle = add_entity(doc, new_circle({20, 0, 0}, 2));
    // The clicks hit the ends of the line in reverse order, end first, and the dimension must
    // still be tied to it.
    const EntityId linear =
        click_through(*make("DIMLINEAR"), doc, {{10, 0}, {0, 0}, {3, 4}}, {}).id;
    // The first click is the circle's centre and the second lies at its radius of 2, which ties
    // the dimension to the circle.
    const EntityId radius =
        click_through(*make("DIMRADIUS"), doc, {{20, 0}, {22, 0}, {25, 1}}, {}).id;
    // One matching end is not enough: (9, 0) is no end of the line, so this dimension stays free
    // and is not counted in the regeneration below.
    const EntityId loose = click_through(*make("DIMLINEAR"), doc, {{0, 0}, {9, 0}, {3, 4}}, {}).id;
    ASSERT_TRUE(dimension(doc, linear).association);
    EXPECT_EQ(dimension(doc, linear).association->entity_refs, std::vector<EntityId>{line});
    EXPECT_EQ(dimension(doc, linear).association->object_refs.size(), 1u);
    EXPECT_EQ(dimension(doc, radius).association->entity_refs, std::vector<EntityId>{circle});
    EXPECT_FALSE(dimension(doc, loose).association);

    // The replacements keep the ids, and the dimensions find their geometry again through those.
    replace_entity(doc, line, new_line({1, 2, 0}, {21, 2, 0}));
    replace_entity(doc, circle, new_circle({20, 0, 0}, 3));
    EXPECT_EQ(regenerate_dimensions(doc), 2u);
    const DimensionEntity& d = dimension(doc, linear);
    // The measured points now come in the line's own order, start first, though they were clicked
    // the other way round. The definition point checked next has its x in the middle, (1 + 21) / 2
    // = 11, and its y at 2 + 4 = 6.
    EXPECT_EQ(d.dimension_type, (DimensionType{DimLinear{{1, 2, 0}, {21, 2, 0}}}));
    // The dimension line keeps its distance of 4 from the measured points.
    EXPECT_EQ(d.definition_point, (Point3D{11, 6, 0}));
    EXPECT_EQ(std::get<DimRadial>(dimension(doc, radius).dimension_type).radius, 3);
}

TEST(DimensionCommands, QdimChainsPickedLines) {
    Document doc = new_document();
    const EntityId first = add_entity(doc, new_line({0, 0, 0}, {10, 0, 0}));
    const EntityId second = add_entity(doc, new_line({10, 0, 0}, {10, 5, 0}));
    add_entity(doc, new_circle({50, 50, 0}, 1));
    auto q = make("QDIM");
    EXPECT_EQ(q->prompt()->message, "选择对象进行快速标注 (已选 0)，右键结束: ");
    // Ending the selection while it is empty is an error that leaves the command in the selection
    // step.
    EXPECT_EQ(q->on_input(CommandInput::right_click(0, 0), doc),
              CommandResult::error("请先选择对象"));
    // These two clicks fix the picking range: a distance of exactly 8 still hits the line and 8.01
    // misses it.
    EXPECT_EQ(q->on_input(CommandInput::point(5, -8.01), doc), CommandResult::error("未命中线段"));
    EXPECT_EQ(q->on_input(CommandInput::point(5, -8.0), doc).kind, Kind::Continue);
    // Picking a chosen line again is accepted but not counted, so the prompt still shows 1.
    EXPECT_EQ(q->on_input(CommandInput::point(4, 1), doc).kind, Kind::Continue);  // again
    EXPECT_EQ(q->prompt()->message, "选择对象进行快速标注 (已选 1)，右键结束: ");
    // This click lies right on the circle and is refused all the same, because the command picks
    // line segments.
    EXPECT_EQ(q->on_input(CommandInput::point(50, 51), doc), CommandResult::error("未命中线段"));
    // Both lines are in range here. The second is 1 away and the first about 3.16, and it is the
    // nearer one that gets added.
    q->on_input(CommandInput::point(11, 3), doc);
    EXPECT_EQ(q->on_input(CommandInput::right_click(0, 0), doc).kind, Kind::Continue);
    EXPECT_EQ(q->prompt()->message, "指定偏移位置: ");
    const CommandResult r = q->on_input(CommandInput::point(3, 4), doc);
    ASSERT_EQ(r.kind, Kind::Created);
    // Two dimensions were made, so the command names no single created id; the answer itself
    // carries the id of the first.
    EXPECT_FALSE(q->created_id());
    std::vector<const DimensionEntity*> dims;
    for (const Entity* e : collect_entities_in_order(doc)) {
        if (const auto* d = entity_if<DimensionEntity>(e)) dims.push_back(d);
    }
    ASSERT_EQ(dims.size(), 2u);
    EXPECT_EQ(dims[0]->props.id, r.id);
    EXPECT_EQ(dims[0]->dimension_type, (DimensionType{DimLinear{{0, 0, 0}, {10, 0, 0}}}));
    // Each dimension line sits 4 above the midpoint of its own line: 0 + 4 for the first and 2.5 +
    // 4 = 6.5 for the second.
    EXPECT_EQ(dims[0]->definition_point, (Point3D{5, 4, 0}));
    EXPECT_EQ(dims[1]->dimension_type, (DimensionType{DimLinear{{10, 0, 0}, {10, 5, 0}}}));
    EXPECT_EQ(dims[1]->definition_point, (Point3D{10, 6.5, 0}));
    EXPECT_EQ(dims[1]->actual_measurement, 5);
    // Each dimension is tied to the line it measures and not to the whole selection.
    EXPECT_EQ(dims[0]->association->entity_refs, std::vector<EntityId>{first});
    EXPECT_EQ(dims[1]->association->entity_refs, std::vector<EntityId>{second});
}

TEST(DimensionCommands, DimeditModes) {
    struct Case {
        const char* option;
        // The steps that still follow the pick. An empty list means that the pick itself finishes
        // the edit.
        std::vector<std::function<CommandResult(Command&, Document&)>> then;  // after the pick
        std::function<void(const DimensionEntity&)> check;
    };
    // Builds a step that types the given text, so that a case can list its input as data.
    auto type = [](const char* t) {
        return [t](Command& c, Document& d) { return c.on_text(t, d); };
    };
    // Options are accepted as a letter, as a full word and by their Chinese name. New text loses
    // its outer spaces but keeps inner ones, an empty answer clears the old text, and a rotation
    // typed as 90 degrees is stored as pi / 2.
    const Case cases[] = {
        {"h",
         {},
         [](const DimensionEntity& d) {
             EXPECT_EQ(d.text_position, (Point3D{5, 2.5, 0}));
         }},
        {"新建",
         {type("  Ø <>  ")},
         [](const DimensionEntity& d) { EXPECT_EQ(d.text_override, "Ø <>"); }},
        {"N", {type("")}, [](const DimensionEntity& d) { EXPECT_EQ(d.text_override, ""); }},
        {"rotate",
         {type("90")},
         [](const DimensionEntity& d) { EXPECT_EQ(d.rotation, 1.5707963267948966); }},
        {"O", {type("30")}, [](const DimensionEntity& d) { EXPECT_FALSE(d.overrides); }},
        {"M",
         {[](Command& c, Document& d) { return c.on_input(CommandInput::point(7, 9), d); }},
         [](const DimensionEntity& d) {
             EXPECT_EQ(d.text_position, (Point3D{7, 9, 0}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        Document doc = new_document();
        DimensionEntity dim = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {5, 1, 0});
        // An existing override gives the empty answer of the N case something to clear.
        dim.text_override = "x";
        const EntityId id = add_entity(doc, dim);
        auto e = make("DED");
        // An unknown option is reported without ending the command, and the right one can be typed
        // next. A pick that finds no dimension below behaves the same way.
        EXPECT_EQ(e->on_text("Q", doc), CommandResult::error("未知选项"));
        EXPECT_EQ(e->on_text(c.option, doc).kind, Kind::Continue);
        EXPECT_EQ(e->prompt()->message, "选择标注对象:");
        EXPECT_EQ(e->on_input(CommandInput::point(40, 40), doc),
                  CommandResult::error("未找到标注"));
        CommandResult r = e->on_input(CommandInput::point(14, 1), doc);  // 8 beyond the box at most
        for (const auto& step : c.then) r = step(*e, doc);
        // The dimension is changed in place: the answer is of the Created kind but carries the id
        // it had before the edit.
        EXPECT_EQ(r, CommandResult::created(id));
        EXPECT_EQ(e->status(), CommandStatus::Completed);
        c.check(dimension(doc, id));
    }

    // A pre-selected dimension and an empty Enter put its text back at once; the angle step
    // wants a number.
    Document doc = new_document();
    const EntityId radial = add_entity(doc, new_dimension(DimRadial{{0, 0, 0}, 4}, {1, 1, 0}));
    auto e = make("DIMEDIT");
    EXPECT_TRUE(e->apply_arguments("sel:" + radial.to_string()));
    EXPECT_EQ(e->on_text("", doc), CommandResult::created(radial));
    // The centre is the origin and the radius 4, so the text returns to a point on the x axis 2
    // outside the circle.
    EXPECT_EQ(dimension(doc, radial).text_position, (Point3D{6, 0, 0}));
    e = make("DIMEDIT");
    e->on_text("R", doc);
    e->on_input(CommandInput::point(0, 0), doc);
    EXPECT_TRUE(e->prompt()->expects_value);
    EXPECT_EQ(e->on_text("abc", doc), CommandResult::error("请输入角度"));
}

TEST(DimensionCommands, DimoverrideSetsAndClears) {
    Document doc = new_document();
    const EntityId id = add_entity(doc, new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {5, 5, 0}));
    auto o = make("DIMOVERRIDE");
    EXPECT_EQ(o->prompt()->message, "选择要覆盖的标注");
    // Before a dimension is picked there is nothing to apply the text to, so it is refused.
    EXPECT_EQ(o->on_text("DIMTXT=3", doc).kind, Kind::Unhandled);
    // Its box reaches from the measured points to 2.5 past its line (y 7.5); a pick may miss
    // it by 2.
    EXPECT_EQ(o->on_input(CommandInput::point(5, 9.6), doc).kind, Kind::Unhandled);
    EXPECT_EQ(o->on_input(CommandInput::point(5, 9.4), doc).kind, Kind::Continue);
    EXPECT_EQ(o->prompt()->message, "输入覆盖项 VAR=值（如 DIMTXT=3.5），输入 C 清除全部覆盖");
    // The three fail for different reasons: a variable that is not accepted although its value is
    // a number, a missing value, and a value that is no number. None of them ends the command, so
    // the valid entry below still works.
    for (const char* refused : {"DIMSCALE=2", "DIMTXT", "DIMTXT=big"}) {
        EXPECT_EQ(o->on_text(refused, doc).kind, Kind::Unhandled) << refused;
    }
    EXPECT_EQ(o->on_text(" dimtxt = 3.5 ", doc), CommandResult::created(id));
    // The name is stored trimmed and in capitals, however it was typed.
    EXPECT_EQ(dimension(doc, id).overrides->values,
              (std::map<std::string, double>{{"DIMTXT", 3.5}}));
    EXPECT_EQ(o->created_id(), id);
    o = make("DIMOVERRIDE");
    o->on_input(CommandInput::point(5, 5), doc);
    EXPECT_EQ(o->on_text("c", doc), CommandResult::created(id));
    // Clearing removes the whole set of overrides and does not leave an empty one behind.
    EXPECT_FALSE(dimension(doc, id).overrides);
}

TEST(FaceAndMeshCommands, CornersAndGrid) {
    Document doc = new_document();
    // Clicks carry x and y; the elevation supplies the z of 5 that the corners and mesh vertices
    // are checked for.
    edit_member<&Document::sys_vars>(doc).set_sysvar_real("ELEVATION", 5);
    auto f = make("3DFACE");
    ASSERT_NE(f, nullptr);
    click_through(*f, doc, {{0, 0}, {1, 0}, {1, 1}},
                  {"指定第一个点:", "指定第二个点:", "指定第三个点:"});
    EXPECT_EQ(f->prompt()->message, "指定第四个点或 <结束>:");
    // A right click at the fourth corner closes the face with three, and the fourth stays unset.
    // The same click before the first corner cancels, as checked below.
    const CommandResult face = f->on_input(CommandInput::right_click(0, 0), doc);
    const auto& solid = entity_get<SolidEntity>(*get_entity(doc, face.id));
    EXPECT_TRUE(solid.is_3dface);
    EXPECT_FALSE(solid.pt4);
    EXPECT_EQ(solid.pt3, (Point3D{1, 1, 5}));
    EXPECT_EQ(make("3DFACE")->on_input(CommandInput::right_click(0, 0), doc).kind, Kind::Cancelled);

    auto m = make("3DMESH");
    // A value out of range leaves the prompt where it is. The 2.9 that follows is cut down to 2,
    // not rounded to 3, as the stored count shows. The 1 is then refused as N, which proves that M
    // has been taken.
    EXPECT_EQ(m->on_number(201, doc), CommandResult::error("M 必须在 2 到 200 之间"));
    EXPECT_EQ(m->on_number(2.9, doc).kind, Kind::Continue);
    EXPECT_EQ(m->on_number(1, doc), CommandResult::error("N 必须在 2 到 200 之间"));
    m->on_number(3, doc);
    // The number of vertices asked for is M times N, 2 * 3 = 6.
    EXPECT_EQ(m->prompt()->message, "指定顶点 1 / 6:");
    click_through(*m, doc, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}, {});
    // Ending early is refused, and the five vertices already given are kept, so one more click
    // completes the mesh.
    EXPECT_EQ(m->on_input(CommandInput::right_click(0, 0), doc),
              CommandResult::error("需要 6 个顶点，当前只有 5"));
    const CommandResult mesh = m->on_input(CommandInput::point(2, 1), doc);
    const auto& grid = entity_get<PolyMesh>(*get_entity(doc, mesh.id));
    EXPECT_EQ(grid.m_count, 2u);
    EXPECT_EQ(grid.n_count, 3u);
    EXPECT_EQ(grid.vertices.back(), (Point3D{2, 1, 5}));
}

// REGION: each click adds the region of the smallest closed polyline around it, with the closed
// polylines inside it (not crossing it) as holes; the command runs on until cancelled.
TEST(RegionCommand, SmallestBoundaryAroundTheClickWithItsIslands) {
    Document doc = new_document();
    // Every square starts at its lower left corner, so the first vertex of a loop is enough to
    // tell which square it came from.
    const auto square = [&](double x0, double y0, double size) {
        return add_entity(
            doc,
            new_polyline(
                {{x0, y0, 0}, {x0 + size, y0, 0}, {x0 + size, y0 + size, 0}, {x0, y0 + size, 0}},
                true));
    };
    square(0, 0, 100);
    square(10, 10, 50);  // inside the big one: the boundary for clicks within it
    square(20, 20, 10);  // island of both
    square(55, 40, 10);  // crosses the middle square's edge: an island of the big one only
    add_entity(doc, new_polyline({{70, 70, 0}, {80, 70, 0}, {80, 80, 0}}, false));  // open
    auto c = make("REG");
    ASSERT_EQ(c->name(), "REGION");
    EXPECT_EQ(c->prompt()->message, "选择封闭区域内部点");
    EXPECT_TRUE(c->prompt()->requires_point);

    // The point (15, 15) lies in the squares of size 100 and 50, and the smaller one becomes the
    // boundary. Its one hole is the square at (20, 20); the one at (55, 40) reaches across the
    // edge at x = 60 and is left out.
    const CommandResult inner = c->on_input(CommandInput::point(15, 15), doc);
    ASSERT_EQ(inner.kind, Kind::Created);
    const auto& r1 = entity_get<RegionEntity>(*get_entity(doc, inner.id));
    ASSERT_EQ(r1.outer_loop.size(), 4u);
    EXPECT_EQ(r1.outer_loop.front(), (Point3D{10, 10, 0}));
    ASSERT_EQ(r1.inner_loops.size(), 1u);
    EXPECT_EQ(r1.inner_loops[0].front(), (Point3D{20, 20, 0}));
    // Creating a region does not complete the command, so the next click can add another.
    EXPECT_EQ(c->status(), CommandStatus::Active);

    const CommandResult outer = c->on_input(CommandInput::point(90, 5), doc);
    const auto& r2 = entity_get<RegionEntity>(*get_entity(doc, outer.id));
    EXPECT_EQ(r2.outer_loop.front(), (Point3D{0, 0, 0}));
    // The click at (90, 5) lies in the big square alone. All three smaller squares become holes,
    // even the one nested in another; the open polyline does not count.
    EXPECT_EQ(r2.inner_loops.size(), 3u);

    EXPECT_EQ(c->on_input(CommandInput::point(200, 200), doc),
              CommandResult::error("无法创建面域：未找到封闭边界"));
    // A right click does not end this command, unlike the other multi-step commands here.
    EXPECT_EQ(c->on_input(CommandInput::right_click(0, 0), doc).kind, Kind::Unhandled);
    c->cancel();
    EXPECT_EQ(c->status(), CommandStatus::Active);
}

// DIMLINEAR's options at the dimension line prompt: the text, its angle and the line's direction
// given before the location is clicked.
TEST(DimensionCommands, LinearTextAngleAndDirectionOptions) {
    struct Case {
        // The second entry is the answer to the prompt that the option opens; null means that the
        // option asks for nothing more.
        std::vector<std::pair<const char*, const char*>> typed;  // text, then an optional number
        double rotation, measurement;
        const char* text_override;
        std::optional<double> text_angle;
    };
    // This is 50. The points lie 30 apart in x and 40 in y, so horizontal, vertical and rotated
    // dimensions give different values. The typed 53.13 degrees is the direction from one point to
    // the other, hence the rotated one measures the full distance.
    const double d = std::hypot(30.0, 40.0);
    const Case cases[] = {
        {{}, 0, 30, "", std::nullopt},  // above the points: horizontal
        {{{"v", nullptr}}, kPi / 2, 40, "", std::nullopt},
        {{{"Rotated", "53.13010235415598"}}, 53.13010235415598 * kPi / 180, d, "", std::nullopt},
        {{{"T", "<> mm"}}, 0, 30, "<> mm", std::nullopt},
        {{{"mtext", "WIDTH"}, {"A", "90"}}, 0, 30, "WIDTH", kPi / 2},
        {{{"t", ""}}, 0, 30, "", std::nullopt},  // an empty answer keeps the measured value
    };
    for (const Case& c : cases) {
        Document doc = new_document();
        auto cmd = make("DIMLINEAR");
        cmd->on_input(CommandInput::point(0, 0), doc);
        cmd->on_input(CommandInput::point(30, 40), doc);
        EXPECT_EQ(cmd->prompt()->options,
                  (std::vector<std::string>{"Mtext", "Text", "Angle", "Horizontal", "Vertical",
                                            "Rotated"}));
        for (const auto& [word, value] : c.typed) {
            EXPECT_EQ(cmd->on_text(word, doc).kind, Kind::Continue) << word;
            if (!value) continue;
            const auto prompt = cmd->prompt();
            // The prompt itself tells which kind of answer it wants: a number for the angles, a
            // text for the dimension text.
            if (prompt->expects_value) {
                EXPECT_EQ(cmd->on_number(std::stod(value), doc).kind, Kind::Continue);
            } else {
                EXPECT_EQ(english(prompt), "Enter dimension text <>:");
                EXPECT_EQ(cmd->on_text(value, doc).kind, Kind::Continue);
            }
        }
        // After every option the command must be back at the location prompt, which lets options
        // be combined before the click.
        EXPECT_EQ(english(cmd->prompt()), "Specify dimension line location");
        // The location is the same in all cases, so a difference in the result can come from the
        // typed options alone.
        const CommandResult r = cmd->on_input(CommandInput::point(15, 60), doc);
        ASSERT_EQ(r.kind, Kind::Created);
        const DimensionEntity& dim = dimension(doc, r.id);
        EXPECT_NEAR(dim.rotation, c.rotation, 1e-12);
        EXPECT_NEAR(dim.actual_measurement, c.measurement, 1e-9);
        EXPECT_EQ(dim.text_override, c.text_override);
        if (c.text_angle) {
            ASSERT_TRUE(dim.overrides);
            // The angle of the text is kept as an override in radians, apart from the rotation of
            // the dimension line. Without the Angle option no overrides are created at all.
            EXPECT_NEAR(dim.overrides->values.at("TEXTROT"), *c.text_angle, 1e-12);
        } else {
            EXPECT_FALSE(dim.overrides);
        }
    }
    // Words the prompt does not offer change nothing; DIMALIGNED offers no direction.
    Document doc = new_document();
    auto aligned = make("DIMALIGNED");
    aligned->on_input(CommandInput::point(0, 0), doc);
    aligned->on_input(CommandInput::point(30, 40), doc);
    EXPECT_EQ(aligned->prompt()->options, (std::vector<std::string>{"Mtext", "Text", "Angle"}));
    EXPECT_EQ(aligned->on_text("V", doc).kind, Kind::Unhandled);
}
