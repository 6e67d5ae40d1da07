// Erasing with hard and soft references, and hiding by layer.
#include <gtest/gtest.h>

#include "cad/core/block_operations.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"

using namespace cad::core;

// Links a few entities by references and checks what erasing one of them refuses, takes along or
// clears. Erasing answers a variant, either the erased entity or an error, so the tests check
// which it holds. References are set per referrer, under its id, but name their target by handle,
// which is why handles are looked up before a list is set. The layer test stands apart and asks
// only whether a record is hidden, by its own flag or by its layer's state.
TEST(EraseEntity, UnknownIdAndHardReferences) {
    Document doc;
    auto missing = erase_entity(doc, EntityId::random());
    ASSERT_TRUE(std::holds_alternative<EntityError>(missing));
    EXPECT_EQ(std::get<EntityError>(missing).message(), "entity not found");

    EntityId target = add_entity(doc, new_line({}, {1, 0, 0}));
    EntityId block = add_entity(doc, new_block_entity("B", {}, {target}));
    set_object_references(doc, block, {{ObjectRefKind::HardPointer, *entity_handle(doc, target)}});
    const Document before = doc;
    auto refused = erase_entity(doc, target);
    ASSERT_TRUE(std::holds_alternative<EntityError>(refused));
    EXPECT_EQ(std::get<EntityError>(refused).message(),
              "entity is hard-referenced by EntityId(" + block.to_string() + ")");
    // A refused erase must leave no trace, so the whole document is compared, not just the target.
    EXPECT_EQ(doc, before);

    // Emptying the list is the only change between the refused erase and the one that succeeds,
    // and the block entity stays in the document, so the hard pointer alone was holding the line.
    set_object_references(doc, block, {});
    EXPECT_TRUE(std::holds_alternative<Entity>(erase_entity(doc, target)));
    EXPECT_FALSE(get_entity(doc, target));
}

TEST(EraseEntity, OwnedEntitiesGoFirstAndSoftReferencesAreCleared) {
    Document doc;
    EntityId owner = add_entity(doc, new_point({}));
    EntityId child = add_entity(doc, new_point({1, 0, 0}));
    EntityId watcher = add_entity(doc, new_point({2, 0, 0}));
    const EntityHandle owner_handle = *entity_handle(doc, owner);
    // The three points have the low handles, so 999 names no entity. Erasing the owner has to pass
    // over that reference and still take the child.
    set_object_references(
        doc, owner,
        {{ObjectRefKind::HardOwner, *entity_handle(doc, child)}, {ObjectRefKind::HardOwner, 999}});
    set_object_references(
        doc, watcher,
        {{ObjectRefKind::SoftOwner, owner_handle}, {ObjectRefKind::SoftPointer, 12345}});
    // The child is hard-owned by the owner, so it cannot be erased on its own...
    EXPECT_TRUE(std::holds_alternative<EntityError>(erase_entity(doc, child)));
    // ...but goes with its owner.
    ASSERT_TRUE(std::holds_alternative<Entity>(erase_entity(doc, owner)));
    EXPECT_FALSE(get_entity(doc, child));
    EXPECT_FALSE(get_entity(doc, owner));
    // The owner's own list must go with it, so that no references stay filed under an erased id.
    EXPECT_EQ(doc.object_references.count(owner), 0u);
    const auto& refs = doc.object_references.at(watcher);
    // The cleared reference keeps its position in the list, but both parts change: a soft owner
    // becomes a soft pointer with handle 0.
    EXPECT_EQ(refs[0], (ObjectRef{ObjectRefKind::SoftPointer, 0}));
    // This one never named the owner, so it is left as it was even though no entity has that
    // handle.
    EXPECT_EQ(refs[1], (ObjectRef{ObjectRefKind::SoftPointer, 12345}));
}

TEST(EraseEntity, ReferencesOfRemovedEntitiesDoNotHold) {
    Document doc;
    EntityId target = add_entity(doc, new_point({}));
    EntityId referrer = add_entity(doc, new_point({}));
    set_object_references(doc, referrer,
                          {{ObjectRefKind::HardPointer, *entity_handle(doc, target)}});
    // The test removes the referrer without clearing its references first. A hard reference must
    // hold its target only while the referrer itself is in the document.
    remove_entity(doc, referrer);
    EXPECT_TRUE(std::holds_alternative<Entity>(erase_entity(doc, target)));
}

TEST(HiddenEntities, OwnFlagAndLayerState) {
    Document doc;
    Layer off = new_layer("OFF");
    off.visible = false;
    Layer frozen = new_layer("FROZEN");
    frozen.frozen = true;
    Layer on = new_layer("ON");
    doc.layers.insert(off);
    doc.layers.insert(frozen);
    doc.layers.insert(on);
    // The entity names its layer by id and is never added to the document, as the check needs only
    // the layer table and the record.
    auto on_layer = [](const Layer& l) {
        PointEntity p = new_point({});
        p.props.layer = l.id;
        return Entity{p};
    };
    EXPECT_TRUE(is_entity_hidden(doc.layers, on_layer(off)));
    EXPECT_TRUE(is_entity_hidden(doc.layers, on_layer(frozen)));
    EXPECT_FALSE(is_entity_hidden(doc.layers, on_layer(on)));
    EXPECT_FALSE(is_entity_hidden(doc.layers, new_point({}))) << "no such layer: not hidden";
    // The layer here is visible and not frozen, so only the entity's own flag can hide it.
    Entity invisible = on_layer(on);
    entity_props(invisible).visible = false;
    EXPECT_TRUE(is_entity_hidden(doc.layers, invisible));
}

// A reference's link to its block is the block table's entry number; an entity whose handle is
// the same number is no part of that link and erases like any other.
TEST(EraseEntity, ABlockLinkDoesNotHoldTheEntityWithTheSameNumberAsHandle) {
    Document doc = new_document();
    // A loose line drawn first, then a block of another line and a reference to it.
    const EntityId loose = add_entity(doc, new_line({}, {2, 0, 0}));
    const EntityId member = add_entity(doc, new_line({}, {1, 0, 0}));
    put_block_definition(doc, "B", {member}, {});
    const EntityId ref = add_entity(doc, new_block_entity("B", {5, 5, 0}, {}));
    link_block_reference(doc, ref);
    const std::uint64_t number = doc.block_definitions.entry("B")->id;
    ASSERT_EQ(entity_get<BlockEntity>(*get_entity(doc, ref)).rare().definition_ref,
              (ObjectRef{ObjectRefKind::HardPointer, number}));
    // The loose line's handle and the block's entry number come from separate counts that happen
    // to meet. If they stopped meeting, the erase below would succeed without showing anything, so
    // the test stops here instead.
    ASSERT_EQ(entity_handle(doc, loose), number) << "the case needs the numbers to meet";

    EXPECT_TRUE(std::holds_alternative<Entity>(erase_entity(doc, loose)));
    // The line inside the definition can be erased as well: being a block's member does not hold
    // it as a hard reference would.
    EXPECT_TRUE(std::holds_alternative<Entity>(erase_entity(doc, member)));
}
