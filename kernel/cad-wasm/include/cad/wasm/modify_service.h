// Direct edits of entities by id: transforms, draw order, property matching, curve edits,
// corners and polylines; each is one undo step.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class ModifyService : public EngineService {
public:
    using EngineService::EngineService;

    // Ids come as a JSON array or separated by commas, spaces or semicolons; each replies
    // {"status":"ok","command":<word>,"count":n} and is one undo step.
    std::string modify_move(const std::string& ids, double from_x, double from_y, double to_x,
                            double to_y);
    std::string modify_copy(const std::string& ids, double from_x, double from_y, double to_x,
                            double to_y);
    std::string modify_rotate(const std::string& ids, double base_x, double base_y, double degrees);
    std::string modify_scale(const std::string& ids, double base_x, double base_y, double factor);
    std::string modify_mirror(const std::string& ids, double x1, double y1, double x2, double y2,
                              bool keep_source);
    std::string modify_stretch(const std::string& ids, double x1, double y1, double x2, double y2,
                               double dx, double dy);
    std::string modify_draworder(const std::string& ids, const std::string& order,
                                 const std::string& reference);
    std::string modify_matchprop(const std::string& source, const std::string& targets);
    // Explodes each listed entity in order, passing over those that cannot be exploded; the
    // count is the number of pieces made.
    std::string modify_explode(const std::string& ids);
    // Moves, turns and scales the entities so that (sx1, sy1) lands on (tx1, ty1) and the
    // source direction becomes the target direction; the count is the number of ids given.
    std::string modify_align(const std::string& ids, double sx1, double sy1, double sx2, double sy2,
                             double tx1, double ty1, double tx2, double ty2);
    // Each is one undo step; ids come as JSON arrays of id texts.
    std::string modify_trim(const std::string& edges_json, const std::string& targets_json,
                            double x, double y);
    std::string modify_extend(const std::string& boundaries_json, const std::string& target,
                              bool start);
    std::string modify_offset(const std::string& ids_json, double distance, double x, double y);
    // mode: "delta", "percent" or "total".
    std::string modify_lengthen(const std::string& ids_json, const std::string& mode, double value,
                                bool at_end);
    // Breaks at (x1, y1), or between the two points when x2 and y2 are given.
    std::string modify_break(const std::string& id, double x1, double y1, std::optional<double> x2,
                             std::optional<double> y2);
    std::string modify_join(const std::string& ids_json);
    // Each is one undo step and answers {"command","count","status":"ok"} or
    // {"message","status":"error"}. Fillet: the two ids, the radius and the two pick points;
    // count is the number of entities added (the arc). Chamfer: the two ids and distances, with
    // the lines trimmed; the error is the chamfer error's text.
    std::string modify_fillet(const std::string& first, const std::string& second, double radius,
                              double x1, double y1, double x2, double y2);
    std::string modify_chamfer(const std::string& first, const std::string& second, double d1,
                               double d2);
    // Ids as a JSON array and an operation {"action", "x", "y", "index", "width"}: close, open,
    // simplify, insert_vertex, remove_vertex, move_vertex, width, fit, spline, decurve, reverse;
    // count is the number of polylines changed.
    std::string modify_pedit(const std::string& ids_json, const std::string& operation_json);
};

}  // namespace cad::wasm
