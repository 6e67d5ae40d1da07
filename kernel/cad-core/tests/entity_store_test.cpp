// The entity store: handles, drawing order, the spatial index and the change flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <utility>

#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"

using namespace cad::core;

namespace {

std::set<EntityId> id_set(const std::vector<const Entity*>& es) {
    std::set<EntityId> s;
    for (const Entity* e : es) s.insert(entity_id(*e));
    return s;
}

// Every invariant the store promises, checked against its fields.
void expect_consistent(const Document& doc) {
    EXPECT_EQ(doc.draw_order.size(), doc.entities.size());
    EXPECT_EQ(doc.entities.handle_count(), doc.entities.size());
    EXPECT_LE(indexed_entity_count(doc), doc.entities.size());
    std::size_t filed = 0;
    for (auto it = doc.entities.begin(); it != doc.entities.end(); ++it) {
        // The tree finds each record under the box the table files beside it.
        const IndexBox& box = doc.entities.box_at(it.slot());
        if (!is_indexable(box)) continue;
        ++filed;
        const auto ids = ids_in_rect(doc, box.min_x, box.min_y, box.max_x, box.max_y);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), it->first), 1);
    }
    EXPECT_EQ(indexed_entity_count(doc), filed);
    for (const auto& [id, e] : doc.entities) {
        EXPECT_EQ(entity_id(e), id);
        EXPECT_EQ(std::count(doc.draw_order.begin(), doc.draw_order.end(), id), 1);
        auto h = entity_handle(doc, id);
        ASSERT_TRUE(h);
        EXPECT_EQ(entity_id_for_handle(doc, *h), id);
    }
}

// The ids whose records' boxes meet the rectangle, found by looking at every record.
std::set<EntityId> store_scan_in_rect(const Document& doc, double x1, double y1, double x2,
                                      double y2) {
    std::set<EntityId> found;
    for (const auto& [id, e] : doc.entities) {
        const Bounds b = entity_bounds(e);
        if (b.max_x >= std::min(x1, x2) && b.min_x <= std::max(x1, x2) &&
            b.max_y >= std::min(y1, y2) && b.min_y <= std::max(y1, y2)) {
            found.insert(id);
        }
    }
    return found;
}

}  // namespace

TEST(EntityStore, HandlesCountFromOneAndAreNeverReused) {
    Document doc;
    EXPECT_EQ(doc.next_handle, 1u);
    EXPECT_TRUE(doc.extents_dirty);
    EXPECT_FALSE(doc.modified);
    EntityId a = add_entity(doc, new_point({}));
    EntityId b = add_entity(doc, new_point({}));
    EXPECT_EQ(entity_handle(doc, a), 1u);
    EXPECT_EQ(entity_handle(doc, b), 2u);
    EXPECT_TRUE(doc.modified);
    ASSERT_TRUE(remove_entity(doc, a));
    EntityId c = add_entity(doc, new_point({}));
    EXPECT_EQ(entity_handle(doc, c), 3u);
    EXPECT_FALSE(entity_handle(doc, a));
    EXPECT_FALSE(entity_id_for_handle(doc, 1));
    EXPECT_EQ(doc.draw_order, (std::vector<EntityId>{b, c}));
    expect_consistent(doc);
}

TEST(EntityStore, HandleCounterWrapsPastZero) {
    Document doc;
    doc.next_handle = ~EntityHandle{0};
    EntityId a = add_entity(doc, new_point({}));
    EXPECT_EQ(entity_handle(doc, a), ~EntityHandle{0});
    EXPECT_EQ(doc.next_handle, 1u);
}

TEST(EntityStore, AddingAStoredIdAgainReplacesInsteadOfDuplicating) {
    Document doc;
    Line l = new_line({0, 0, 0}, {1, 1, 0});
    EntityId id = add_entity(doc, l);
    add_entity(doc, new_point({}));
    l.end = {50, 50, 0};
    EXPECT_EQ(add_entity(doc, l), id);
    EXPECT_EQ(doc.draw_order.size(), 2u);
    EXPECT_EQ(doc.draw_order[0], id);
    EXPECT_EQ(entity_handle(doc, id), 1u);
    EXPECT_EQ(indexed_entity_count(doc), 2u);
    EXPECT_EQ(ids_in_rect(doc, 49, 49, 51, 51), std::vector<EntityId>{id});
    expect_consistent(doc);
}

