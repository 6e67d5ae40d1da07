// The direct transforms the page calls without a running command: move, copy, rotate, scale,
// mirror and stretch a list of entities, reorder them and copy one entity's properties onto
// others. Each call is one edit scope, so one undo step.
#include <numbers>

#include <nlohmann/json.hpp>

#include "cad/cmd/command_text.h"
#include "cad/cmd/library_messages.h"
#include "cad/cmd/selection.h"
#include "cad/core/entity_store.h"
#include "cad/edit/arrange.h"
#include "cad/edit/explode.h"
#include "cad/edit/transform.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"
#include "engine_text.h"

namespace cad::wasm {

using core::EntityId;
using core::Point2D;
using nlohmann::json;

namespace {

// A JSON array of ids, or ids separated by commas, spaces or semicolons.
std::vector<EntityId> read_ids(const std::string& text) {
    // The first character after trimming picks the reader: text opening with '[' goes to
    // parse_id_list as JSON, and anything else, an empty text included, is read as typed
    // arguments.
    const std::string_view t = cmd::trim(text);
    if (!t.empty() && t.front() == '[') return parse_id_list(std::string(t));
    core::OrderedIdSet ids;
    cmd::add_selection_from_arguments(t, ids);
    return ids.ids();
}

// Whether the map would carry the listed entities beyond the finite numbers (a scale by 1e308):
// such an edit is refused whole.
bool would_leave_range(const core::Document& doc, const std::vector<EntityId>& ids,
                       const std::optional<cad::edit::PlaneMap>& map) {
    // An empty map answers false, so the caller goes on and the edit function itself has to deal
    // with that case.
    return map && cad::edit::transform_leaves_range(doc, ids, *map);
}

// The library sorts object keys by name, so three moved entities read
// {"command":"MOVE","count":3,"status":"ok"}. The page must go by key, not by position.
std::string counted(const char* command, std::size_t count) {
    return json{{"status", "ok"}, {"command", command}, {"count", count}}.dump();
}

}  // namespace

// Sets the pattern for the transforms below: test the numbers, read the ids, try the map on the
// listed entities, and only then open the edit. A refusal therefore comes before anything has
// changed.
std::string ModifyService::modify_move(const std::string& ids, double from_x, double from_y,
                                       double to_x, double to_y) {
    if (!finite_arguments({from_x, from_y, to_x, to_y}))
        return not_finite_reply(engine_.commands().reply_language(), "MOVE");
    const auto list = read_ids(ids);
    // Finite inputs are not enough: from -1e308 to 1e308 the difference is already infinite. The
    // test sees the same shift the edit will make, so (1, 1) to (4, 5) is tried as (3, 4).
    if (would_leave_range(doc(), list,
                          cad::edit::PlaneMap::translation({to_x - from_x, to_y - from_y})))
        return error_reply(cmd::msg(cmd::MsgId::kTransformOutOfRange, "MOVE"),
                           engine_.commands().reply_language(), "MOVE");
    // The lambda's doc parameter hides the doc() member inside the body, and the value it returns
    // comes out of edit() as n.
    const std::size_t n = engine_.history().edit([&](core::Document& doc) {
        const auto moved = cad::edit::move_entities(doc, list, {from_x, from_y}, {to_x, to_y});
        // Runs inside the same edit on the ids that really moved, so whatever it changes belongs
        // to the same undo step as the move.
        cmd::after_geometry_edit(doc, moved);
        return moved.size();
    });
    // The number reported by move_entities, which need not be the length of the list the page
    // sent.
    return counted("MOVE", n);
}

std::string ModifyService::modify_copy(const std::string& ids, double from_x, double from_y,
                                       double to_x, double to_y) {
    if (!finite_arguments({from_x, from_y, to_x, to_y}))
        return not_finite_reply(engine_.commands().reply_language(), "COPY");
    const auto list = read_ids(ids);
    if (would_leave_range(doc(), list,
                          cad::edit::PlaneMap::translation({to_x - from_x, to_y - from_y})))
        return error_reply(cmd::msg(cmd::MsgId::kTransformOutOfRange, "COPY"),
                           engine_.commands().reply_language(), "COPY");
    // The count is the number of ids copy_entities returns.
    const std::size_t n = engine_.history().edit([&](core::Document& doc) {
        return cad::edit::copy_entities(doc, list, {from_x, from_y}, {to_x, to_y}).size();
    });
    return counted("COPY", n);
}

// The angle comes in degrees and the library takes radians, so 90 becomes about 1.5708.
std::string ModifyService::modify_rotate(const std::string& ids, double base_x, double base_y,
                                         double degrees) {
    if (!finite_arguments({base_x, base_y, degrees}))
        return not_finite_reply(engine_.commands().reply_language(), "ROTATE");
    const auto list = read_ids(ids);
    if (would_leave_range(
            doc(), list,
            cad::edit::PlaneMap::rotation({base_x, base_y}, degrees * (std::numbers::pi / 180.0))))
        return error_reply(cmd::msg(cmd::MsgId::kTransformOutOfRange, "ROTATE"),
                           engine_.commands().reply_language(), "ROTATE");
    const std::size_t n = engine_.history().edit([&](core::Document& doc) {
        // The conversion must stay the same as in the range test above; otherwise the map that was
        // tested would not be the one applied.
        const auto turned = cad::edit::rotate_entities(doc, list, {base_x, base_y},
                                                       degrees * (std::numbers::pi / 180.0));
        cmd::after_geometry_edit(doc, turned);
        return turned.size();
    });
    return counted("ROTATE", n);
}

std::string ModifyService::modify_scale(const std::string& ids, double base_x, double base_y,
                                        double factor) {
    if (!finite_arguments({base_x, base_y, factor}))
        return not_finite_reply(engine_.commands().reply_language(), "SCALE");
    // A factor this close to zero would collapse the entities onto the base point. The test uses
    // the absolute value, so -2 passes and 1e-13 does not.
    if (!std::isfinite(factor) || std::abs(factor) < 1e-12)
        return error_reply(cmd::msg(cmd::MsgId::kScaleFactorInvalid),
                           engine_.commands().reply_language());
    const auto list = read_ids(ids);
    // A huge factor passes the two tests above and is caught here: with the base at 0, a
    // coordinate of 10 scaled by 1e308 overflows to infinity.
    if (would_leave_range(doc(), list, cad::edit::PlaneMap::scaling({base_x, base_y}, factor)))
        return error_reply(cmd::msg(cmd::MsgId::kTransformOutOfRange, "SCALE"),
                           engine_.commands().reply_language(), "SCALE");
    const std::size_t n = engine_.history().edit([&](core::Document& doc) {
        const auto scaled = cad::edit::scale_entities(doc, list, {base_x, base_y}, factor);
        cmd::after_geometry_edit(doc, scaled);
        return scaled.size();
    });
    return counted("SCALE", n);
}

std::string ModifyService::modify_mirror(const std::string& ids, double x1, double y1, double x2,
                                         double y2, bool keep_source) {
    if (!finite_arguments({x1, y1, x2, y2}))
        return not_finite_reply(engine_.commands().reply_language(), "MIRROR");
    const auto list = read_ids(ids);
    if (would_leave_range(doc(), list, cad::edit::PlaneMap::mirroring({x1, y1}, {x2, y2})))
        return error_reply(cmd::msg(cmd::MsgId::kTransformOutOfRange, "MIRROR"),
                           engine_.commands().reply_language(), "MIRROR");
    const std::size_t n = engine_.history().edit([&](core::Document& doc) {
        // keep_source goes straight to mirror_entities, and the count is what that call returns,
        // with or without the sources kept.
        const auto made = cad::edit::mirror_entities(doc, list, {x1, y1}, {x2, y2}, keep_source);
        cmd::after_geometry_edit(doc, made);
        return made.size();
    });
    // Without keep_source the listed entities may not survive the mirror, so the selection is
    // pruned here; move, rotate and scale have no such step.
    engine_.selection().prune_selection();
    return counted("MIRROR", n);
}

// Two corners give the stretch box and (dx, dy) the shift. Corners (10, 0) and (2, 5) become lo
// (2, 0) and hi (10, 5), so stretch_entities can rely on lo not exceeding hi on either axis.
std::string ModifyService::modify_stretch(const std::string& ids, double x1, double y1, double x2,
                                          double y2, double dx, double dy) {
    if (!finite_arguments({x1, y1, x2, y2, dx, dy}))
        return not_finite_reply(engine_.commands().reply_language(), "STRETCH");
    const auto list = read_ids(ids);
    // The corners may come in any order; the box is what they span.
    const Point2D lo{std::min(x1, x2), std::min(y1, y2)}, hi{std::max(x1, x2), std::max(y1, y2)};
    const std::size_t n = engine_.history().edit([&](core::Document& doc) {
        const auto changed = cad::edit::stretch_entities(doc, list, lo, hi, {dx, dy});
        cmd::after_geometry_edit(doc, changed);
        return changed.size();
    });
    return counted("STRETCH", n);
}

// The order word must match exactly, in lower case. The word and the reference are settled before
// the edit opens, so a refusal makes no undo step.
std::string ModifyService::modify_draworder(const std::string& ids, const std::string& order,
                                            const std::string& reference) {
    cad::edit::DrawOrderRequest request;
    if (order == "front")
        request.kind = cad::edit::DrawOrderKind::Front;
    else if (order == "back")
        request.kind = cad::edit::DrawOrderKind::Back;
    else if (order == "above")
        request.kind = cad::edit::DrawOrderKind::Above;
    else if (order == "under")
        request.kind = cad::edit::DrawOrderKind::Under;
    else
        return error_reply(cmd::msg(cmd::MsgId::kEngineUnknownOperation, order),
                           engine_.commands().reply_language());
    // Only "above" and "under" need an entity to stand next to. For "front" and "back" the
    // reference text is not even read, so a malformed one does no harm there.
    if (request.kind == cad::edit::DrawOrderKind::Above ||
        request.kind == cad::edit::DrawOrderKind::Under) {
        request.reference = core::parse_entity_id(cmd::trim(reference));
        if (!request.reference)
            return error_reply(cmd::msg(cmd::MsgId::kEngineReferenceMissing),
                               engine_.commands().reply_language());
    }
    const auto list = read_ids(ids);
    // reorder_entities returns the count itself, not a list of ids as the transforms do.
    const std::size_t n = engine_.history().edit(
        [&](core::Document& doc) { return cad::edit::reorder_entities(doc, list, request); });
    return counted("DRAWORDER", n);
}

// Only the source id can cause a refusal. The targets go through read_ids, so both list forms are
// taken, and the count is the number of ids match_properties returns.
std::string ModifyService::modify_matchprop(const std::string& source, const std::string& targets) {
    const auto from = core::parse_entity_id(cmd::trim(source));
    if (!from)
        return error_reply(cmd::msg(cmd::MsgId::kEngineSourceMissing),
                           engine_.commands().reply_language());
    const auto list = read_ids(targets);
    const std::size_t n = engine_.history().edit(
        [&](core::Document& doc) { return cad::edit::match_properties(doc, *from, list).size(); });
    return counted("MATCHPROP", n);
}

std::string ModifyService::modify_explode(const std::string& ids) {
    const auto list = read_ids(ids);
    const std::size_t n = engine_.history().edit([&](core::Document& doc) {
        std::size_t made = 0;
        // Entities are exploded one by one inside a single edit. One that cannot be exploded gives
        // the other alternative of the variant and is passed over without stopping the rest, so 4
        // pieces, a failure and 3 pieces count as 7.
        for (const EntityId& id : list) {
            auto pieces = cad::edit::explode_entities(doc, id);
            if (auto* made_ids = std::get_if<std::vector<EntityId>>(&pieces))
                made += made_ids->size();
        }
        return made;
    });
    // Set after the edit has closed, and set even when nothing was exploded.
    engine_.history().mark_full_resync();
    return counted("EXPLODE", n);
}

std::string ModifyService::modify_align(const std::string& ids, double sx1, double sy1, double sx2,
                                        double sy2, double tx1, double ty1, double tx2,
                                        double ty2) {
    if (!finite_arguments({sx1, sy1, sx2, sy2, tx1, ty1, tx2, ty2}))
        return not_finite_reply(engine_.commands().reply_language(), "ALIGN");
    const auto list = read_ids(ids);
    // Both point pairs go to align_entities in the order source 1, source 2, target 1, target 2.
    // Swapping the middle two would still compile, since all four are plain points.
    auto outcome = engine_.history().edit([&](core::Document& doc) {
        return cad::edit::align_entities(doc, list, {sx1, sy1}, {sx2, sy2}, {tx1, ty1}, {tx2, ty2});
    });
    if (auto* err = std::get_if<core::DocumentError>(&outcome)) {
        return refusal(cmd::document_error_message(*err), "ALIGN");
    }
    // On success the count is the length of the parsed list, not a figure from align_entities.
    return counted("ALIGN", list.size());
}

}  // namespace cad::wasm
