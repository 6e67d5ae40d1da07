// What a block reference shows: its block's members, cell by cell for an array, copied onto the
// reference's layer and colour where they say so, placed by the reference's transform, and one
// text per visible attribute.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "block_instances.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/render/entity_json.h"
#include "uuid_text.h"

namespace cad::render {

using namespace cad::core;

// Turns the cell's step by the reference's rotation. With column spacing 10 and row spacing 5, row
// 1 and column 2 give (20, 5) unrotated and (-5, 20) at a quarter turn. Cell 0, 0 always has
// offset zero when the spacings are finite.
Point3D array_cell_offset(const BlockEntity& insert, int row, int col) {
    const double r = insert.rotation;
    return {std::cos(r) * col * insert.rare().column_spacing -
                std::sin(r) * row * insert.rare().row_spacing,
            std::sin(r) * col * insert.rare().column_spacing +
                std::cos(r) * row * insert.rare().row_spacing,
            0};
}

namespace {

// Colour index 0 means the same as the by-block kind, so both take the reference's colour.
bool takes_block_color(const Color& c) {
    return c.kind == Color::Kind::ByBlock || (c.kind == Color::Kind::Aci && c.index == 0);
}

// Row 1, column 2 appends "-1-2".
void append_cell_suffix(std::string& s, int row, int col) {
    s.push_back('-');
    s.append(std::to_string(row));
    s.push_back('-');
    s.append(std::to_string(col));
}

// Walks a reference and whatever is nested in it. With a sink it builds and hands out items;
// without one it just spends the context's expansion allowance. The item, the id and the copies
// are working storage used again for each member, so a sink must take what it needs during the
// call.
class Expander {
public:
    Expander(const DrawingContext& ctx, ItemSink* sink) : ctx_(ctx), sink_(sink) {}

    // `path`: the ids (with cell suffixes) of the outer references, each followed by ':'.
    void expand(const BlockEntity& insert, int depth, const Matrix4& parent,
                const std::string& path) {
        // The depth limit ends blocks that contain themselves and keeps `depth` a valid index into
        // copies_. It is tested first, so a reference nested too deeply spends nothing.
        if (depth > kMaxReferenceDepth || !ctx_.spend_expansion()) return;
        const BlockDefinition* def = ctx_.block(insert.name);
        if (!def) return;
        // The reference's own placement applies first and the parent's after it, so a nested block
        // lands where its outer reference puts it.
        const Matrix4 m = mat4_multiply(parent, block_reference_matrix(insert, def->base_point));
        // A count of zero or below still shows one cell. `array` looks at the stored counts, so a
        // plain reference gets no cell suffix in its ids.
        const int rows = std::max(insert.rare().row_count, 1),
                  cols = std::max(insert.rare().column_count, 1);
        const bool array = insert.rare().row_count > 1 || insert.rare().column_count > 1;
        // Holds positions in the block's member list, not ids. A null pointer means that no member
        // is held back.
        const std::vector<std::uint32_t>* shown = ctx_.visible_positions(def->name);
        const UuidText insert_id = uuid_text(insert.props.id.bytes);

        TextBuffer clip;
        // Made once for the reference and shared by the members and attributes of all its cells.
        // When only counting, or with fewer than two points or the clip switched off, it stays
        // empty, and an empty clip writes no key.
        if (sink_ && insert.rare().clip_boundary.size() >= 2 && insert.rare().clip_enabled) {
            JsonWriter w(clip);
            w.begin_object().field("inverted", insert.rare().clip_inverted);
            w.key("type").string(insert.rare().clip_boundary.size() == 4 ? "rectangular"
                                                                         : "polygonal");
            w.key("vertices").begin_array();
            for (const Point3D& p : insert.rare().clip_boundary) {
                w.begin_object().field("x", p.x).field("y", p.y).end_object();
            }
            w.end_array().end_object();
        }

        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < cols; ++col) {
                // The first cell was paid for on entering expand(); each further one is paid for
                // here, so even an array of an empty block uses up the allowance and ends.
                if ((row > 0 || col > 0) && !ctx_.spend_expansion()) return;
                const Point3D t = array_cell_offset(insert, row, col);
                const Matrix4 cell = mat4_multiply(Matrix4::translation(t.x, t.y, 0), m);
                // Counting names nothing: the paths are only made for items.
                std::string cell_path, suffix;
                if (sink_) {
                    cell_path = path;
                    cell_path.append(insert_id.view());
                    const std::size_t id_end = cell_path.size();
                    if (array) append_cell_suffix(cell_path, row, col);
                    // The suffix is kept apart from the path because an item's id carries it at
                    // the very end, behind the member's own id.
                    suffix = cell_path.substr(id_end);
                }

                for (std::size_t pos = 0; pos < def->entity_ids.size(); ++pos) {
                    // Once the expansion is cut, the remaining members, cells and attributes of
                    // this reference are dropped, and each outer reference stops at its own next
                    // check.
                    if (ctx_.expansion_cut()) return;
                    if (shown && std::find(shown->begin(), shown->end(), pos) == shown->end()) {
                        continue;
                    }
                    member(insert, *def, def->entity_ids[pos], depth, cell, cell_path, suffix,
                           insert_id, clip);
                }
                // An attribute is stored where it stands in the space that holds the
                // reference: only the array cell's offset and any outer reference place it.
                const Matrix4 outer = mat4_multiply(Matrix4::translation(t.x, t.y, 0), parent);
                for (const AttributeRef& a : insert.attributes) {
                    // Bit 1 marks an invisible attribute, which is skipped before anything is
                    // spent on it.
                    if (a.flags & 1) continue;
                    if (!ctx_.spend_expansion()) return;
                    attribute(insert, a, outer, path, insert_id, suffix, clip);
                }
            }
        }
    }