TEST(EntityStore, AddWithHandleRaisesTheCounterAndNeverSharesAHandle) {
    Document doc;
    EntityId a = add_entity_with_handle(doc, new_point({}), 0x2A);
    EXPECT_EQ(entity_handle(doc, a), 0x2Au);
    EXPECT_EQ(doc.next_handle, 0x2Bu);
    EntityId b = add_entity_with_handle(doc, new_point({}), 5);
    EXPECT_EQ(entity_handle(doc, b), 5u);
    EXPECT_EQ(doc.next_handle, 0x2Bu) << "a lower handle leaves the counter alone";
    EntityId c = add_entity_with_handle(doc, new_point({}), 5);
    EXPECT_EQ(entity_handle(doc, c), 0x2Bu) << "a taken handle gets the next one";
    EntityId d = add_entity_with_handle(doc, new_point({}), 0);
    EXPECT_EQ(entity_handle(doc, d), 0x2Cu);
    expect_consistent(doc);
}

TEST(EntityStore, RemoveAndReplaceOfUnknownIds) {
    Document doc;
    EntityId stray = EntityId::random();
    EXPECT_FALSE(remove_entity(doc, stray));
    EXPECT_TRUE(doc.modified);
    doc.extents_dirty = false;
    EXPECT_FALSE(remove_entity(doc, stray));
    EXPECT_FALSE(doc.extents_dirty);

    Document empty;
    EXPECT_FALSE(replace_entity(empty, stray, new_point({})));
    EXPECT_EQ(empty, Document{});
    reindex_entity(empty, stray);
    EXPECT_EQ(empty, Document{});
}

TEST(EntityStore, ReplaceKeepsHandleOrderAndId) {
    Document doc;
    EntityId a = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    EntityId b = add_entity(doc, new_point({}));
    doc.extents_dirty = false;
    Entity other = new_circle({100, 100, 0}, 1);  // a different header id
    auto previous = replace_entity(doc, a, other);
    ASSERT_TRUE(previous);
    EXPECT_TRUE(entity_is<Line>(*previous));
    EXPECT_EQ(entity_id(*get_entity(doc, a)), a);
    EXPECT_EQ(entity_handle(doc, a), 1u);
    EXPECT_EQ(doc.draw_order, (std::vector<EntityId>{a, b}));
    EXPECT_TRUE(doc.extents_dirty);
    EXPECT_EQ(ids_in_rect(doc, 99, 99, 101, 101), std::vector<EntityId>{a});
    EXPECT_TRUE(ids_in_rect(doc, 0.5, -1, 0.6, 1).empty());
    expect_consistent(doc);
}

// A record that differs in its common properties alone keeps the box it was filed under; one that
// also changed its shape is filed again under its new box.
TEST(EntityStore, ReplacingPropertiesAloneKeepsTheBoxAndAnyOtherChangeRefilesIt) {
    Document doc;
    const EntityId arc = add_entity(doc, new_arc({0, 0, 0}, 1, 0, 1.5));
    const EntityId text = add_entity(doc, new_text({10, 0, 0}, "WALL", 2));
    for (const EntityId id : {arc, text}) {
        Entity recoloured = *get_entity(doc, id);
        entity_props(recoloured).color = Color::aci(3);
        entity_props(recoloured).linetype_scale = 2;
        ASSERT_TRUE(replace_entity(doc, id, recoloured));
        EXPECT_EQ(entity_props(*get_entity(doc, id)).color, Color::aci(3));
        expect_consistent(doc);
    }
    EXPECT_EQ(ids_in_rect(doc, 0.5, 0.5, 0.6, 1.1), std::vector<EntityId>{arc});

    Entity moved = *get_entity(doc, arc);
    entity_props(moved).color = Color::aci(5);
    std::get<Arc>(moved).center = {100, 100, 0};
    ASSERT_TRUE(replace_entity(doc, arc, moved));
    EXPECT_TRUE(ids_in_rect(doc, 0.5, 0.5, 0.6, 1.1).empty());
    EXPECT_EQ(ids_in_rect(doc, 99, 99, 102, 102), std::vector<EntityId>{arc});
    expect_consistent(doc);
}

TEST(EntityStore, RectangleQueries) {
    Document doc;
    EntityId empty_pl = add_entity(doc, new_polyline({}, false));
    EntityId edge = add_entity(doc, new_line({0, 10, 0}, {10, 10, 0}));
    EntityId xline = add_entity(doc, new_xline({0, 0, 0}, {1, 0, 0}));
    EntityId far = add_entity(doc, new_point({500, 500, 0}));

    EXPECT_EQ(id_set(entities_in_rect(doc, -1, -1, 1, 1)), (std::set<EntityId>{empty_pl, xline}));
    EXPECT_EQ(id_set(entities_in_rect(doc, 10, 10, 0, 0)),
              id_set(entities_in_rect(doc, 0, 0, 10, 10)));
    EXPECT_TRUE(id_set(entities_in_rect(doc, 0, 0, 10, 10)).count(edge)) << "touching edges meet";
    EXPECT_EQ(id_set(entities_in_rect(doc, 1e9, 1e9, 1e9 + 1, 1e9 + 1)), std::set<EntityId>{xline});
    EXPECT_EQ(id_set(entities_in_rect(doc, 499, 499, 501, 501)), (std::set<EntityId>{far, xline}));
    EXPECT_TRUE(entities_in_rect(Document{}, 0, 0, 1, 1).empty());
}

