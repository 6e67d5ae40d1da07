// The engine's direct corner and polyline edits: fillet and chamfer of two objects, and the
// polyline operations of PEDIT on a list of ids, each one undo step.
#include <functional>

#include <nlohmann/json.hpp>

#include "cad/cmd/library_messages.h"
#include "cad/core/entity_store.h"
#include "cad/edit/corner.h"
#include "cad/edit/polyline_edit.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"
#include "engine_text.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {}  // namespace

std::string ModifyService::modify_fillet(const std::string& first, const std::string& second,
                                         double radius, double x1, double y1, double x2,
                                         double y2) {
    // Infinite or NaN arguments are turned away before the ids are parsed and before an edit is
    // opened.
    if (!finite_arguments({radius, x1, y1, x2, y2}))
        return not_finite_reply(engine_.commands().reply_language(), "FILLET");
    const auto a = parse_entity_id(first), b = parse_entity_id(second);
    const cmd::Language language = engine_.commands().reply_language();
    // Both ids are dereferenced inside the edit below, so neither may be empty past this point.
    if (!a || !b) return error_reply(cmd::msg(cmd::MsgId::kEngineBadId), language);
    // The edit hands back what the lambda returns: either a corner error or a list of entity ids.
    const auto result = engine_.history().edit([&](Document& doc) {
        return cad::edit::fillet_entities(doc, *a, *b, radius, {x1, y1}, {x2, y2});
    });
    if (const auto* err = std::get_if<cad::edit::CornerEditError>(&result)) {
        json reply{{"status", "error"}};
        add_message_fields(reply, cmd::msg(cmd::MsgId::kEngineFilletFailed), {}, language);
        // The main message says that the fillet failed, and the specific cause goes in a field of
        // its own, in the same language.
        reply["reason"] = cmd::message_text(cmd::corner_edit_error_message(*err), language);
        return reply.dump();
    }
    // The count is the number of ids that the fillet returned.
    return ok_count_reply("FILLET", std::get<std::vector<EntityId>>(result).size());
}

std::string ModifyService::modify_chamfer(const std::string& first, const std::string& second,
                                          double d1, double d2) {
    if (!finite_arguments({d1, d2}))
        return not_finite_reply(engine_.commands().reply_language(), "CHAMFER");
    const auto a = parse_entity_id(first), b = parse_entity_id(second);
    const cmd::Language language = engine_.commands().reply_language();
    if (!a || !b) return error_reply(cmd::msg(cmd::MsgId::kEngineBadId), language);
    const auto result = engine_.history().edit(
        [&](Document& doc) { return cad::edit::chamfer_entities(doc, *a, *b, d1, d2, true); });
    // Unlike the fillet, the specific cause is itself the main message here, with no separate
    // reason field.
    if (const auto* err = std::get_if<cad::edit::CornerEditError>(&result))
        return error_reply(cmd::corner_edit_error_message(*err), language);
    // A chamfer that succeeds is reported with a fixed count of 1.
    return ok_count_reply("CHAMFER", 1);
}

// The operation is settled first, as one function that takes a document and an id; only then are
// the ids parsed and the function run on each. Bad JSON or an unknown action thus returns before
// an edit is opened.
std::string ModifyService::modify_pedit(const std::string& ids_json,
                                        const std::string& operation_json) {
    json op;
    try {
        op = json::parse(operation_json);
    } catch (const json::exception& e) {
        return error_reply(cmd::msg(cmd::MsgId::kEngineBadArgument, e.what()),
                           engine_.commands().reply_language(), "PEDIT");
    }
    // A missing or non-numeric field reads as 0, so "width" without a number sets a width of 0.
    auto number = [&](const char* key) {
        return op.is_object() && op.contains(key) && op[key].is_number() ? op[key].get<double>()
                                                                         : 0.0;
    };
    // Valid JSON that is no object, such as 5, or one without a string action gives an empty name,
    // which matches no branch below and ends in the unknown operation reply.
    const std::string action = op.is_object() && op.contains("action") && op["action"].is_string()
                                   ? op["action"].get<std::string>()
                                   : std::string();
    std::size_t index = 0;
    // Only a non-negative whole number is taken; with -1, 1.5 or no index at all, it stays 0.
    if (op.is_object() && op.contains("index") && op["index"].is_number_unsigned()) {
        index = op["index"].get<std::size_t>();
    }
    const Point2D at{number("x"), number("y")};
    using Op = std::function<bool(Document&, const EntityId&)>;
    // Operations that need nothing but the id are stored directly, and the others are wrapped to
    // carry their arguments. The vertex wrappers hold index and at by reference, which works
    // because apply is called only while this function is still running.
    Op apply;
    if (action == "close")
        apply = cad::edit::close_polyline;
    else if (action == "open")
        apply = cad::edit::open_polyline;
    else if (action == "simplify")
        apply = cad::edit::reduce_polyline_vertices;
    else if (action == "fit")
        apply = cad::edit::fit_polyline;
    else if (action == "spline")
        apply = cad::edit::spline_fit_polyline;
    else if (action == "decurve")
        apply = cad::edit::decurve_polyline;
    else if (action == "reverse")
        apply = cad::edit::reverse_polyline;
    else if (action == "width")
        apply = [w = number("width")](Document& d, const EntityId& id) {
            return cad::edit::set_polyline_width(d, id, w);
        };
    else if (action == "insert_vertex")
        apply = [&](Document& d, const EntityId& id) {
            return cad::edit::insert_polyline_vertex(d, id, index, at);
        };
    else if (action == "remove_vertex")
        apply = [&](Document& d, const EntityId& id) {
            return cad::edit::remove_polyline_vertex(d, id, index);
        };
    else if (action == "move_vertex")
        apply = [&](Document& d, const EntityId& id) {
            return cad::edit::move_polyline_vertex(d, id, index, at);
        };
    else
        return error_reply(cmd::msg(cmd::MsgId::kEngineUnknownOperation, action),
                           engine_.commands().reply_language(), "PEDIT");
    const auto ids = parse_id_list(ids_json);
    // The whole list is handled in a single edit, so one undo takes back the change to all the
    // polylines.
    const std::size_t count = engine_.history().edit([&](Document& doc) {
        std::size_t changed = 0;
        // Each true result adds 1 and a false one adds nothing, without stopping the loop: three
        // ids of which one is not changed give a count of 2.
        for (const EntityId& id : ids) changed += apply(doc, id);
        return changed;
    });
    // If no polyline was changed, the reply is still the counted one, with 0, and not an error.
    return ok_count_reply("PEDIT", count);
}

}  // namespace cad::wasm
