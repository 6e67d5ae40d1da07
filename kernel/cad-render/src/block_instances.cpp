// Block references as instances in the compact list: a block's members are written once per
// look (the layer, colour and linetype that layer-0 and ByBlock members take from a reference),
// nested references are flattened into instances of the innermost contents, and each placement
// is one record with a 2D transform. References whose expansion cannot be reproduced by a
// transform of the content are left to the caller, which expands them.
#include "block_instances.h"

#include <algorithm>
#include <cmath>

#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "uuid_text.h"

namespace cad::render {

using namespace cad::core;

namespace {

// Members whose expanded item a transform of their compact record reproduces exactly.
bool instanceable_member(const Entity& e) {
    if (!has_compact_record(e)) return false;
    if (const auto* t = entity_if<TextEntity>(&e)) return !t->rare().first_alignment_point;
    // Directions keep their length through a transform; the compact record has no third axis.
    if (const auto* x = entity_if<XLine>(&e)) return x->direction.z == 0;
    if (const auto* r = entity_if<Ray>(&e)) return r->direction.z == 0;
    return true;
}

// A rotation with one scale, no mirror and nothing from the third axis: circles stay circles,
// texts keep their proportions, and dash lengths (in drawing units) are the expansion's only
// when the scale is 1.
bool similar_placement(const Matrix4& mat, bool dashed) {
    const auto& m = mat.m;
    if (m[0][2] != 0 || m[1][2] != 0) return false;
    if (!std::isfinite(m[0][3]) || !std::isfinite(m[1][3])) return false;
    const double s = std::hypot(m[0][0], m[1][0]);
    if (!std::isfinite(s) || !(s > 1e-12)) return false;
    const double tol = 1e-9 * s;
    if (std::abs(m[0][0] - m[1][1]) > tol || std::abs(m[0][1] + m[1][0]) > tol) return false;
    return !dashed || std::abs(s - 1) <= 1e-9;
}

bool has_visible_attribute(const BlockEntity& ref) {
    return std::any_of(ref.attributes.begin(), ref.attributes.end(),
                       [](const AttributeRef& a) { return !(a.flags & 1); });
}

}  // namespace

const ReferenceInstancer::Layout& ReferenceInstancer::layout_for(const BlockDefinition& def,
                                                                 const EntityProperties& look) {
    key_.assign(def.name);
    key_.push_back('\0');
    key_.append(reinterpret_cast<const char*>(look.layer.bytes.data()), look.layer.bytes.size());
    const char c[] = {static_cast<char>(look.color.kind),  static_cast<char>(look.color.r),
                      static_cast<char>(look.color.g),     static_cast<char>(look.color.b),
                      static_cast<char>(look.color.index), static_cast<char>(look.linetype)};
    key_.append(c, sizeof c);
    key_.append(look.rare().linetype_name);
    auto [it, added] = layouts_.try_emplace(key_);
    Layout& layout = it->second;
    if (!added) return layout;

    constexpr std::uint32_t no_run = 0xffffffffu;
    std::uint32_t run = no_run;
    const std::vector<std::uint32_t>* shown = ctx_.visible_positions(def.name);
    for (std::size_t pos = 0; pos < def.entity_ids.size(); ++pos) {
        if (shown && std::find(shown->begin(), shown->end(), pos) == shown->end()) continue;
        const Entity* source = get_entity(ctx_.doc(), def.entity_ids[pos]);
        if (!source) continue;
        const EntityProperties& sp = entity_props(*source);
        if (!sp.visible || !ctx_.layer_shown(sp.layer)) continue;
        Entity copy = *source;
        EntityProperties& cp = entity_props(copy);
        take_reference_look(ctx_, cp, look);
        if (!cp.visible || !ctx_.layer_shown(cp.layer)) continue;
        if (auto* nested = entity_if<BlockEntity>(&copy)) {
            // A nested reference's attributes stand where its outer block put them, which
            // no content transform gives.
            if (has_visible_attribute(*nested)) {
                layout.ok = false;
                return layout;
            }
            layout.runs.push_back(kNestedEntry + static_cast<std::uint32_t>(layout.nested.size()));
            layout.nested.push_back(std::move(*nested));
            run = no_run;
            continue;
        }
        if (!instanceable_member(copy)) {
            layout.ok = false;
            return layout;
        }
        if (run == no_run) {
            run = static_cast<std::uint32_t>(contents_.size());
            contents_.emplace_back().index = run;
            layout.runs.push_back(run);
        }
        Content& content = contents_[run];
        content.dashed = content.dashed || !ctx_.linetype_pattern(cp).empty();
        content.members.push_back(std::move(copy));
    }
    return layout;
}

bool ReferenceInstancer::plan(const BlockEntity& ref, int depth, const Matrix4& parent,
                              const std::string& path) {
    // The expansion's budget, spent the same way: one for the reference, one for each further
    // array cell, one for each item.
    if (depth > kMaxReferenceDepth) return true;
    ++cost_;
    const BlockDefinition* def = ctx_.block(ref.name);
    if (!def) return true;
    if (ref.rare().clip_boundary.size() >= 2 && ref.rare().clip_enabled) return false;
    const Layout& layout = layout_for(*def, ref.props);
    if (!layout.ok) return false;

    const Matrix4 m = mat4_multiply(parent, block_reference_matrix(ref, def->base_point));
    const int rows = std::max(ref.rare().row_count, 1), cols = std::max(ref.rare().column_count, 1);
    const bool array = ref.rare().row_count > 1 || ref.rare().column_count > 1;
    const UuidText id = uuid_text(ref.props.id.bytes);
    // Every further cell costs one: an array bigger than what is left is the expansion's.
    if (static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols) > ctx_.expansion_left())
        return false;
    std::uint64_t attributes = 0;
    if (depth == 0) {
        for (const AttributeRef& a : ref.attributes) attributes += (a.flags & 1) ? 0 : 1;
    }
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            if (row > 0 || col > 0) ++cost_;
            // Past the budget the expansion shows what fits; that is the caller's to do.
            if (cost_ > ctx_.expansion_left()) return false;
            const Point3D t = array_cell_offset(ref, row, col);
            const Matrix4 cell = mat4_multiply(Matrix4::translation(t.x, t.y, 0), m);
            std::string suffix;
            if (array) {
                suffix.push_back('-');
                suffix.append(std::to_string(row));
                suffix.push_back('-');
                suffix.append(std::to_string(col));
            }
            for (const std::uint32_t entry : layout.runs) {
                if (entry >= kNestedEntry) {
                    std::string inner = path;
                    inner.append(id.view());
                    inner.append(suffix);
                    inner.push_back(':');
                    if (!plan(layout.nested[entry - kNestedEntry], depth + 1, cell, inner))
                        return false;
                    continue;
                }
                const Content& content = contents_[entry];
                if (!similar_placement(cell, content.dashed)) return false;
                const auto& c = cell.m;
                placements_.push_back({entry,
                                       {c[0][0], c[1][0], c[0][1], c[1][1], c[0][3], c[1][3]},
                                       path,
                                       ref.props.id,
                                       suffix,
                                       row,
                                       col});
                cost_ += content.members.size();
            }
            if (attributes > 0) {
                cost_ += attributes;
                placements_.push_back({kAttributesOf, {}, path, ref.props.id, suffix, row, col});
            }
        }
    }
    return true;
}

