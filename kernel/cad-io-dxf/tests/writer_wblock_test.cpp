/*
 * Checks assemble_wblock_document, which copies chosen entities of one drawing into another, first
 * on the resulting document and then on the DXF text written from it. The target starts as a new
 * document, is filled by the assembly and only then written.
 */
#include <gtest/gtest.h>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/dxf/writer.h"
#include "support/ezdxf_check.h"
#include "support/sample_drawings.h"

using namespace cad::core;
using namespace cad::dxf;

TEST(Wblock, CopiesListedEntitiesInCallerOrderUnderNewIds) {
    Document src = new_document();
    EntityId a = add_entity(src, new_line({0, 0, 0}, {1, 0, 0}));
    EntityId b = add_entity(src, new_circle({100, 100, 0}, 5));
    EntityId c = add_entity(src, new_line({2, 2, 0}, {3, 3, 0}));
    const auto before = src;

    Document target = new_document();
    // The copies are c, a, b, b: order[0] is the line from (2, 2), order[1] the line from the
    // origin, and order[2] and order[3] are the two circles. The random id belongs to nothing in
    // src and leaves no gap.
    auto maps = assemble_wblock_document({c, EntityId::random(), a, b, b}, src, target);

    EXPECT_EQ(entity_count(target), 4u) << "unknown ids are skipped, a repeated id is copied twice";
    auto order = collect_entities_in_order(target);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(entity_kind(*order[0]), EntityKind::Line);
    EXPECT_EQ(entity_get<Line>(*order[0]).start, (Point3D{2, 2, 0}));
    EXPECT_EQ(entity_get<Circle>(*order[2]).center, (Point3D{100, 100, 0}))
        << "no base point applied";
    EXPECT_NE(entity_id(*order[2]), entity_id(*order[3]));
    // The map is keyed by the source id and gives the id of the copy.
    EXPECT_EQ(maps.ids.count(a), 1u);
    EXPECT_NE(maps.ids.at(a), a);
    EXPECT_TRUE(src == before) << "the source is only read";
}

TEST(Wblock, WrittenSelectionHoldsExactlyTheCopies) {
    Document src = new_document();
    EntityId a = add_entity(src, new_line({0, 0, 0}, {1, 0, 0}));
    add_entity(src, new_circle({5, 5, 0}, 1));
    Document target = new_document();
    assemble_wblock_document({a}, src, target);
    auto text = write_dxf_document(target);
    ASSERT_TRUE(text.ok());
    const std::string& t = text.value();
    // Only the text between the two section names is searched, so that records in other sections
    // cannot count. The line breaks around LINE keep LWPOLYLINE from matching.
    auto entities = t.substr(t.find("ENTITIES"), t.find("OBJECTS") - t.find("ENTITIES"));
    EXPECT_NE(entities.find("\nLINE\n"), std::string::npos);
    EXPECT_EQ(entities.find("\nCIRCLE\n"), std::string::npos);
}

// The copies are written with what they use (layers, styles, block definitions), so that other
// programs read the selection as it stands in the drawing.
TEST(Wblock, WrittenDrawingPassesTheEzdxfCheck) {
    const Document src = samples::rich_drawing();
    // The whole drawing is selected, so that each kind in the sample goes through the copy
    // together with what it refers to.
    std::vector<EntityId> ids;
    for (const Entity* e : collect_entities_in_order(src)) ids.push_back(entity_id(*e));
    Document target = new_document();
    assemble_wblock_document(ids, src, target);
    auto text = write_dxf_document(target);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(ezdxf::run_ezdxf_check(text.value(), target, "wblock"), 0);
}
