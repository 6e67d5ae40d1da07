// Boxes of records that draw block definitions, and keeping them filed right when a definition
// or one of its members changes.
#include "cad/core/reference_extents.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_set>

#include <tsl/robin_set.h>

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

// A block the record draws as it stands (a dimension's picture): members in drawing units. Its
// box is the definition's cached one, so pictures that hold dimensions drawing pictures (even
// their own) cost one pass each.
void add_unplaced_block(BoxUnion& acc, const Document& doc, const std::string& name, int depth) {
    if (name.empty() || depth >= kMaxReferenceDepth) return;
    const BlockDefinition* def = find_block_definition(doc, name);
    if (!def) return;
    if (const std::optional<Bounds> box = definition_box(doc, BlockEntity{}, def, depth))
        acc.add(*box);
}

// The index box of a record as it stands, without what it draws from block definitions.
Bounds own_index_box(const Entity& entity) {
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
        placed.scale_x = placed.scale_y = scale;
        if (scale != 1.0) placed.edit_rare().scale_z = scale;
        placed.rotation = content->rotation;
        BoxUnion acc;
        acc.add(entity_bounds(entity));
        acc.add(reference_box(doc, placed, depth));
        return acc.box;
    }
    return own_index_box(entity);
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

bool draws_from_blocks(const Entity& entity) { return draws_blocks(entity); }

std::optional<Bounds> entity_index_box_alone(const Entity& entity) {
    if (draws_blocks(entity)) return std::nullopt;
    return own_index_box(entity);
}

namespace {

bool boxes_meet(const Bounds& a, const Bounds& b) {
    return a.min_x <= b.max_x && a.max_x >= b.min_x && a.min_y <= b.max_y && a.max_y >= b.min_y;
}

// The box of `local` (a box in the definition's units) carried by `m`.
Bounds placed_box(const Matrix4& m, const Bounds& local) {
    BoxUnion acc;
    for (double x : {local.min_x, local.max_x}) {
        for (double y : {local.min_y, local.max_y}) {
            for (double z : {local.min_z, local.max_z}) {
                const Point3D p = m.apply_point({x, y, z});
                acc.add_point(p.x, p.y, p.z);
            }
        }
    }
    return acc.box;
}

// The columns [first, last] of one row whose cell box (`cell0` moved by `row_offset` plus the
// column step times the column) can meet `region`; first > last when none can.
std::pair<long long, long long> columns_meeting(const Bounds& cell0, double row_dx, double row_dy,
                                                double col_dx, double col_dy, long long columns,
                                                const Bounds& region) {
    double lo = 0, hi = static_cast<double>(columns - 1);
    // cell0.min + row + col*step <= region.max and cell0.max + row + col*step >= region.min
    const auto clip = [&](double min0, double max0, double step, double rmin, double rmax) {
        if (step == 0) {
            if (min0 > rmax || max0 < rmin) hi = -1;
            return;
        }
        double a = (rmin - max0) / step, b = (rmax - min0) / step;
        if (step < 0) std::swap(a, b);
        lo = std::max(lo, std::ceil(a - 1e-9)), hi = std::min(hi, std::floor(b + 1e-9));
    };
    clip(cell0.min_x + row_dx, cell0.max_x + row_dx, col_dx, region.min_x, region.max_x);
    clip(cell0.min_y + row_dy, cell0.max_y + row_dy, col_dy, region.min_y, region.max_y);
    if (!(lo <= hi)) return {1, 0};
    return {static_cast<long long>(lo), static_cast<long long>(hi)};
}

}  // namespace

bool for_each_placed_member(const Document& doc, const BlockEntity& ref, int depth,
                            PlacementBudget& budget,
                            const std::function<void(const Entity&, int depth)>& visit,
                            const Bounds* region) {
    if (depth >= kMaxReferenceDepth) return false;
    const BlockDefinition* def = find_block_definition(doc, ref.name);
    const std::vector<EntityId>& members = drawn_members(ref, def);
    const bool draws = std::any_of(members.begin(), members.end(), [&](const EntityId& id) {
        const Entity* member = get_entity(doc, id);
        return member && entity_props(*member).visible;
    });
    if (!draws || budget.over()) return draws;
    const Matrix4 placed =
        block_reference_matrix(ref, def ? std::optional(def->base_point) : std::nullopt);
    const double c = std::cos(ref.rotation), s = std::sin(ref.rotation);
    const long long rows = std::max(ref.rare().row_count, 1);
    const long long columns = std::max(ref.rare().column_count, 1);
    const double row_step = ref.rare().row_spacing, col_step = ref.rare().column_spacing;
    // Near a region, the box of the first cell tells which cells can matter at all.
    std::optional<Bounds> cell0;
    if (region) {
        const std::optional<Bounds> local = definition_box(doc, ref, def, depth);
        if (!local) return draws;
        cell0 = placed_box(placed, *local);
    }
    for (long long row = 0; row < rows; ++row) {
        const double dr = row_step * static_cast<double>(row);
        long long first = 0, last = columns - 1;
        if (cell0) {
            std::tie(first, last) = columns_meeting(*cell0, -s * dr, c * dr, c * col_step,
                                                    s * col_step, columns, *region);
        }
        for (long long col = first; col <= last; ++col) {
            const double dc = col_step * static_cast<double>(col);
            const Matrix4 m =
                mat4_multiply(Matrix4::translation(-s * dr + c * dc, c * dr + s * dc, 0.0), placed);
            for (const EntityId& id : members) {
                const Entity* member = get_entity(doc, id);
                if (!member || !entity_props(*member).visible) continue;
                if (region &&
                    !boxes_meet(placed_box(m, index_box(doc, *member, depth + 1)), *region))
                    continue;
                if (!budget.spend()) return draws;
                Entity copy = *member;
                transform_entity(copy, m);
                visit(copy, depth + 1);
                if (budget.over()) return draws;
            }
        }
    }
    return draws;
}

void reindex_block_users(Document& doc) {
    doc.block_boxes.clear();
    // By slot as the table is walked: refiling changes only the filed boxes, never the records,
    // and a look-up by id per user cost as much as the walk over a large drawing.
    EntityTable& table = doc.entities;
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (draws_blocks(it->second))
            doc.spatial_index.file(table, it.slot(), entity_index_box(doc, it->second));
    }
}

void reindex_block_users_after(Document& doc, const UndoStep& step) {
    bool blocks_changed = false;
    for (const ChangeRecord& record : step) {
        if (std::holds_alternative<BlockChange>(record)) {
            blocks_changed = true;
            break;
        }
    }
    if (!blocks_changed) {
        // The members of the definitions are few beside a step over a whole drawing: they are
        // gathered, not the step's ids.
        tsl::robin_set<EntityId, UuidHash> members;
        for (const auto& [name, entry] : doc.block_definitions.entries)
            members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
        if (members.empty()) return;
        for (const ChangeRecord& record : step) {
            visit_changed_ids(record, [&](const EntityId& id) {
                if (members.count(id)) blocks_changed = true;
            });
            if (blocks_changed) break;
        }
    }
    if (blocks_changed) reindex_block_users(doc);
}

}  // namespace cad::core
