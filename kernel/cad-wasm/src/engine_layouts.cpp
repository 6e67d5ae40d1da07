// The engine's layouts, page setups and spaces. Layout changes are drawing data that the file
// keeps, so they mark the drawing modified and raise the data version; they have no undo step.
#include <cmath>
#include <nlohmann/json.hpp>

#include "cad/cmd/library_messages.h"
#include "cad/core/change_journal.h"
#include "cad/core/layout.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using namespace cad::core;
using nlohmann::json;

namespace {}  // namespace

// Layouts go out in stored order, not sorted; tab_order is sent along for a caller that needs the
// order of the tabs.
std::string LayoutsService::layout_list() const {
    json layouts = json::array();
    for (const Layout& l : doc().layouts->layouts) {
        layouts.push_back(
            {{"id", l.id}, {"name", l.name}, {"tab_order", l.tab_order}, {"is_model", l.is_model}});
    }
    return json{{"status", "ok"}, {"layouts", layouts}, {"current_id", doc().layouts->current_id}}
        .dump();
}

std::string LayoutsService::layout_create(const std::string& raw_name) {
    HistoryService::EditScope scope(engine_);
    const std::string name = trimmed(raw_name);
    if (name.empty()) return refusal(cmd::MsgId::kLayoutNameEmpty);
    // Reads in this class go through doc().layouts, while changes take a writable reference from
    // edit_member. The result holds either a LayoutError or the id of the new layout.
    auto r = add_layout(edit_member<&Document::layouts>(doc()), name);
    if (auto* err = std::get_if<LayoutError>(&r)) return refusal(cmd::layout_error_message(*err));
    // Reached only after add_layout has succeeded. The flag and the resync are set by hand here,
    // and the other methods that change layout data repeat the same pair.
    doc().modified = true;
    engine_.history().mark_full_resync();
    return json{{"status", "ok"}, {"id", std::get<LayoutId>(r)}}.dump();
}

std::string LayoutsService::layout_remove(std::uint64_t id) {
    HistoryService::EditScope scope(engine_);
    // Has to be read before the removal, because afterwards current_id can no longer tell whether
    // the removed layout was the current one.
    const bool was_current = doc().layouts->current_id == id;
    if (auto err = remove_layout(edit_member<&Document::layouts>(doc()), id))
        return refusal(cmd::layout_error_message(*err));
    // TILEMODE 1 is model space, so the variable does not go on claiming a paper layout that has
    // just been removed.
    if (was_current) edit_member<&Document::sys_vars>(doc()).set_sysvar_int("TILEMODE", 1);
    doc().modified = true;
    engine_.history().mark_full_resync();
    return ok_message_reply(cmd::msg(cmd::MsgId::kLayoutRemoved),
                            engine_.commands().reply_language());
}

// The trimmed name goes straight to rename_layout, which judges both the id and the name; an error
// it returns becomes the refusal.
std::string LayoutsService::layout_rename(std::uint64_t id, const std::string& raw_name) {
    HistoryService::EditScope scope(engine_);
    if (auto err = rename_layout(edit_member<&Document::layouts>(doc()), id, trimmed(raw_name)))
        return refusal(cmd::layout_error_message(*err));
    doc().modified = true;
    engine_.history().mark_full_resync();
    return ok_message_reply(cmd::msg(cmd::MsgId::kLayoutRenamed),
                            engine_.commands().reply_language());
}

std::string LayoutsService::layout_set_current(std::uint64_t id) {
    // The current layout and TILEMODE are the drawing's: a switch is a step of its own, or the
    // undo of a neighbouring step that records them would put back a layout the page left.
    HistoryService::EditScope scope(engine_);
    // Kept from before the switch, since the tests below need the old id after current_id has
    // changed.
    const LayoutId was = doc().layouts->current_id;
    if (auto err = set_current_layout(edit_member<&Document::layouts>(doc()), id))
        return refusal(cmd::layout_error_message(*err));
    // A viewport's model space belongs to the layout being left. Choosing the layout that is
    // already current keeps it.
    if (was != id) state().viewport_model.reset();
    // Keeps TILEMODE in step with current_id: id 0, the model layout, gives 1, and another id such
    // as 3 gives 0.
    edit_member<&Document::sys_vars>(doc()).set_sysvar_int("TILEMODE", id == 0 ? 1 : 0);
    // Paper-space entities show only in their own layout: the display list changes with it.
    if (was != id) {
        engine_.history().mark_full_resync();
        // The extents depend on which entities show, so those computed for the old layout no
        // longer hold.
        doc().extents_dirty = true;
    }
    return ok_message_reply(cmd::msg(cmd::MsgId::kLayoutCurrentSet),
                            engine_.commands().reply_language());
}

