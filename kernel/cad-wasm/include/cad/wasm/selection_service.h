// The active document's selection and grips: windows, picks by id and grip edits.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class SelectionService : public EngineService {
public:
    using EngineService::EngineService;

    std::string select_window(double x1, double y1, double x2, double y2, bool crossing);
    // The same selection, its ids with a comma between (see write_packed_ids); a running command
    // that takes the window is answered {"commandWindow":true} as above. The packed answers are
    // written into one buffer the service keeps, valid until its next packed answer.
    const std::string& select_window_packed(double x1, double y1, double x2, double y2,
                                            bool crossing);
    std::string clear_selection();
    std::string select_by_ids(const std::string& ids_json);
    std::string selection_ids() const;
    const std::string& selection_ids_packed() const;
    const core::OrderedIdSet& selection() const { return state().selection; }
    // Each id once, at its first place.
    void set_selection(core::OrderedIdSet ids);
    std::string grips_for(const std::string& id);
    std::string grip_select(int index);
    std::string grip_cycle_mode();
    std::string grip_edit_drag(double x, double y);
    // Entities a window (inside) or crossing rectangle selects, in drawing order; with `space`,
    // only those of that space. The list is written into `room` (see ids_in_drawing_order).
    std::vector<core::EntityId> entities_in_window(
        double x1, double y1, double x2, double y2, bool crossing,
        const std::optional<core::Space>& space = std::nullopt,
        std::vector<core::EntityId> room = {}) const;
    // Forgets selection and grips of entities that are gone. Only ids the drawing let go since
    // the last call are looked at, so a call after an edit that removed nothing costs nothing
    // however much is selected.
    void prune_selection();

private:
    // Selects by the window and writes its ids into `out` as `write` puts them, or the
    // running command's reply when it took the window.
    void take_window(double x1, double y1, double x2, double y2, bool crossing,
                     void (*write)(const std::vector<core::EntityId>&, std::string&),
                     std::string& out);

    core::EntityTable::RemovalMark pruned_at_;
    mutable std::string packed_reply_;
};

}  // namespace cad::wasm