    // The attributes of one cell without the block's members, for a reference that stands directly
    // in the drawing. The path is empty and the suffix is made as in expand(), so the ids come out
    // the same both ways. It spends nothing of the allowance.
    void attributes_of_cell(const BlockEntity& insert, int row, int col) {
        const bool array = insert.rare().row_count > 1 || insert.rare().column_count > 1;
        std::string suffix;
        if (array) append_cell_suffix(suffix, row, col);
        const Point3D t = array_cell_offset(insert, row, col);
        const Matrix4 outer = Matrix4::translation(t.x, t.y, 0);
        const UuidText insert_id = uuid_text(insert.props.id.bytes);
        const TextBuffer no_clip;
        for (const AttributeRef& a : insert.attributes) {
            if (!(a.flags & 1))
                attribute(insert, a, outer, std::string(), insert_id, suffix, no_clip);
        }
    }

private:
    void member(const BlockEntity& insert, const BlockDefinition&, const EntityId& id, int depth,
                const Matrix4& cell, const std::string& cell_path, const std::string& suffix,
                const UuidText& insert_id, const TextBuffer& clip) {
        const Entity* source = get_entity(ctx_.doc(), id);
        // A block may list an id the document does not hold; such a member is passed over.
        if (!source) return;
        const EntityProperties& sp = entity_props(*source);
        // Tests the member's own layer, before the reference has a say. The layer it takes over is
        // tested later, and both must be shown for the member to appear.
        if (!sp.visible || !ctx_.layer_shown(sp.layer)) return;
        // Counting only: a member that places nothing further costs one item if its layer
        // through the reference is shown; nothing of it need be copied.
        if (!sink_ && !entity_is<BlockEntity>(*source)) {
            if (ctx_.layer_shown(reference_member_layer(ctx_, sp.layer, insert.props)))
                ctx_.spend_expansion();
            return;
        }

        // The copy lives in a member, one per nesting level, so that each member's copy reuses
        // the storage (names, vertices) the previous member's copy at that level allocated.
        Entity& copy = copies_[static_cast<std::size_t>(depth)];
        copy = *source;
        EntityProperties& cp = entity_props(copy);
        // Comes before the nested case, so that a look passes down level by level: a member on
        // layer "0" inside a nested reference on layer "0" ends up on the outermost reference's
        // layer.
        take_reference_look(ctx_, cp, insert.props);

        if (auto* nested = entity_if<BlockEntity>(&copy)) {
            if (cp.visible && ctx_.layer_shown(cp.layer)) {
                // The colon ends this reference's part of the path, and the nested one appends its
                // own id after it. When counting, no path is built.
                expand(*nested, depth + 1, cell, sink_ ? cell_path + ':' : std::string());
            }
            return;
        }
        // Counting only: what the item would cost is all that is asked.
        if (!sink_) {
            if (cp.visible && ctx_.layer_shown(cp.layer)) ctx_.spend_expansion();
            return;
        }
        transform_entity(copy, cell);
        if (ctx_.mirrtext_off()) {
            // With mirrored text switched off, a negative width factor is made positive and the
            // text turned by half a turn, so its line still runs the same way but its letters are
            // not reversed.
            if (auto* text = entity_if<TextEntity>(&copy); text && text->width_factor < 0) {
                text->width_factor = std::abs(text->width_factor);
                text->rotation += std::numbers::pi;
            }
        }
        // Spending stands last in the condition, so a member that is hidden costs nothing.
        if (!cp.visible || !ctx_.layer_shown(cp.layer) || !ctx_.spend_expansion()) return;

        // The id names the member behind the references that placed it, so that items of two
        // references of one block never share an id in the page's cache.
        id_.assign(cell_path, 0, cell_path.size() - suffix.size());
        id_.push_back(':');
        id_.append(uuid_text(sp.id.bytes).view());
        id_.append(suffix);
        // Holds views of id_, insert_id and clip, so none of them may change until the sink has
        // returned.
        const ReferenceMember shown_by{id_, insert_id.view(), clip.view()};
        // True means the sink has written the entity by itself; otherwise the item is built below.
        if (sink_->entity(ctx_, copy, &shown_by)) return;
        entity_json_value(ctx_, copy, item_);
        // A hatch member's edges, placed as the reference places its loops.
        if (const auto* hatch = entity_if<Hatch>(source); hatch && !item_.find("boundaryEdges")) {
            // Asked of the stored hatch under its own id, because the copy has already been moved.
            // The edges are then mapped by the cell's matrix, and if that fails none are written.
            auto edges = geom::hatch_loop_edges(ctx_.doc(), sp.id, *hatch);
            if (!edges.empty() && geom::map_loop_edges(edges, cell))
                write_boundary_edges(edges, item_);
        }
        // The path id takes the place of the entity's own, which would be shared by each reference
        // to the block.
        item_.set_text("id", id_, false);
        item_.add_text("insert_id", insert_id.view(), false);
        if (!clip.empty()) add_clip(clip);
        sink_->item(item_);
    }