// Sends the paper size and orientation as names, not as enum values, with the four margins nested
// under their sides.
std::string LayoutsService::get_current_layout() const {
    const Layout& l = current_layout(doc().layouts);
    const PageSetup& p = l.page_setup;
    json page_setup{
        {"paper_size", p.paper_size.name()},
        {"orientation", orientation_name(p.orientation)},
        {"plot_scale", p.plot_scale},
        {"margins", {{"left", p.left}, {"right", p.right}, {"top", p.top}, {"bottom", p.bottom}}}};
    return json{{"status", "ok"}, {"id", l.id}, {"name", l.name}, {"page_setup", page_setup}}
        .dump();
}

// The drawing counts as being in model space only if three things agree: layout 0 is current, no
// viewport model is active and TILEMODE is 1, with an unset TILEMODE read as 1. If one differs,
// for example layout 3 is current, all three are put right.
std::string LayoutsService::enter_model_space() {
    // Asked where it already is (the page asks at every start), the drawing stays unchanged:
    // a fresh or just opened drawing is not a modified one.
    const bool in_model = doc().layouts->current_id == 0 && !state().viewport_model &&
                          doc().sys_vars->get_sysvar_int("TILEMODE").value_or(1) == 1;
    if (in_model) return json{{"status", "ok"}, {"mode", "mspace"}}.dump();
    // Opened after the early return, so a request that changes nothing starts no edit.
    HistoryService::EditScope scope(engine_);
    state().viewport_model.reset();
    // Compared before set_current_layout runs; afterwards the id would already be 0 and the resync
    // would be missed.
    if (doc().layouts->current_id != 0) {
        engine_.history().mark_full_resync();
        doc().extents_dirty = true;
    }
    (void)set_current_layout(edit_member<&Document::layouts>(doc()), 0);
    edit_member<&Document::sys_vars>(doc()).set_sysvar_int("TILEMODE", 1);
    return json{{"status", "ok"}, {"mode", "mspace"}}.dump();
}

std::string LayoutsService::enter_paper_space(std::uint64_t layout_id) {
    // The lookup settles that the layout exists before anything changes, which is why the result
    // of set_current_layout can be ignored further down.
    const Layout* l = find_layout(doc().layouts, layout_id);
    if (!l) return refusal(cmd::MsgId::kEngineLayoutNotFound);
    // Without this, TILEMODE 0 could be paired with the model layout, a state layout_set_current
    // does not produce either.
    if (l->is_model) return refusal(cmd::MsgId::kLayoutModelHasNoPaper);
    HistoryService::EditScope scope(engine_);
    // Dropped even if the layout is already current: that is how a request for the same layout
    // leads from a viewport's model space back to its paper.
    state().viewport_model.reset();
    // Going from a viewport back to the paper of the same layout skips the full resync, because
    // current_id stays the same.
    if (doc().layouts->current_id != layout_id) {
        engine_.history().mark_full_resync();
        doc().extents_dirty = true;
    }
    (void)set_current_layout(edit_member<&Document::layouts>(doc()), layout_id);
    edit_member<&Document::sys_vars>(doc()).set_sysvar_int("TILEMODE", 0);
    return json{{"status", "ok"}, {"mode", "pspace"}, {"layout_id", layout_id}}.dump();
}

std::string LayoutsService::set_layout_page_setup(std::uint64_t id, const std::string& paper,
                                                  const std::string& orientation, double scale,
                                                  double left, double right, double top,
                                                  double bottom) {
    // NaN makes every ordered comparison false, so it could slip through a range check, and JSON
    // has no number for NaN or infinity. Such values are turned away before the edit opens.
    if (!finite_arguments({scale, left, right, top, bottom}))
        return not_finite_reply(engine_.commands().reply_language());
    HistoryService::EditScope scope(engine_);
    // The core:: prefix is required: inside this method the plain name would find the member
    // function of the same name and hide the library's.
    if (auto err = core::set_layout_page_setup(edit_member<&Document::layouts>(doc()), id, paper,
                                               orientation, scale, left, right, top, bottom)) {
        // The paper name, orientation and number ranges are not checked here; what core reports
        // about them is passed on as the refusal.
        return refusal(cmd::page_setup_error_message(*err));
    }
    doc().modified = true;
    engine_.history().mark_full_resync();
    return ok_message_reply(cmd::msg(cmd::MsgId::kLayoutPageSetupUpdated),
                            engine_.commands().reply_language());
}

}  // namespace cad::wasm