TEST(EntityStore, InPlaceChangesNeedAReindex) {
    Document doc;
    EntityId id = add_entity(doc, new_point({0, 0, 0}));
    entity_get<PointEntity>(*get_entity(doc, id)).location = {100, 0, 0};
    EXPECT_EQ(ids_in_rect(doc, -1, -1, 1, 1), std::vector<EntityId>{id});
    EXPECT_TRUE(ids_in_rect(doc, 99, -1, 101, 1).empty());
    doc.extents_dirty = false;
    reindex_entity(doc, id);
    EXPECT_TRUE(doc.extents_dirty);
    EXPECT_TRUE(ids_in_rect(doc, -1, -1, 1, 1).empty());
    EXPECT_EQ(ids_in_rect(doc, 99, -1, 101, 1), std::vector<EntityId>{id});
}

TEST(EntityStore, NonFiniteBoxesAreStoredButNeverIndexed) {
    Document doc;
    EntityId bad = add_entity(doc, new_line({NAN, NAN, 0}, {NAN, INFINITY, 0}));
    EntityId inf = add_entity(doc, new_circle({0, 0, 0}, INFINITY));
    MLeaderEntity m = new_mleader(MLeaderContentNone{});
    m.leaders.push_back(MLeader{});
    EntityId empty_box = add_entity(doc, m);
    EXPECT_EQ(indexed_entity_count(doc), 0u);
    EXPECT_TRUE(ids_in_rect(doc, -1e300, -1e300, 1e300, 1e300).empty());
    expect_consistent(doc);
    // Taking them out again works, and so does giving one a finite box.
    Line finite = new_line({1, 1, 0}, {2, 2, 0});
    finite.props.id = bad;
    entity_get<Line>(*get_entity(doc, bad)) = finite;
    reindex_entity(doc, bad);
    EXPECT_EQ(ids_in_rect(doc, 0, 0, 3, 3), std::vector<EntityId>{bad});
    EXPECT_TRUE(remove_entity(doc, inf));
    EXPECT_TRUE(remove_entity(doc, empty_box));
    EXPECT_TRUE(remove_entity(doc, bad));
    EXPECT_EQ(indexed_entity_count(doc), 0u);
    expect_consistent(doc);
}

TEST(EntityStore, OrderAndReferences) {
    Document doc;
    EntityId a = add_entity(doc, new_point({}));
    EntityId b = add_entity(doc, new_point({}));
    doc.draw_order = {b, a, EntityId::random()};
    auto ordered = collect_entities_in_order(doc);
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(entity_id(*ordered[0]), b);
    EXPECT_EQ(all_entities(doc), ordered);

    set_object_references(doc, a, {ObjectRef{ObjectRefKind::HardPointer, 2}});
    EXPECT_EQ(doc.object_references.at(a).size(), 1u);
    set_object_references(doc, a, {});
    EXPECT_EQ(doc.object_references.count(a), 0u);
}

TEST(EntityStore, RandomEditsAgreeWithABruteForceScan) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> coord(-100, 100);
    std::uniform_int_distribution<int> op(0, 9);
    Document doc;
    std::vector<EntityId> live;
    auto random_entity = [&]() -> Entity {
        Point3D p{coord(rng), coord(rng), 0};
        Point3D q{p.x + coord(rng) / 10, p.y + coord(rng) / 10, 0};
        switch (op(rng) % 3) {
            case 0:
                return new_line(p, q);
            case 1:
                return new_circle(p, std::abs(coord(rng)) / 20);
            default:
                return new_point(p);
        }
    };
    for (int step = 0; step < 3000; ++step) {
        const int o = op(rng);
        if (live.empty() || o < 4) {
            live.push_back(add_entity(doc, random_entity()));
        } else if (o < 6) {
            std::size_t i = rng() % live.size();
            replace_entity(doc, live[i], random_entity());
        } else if (o < 8) {
            std::size_t i = rng() % live.size();
            remove_entity(doc, live[i]);
            live.erase(live.begin() + static_cast<long>(i));
        } else {
            std::size_t i = rng() % live.size();
            transform_entity(*get_entity(doc, live[i]), Matrix4::translation(coord(rng) / 5, 1, 0));
            reindex_entity(doc, live[i]);
        }
        if (step % 50 == 0) {
            const double x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
            std::set<EntityId> brute;
            for (const auto& [id, e] : doc.entities) {
                Bounds b = entity_bounds(e);
                if (b.max_x >= std::min(x1, x2) && b.min_x <= std::max(x1, x2) &&
                    b.max_y >= std::min(y1, y2) && b.min_y <= std::max(y1, y2)) {
                    brute.insert(id);
                }
            }
            ASSERT_EQ(id_set(entities_in_rect(doc, x1, y1, x2, y2)), brute) << "step " << step;
        }
    }
    expect_consistent(doc);
    EXPECT_EQ(indexed_entity_count(doc), doc.entities.size());
}

