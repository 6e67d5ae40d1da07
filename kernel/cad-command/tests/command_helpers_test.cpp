// Shared command helpers: regeneration of associative dimensions after their geometry changed,
// and picking the entity under a point.
#include <gtest/gtest.h>

#include "cad/cmd/command_helpers.h"
#include "cad/cmd/dimension_regen.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "support/command_steps.h"

using namespace cad::cmd;
using namespace cad::core;

namespace {

// Checks that associated dimensions follow the geometry they refer to and that picking finds the
// nearest visible entity within reach. Each test builds its own document, edits or queries it
// through the store functions, and compares exact coordinates. The two helpers read an entity back
// by type and build a dimension tied to a single reference. The regeneration tests also check the
// returned count, which covers dimensions with a fitting reference and leaves out the others.
template <typename T>
const T& get(const Document& doc, const EntityId& id) {
    return entity_get<T>(*get_entity(doc, id));
}

DimensionEntity associated_dimension(DimensionType type, AssociationKind kind, EntityId ref) {
    DimensionEntity dim = new_dimension(std::move(type), {0, 0, 0});
    dim.association = DimensionAssociation{{ref}, kind, {}};
    return dim;
}

}  // namespace

TEST(RegenerateDimensions, FollowsReferencedGeometry) {
    Document doc = new_document();
    const EntityId line = add(doc, new_line({0, 0, 0}, {10, 0, 0}));
    DimensionEntity linear =
        associated_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, AssociationKind::Linear, line);
    linear.text_position = {5, 2, 0};
    const EntityId linear_id = add(doc, linear);
    const EntityId circle = add(doc, new_circle({0, 0, 0}, 2));
    const EntityId radius =
        add(doc, associated_dimension(DimRadial{{0, 0, 0}, 2}, AssociationKind::Radius, circle));
    // A radius association pointing at a line: the kinds don't fit, so this dimension must keep
    // its radius of 1 throughout.
    const EntityId wrong =
        add(doc, associated_dimension(DimRadial{{0, 0, 0}, 1}, AssociationKind::Radius, line));
    const EntityId plain = add(doc, new_dimension(DimLinear{{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}));

    replace_entity(doc, line, new_line({1, 1, 0}, {11, 1, 0}));  // moved by (1, 1)
    regenerate_dimensions(doc);
    const auto& d = get<DimensionEntity>(doc, linear_id);
    EXPECT_EQ(std::get<DimLinear>(d.dimension_type).end, (Point3D{11, 1, 0}));
    // The definition point lands on the middle of the moved line, (1 + 11) / 2 = 6 and y = 1,
    // although it started at the origin.
    EXPECT_EQ(d.definition_point, (Point3D{6, 1, 0}));
    // The text keeps its offset from the middle of the line: (5, 2) was 2 above (5, 0), so it ends
    // 2 above (6, 1).
    EXPECT_EQ(d.text_position, (Point3D{6, 3, 0}));
    EXPECT_DOUBLE_EQ(d.actual_measurement, 10);

    replace_entity(doc, circle, new_circle({0, 0, 0}, 4));
    // The line has not changed since the previous call, yet its dimension is counted again: the
    // result counts regenerated dimensions, not altered ones.
    EXPECT_EQ(regenerate_dimensions(doc), 2u);  // the linear and the radius one
    EXPECT_DOUBLE_EQ(get<DimensionEntity>(doc, radius).actual_measurement, 4);
    EXPECT_DOUBLE_EQ(std::get<DimRadial>(get<DimensionEntity>(doc, wrong).dimension_type).radius,
                     1);
    EXPECT_EQ(get<DimensionEntity>(doc, plain).definition_point, (Point3D{0, 0, 0}));

    remove_entity(doc, line);
    remove_entity(doc, circle);
    // With both references gone no dimension can be regenerated, and the call has to cope with the
    // dangling ids.
    EXPECT_EQ(regenerate_dimensions(doc), 0u);
}