void ReferenceInstancer::write_instance(const BlockEntity& top, const Placement& p) {
    Content& content = contents_[p.content];
    if (!content.written) {
        w_.add_content(content.index, static_cast<std::uint32_t>(content.members.size()));
        for (const Entity& member : content.members) write_compact_record(ctx_, member, w_);
        content.written = true;
    }
    std::vector<double>& floats = w_.floats();
    const std::size_t first = floats.size();
    floats.insert(floats.end(), p.m.begin(), p.m.end());
    const std::uint32_t insert = p.insert == top.props.id
                                     ? compact::kSameAsRecordId
                                     : w_.owned_string(uuid_text(p.insert.bytes).view());
    w_.add_record({compact::kInstanceKind | compact::kVisible, static_cast<std::uint32_t>(first), 6,
                   content.index, insert, w_.owned_string(p.path), w_.owned_string(p.suffix), 0},
                  uuid_text(top.props.id.bytes).view());
}

bool ReferenceInstancer::write(const BlockEntity& ref) {
    placements_.clear();
    cost_ = 0;
    if (!plan(ref, 0, Matrix4::identity(), std::string())) return false;
    if (!ctx_.spend_expansion(cost_)) return false;
    for (const Placement& p : placements_) {
        if (p.content == kAttributesOf)
            emit_reference_attributes(ctx_, ref, p.row, p.col, items_);
        else
            write_instance(ref, p);
    }
    return true;
}

}  // namespace cad::render