// A reader files a whole drawing before anything asks the index, which then builds its tree in
// one go; queries and later edits must answer exactly as with records filed one at a time.
TEST(EntityStore, RecordsFiledBeforeTheFirstQueryAnswerLikeOnesFiledSingly) {
    std::mt19937 rng(777);
    std::uniform_real_distribution<double> coord(-1000, 1000);
    Document bulk, single;
    reserve_entities(bulk, 3000);
    std::vector<EntityId> ids;
    for (int i = 0; i < 3000; ++i) {
        Point3D p{coord(rng), coord(rng), 0};
        Entity e = i % 2 ? Entity{new_line(p, {p.x + 5, p.y - 3, 0})} : Entity{new_circle(p, 2)};
        ids.push_back(add_entity(bulk, e));
        add_entity(single, e);
        // One query per record keeps the second store's tree growing one insertion at a time.
        (void)ids_in_rect(single, 0, 0, 0, 0);
    }
    EXPECT_EQ(indexed_entity_count(bulk), 3000u);
    auto agree = [&](const char* when) {
        for (int q = 0; q < 40; ++q) {
            const double x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
            ASSERT_EQ(id_set(entities_in_rect(bulk, x1, y1, x2, y2)),
                      id_set(entities_in_rect(single, x1, y1, x2, y2)))
                << when << " query " << q;
        }
    };
    agree("after loading");
    for (int i = 0; i < 3000; i += 7) {
        remove_entity(bulk, ids[static_cast<std::size_t>(i)]);
        remove_entity(single, ids[static_cast<std::size_t>(i)]);
        Entity moved = new_point({coord(rng), coord(rng), 0});
        entity_props(moved).id = ids[static_cast<std::size_t>(i + 1)];
        replace_entity(bulk, ids[static_cast<std::size_t>(i + 1)], moved);
        replace_entity(single, ids[static_cast<std::size_t>(i + 1)], moved);
    }
    agree("after edits");
    expect_consistent(bulk);
    EXPECT_EQ(indexed_entity_count(bulk), indexed_entity_count(single));
}

// A packed tree large enough that its nodes fill several memory runs, the last of them mapped on
// its own; nodes freed by removals are reused by the records added after, and every query still
// answers as a scan of the boxes does.
TEST(EntityStore, ALargePackedIndexReusesFreedNodesAndAnswersExactly) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> coord(-5000, 5000);
    Document doc;
    constexpr int kCount = 60000;
    reserve_entities(doc, kCount);
    std::vector<EntityId> ids;
    for (int i = 0; i < kCount; ++i)
        ids.push_back(add_entity(doc, new_point({coord(rng), coord(rng), 0})));
    pack_spatial_index(doc);
    auto agree = [&](const char* when) {
        for (int q = 0; q < 5; ++q) {
            const double x = coord(rng), y = coord(rng);
            std::set<EntityId> brute;
            for (const auto& [id, e] : doc.entities) {
                const Bounds b = entity_bounds(e);
                if (b.max_x >= x && b.min_x <= x + 400 && b.max_y >= y && b.min_y <= y + 400)
                    brute.insert(id);
            }
            ASSERT_EQ(id_set(entities_in_rect(doc, x, y, x + 400, y + 400)), brute)
                << when << " query " << q;
        }
    };
    agree("after packing");
    for (int i = 0; i < kCount; i += 8) remove_entity(doc, ids[static_cast<std::size_t>(i)]);
    agree("after removing some");
    for (int i = 0; i < kCount / 8; ++i)
        add_entity(doc, new_circle({coord(rng), coord(rng), 0}, 3));
    agree("after filling again");
    EXPECT_EQ(indexed_entity_count(doc), static_cast<std::size_t>(kCount));
}

// Removing a record while others still wait for the tree takes out only that one.
TEST(EntityStore, RemovingBeforeTheFirstQueryKeepsTheOthers) {
    Document doc;
    const EntityId a = add_entity(doc, new_point({1, 1, 0}));
    const EntityId b = add_entity(doc, new_point({2, 2, 0}));
    remove_entity(doc, a);
    const EntityId c = add_entity(doc, new_point({3, 3, 0}));
    EXPECT_EQ(ids_in_rect(doc, 0, 0, 10, 10).size(), 2u);
    EXPECT_EQ(ids_in_rect(doc, 1.5, 1.5, 2.5, 2.5), std::vector<EntityId>{b});
    EXPECT_EQ(ids_in_rect(doc, 2.5, 2.5, 3.5, 3.5), std::vector<EntityId>{c});
    EXPECT_TRUE(ids_in_rect(doc, 0.5, 0.5, 1.5, 1.5).empty());
}