TEST(RegenerateDimensions, EveryAssociationKind) {
    struct Case {
        AssociationKind kind;
        DimensionType old_type;
        Entity reference;
        DimensionType new_type;
        double measurement;  // after the regeneration
    };
    // The expected values follow from the references. The lines span 3 by 4, giving a length of 5,
    // in the first case with z taking part. The diameter is 2 * 3 = 6, and the arc length is 2 *
    // (2 - 0.5) = 3. The Aligned case starts from a DimLinear to show that the association kind
    // decides the resulting type.
    const Case cases[] = {
        {AssociationKind::Linear, DimLinear{{0, 0, 0}, {1, 0, 0}}, new_line({0, 0, 0}, {0, 3, 4}),
         DimLinear{{0, 0, 0}, {0, 3, 4}}, 5},
        {AssociationKind::Aligned, DimLinear{{0, 0, 0}, {1, 0, 0}}, new_line({1, 1, 0}, {4, 5, 0}),
         DimAligned{{1, 1, 0}, {4, 5, 0}}, 5},
        {AssociationKind::Radius, DimRadial{{0, 0, 0}, 1}, new_circle({2, 2, 0}, 3),
         DimRadial{{2, 2, 0}, 3}, 3},
        {AssociationKind::Diametric, DimDiametric{{0, 0, 0}, 1}, new_circle({2, 2, 0}, 3),
         DimDiametric{{2, 2, 0}, 3}, 6},
        {AssociationKind::Angular, DimAngular{{0, 0, 0}, 0, 1}, new_arc({1, 0, 0}, 2, 0.5, 2),
         DimAngular{{1, 0, 0}, 0.5, 2}, 7},  // the measurement is kept
        {AssociationKind::ArcLength, DimArcLength{{0, 0, 0}, 0, 1, 1},
         new_arc({1, 0, 0}, 2, 0.5, 2), DimArcLength{{1, 0, 0}, 0.5, 2, 2}, 3},
    };
    for (const auto& c : cases) {
        Document doc = new_document();
        const EntityId ref = add(doc, c.reference);
        DimensionEntity dim = associated_dimension(c.old_type, c.kind, ref);
        // A starting value that no recomputed case expects, so a 7 afterwards proves the
        // measurement was left alone, as in the angular case.
        dim.actual_measurement = 7;
        dim.text_override = "<> mm";
        const EntityId id = add(doc, dim);
        EXPECT_EQ(regenerate_dimensions(doc), 1u);
        const auto& d = get<DimensionEntity>(doc, id);
        EXPECT_EQ(d.dimension_type, c.new_type) << static_cast<int>(c.kind);
        EXPECT_DOUBLE_EQ(d.actual_measurement, c.measurement) << static_cast<int>(c.kind);
        EXPECT_EQ(d.text_override, "<> mm");
        // The association must survive, or the dimension would follow its reference only once.
        EXPECT_EQ(d.association, dim.association);

        // The wrong kind of reference leaves the dimension as it is.
        replace_entity(doc, ref, new_point({0, 0, 0}));
        // Taken as a copy, so that the comparison below is with the state before the call.
        const DimensionEntity kept = get<DimensionEntity>(doc, id);
        EXPECT_EQ(regenerate_dimensions(doc), 0u);
        EXPECT_EQ(get<DimensionEntity>(doc, id), kept);
    }
}

TEST(PickEntityAtPoint, NearestShownEntityByKind) {
    Document doc = new_document();
    const EntityId line = add(doc, new_line({0, 0, 0}, {10, 0, 0}));
    const EntityId circle = add(doc, new_circle({50, 0, 0}, 10));
    const EntityId xline = add(doc, new_xline({0, 100, 0}, {1, 0, 0}));
    Line hidden = new_line({0, 50, 0}, {10, 50, 0});
    // Hidden before it is added; the line passes exactly through (5, 50), so only its visibility
    // can rule it out there.
    hidden.props.visible = false;
    add(doc, hidden);

    EXPECT_EQ(pick_entity_at_point(doc, 5, 2), line);
    // The distance counts from the curve: (50, 9) is 1 inside the rim, while the centre is 10 away
    // from it.
    EXPECT_EQ(pick_entity_at_point(doc, 50, 9), circle);  // near the rim
    EXPECT_FALSE(pick_entity_at_point(doc, 50, 0));       // the centre is far from the rim
    // The xline runs on without end, so x = 500 is still only 3 away from it.
    EXPECT_EQ(pick_entity_at_point(doc, 500, 103), xline);
    EXPECT_FALSE(pick_entity_at_point(doc, 5, 50));  // invisible
    EXPECT_FALSE(pick_entity_at_point(doc, 5, 30));  // nothing near, the xline's box aside
    // The last argument widens the reach: the point is 7 from the line, within the 8 given.
    EXPECT_EQ(pick_entity_at_point(doc, 5, 7, 8.0), line);
}
