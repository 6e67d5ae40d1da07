// Boxes of records that draw block definitions, and keeping them filed right when a definition
// or one of its members changes.
#include "cad/core/reference_extents.h"

#include <cmath>
#include <unordered_set>

#include "cad/core/block_operations.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/text_metrics.h"

namespace cad::core {

namespace {

struct BoxUnion {
    Bounds box;
    bool any = false;

    void add(const Bounds& b) {
        if (!is_indexable(b)) return;
        if (!any) {
            box = b;
            any = true;
            return;
        }
        box.min_x = std::fmin(box.min_x, b.min_x), box.min_y = std::fmin(box.min_y, b.min_y);
        box.min_z = std::fmin(box.min_z, b.min_z), box.max_x = std::fmax(box.max_x, b.max_x);
        box.max_y = std::fmax(box.max_y, b.max_y), box.max_z = std::fmax(box.max_z, b.max_z);
    }
    void add_point(double x, double y, double z) { add(Bounds{x, y, z, x, y, z}); }
};

const std::vector<EntityId>& drawn_members(const BlockEntity& ref, const BlockDefinition* def) {
    static const std::vector<EntityId> kNone;
    if (!ref.entity_ids.empty()) return ref.entity_ids;
    return def ? def->entity_ids : kNone;
}

// The offsets of the first and last cells of a reference's array (the corners of the array).
std::vector<Point3D> array_corner_offsets(const BlockEntity& ref) {
    const double c = std::cos(ref.rotation), s = std::sin(ref.rotation);
    const double rows = ref.rare().row_spacing * (std::max(ref.rare().row_count, 1) - 1);
    const double cols = ref.rare().column_spacing * (std::max(ref.rare().column_count, 1) - 1);
    std::vector<Point3D> out{{0, 0, 0}};
    if (rows != 0) out.push_back({-s * rows, c * rows, 0});
    if (cols != 0) out.push_back({c * cols, s * cols, 0});
    if (rows != 0 && cols != 0) out.push_back({-s * rows + c * cols, c * rows + s * cols, 0});
    return out;
}

Bounds index_box(const Document& doc, const Entity& entity, int depth);

// The box of an attribute's text as the page draws it, turned by its rotation.
void add_attribute(BoxUnion& acc, const AttributeRef& a, const Point3D& offset) {
    const double w = a.height * text_advance(a.value);
    const bool back = a.mirror_x != ((a.generation_flags & 2) != 0);
    const bool down = (a.generation_flags & 4) != 0;
    const double x0 = back ? -w : 0.0, y0 = down ? -a.height : 0.0;
    const double c = std::cos(a.rotation), s = std::sin(a.rotation);
    for (double x : {x0, x0 + w}) {
        for (double y : {y0, y0 + a.height}) {
            acc.add_point(a.position.x + c * x - s * y + offset.x,
                          a.position.y + s * x + c * y + offset.y, a.position.z);
        }
    }
}

// The members' box in the definition's own units; none when they yield no box. A definition's
// box is kept in the document's cache, so nested and repeated references cost one pass; a
// definition met again while its own box is being taken (a cycle) adds nothing.
std::optional<Bounds> members_box(const Document& doc, const std::vector<EntityId>& members,
                                  int depth) {
    BoxUnion local;
    for (const EntityId& id : members) {
        const Entity* member = get_entity(doc, id);
        if (member && entity_props(*member).visible) local.add(index_box(doc, *member, depth + 1));
    }
    return local.any ? std::optional(local.box) : std::nullopt;
}

std::optional<Bounds> definition_box(const Document& doc, const BlockEntity& ref,
                                     const BlockDefinition* def, int depth) {
    if (!ref.entity_ids.empty()) return members_box(doc, ref.entity_ids, depth);
    if (!def) return std::nullopt;
    BlockBoxCache& cache = doc.block_boxes;
    if (auto it = cache.local.find(def->name); it != cache.local.end()) return it->second;
    cache.local.emplace(def->name, std::nullopt);
    const std::optional<Bounds> box = members_box(doc, def->entity_ids, depth);
    cache.members.insert(def->entity_ids.begin(), def->entity_ids.end());
    cache.local[def->name] = box;
    return box;
}

Bounds reference_box(const Document& doc, const BlockEntity& ref, int depth) {
    BoxUnion acc;
    acc.add(Bounds::point(ref.insert_point));
    const BlockDefinition* def = find_block_definition(doc, ref.name);
    const std::vector<Point3D> offsets = array_corner_offsets(ref);
    const std::optional<Bounds> local =
        depth < kMaxReferenceDepth ? definition_box(doc, ref, def, depth) : std::nullopt;
    if (local) {
        // The definition's box with its corners placed: cheaper than placing every member.
        const Matrix4 m =
            block_reference_matrix(ref, def ? std::optional(def->base_point) : std::nullopt);
        const Bounds& b = *local;
        for (double x : {b.min_x, b.max_x}) {
            for (double y : {b.min_y, b.max_y}) {
                for (double z : {b.min_z, b.max_z}) {
                    const Point3D p = m.apply_point({x, y, z});
                    for (const Point3D& o : offsets) acc.add_point(p.x + o.x, p.y + o.y, p.z);
                }
            }
        }
    }
    for (const AttributeRef& a : ref.attributes) {
        if (a.flags & 1) continue;
        for (const Point3D& o : offsets) add_attribute(acc, a, o);
    }
    return acc.box;
}

// A block the record draws as it stands (a dimension's picture): members in drawing units.
void add_unplaced_block(BoxUnion& acc, const Document& doc, const std::string& name, int depth) {
    if (name.empty() || depth >= kMaxReferenceDepth) return;
    const BlockDefinition* def = find_block_definition(doc, name);
    if (!def) return;
    for (const EntityId& id : def->entity_ids) {
        const Entity* member = get_entity(doc, id);
        if (member && entity_props(*member).visible) acc.add(index_box(doc, *member, depth + 1));
    }
}

Bounds index_box(const Document& doc, const Entity& entity, int depth) {
    if (const auto* ref = entity_if<BlockEntity>(&entity)) return reference_box(doc, *ref, depth);
    if (const auto* dim = entity_if<DimensionEntity>(&entity)) {
        BoxUnion acc;
        acc.add(entity_bounds(entity));
        add_unplaced_block(acc, doc, dim->block_name, depth);
        return acc.any ? acc.box : entity_bounds(entity);
    }
    if (const auto* ml = entity_if<MLeaderEntity>(&entity)) {
        const auto* content = std::get_if<MLeaderContentBlock>(&ml->content);
        if (!content || content->block_name.empty()) return entity_bounds(entity);
        BlockEntity placed;
        placed.name = content->block_name;
        placed.insert_point = content->insertion_point;
        const double scale = content->scale != 0 ? content->scale : 1.0;
        placed.scale_x = placed.scale_y = placed.scale_z = scale;
        placed.rotation = content->rotation;
        BoxUnion acc;
        acc.add(entity_bounds(entity));
        acc.add(reference_box(doc, placed, depth));
        return acc.box;
    }
    if (const auto* text = entity_if<TextEntity>(&entity);
        text && text->rotation != 0 && std::isfinite(text->rotation)) {
        // A turned text is filed by its turned box, so a click on its letters finds it.
        const Bounds b = entity_bounds(entity);
        const double c = std::cos(text->rotation), s = std::sin(text->rotation);
        const Point3D& p = text->position;
        BoxUnion acc;
        for (double x : {b.min_x, b.max_x}) {
            for (double y : {b.min_y, b.max_y}) {
                const double dx = x - p.x, dy = y - p.y;
                acc.add_point(p.x + c * dx - s * dy, p.y + s * dx + c * dy, b.min_z);
            }
        }
        return acc.box;
    }
    return entity_bounds(entity);
}

bool draws_blocks(const Entity& e) {
    if (entity_is<BlockEntity>(e)) return true;
    if (const auto* d = entity_if<DimensionEntity>(&e)) return !d->block_name.empty();
    if (const auto* m = entity_if<MLeaderEntity>(&e))
        return std::holds_alternative<MLeaderContentBlock>(m->content);
    return false;
}

}  // namespace

Bounds entity_index_box(const Document& doc, const Entity& entity) {
    return index_box(doc, entity, 0);
}

void for_each_placed_member(const Document& doc, const BlockEntity& ref, int depth,
                            const std::function<void(const Entity&, int depth)>& visit) {
    if (depth >= kMaxReferenceDepth) return;
    const BlockDefinition* def = find_block_definition(doc, ref.name);
    const std::vector<EntityId>& members = drawn_members(ref, def);
    if (members.empty()) return;
    const Matrix4 placed =
        block_reference_matrix(ref, def ? std::optional(def->base_point) : std::nullopt);
    const double c = std::cos(ref.rotation), s = std::sin(ref.rotation);
    for (int row = 0; row < std::max(ref.rare().row_count, 1); ++row) {
        for (int col = 0; col < std::max(ref.rare().column_count, 1); ++col) {
            const double dr = ref.rare().row_spacing * row, dc = ref.rare().column_spacing * col;
            const Matrix4 m =
                mat4_multiply(Matrix4::translation(-s * dr + c * dc, c * dr + s * dc, 0.0), placed);
            for (const EntityId& id : members) {
                const Entity* member = get_entity(doc, id);
                if (!member || !entity_props(*member).visible) continue;
                Entity copy = *member;
                transform_entity(copy, m);
                visit(copy, depth + 1);
            }
        }
    }
}

void reindex_block_users(Document& doc) {
    doc.block_boxes.clear();
    std::vector<EntityId> users;
    for (const auto& [id, e] : doc.entities)
        if (draws_blocks(e)) users.push_back(id);
    for (const EntityId& id : users) {
        if (const Entity* e = get_entity(std::as_const(doc), id))
            doc.spatial_index.insert(id, entity_index_box(doc, *e));
    }
}

void reindex_block_users_after(Document& doc, const UndoStep& step) {
    bool blocks_changed = false;
    std::unordered_set<EntityId, UuidHash> touched;
    for (const ChangeRecord& record : step) {
        if (std::holds_alternative<BlockChange>(record)) blocks_changed = true;
        if (const EntityId* id = changed_entity_id(record)) touched.insert(*id);
    }
    if (!blocks_changed && !touched.empty()) {
        for (const auto& [name, entry] : doc.block_definitions.entries) {
            for (const EntityId& id : entry.record.entity_ids) {
                if (touched.count(id)) {
                    blocks_changed = true;
                    break;
                }
            }
            if (blocks_changed) break;
        }
    }
    if (blocks_changed) reindex_block_users(doc);
}

}  // namespace cad::core