TEST(EntityStore, CopiesAndEmptiedStoresFilledAgainHold) {
    // A copy owns its own slots and outlives the original; an emptied store reuses its freed
    // slots for new records.
    std::optional<Document> first(std::in_place);
    reserve_entities(*first, 3000);
    for (int i = 0; i < 3000; ++i) add_entity(*first, new_line({0, 0, 0}, {double(i), 1, 0}));
    Document copy = *first;
    first.reset();
    expect_consistent(copy);
    for (const EntityId& id : std::vector<EntityId>(copy.draw_order)) remove_entity(copy, id);
    EXPECT_EQ(entity_count(copy), 0u);
    for (int i = 0; i < 100; ++i) add_entity(copy, new_circle({double(i), 0, 0}, 1));
    expect_consistent(copy);
    EXPECT_EQ(ids_in_rect(copy, 49.5, -0.5, 50.5, 0.5).size(), 3u);
    const auto& c = entity_get<Circle>(*get_entity(std::as_const(copy), copy.draw_order[99]));
    EXPECT_EQ(c.center.x, 99.0);
}

// A parked record keeps the box it was filed under and is found under it once filed again, with
// or without a built tree; a slot it leaves (let go, or free in a copy of the drawing) takes a
// new record under the new record's box, also one equal to the box the parked record had.
TEST(EntityStore, ParkedRecordsAndTheSlotsTheyLeaveAreFoundUnderTheirBoxes) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "tree built" : "no tree yet");
        Document doc;
        std::vector<EntityId> ids;
        for (int i = 0; i < 200; ++i)
            ids.push_back(add_entity(doc, new_line({i * 10.0, 0, 0}, {i * 10.0 + 5, 3, 0})));
        if (packed) pack_spatial_index(doc);
        std::vector<std::pair<EntityTable::Slot, EntityHandle>> parked;
        for (int i = 0; i < 200; i += 2) {
            const EntityHandle handle = *entity_handle(doc, ids[static_cast<std::size_t>(i)]);
            const auto slot = park_entity(doc, ids[static_cast<std::size_t>(i)]);
            ASSERT_TRUE(slot);
            parked.emplace_back(*slot, handle);
        }
        EXPECT_TRUE(ids_in_rect(doc, 0, 0, 5, 3).empty());
        expect_consistent(doc);
        // A copy of the drawing leaves the parked records to the original: their slots are
        // free there for new records, which are found where they lie.
        Document copy = doc;
        if (packed) pack_spatial_index(copy);
        for (int i = 0; i < 200; i += 2)
            add_entity(copy, new_line({i * 10.0, 0, 0}, {i * 10.0 + 5, 3, 0}));
        expect_consistent(copy);
        EXPECT_EQ(ids_in_rect(copy, 0, 0, 1995, 3).size(), 200u);
        // Half filed again, the rest let go and their slots filled by records drawn alike.
        for (std::size_t k = 0; k < parked.size(); ++k) {
            const auto [slot, handle] = parked[k];
            if (k % 2 == 0) {
                const EntityId id = unpark_entity(doc, slot, handle);
                const IndexBox expected =
                    IndexBox::of(entity_bounds(*get_entity(std::as_const(doc), id)));
                EXPECT_EQ(doc.entities.box_at(slot), expected);
            } else {
                doc.entities.release_parked(slot);
            }
        }
        for (std::size_t k = 1; k < parked.size(); k += 2) {
            const double x = static_cast<double>(k * 2) * 10.0;
            add_entity(doc, new_line({x, 0, 0}, {x + 5, 3, 0}));
        }
        expect_consistent(doc);
        EXPECT_EQ(ids_in_rect(doc, 0, 0, 1995, 3).size(), 200u);
        EXPECT_EQ(ids_in_rect(doc, 20, 0, 25, 3).size(), 1u);
    }
}

// A reader files references again once their blocks are complete, before anything asks the
// index: moving and removing records that still wait for the tree must answer as if each had
// been filed where it ends up, and must not build the tree only to take entries out of it.
TEST(EntityStore, RefilingBeforeTheFirstQueryAnswersWithTheLastBoxes) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> coord(-500, 500);
    Document bulk, single;
    std::vector<EntityId> ids;
    for (int i = 0; i < 2000; ++i) {
        Entity e = new_point({coord(rng), coord(rng), 0});
        ids.push_back(add_entity(bulk, e));
        add_entity(single, e);
        (void)ids_in_rect(single, 0, 0, 0, 0);
    }
    for (std::size_t i = 0; i < ids.size(); i += 2) {
        Entity moved = new_circle({coord(rng), coord(rng), 0}, 1);
        entity_props(moved).id = ids[i];
        replace_entity(bulk, ids[i], moved);
        replace_entity(single, ids[i], moved);
        if (i % 6 == 0) {
            remove_entity(bulk, ids[i + 1]);
            remove_entity(single, ids[i + 1]);
        }
    }
    EXPECT_EQ(indexed_entity_count(bulk), indexed_entity_count(single));
    for (int q = 0; q < 40; ++q) {
        const double x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        ASSERT_EQ(id_set(entities_in_rect(bulk, x1, y1, x2, y2)),
                  id_set(entities_in_rect(single, x1, y1, x2, y2)))
            << "query " << q;
    }
    expect_consistent(bulk);
}

