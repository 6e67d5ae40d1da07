// Entity records of the DXF writer for text, block references, attribute definitions,
// hatches, tolerances, multileaders, tables, viewports and underlays. Where standard
// codes cannot hold a field, it travels in the writer's own record data.
#include <algorithm>
#include <cmath>

#include "cad/core/text_case.h"
#include "cad/geom/hatch_pattern.h"
#include "entity_fields.h"
#include "reference_clip.h"
#include "writer_context.h"

namespace cad::dxf::detail {

using namespace cad::core;

namespace {

// The attribute takes its handle from the shared counter, names the INSERT (`insert`) as its owner
// and reuses the insert's common properties. No entity tail is written here, so the insert's
// extended data is not repeated on each attribute.
void write_attrib(EntityWriteContext& ctx, const EntityProperties& p, std::uint64_t insert,
                  const AttributeRef& a) {
    auto& out = ctx.out;
    write_entity_head(ctx, "ATTRIB", p, ctx.take_handle(), insert);
    out.text(100, "AcDbText");
    point3(out, 10, a.position);
    out.real(40, a.height);
    out.escaped(1, a.value);
    // Zero is the format's default for rotation and generation flags, so both groups are left out
    // then.
    if (a.rotation != 0) out.degrees(50, a.rotation);
    if (a.generation_flags != 0) out.integer(71, a.generation_flags);
    // This marker opens a second subclass. Group codes are read relative to the marker before
    // them, so the tag and its flags must stay below it and the text geometry above it.
    out.text(100, "AcDbAttribute");
    out.integer(280, 0);
    out.escaped(2, a.tag);
    out.integer(70, a.flags);
}

}  // namespace

// The shape shared by the entity writers here: head with the common properties, body from the
// schema's field list, then the tail, which must come last because extended data closes the
// record. Only the record name depends on the text, MTEXT or TEXT; the body comes from the same
// schema call.
void write_text(EntityWriteContext& ctx, const TextEntity& e, std::uint64_t handle) {
    write_entity_head(ctx, is_multiline_text(e) ? "MTEXT" : "TEXT", e.props, handle,
                      entity_owner(ctx, e.props));
    write_schema_fields(ctx.out, e);
    write_entity_tail(ctx, e.props);
}

// Writes the INSERT, then its attributes and their end mark as separate records that name `handle`
// as owner. The handles of a clip are settled before the head, because the head has to name the
// extension dictionary.
void write_insert(EntityWriteContext& ctx, const BlockEntity& e, std::uint64_t handle) {
    auto& out = ctx.out;
    // Stays empty when no lookup is set or the drawing lacks the block; both the clip test and the
    // clip writer are given it in that state.
    const std::optional<Point3D> base =
        ctx.block_base_point ? ctx.block_base_point(e.name) : std::nullopt;
    std::optional<ReferenceClipHandles> clip;
    if (ctx.owned_objects && writes_reference_clip(e, base)) {
        // Braced initialisers run left to right, so the members get consecutive handles in
        // declaration order: a counter at 100 gives 100, 101 and 102 and stands at 103 for the
        // next record.
        clip = ReferenceClipHandles{ctx.take_handle(), ctx.take_handle(), ctx.take_handle()};
    }
    write_entity_head(ctx, "INSERT", e.props, handle, entity_owner(ctx, e.props),
                      clip ? clip->extension_dictionary : 0);
    // The clip's objects go to the separate `owned_objects` output, so they do not break into the
    // INSERT record begun in `out`. The pointer is known to be set, since `clip` is filled only
    // when it is.
    if (clip) write_reference_clip(*ctx.owned_objects, e, base, handle, *clip);
    write_schema_fields(out, e);
    // A plain reference is one row by one column, the default, so the array groups appear only
    // when either count exceeds 1. Columns go under 70 and 44, rows under 71 and 45.
    if (const core::RareBlockFields& a = e.rare(); a.row_count > 1 || a.column_count > 1) {
        out.integer(70, a.column_count);
        out.integer(71, a.row_count);
        out.real(44, a.column_spacing);
        out.real(45, a.row_spacing);
    }
    // The INSERT has to be closed here: the next thing written is the (0, name) pair of an ATTRIB,
    // which starts a new record.
    write_entity_tail(ctx, e.props);
    if (e.attributes.empty()) return;
    for (const auto& a : e.attributes) write_attrib(ctx, e.props, handle, a);
    // SEQEND ends the attribute list and takes its handle after all the attributes. An insert
    // without attributes returns above and gets none.
    write_entity_head(ctx, "SEQEND", e.props, ctx.take_handle(), handle);
}

void write_attdef(EntityWriteContext& ctx, const AttDefEntity& e, std::uint64_t handle) {
    write_entity_head(ctx, "ATTDEF", e.props, handle, entity_owner(ctx, e.props));
    write_schema_fields(ctx.out, e);
    write_entity_tail(ctx, e.props);
}

namespace {

// One gradient stop: its position from 0 to 1, then its colour, under 63 for an index or 421 for a
// true colour. A colour of another kind writes the position alone.
void write_gradient_color(DxfOutput& out, double value, const core::Color& c) {
    out.real(463, value);
    if (c.kind == core::Color::Kind::Aci) {
        out.integer(63, c.index);
    } else if (c.kind == core::Color::Kind::Rgb) {
        // Red is in the high byte: 255, 128, 0 gives 16711680 + 32768 + 0 = 16744448.
        out.integer(421, (std::int64_t{c.r} << 16) | (std::int64_t{c.g} << 8) | c.b);
    }
}

void write_gradient(DxfOutput& out, const core::HatchGradient& g) {
    out.integer(450, 1);
    out.integer(451, 0);
    // Written with real(), not degrees(), so the angle goes out in the record's own unit, unlike
    // the pattern line angles under 53.
    out.real(460, g.angle);
    out.real(461, g.shift);
    out.integer(452, g.one_color ? 1 : 0);
    out.real(462, g.tint);
    // The count of stops has to match the two calls below; a one-colour gradient writes both as
    // well.
    out.integer(453, 2);
    write_gradient_color(out, 0.0, g.color1);
    write_gradient_color(out, 1.0, g.color2);
    out.text(470, g.name);
}

// Polyline paths derived from the loops; the outer boundary is marked external and the islands
// directly inside it outermost, which is what the outer and ignore styles keep.
void write_derived_paths(DxfOutput& out, const Hatch& e,
                         const std::vector<std::vector<std::uint64_t>>& sources) {
    out.integer(91, static_cast<std::int64_t>(e.boundaries.size()));
    const auto depths = geom::loop_depths(e.boundaries);
    for (std::size_t i = 0; i < e.boundaries.size(); ++i) {
        const auto& loop = e.boundaries[i];
        // `sources` may be empty or shorter than the boundaries, so the index is tested first. A
        // loop without objects still writes its count, as 0.
        const bool linked = i < sources.size() && !sources[i].empty();
        // 6 is polyline (2) plus derived (4). Depth 0 adds external (1) for 7, depth 1 adds
        // outermost (16) for 22, and deeper loops stay at 6.
        out.integer(92, 6 | (depths[i] == 0 ? 1 : 0) | (depths[i] == 1 ? 16 : 0));
        // No bulges (72 is 0) and closed (73 is 1), so each vertex is a bare point under 10, with
        // no 42 after it.
        out.integer(72, 0);
        out.integer(73, 1);
        out.integer(93, static_cast<std::int64_t>(loop.size()));
        for (const auto& p : loop) out.point(10, p.x, p.y);
        out.integer(97, linked ? static_cast<std::int64_t>(sources[i].size()) : 0);
        if (linked) {
            for (std::uint64_t h : sources[i]) out.handle(330, h);
        }
    }
}

}  // namespace

// The schema prints the fixed fields in order and calls back with a group code where a part of
// variable length belongs: 71 for the boundary paths, 78 for the pattern lines, 450 for the
// gradient. Both kinds of path, kept and derived, end with the handles of the objects they follow.
void write_hatch(EntityWriteContext& ctx, const Hatch& e, std::uint64_t handle) {
    auto& out = ctx.out;
    write_entity_head(ctx, "HATCH", e.props, handle, entity_owner(ctx, e.props));
    const bool solid = to_upper_unicode(e.pattern_name) == "SOLID";
    // An associative hatch names the objects each loop follows.
    const auto sources = e.associative && ctx.hatch_sources
                             ? ctx.hatch_sources(e)
                             : std::vector<std::vector<std::uint64_t>>{};
    // Writes the 97 count and its 330 handles for one loop. The index is signed, and a negative or
    // too large one counts as a loop with no objects and writes 97 as 0.
    auto write_sources = [&](std::int64_t loop) {
        const bool linked = loop >= 0 && static_cast<std::size_t>(loop) < sources.size() &&
                            !sources[static_cast<std::size_t>(loop)].empty();
        // The fallback 0 is not used as an index: `at` is read only when `linked` holds, so an
        // empty `sources` is never accessed.
        const std::size_t at = linked ? static_cast<std::size_t>(loop) : 0;
        out.integer(97, linked ? static_cast<std::int64_t>(sources[at].size()) : 0);
        if (linked) {
            for (std::uint64_t h : sources[at]) out.handle(330, h);
        }
    };
    auto write_paths = [&] {
        // The flag follows the objects found, not `e.associative`: an associative hatch with none
        // of its boundary objects written goes out as 0.
        out.integer(71, sources.empty() ? 0 : 1);
        if (const HatchAsRead* kept = ctx.hatch_as_read ? ctx.hatch_as_read(e) : nullptr) {
            // A hatch unchanged since it was read: its file's paths, edges and island flags as
            // they were, the loops its style leaves out included.
            out.integer(91, static_cast<std::int64_t>(kept->paths.size()));
            // One cursor is handed from path to path, so the paths have to be walked in their
            // stored order.
            HatchAsRead::Cursor next;
            for (const auto& path : kept->paths) {
                out.integer(92, path.flags);
                // The values are passed on as the text that was kept, without a round trip through
                // numbers that could change their digits.
                kept->for_each_pair(
                    path, next, [&](int code, std::string_view value) { out.text(code, value); });
                // Source handles come from the file now being written, looked up by the path's
                // loop index.
                write_sources(path.loop);
            }
        } else {
            write_derived_paths(out, e, sources);
        }
    };
    write_schema_fields(out, e, [&](std::int32_t code) {
        if (code == 71) {
            write_paths();
        } else if (code == 78 && !solid && !e.pattern_defs.empty()) {
            // Readers rely on the counts: 78 gives the number of pattern lines, and 79 in each
            // line the number of 49 dashes that follow. A solid hatch or one without definitions
            // writes none of this.
            out.integer(78, static_cast<std::int64_t>(e.pattern_defs.size()));
            for (const auto& d : e.pattern_defs) {
                out.degrees(53, d.angle);
                out.real(43, d.base_x);
                out.real(44, d.base_y);
                out.real(45, d.offset_x);
                out.real(46, d.offset_y);
                out.integer(79, static_cast<std::int64_t>(d.dash_offsets.size()));
                for (double dash : d.dash_offsets) out.real(49, dash);
            }
        } else if (code == 450 && e.gradient) {
            write_gradient(out, *e.gradient);
        }
    });
    write_entity_tail(ctx, e.props);
}

void write_tolerance(EntityWriteContext& ctx, const ToleranceEntity& e, std::uint64_t handle) {
    write_entity_head(ctx, "TOLERANCE", e.props, handle, entity_owner(ctx, e.props));
    write_schema_fields(ctx.out, e);
    OwnPairs own;
    own_real(own, e.rotation);
    own_text(own, e.geom_char);
    // Values and datums are both plain strings, so a count before each list tells them apart: two
    // values and one datum give 2, value, value, 1, datum.
    own_int(own, static_cast<std::int64_t>(e.tolerance_values.size()));
    for (const auto& v : e.tolerance_values) own_text(own, v);
    own_int(own, static_cast<std::int64_t>(e.datum_refs.size()));
    for (const auto& d : e.datum_refs) own_text(own, d);
    write_entity_tail(ctx, e.props, own);
}

namespace {

// The context data: the content with its sizes, and each leader's landing, dogleg and line.
void write_mleader_context(EntityWriteContext& ctx, const MLeaderEntity& e) {
    auto& out = ctx.out;
    const auto* text = mleader_text_content(e.content);
    const auto* block = std::get_if<MLeaderContentBlock>(&e.content);
    out.text(300, "CONTEXT_DATA{");
    out.real(40, 1);
    // Content that is neither text nor a block puts the base at the origin, and 290 and 296 below
    // are both 0.
    Point3D base = text ? text->position : block ? block->insertion_point : Point3D{};
    point3(out, 10, base);
    out.real(41, e.style.text_height);
    out.real(140, e.style.arrow_size);
    out.real(145, e.style.landing_gap);
    out.integer(174, 1);
    out.integer(175, 1);
    out.integer(176, 0);
    out.integer(177, 0);
    out.integer(290, text ? 1 : 0);
    if (text) {
        out.escaped(304, text->text);
        out.point(11, 0, 0, 1);
        // The text style is given as a null handle here; its name travels in the own data that
        // write_mleader adds.
        out.handle(340, 0);
        point3(out, 12, text->position);
        out.point(13, 1, 0, 0);
        out.real(42, text->rotation);
        out.real(43, text->reference_width);
        out.real(44, 0);
        out.real(45, 1);
        out.integer(170, 1);
        out.integer(90, 0);
        out.integer(171, 1);
        out.integer(172, 5);
        out.real(141, 0);
        out.real(142, 0);
        out.real(143, 0);
        out.integer(173, 0);
        out.integer(91, 0);
        out.integer(92, 0);
        out.integer(291, 0);
        out.integer(292, 0);
        out.integer(293, 0);
        out.real(144, 0);
        out.real(145, 0);
        out.integer(294, 0);
    }
    out.integer(296, block ? 1 : 0);
    if (block) {
        // The handle is 0 when there is no lookup or the block is not written; the block's name is
        // still kept in the own data.
        out.handle(341, ctx.block_record ? ctx.block_record(block->block_name) : 0);
        out.point(14, 0, 0, 1);
        point3(out, 15, block->insertion_point);
        out.point(16, block->scale, block->scale, block->scale);
        out.real(46, block->rotation);
        out.integer(93, 0);
    }
    // The content's plane is the world XY plane: origin, X axis, Y axis.
    out.point(110, 0, 0, 0);
    out.point(111, 1, 0, 0);
    out.point(112, 0, 1, 0);
    out.integer(297, 0);
    for (std::size_t i = 0; i < e.leaders.size(); ++i) {
        const auto& l = e.leaders[i];
        // The path from the arrowhead. Where it ends in the dogleg, the record gives the dogleg
        // as the landing point (10) with the dogleg's vector and length instead.
        std::vector<Point3D> path{l.arrow_head_position};
        for (std::size_t k = 0; k < l.vertices.size(); ++k) {
            // Vertices may begin with the arrowhead itself; it is already in `path`, and a second
            // copy would give the line a step of zero length.
            if (k == 0 && l.vertices[0] == l.arrow_head_position) continue;
            path.push_back(l.vertices[k]);
        }
        // The last step is the dogleg only where it runs the dogleg's length along its vector.
        const double len = e.style.dogleg_length;
        // With a length of 2 and vector (1, 0), a last step from (5, 5) to (7, 5) leaves 7 - 5 - 2
        // = 0 and counts as the dogleg. Only x and y are compared, and the tolerance grows with
        // lengths above 1. The size test comes first because the step needs two points.
        const bool dogleg =
            l.has_dogleg && len > 0 && path.size() >= 2 &&
            std::hypot(path.back().x - path[path.size() - 2].x - l.dogleg_vector.x * len,
                       path.back().y - path[path.size() - 2].y - l.dogleg_vector.y * len) <=
                1e-6 * std::max(1.0, len);
        // For the path (0, 0), (5, 5), (7, 5) this drops (7, 5), the landing becomes (5, 5), and
        // the line below keeps only (0, 0).
        if (dogleg) path.pop_back();
        const Point3D landing = path.back();
        // The landing is already given under 10 of the leader, so the line omits it. A path of one
        // point keeps it, so that the line is never empty.
        if (path.size() > 1) path.pop_back();
        out.text(302, "LEADER{");
        out.integer(290, 1);
        out.integer(291, dogleg ? 1 : 0);
        point3(out, 10, landing);
        out.point(11, l.dogleg_vector.x, l.dogleg_vector.y, 0);
        out.integer(90, static_cast<std::int64_t>(i));
        out.real(40, dogleg ? e.style.dogleg_length : 0.0);
        // The line is nested in the leader: 305 closes it and 303 closes the leader, so the two
        // have to stay in this order.
        out.text(304, "LEADER_LINE{");
        for (const auto& v : path) point3(out, 10, v);
        out.integer(91, static_cast<std::int64_t>(i));
        out.text(305, "}");
        out.integer(271, 0);
        out.text(303, "}");
    }
    out.integer(272, 9);
    out.integer(273, 9);
    out.text(301, "}");
}

// The block's attribute values where other programs read them: each with the handle of the
// definition it fills, its place in the record's list and its width.
void write_mleader_attributes(EntityWriteContext& ctx, const MLeaderEntity& e) {
    const auto* block = std::get_if<MLeaderContentBlock>(&e.content);
    if (!block || !ctx.attdef_handle) return;
    for (std::size_t i = 0; i < block->attributes.size(); ++i) {
        const auto& [tag, value] = block->attributes[i];
        const std::uint64_t attdef = ctx.attdef_handle(block->block_name, tag);
        // A value without a definition in the file is left out, but 177 still gives the place in
        // the full list: if the second of three is missing, 0 and 2 are written. The own data of
        // write_mleader keeps every value.
        if (attdef == 0) continue;
        ctx.out.handle(330, attdef);
        ctx.out.integer(177, static_cast<std::int64_t>(i));
        ctx.out.real(44, 1.0);
        ctx.out.escaped(302, value);
    }
}

}  // namespace

// Writes the leader twice: the standard groups through the schema, and an own record with the
// fields as the kernel holds them, such as vertices before the landing and dogleg are split off.
void write_mleader(EntityWriteContext& ctx, const MLeaderEntity& e, std::uint64_t handle) {
    write_entity_head(ctx, schema_dxf_name(e), e.props, handle, entity_owner(ctx, e.props));
    // Code 300 asks for the context data; any other callback code is answered with the block
    // attributes.
    write_schema_fields(ctx.out, e, [&](std::int32_t code) {
        if (code == 300)
            write_mleader_context(ctx, e);
        else
            write_mleader_attributes(ctx, e);
    });
    const auto* text = mleader_text_content(e.content);
    const auto* block = std::get_if<MLeaderContentBlock>(&e.content);

    // The exact record: style, content and each leader's own vertices.
    OwnPairs own;
    // The own values carry no names, only their order, so a reader has to take them in this same
    // sequence. Inserting or moving one would shift the meaning of all that follow.
    own_text(own, e.style.name);
    own_text(own, e.style.text_style);
    own_real(own, e.style.text_height);
    own_real(own, e.style.arrow_size);
    own_real(own, e.style.landing_gap);
    own_real(own, e.style.dogleg_length);
    own_int(own, static_cast<std::int64_t>(e.style.content_type));
    // The index of the content alternative tells a reader which layout comes next: six entries for
    // text, four for a block, counting a point as one, or none.
    own_int(own, static_cast<std::int64_t>(e.content.index()));
    if (text) {
        own_text(own, text->text);
        own_point(own, text->position);
        own_real(own, text->height);
        own_real(own, text->rotation);
        own_real(own, text->reference_width);
        own_text(own, text->style_name);
    } else if (block) {
        own_text(own, block->block_name);
        own_point(own, block->insertion_point);
        own_real(own, block->scale);
        own_real(own, block->rotation);
    }
    own_int(own, static_cast<std::int64_t>(e.leaders.size()));
    for (const auto& l : e.leaders) {
        own_point(own, l.arrow_head_position);
        own_int(own, l.has_dogleg ? 1 : 0);
        own_real(own, l.dogleg_vector.x);
        own_real(own, l.dogleg_vector.y);
        own_int(own, static_cast<std::int64_t>(l.vertices.size()));
        for (const auto& v : l.vertices) own_point(own, v);
    }
    // Last, so that records written before they were kept still read.
    if (block && !block->attributes.empty()) {
        // The count is written only when there are attributes, so the record simply ends after the
        // leaders when there are none.
        own_int(own, static_cast<std::int64_t>(block->attributes.size()));
        for (const auto& [tag, value] : block->attributes) {
            own_text(own, tag);
            own_text(own, value);
        }
    }
    write_entity_tail(ctx, e.props, own);
}

// Tables have no simple standard record: the grid and cell texts travel in the writer's own
// record data of a TABLE entity that other readers keep without drawing it.
void write_table(EntityWriteContext& ctx, const TableEntity& e, std::uint64_t handle) {
    write_entity_head(ctx, "ACAD_TABLE", e.props, handle, entity_owner(ctx, e.props));
    write_schema_fields(ctx.out, e);
    OwnPairs own;
    own_real(own, e.position.x);
    own_real(own, e.position.y);
    own_int(own, e.rows);
    own_int(own, e.cols);
    own_text(own, e.style.name);
    own_real(own, e.style.header_row_height);
    own_real(own, e.style.data_row_height);
    own_real(own, e.style.border_lineweight);
    own_text(own, e.style.text_style);
    own_int(own, static_cast<std::int64_t>(e.style.column_widths.size()));
    for (double w : e.style.column_widths) own_real(own, w);
    own_int(own, static_cast<std::int64_t>(e.cells.size()));
    for (const auto& row : e.cells) {
        // Each row gives its own cell count, so rows of unequal length, or a grid that differs
        // from `rows` and `cols`, can still be split correctly.
        own_int(own, static_cast<std::int64_t>(row.size()));
        for (const auto& cell : row) {
            own_text(own, cell.text);
            own_int(own, cell.merged ? 1 : 0);
            // A cell without a merge source writes -1 twice, which keeps six values for every
            // cell.
            own_int(own, cell.merge_src ? cell.merge_src->first : -1);
            own_int(own, cell.merge_src ? cell.merge_src->second : -1);
            own_text(own, cell.text_style);
            own_real(own, cell.text_height);
        }
    }
    write_entity_tail(ctx, e.props, own);
}

void write_viewport(EntityWriteContext& ctx, const ViewportEntity& e, std::uint64_t handle) {
    auto& out = ctx.out;
    write_entity_head(ctx, "VIEWPORT", e.props, handle, entity_owner(ctx, e.props));
    write_schema_fields(out, e, [&](std::int32_t code) {
        if (code != 331 || !ctx.layer_handle) return;
        for (const auto& id : e.frozen_layers) {
            // A layer that is not written has handle 0 and is skipped, since a 330-style reference
            // to it would name nothing.
            if (const auto h = ctx.layer_handle(id)) out.handle(331, h);
        }
    });
    OwnPairs own;
    own_point(own, e.view_center);
    own_int(own, e.locked ? 1 : 0);
    own_int(own, e.viewport_on ? 1 : 0);
    // -1 stands for a value that is not set.
    own_int(own, e.circle_sides ? static_cast<std::int64_t>(*e.circle_sides) : -1);
    own_real(own, e.scale_factor);
    // The flag tells a scale that is not set from one that is set to an empty string, as both
    // write the same text next.
    own_int(own, e.standard_scale ? 1 : 0);
    own_text(own, e.standard_scale.value_or(""));
    // The frozen layers travel as the standard 331 handles: a layer's id lives only as long as
    // the open drawing, so ids written here would name no layer when the file is read again.
    own_int(own, 0);
    // The status as it is kept: the standard 68 gives a viewport that is on a place in the stack
    // even when it has none here.
    own_int(own, e.status);
    write_entity_tail(ctx, e.props, own);
}

void write_underlay(EntityWriteContext& ctx, const UnderlayEntity& e, std::uint64_t handle) {
    auto& out = ctx.out;
    write_entity_head(ctx, schema_dxf_name(e), e.props, handle, entity_owner(ctx, e.props));
    write_schema_fields(out, e, [&](std::int32_t code) {
        if (code == 340) {
            // Handle 0 is written when no lookup is set.
            out.handle(340, ctx.underlay_definition ? ctx.underlay_definition(e) : 0);
        } else {
            // Any other callback code writes the clip outline, one point under 11 for each corner
            // and nothing when it is empty.
            for (const auto& p : e.clip_boundary) out.point(11, p.x, p.y);
        }
    });
    OwnPairs own;
    // The entity's standard groups refer to the definition by handle; the own data also keeps the
    // path on the entity itself.
    own_text(own, e.path);
    write_entity_tail(ctx, e.props, own);
}

}  // namespace cad::dxf::detail