    void attribute(const BlockEntity& insert, const AttributeRef& a, const Matrix4& outer,
                   const std::string& path, const UuidText& insert_id, const std::string& suffix,
                   const TextBuffer& clip) {
        // When counting there is nothing to do here: expand() has already spent for the attribute
        // before the call.
        if (!sink_) return;
        // item_ still holds the fields of whatever was emitted before.
        item_.clear();
        item_.set_geometry_object(false);
        id_ = "attrib-";
        id_.append(path);
        id_.append(insert_id.view());
        id_.append(suffix);
        id_.push_back('-');
        id_.append(a.tag);
        item_.add_text("id", id_, false);
        item_.add_text("type", "Text", false);
        // Layer and colour are the reference's, not taken from the attribute.
        item_.add_text("layer", ctx_.layer_name(insert.props.layer), false);
        const auto hex = hex_color(ctx_.entity_rgb(insert.props));
        item_.add_text("color", std::string_view(hex.data(), hex.size()), false);
        const Point3D at = outer.apply_point(a.position);
        item_.add_real("x", at.x);
        item_.add_real("y", at.y);
        item_.add_text("text", a.value);
        // The length of the matrix's y column is the scale along the text's height: with a scale
        // of 2 a height of 2.5 becomes 5. If the column has collapsed to nearly zero, the stored
        // height is kept instead of a text without height.
        const double ylen = std::hypot(outer.m[0][1], outer.m[1][1]);
        item_.add_real("height", ylen > 1e-9 ? a.height * ylen : a.height);
        // Adds the direction of the matrix's x axis to the attribute's own rotation, in radians.
        item_.add_real("rotation", std::atan2(outer.m[1][0], outer.m[0][0]) + a.rotation);
        // Two mirrorings cancel out: the text is mirrored when exactly one of the generation flag
        // and mirror_x is set.
        const bool mirrored = ((a.generation_flags & 2) != 0) != a.mirror_x;
        item_.add_real("widthFactor", mirrored ? -1.0 : 1.0);
        item_.add_bool("mirrorX", mirrored);
        item_.add_bool("mirrorY", (a.generation_flags & 4) != 0);
        item_.add_int("alignmentH", 0);
        item_.add_int("alignmentV", 0);
        item_.add_bool("isAttrib", true);
        item_.add_text("tag", a.tag);
        item_.add_text("insert_id", insert_id.view(), false);
        if (!clip.empty()) add_clip(clip);
        sink_->item(item_);
    }

