// The engine's direct curve edits for the page: trim, extend, offset, lengthen, break and join,
// each one undo step, answering {"status", "command", "count"} or {"status", "message"}.
#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/edit/curve_edit.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"
#include "engine_text.h"

namespace cad::wasm {

using nlohmann::json;
using namespace cad::core;

namespace {}  // namespace

std::string CadEngine::modify_trim(const std::string& edges_json, const std::string& targets_json,
                                   double x, double y) {
    const auto edges = parse_id_list(edges_json);
    const auto targets = parse_id_list(targets_json);
    const auto made = edit([&](Document& doc) {
        return cad::edit::trim_entity(doc, edges, targets, {x, y}, false);
    });
    prune_selection();
    return ok_count_reply("TRIM", made.size());
}

std::string CadEngine::modify_extend(const std::string& boundaries_json, const std::string& target,
                                     bool start) {
    const auto id = parse_entity_id(target);
    if (!id) return error_reply("bad id");
    const auto boundaries = parse_id_list(boundaries_json);
    const auto failure = edit([&](Document& doc) {
        return cad::edit::extend_entity(doc, *id, boundaries, start, false);
    });
    if (failure) return error_reply(failure->message());
    return ok_count_reply("EXTEND", 1);
}

std::string CadEngine::modify_offset(const std::string& ids_json, double distance, double x,
                                     double y) {
    const auto ids = parse_id_list(ids_json);
    const auto made = edit([&](Document& doc) {
        return cad::edit::offset_entity(doc, ids, distance, {x, y});
    });
    return ok_count_reply("OFFSET", made.size());
}

std::string CadEngine::modify_lengthen(const std::string& ids_json, const std::string& mode,
                                       double value, bool at_end) {
    const auto ids = parse_id_list(ids_json);
    if (ids.empty())
        return error_reply(cmd::msg(cmd::MsgId::kEngineTargetMissing), language_, "LENGTHEN");
    cad::edit::LengthenMode m = cad::edit::LengthenMode::Delta;
    if (mode == "delta") {
        m = cad::edit::LengthenMode::Delta;
    } else if (mode == "percent") {
        m = cad::edit::LengthenMode::Percent;
    } else if (mode == "total") {
        m = cad::edit::LengthenMode::Total;
    } else {
        return error_reply(cmd::msg(cmd::MsgId::kEngineUnknownMode, mode), language_, "LENGTHEN");
    }
    if (!edit([&](Document& doc) {
            return cad::edit::lengthen_entity(doc, ids.front(), m, value, at_end);
        })) {
        return error_reply(cmd::msg(cmd::MsgId::kEngineLengthenFailed), language_, "LENGTHEN");
    }
    return ok_count_reply("LENGTHEN", 1);
}

std::string CadEngine::modify_break(const std::string& id_text, double x1, double y1,
                                    std::optional<double> x2, std::optional<double> y2) {
    const auto id = parse_entity_id(id_text);
    if (!id) return error_reply("bad id");
    std::optional<Point2D> second;
    if (x2 && y2) second = Point2D{*x2, *y2};
    auto done = edit([&](Document& doc) {
        return cad::edit::apply_break(doc, *id, {x1, y1}, second);
    });
    if (const auto* failure = std::get_if<BreakError>(&done))
        return error_reply(failure->message());
    prune_selection();
    return ok_count_reply("BREAK", std::get<std::vector<EntityId>>(done).size());
}

std::string CadEngine::modify_join(const std::string& ids_json) {
    const auto ids = parse_id_list(ids_json);
    if (!edit([&](Document& doc) { return cad::edit::join_entities(doc, ids); })) {
        return error_reply(cmd::msg(cmd::MsgId::kEngineNothingToJoin), language_, "JOIN");
    }
    prune_selection();
    return ok_count_reply("JOIN", 1);
}

}  // namespace cad::wasm
