// The engine's direct curve edits for the page: trim, extend, offset, lengthen, break and join,
// each one undo step, answering {"status", "command", "count"} or {"status", "message"}.
#include <nlohmann/json.hpp>

#include "cad/cmd/library_messages.h"
#include "cad/core/entity_store.h"
#include "cad/edit/curve_edit.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"
#include "engine_text.h"

namespace cad::wasm {

using nlohmann::json;
using namespace cad::core;

namespace {}  // namespace

// The count is the size of the id list trim_entity gives back. There is no failure branch, so a
// trim that made nothing still answers "ok", with count 0.
std::string ModifyService::modify_trim(const std::string& edges_json,
                                       const std::string& targets_json, double x, double y) {
    // Tested before the lists are read and the edit is opened, so a NaN or an infinity leaves the
    // document and the undo history alone.
    if (!finite_arguments({x, y}))
        return not_finite_reply(engine_.commands().reply_language(), "TRIM");
    const auto edges = parse_id_list(edges_json);
    const auto targets = parse_id_list(targets_json);
    const auto made = engine_.history().edit([&](Document& doc) {
        return cad::edit::trim_entity(doc, edges, targets, {x, y}, false);
    });
    // The trim may replace or remove entities that are still selected, so the selection is pruned
    // once the edit has closed.
    engine_.selection().prune_selection();
    return ok_count_reply("TRIM", made.size());
}

std::string ModifyService::modify_extend(const std::string& boundaries_json,
                                         const std::string& target, bool start) {
    const cmd::Language language = engine_.commands().reply_language();
    const auto id = parse_entity_id(target);
    if (!id) return error_reply(cmd::msg(cmd::MsgId::kEngineBadId), language);
    const auto boundaries = parse_id_list(boundaries_json);
    // An empty optional means success here and a value is the error, the reverse of lengthen and
    // join below, where a false result means failure.
    const auto failure = engine_.history().edit([&](Document& doc) {
        return cad::edit::extend_entity(doc, *id, boundaries, start, false);
    });
    if (failure) return error_reply(cmd::extend_error_message(*failure), language);
    // One target goes in, so the count is fixed at 1.
    return ok_count_reply("EXTEND", 1);
}

// Only finiteness is tested here. A zero or negative distance goes on to offset_entity as it is,
// and the count is the number of ids that function returns.
std::string ModifyService::modify_offset(const std::string& ids_json, double distance, double x,
                                         double y) {
    if (!finite_arguments({distance, x, y}))
        return not_finite_reply(engine_.commands().reply_language(), "OFFSET");
    const auto ids = parse_id_list(ids_json);
    const auto made = engine_.history().edit([&](Document& doc) {
        return cad::edit::offset_entity(doc, ids, distance, {x, y});
    });
    return ok_count_reply("OFFSET", made.size());
}

// Takes a list but lengthens only its first id; the rest are ignored. Bad numbers, an empty list
// and an unknown mode are all refused before the edit opens.
std::string ModifyService::modify_lengthen(const std::string& ids_json, const std::string& mode,
                                           double value, bool at_end) {
    if (!finite_arguments({value}))
        return not_finite_reply(engine_.commands().reply_language(), "LENGTHEN");
    const auto ids = parse_id_list(ids_json);
    // ids.front() below is undefined on an empty vector, so this test has to come first.
    if (ids.empty())
        return error_reply(cmd::msg(cmd::MsgId::kEngineTargetMissing),
                           engine_.commands().reply_language(), "LENGTHEN");
    // The starting value never reaches the edit by itself: the chain either sets the mode or
    // returns. The match is exact, so "Delta" with a capital is refused.
    cad::edit::LengthenMode m = cad::edit::LengthenMode::Delta;
    if (mode == "delta") {
        m = cad::edit::LengthenMode::Delta;
    } else if (mode == "percent") {
        m = cad::edit::LengthenMode::Percent;
    } else if (mode == "total") {
        m = cad::edit::LengthenMode::Total;
    } else {
        return error_reply(cmd::msg(cmd::MsgId::kEngineUnknownMode, mode),
                           engine_.commands().reply_language(), "LENGTHEN");
    }
    if (!engine_.history().edit([&](Document& doc) {
            return cad::edit::lengthen_entity(doc, ids.front(), m, value, at_end);
        })) {
        return error_reply(cmd::msg(cmd::MsgId::kEngineLengthenFailed),
                           engine_.commands().reply_language(), "LENGTHEN");
    }
    return ok_count_reply("LENGTHEN", 1);
}

std::string ModifyService::modify_break(const std::string& id_text, double x1, double y1,
                                        std::optional<double> x2, std::optional<double> y2) {
    // The call takes one optional at a time, hence two calls. An absent second point is not an
    // error.
    if (!finite_arguments({x1, y1}, x2) || !finite_arguments({}, y2))
        return not_finite_reply(engine_.commands().reply_language(), "BREAK");
    const cmd::Language language = engine_.commands().reply_language();
    const auto id = parse_entity_id(id_text);
    if (!id) return error_reply(cmd::msg(cmd::MsgId::kEngineBadId), language);
    std::optional<Point2D> second;
    // A second point needs both numbers: x2 = 5 without y2 leaves it empty, and apply_break gets
    // the first point alone.
    if (x2 && y2) second = Point2D{*x2, *y2};
    auto done = engine_.history().edit([&](Document& doc) {
        return cad::edit::apply_break(doc, *id, {x1, y1}, second);
    });
    // The result holds either the error or the list of ids. Returning on the error first is what
    // keeps std::get below from throwing.
    if (const auto* failure = std::get_if<BreakError>(&done))
        return error_reply(cmd::break_error_message(*failure), language);
    engine_.selection().prune_selection();
    return ok_count_reply("BREAK", std::get<std::vector<EntityId>>(done).size());
}

// The count is 1 however many ids were listed, since it stands for the joined result and not for
// its sources.
std::string ModifyService::modify_join(const std::string& ids_json) {
    const auto ids = parse_id_list(ids_json);
    if (!engine_.history().edit(
            [&](Document& doc) { return cad::edit::join_entities(doc, ids); })) {
        return error_reply(cmd::msg(cmd::MsgId::kEngineNothingToJoin),
                           engine_.commands().reply_language(), "JOIN");
    }
    // Joining can use up listed entities that are still selected, so the selection is pruned after
    // the edit.
    engine_.selection().prune_selection();
    return ok_count_reply("JOIN", 1);
}

}  // namespace cad::wasm