    void add_clip(const TextBuffer& clip) {
        JsonWriter w = item_.begin_json("clip_boundary", false);
        // Inserted as ready JSON, so the outline is not written out again for each member.
        w.raw(clip.view());
        item_.end_json();
    }

    const DrawingContext& ctx_;
    ItemSink* sink_;  // none when only counting
    DisplayItem item_;
    std::string id_;
    // One slot for each depth from 0 to kMaxReferenceDepth inclusive, hence the extra one.
    std::vector<Entity> copies_ = std::vector<Entity>(kMaxReferenceDepth + 1);
};

}  // namespace

// The layer is recognised by its name "0", not by its id. A member on another layer keeps it.
LayerId reference_member_layer(const DrawingContext& ctx, LayerId member,
                               const EntityProperties& reference) {
    return ctx.layer_name(member) == "0" ? reference.layer : member;
}

// Changes the member in place. For a nested reference the caller passes one whose own look is
// already resolved; otherwise a by-block value would be handed down unresolved.
void take_reference_look(const DrawingContext& ctx, EntityProperties& member,
                         const EntityProperties& reference) {
    member.layer = reference_member_layer(ctx, member.layer, reference);
    if (takes_block_color(member.color)) member.color = reference.color;
    // A member that names a linetype keeps it, even when its kind says by-block. When it does take
    // over, kind and name go together, so that they cannot disagree.
    if (member.linetype == LineType::ByBlock && member.rare().linetype_name.empty()) {
        member.linetype = reference.linetype;
        member.set_linetype_name(reference.rare().linetype_name);
    }
}

void emit_reference_attributes(const DrawingContext& ctx, const BlockEntity& insert, int row,
                               int col, ItemSink& sink) {
    Expander(ctx, &sink).attributes_of_cell(insert, row, col);
}

void entity_json_with_blocks(const DrawingContext& ctx, const BlockEntity& insert, int depth,
                             const Matrix4& parent, ItemSink& sink) {
    Expander(ctx, &sink).expand(insert, depth, parent, std::string());
}

void count_expansion(const DrawingContext& ctx, const BlockEntity& insert) {
    // Without a sink no item is made; the result is what the walk has spent in the context.
    Expander(ctx, nullptr).expand(insert, 0, Matrix4::identity(), std::string());
}

}  // namespace cad::render