// Edits after packing go to a second tree; once they outnumber what the packed part still holds,
// both are dropped and everything is packed again. Every query on the way answers as a scan does.
TEST(EntityStore, MovingEveryPackedRecordAnswersLikeAScan) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> coord(-2000, 2000);
    Document doc;
    constexpr int kCount = 6000;
    std::vector<EntityId> ids;
    for (int i = 0; i < kCount; ++i)
        ids.push_back(add_entity(doc, new_point({coord(rng), coord(rng), 0})));
    pack_spatial_index(doc);
    auto agree = [&](int moved) {
        for (int q = 0; q < 8; ++q) {
            const double x = coord(rng), y = coord(rng);
            ASSERT_EQ(id_set(entities_in_rect(doc, x, y, x + 300, y + 300)),
                      store_scan_in_rect(doc, x, y, x + 300, y + 300))
                << "after moving " << moved << ", query " << q;
        }
        EXPECT_EQ(indexed_entity_count(doc), static_cast<std::size_t>(kCount));
    };
    for (int i = 0; i < kCount; ++i) {
        Entity moved = new_circle({coord(rng), coord(rng), 0}, 5);
        entity_props(moved).id = ids[static_cast<std::size_t>(i)];
        replace_entity(doc, ids[static_cast<std::size_t>(i)], moved);
        if (i == 100 || i == kCount / 2 || i == 4500) agree(i + 1);
    }
    agree(kCount);
    expect_consistent(doc);
}

// A packed index answers a query in its own order, the order of the box centres along the
// curve: a whole query over points on a grid, filed in shuffled order, walks the grid from cell
// to neighbouring cell. An exact answer alone would not show a packing that lost its order.
TEST(EntityStore, APackedIndexOrdersRecordsAlongTheCurve) {
    // Cells of 1024 on a 64 x 64 grid; a point in the far corner stretches the spread to the
    // curve's whole square, so that each cell of the grid is a square of the curve.
    constexpr int kSide = 64;
    constexpr double kCell = 1024;
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) cells.emplace_back(i, j);
    std::shuffle(cells.begin(), cells.end(), std::mt19937(31));
    Document doc;
    std::map<EntityId, std::pair<int, int>> cell_of;
    for (const auto& [i, j] : cells)
        cell_of[add_entity(doc, new_point({i * kCell, j * kCell, 0}))] = {i, j};
    const EntityId corner = add_entity(doc, new_point({65535, 65535, 0}));
    pack_spatial_index(doc);
    const std::vector<EntityId> order = ids_in_rect(doc, -1, -1, 70000, 70000);
    ASSERT_EQ(order.size(), cells.size() + 1);
    std::optional<std::pair<int, int>> before;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k] == corner) continue;
        const std::pair<int, int> at = cell_of.at(order[k]);
        if (before) {
            EXPECT_EQ(std::abs(at.first - before->first) + std::abs(at.second - before->second), 1)
                << "step " << k;
        }
        before = at;
    }
}

// Packing orders records by where their boxes lie; spreads with nothing to order by, or wider
// than a double can measure, still file every record.
TEST(EntityStore, PackingFilesEveryRecordWhateverTheSpread) {
    constexpr double kHuge = std::numeric_limits<double>::max() * 0.75;
    struct Case {
        const char* name;
        Point3D (*place)(int i);
    };
    const Case cases[] = {
        {"all on one point",
         [](int) {
             return Point3D{7, 7, 0};
         }},
        {"along a line in x",
         [](int i) {
             return Point3D{double(i), 3, 0};
         }},
        {"wider than a double holds",
         [](int i) {
             return Point3D{i % 2 ? kHuge : -kHuge, double(i % 5) * 1e300, 0};
         }},
        {"one far outlier",
         [](int i) {
             return i == 0 ? Point3D{1e300, -1e300, 0} : Point3D{double(i), 0.5, 0};
         }},
    };
    for (const Case& c : cases) {
        Document doc;
        std::vector<Point3D> at;
        for (int i = 0; i < 500; ++i) {
            at.push_back(c.place(i));
            add_entity(doc, new_point(at.back()));
        }
        pack_spatial_index(doc);
        EXPECT_EQ(indexed_entity_count(doc), at.size()) << c.name;
        const double most = std::numeric_limits<double>::max();
        EXPECT_EQ(ids_in_rect(doc, -most, -most, most, most).size(), at.size()) << c.name;
        for (std::size_t i = 0; i < at.size(); i += 37) {
            const Point3D& p = at[i];
            ASSERT_EQ(id_set(entities_in_rect(doc, p.x, p.y, p.x, p.y)),
                      store_scan_in_rect(doc, p.x, p.y, p.x, p.y))
                << c.name << " at " << i;
        }
        expect_consistent(doc);
    }
}

// Boxes are filed in floats, each side rounded outward: the filed box holds the exact one and is
// the tightest float box that does. Coordinates beyond a float's range keep the record filed
// under an infinite side; boxes that cannot be filed today stay unfiled.
TEST(EntityStore, FiledBoxesAreTheTightestFloatBoxesHoldingTheExactOnes) {
    const double float_max = std::numeric_limits<float>::max();
    const double coords[] = {
        0.0,           -0.0,       0.1,         -0.1,
        1e6 + 0.3,     -1e6 - 0.3, -123456.789, 16777216,
        16777217,      -16777217,  7,           3e38,
        -3e38,         float_max,  -float_max,  3.4028236e38,
        -3.4028236e38, 1e300,      -1e300,      1e-40,
        -1e-40,        1e-50,      -1e-50,      std::numeric_limits<double>::max()};
    const float inf = std::numeric_limits<float>::infinity();
    for (const double v : coords) {
        SCOPED_TRACE(v);
        // x holds v, y its negation; the box is a point, so each side rounds on its own.
        const IndexBox box = IndexBox::of(Bounds{v, -v, 0, v, -v, 0});
        ASSERT_TRUE(is_indexable(box));
        for (const auto& [lo, hi, exact] :
             {std::tuple{box.min_x, box.max_x, v}, std::tuple{box.min_y, box.max_y, -v}}) {
            EXPECT_LE(lo, exact);
            EXPECT_GE(hi, exact);
            // Tightest: the next float inward is on the other side of the exact value.
            EXPECT_GT(std::nextafter(lo, inf), exact);
            EXPECT_LT(std::nextafter(hi, -inf), exact);
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double dinf = std::numeric_limits<double>::infinity();
    const Bounds unfiled[] = {
        {nan, 0, 0, 1, 1, 0},
        {0, 0, 0, 1, dinf, 0},
        {-dinf, 0, 0, 1, 1, 0},
        // Empty by less than a float step: outward rounding alone would make it a box.
        {1e6 + 0.3, 0, 0, 1e6 + 0.29, 1, 0},
        {0, 0.1, 0, 1, 0.1 - 1e-12, 0},
    };
    for (const Bounds& b : unfiled) {
        EXPECT_FALSE(is_indexable(b));
        EXPECT_EQ(IndexBox::of(b), IndexBox::none());
        EXPECT_FALSE(is_indexable(IndexBox::of(b)));
    }
}

// A float step is 0.0625 at a million: rectangles just short of a record whose coordinates floats
// do not hold, touching it, or reaching just into it answer as its exact box does, whether the
// record sits in the packed tree or was filed after it, and so do records beyond a float's range.
TEST(EntityStore, RectanglesNearRecordsOffFloatCoordinatesAnswerAsTheExactBoxes) {
    Document doc;
    const double x = 1e6 + 0.3, y = -123456.789;
    add_entity(doc, new_line({x, y, 0}, {x, y + 1000.1, 0}));
    add_entity(doc, new_point({x + 0.01, y - 0.01, 0}));
    add_entity(doc, new_point({0.1, 1e-41, 0}));
    pack_spatial_index(doc);
    add_entity(doc, new_line({-x, -y, 0}, {-x + 0.02, -y, 0}));
    add_entity(doc, new_point({1e300, -1e300, 0}));
    add_entity(doc, new_point({2e300, -1e300, 0}));
    expect_consistent(doc);

    std::vector<double> edges_x, edges_y;
    for (const auto& [id, e] : doc.entities) {
        const Bounds b = entity_bounds(e);
        edges_x.insert(edges_x.end(), {b.min_x, b.max_x});
        edges_y.insert(edges_y.end(), {b.min_y, b.max_y});
    }
    // Inside a float step, a few double steps, and past a float step, relative to the edge.
    const double offsets[] = {-1e-7, -1e-9, -1e-15, 0, 1e-15, 1e-9, 1e-7};
    const double most = std::numeric_limits<double>::max();
    for (const bool in_x : {true, false}) {
        for (const double edge : in_x ? edges_x : edges_y) {
            const double scale = std::max(std::abs(edge), 1.0);
            for (const double off : offsets) {
                const double at = edge + off * scale, span = 1e-3 * scale;
                // Rectangles beginning at `at` and ending there, across the other axis.
                for (const auto& [lo, hi] : {std::pair{at, at + span}, std::pair{at - span, at}}) {
                    const double x1 = in_x ? lo : -most, x2 = in_x ? hi : most;
                    const double y1 = in_x ? -most : lo, y2 = in_x ? most : hi;
                    ASSERT_EQ(id_set(entities_in_rect(doc, x1, y1, x2, y2)),
                              store_scan_in_rect(doc, x1, y1, x2, y2))
                        << (in_x ? "x " : "y ") << edge << " + " << off << " x " << scale
                        << (lo == at ? " onward" : " up to it");
                }
            }
        }
    }
}

// Slots in slot order agree with the index's answer sorted, whether the rectangle holds the whole
// tree (then read from the table) or not: through removals, parked records, unfileable boxes and
// records filed after the packing, which sit in the R*-tree beside the packed part.
TEST(EntityStore, SlotsInSlotOrderAgreeWithTheIndexSorted) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0, 1000);
    Document doc;
    std::vector<EntityId> ids;
    for (int i = 0; i < 3000; ++i)
        ids.push_back(add_entity(doc, new_point({coord(rng), coord(rng), 0})));
    pack_spatial_index(doc);
    for (int i = 0; i < 3000; i += 7) remove_entity(doc, ids[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(park_entity(doc, ids[1]));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    add_entity(doc, new_point({nan, 5, 0}));
    for (int i = 0; i < 50; ++i) add_entity(doc, new_point({coord(rng), coord(rng), 0}));
    const EntityId outlier = add_entity(doc, new_point({5000, -300, 0}));
    struct Case {
        const char* name;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"holding everything", -1, -1e4, 1e4, 1e4},
        {"corners the other way", 1e4, 1e4, -1, -1e4},
        {"holding all but the outlier", -1, -1, 1001, 1001},
        {"part of the drawing", 100, 200, 600, 300},
        {"touching the outlier only", 5000, -300, 6000, 0},
        {"holding nothing", 2000, 2000, 3000, 3000},
    };
    auto check = [&](const char* when) {
        for (const Case& c : cases) {
            std::vector<EntityTable::Slot> expected = slots_in_rect(doc, c.x1, c.y1, c.x2, c.y2);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(slots_in_rect_in_slot_order(doc, c.x1, c.y1, c.x2, c.y2), expected)
                << c.name << ", " << when;
        }
    };
    check("packed and filed after");
    remove_entity(doc, outlier);
    check("the outlier removed");
    EXPECT_EQ(slots_in_rect_in_slot_order(doc, -1, -1, 1001, 1001).size(),
              indexed_entity_count(doc));
}

// The ids of chosen records in drawing order, given beside their slots, as ids_in_drawing_order
// answers them: whether the drawing order follows the slots or not, with records left out between.
TEST(EntityStore, SlotIdsInDrawingOrderFollowTheOrderWhateverTheSlots) {
    struct Case {
        const char* name;
        void (*reorder)(Document&, const std::vector<EntityId>&);
        bool (*chosen)(std::size_t i);
    };
    const Case cases[] = {
        {"order as the slots, all chosen", [](Document&, const std::vector<EntityId>&) {},
         [](std::size_t) { return true; }},
        {"order as the slots, every third left out", [](Document&, const std::vector<EntityId>&) {},
         [](std::size_t i) { return i % 3 != 0; }},
        {"the last one drawn first",
         [](Document& d, const std::vector<EntityId>& ids) {
             set_draw_order_place(d, ids.back(), 0);
         },
         [](std::size_t) { return true; }},
        {"an unchosen one moved, the chosen in step",
         [](Document& d, const std::vector<EntityId>& ids) { set_draw_order_place(d, ids[3], 90); },
         [](std::size_t i) { return i != 3; }},
        {"a chosen one moved behind unchosen ones",
         [](Document& d, const std::vector<EntityId>& ids) {
             set_draw_order_place(d, ids[10], 95);
         },
         [](std::size_t i) { return i < 50; }},
        {"a few chosen, placed by the order's index",
         [](Document& d, const std::vector<EntityId>& ids) { set_draw_order_place(d, ids[40], 0); },
         [](std::size_t i) { return i % 10 == 0; }},
    };
    for (const Case& c : cases) {
        Document doc;
        std::vector<EntityId> ids;
        for (int i = 0; i < 100; ++i) ids.push_back(add_entity(doc, new_point({double(i), 0, 0})));
        c.reorder(doc, ids);
        std::vector<EntityTable::Slot> slots;
        std::vector<EntityId> beside;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (!c.chosen(i)) continue;
            slots.push_back(doc.entities.find(ids[i]).slot());
            beside.push_back(ids[i]);
        }
        EXPECT_EQ(slot_ids_in_drawing_order(doc, slots, beside), ids_in_drawing_order(doc, slots))
            << c.name;
    }
}
