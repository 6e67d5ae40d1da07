// The engine's open documents: every tab's drawing stays live in the kernel with its history,
// selection, running command and view, and switching swaps them in place of the active one.
#include <malloc.h>

#include <utility>

#include <nlohmann/json.hpp>

#include "cad/core/new_document.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

using nlohmann::json;

namespace {

std::string documents_error_reply(const char* message) {
    return json{{"message", message}, {"status", "error"}}.dump();
}

}  // namespace

void CadEngine::swap_active_document(ParkedDocument& parked) {
    using std::swap;
    swap(doc_, parked.doc);
    swap(undo_steps_, parked.undo_steps);
    swap(redo_steps_, parked.redo_steps);
    swap(run_journal_, parked.run_journal);
    swap(run_step_recorded_, parked.run_step_recorded);
    swap(run_inputs_, parked.run_inputs);
    swap(run_inputs_undone_, parked.run_inputs_undone);
    swap(orbit_azimuth_, parked.orbit_azimuth);
    swap(orbit_elevation_, parked.orbit_elevation);
    swap(visual_style_, parked.visual_style);
    swap(previous_views_, parked.previous_views);
    swap(selection_, parked.selection);
    swap(grip_entity_, parked.grip_entity);
    swap(grip_index_, parked.grip_index);
    swap(grip_mode_, parked.grip_mode);
    swap(snap_, parked.snap);
    swap(xref_files_, parked.xref_files);
    swap(session_, parked.session);
    swap(interaction_.running, parked.running);
    swap(interaction_.last_command, parked.last_command);
    swap(interaction_.last_point, parked.last_point);
    swap(lisp_waiting_, parked.lisp_waiting);
    swap(viewport_model_, parked.viewport_model);
    // The canvas is the page's, whichever drawing it shows: the view brings its scale and
    // offsets, not a size the canvas no longer has.
    const double width = view_.width;
    const double height = view_.height;
    swap(view_, parked.view);
    view_.width = width;
    view_.height = height;
    fit_snap_to_view();
    // The page's display lists hold the other drawing: it reads this one whole.
    mark_full_resync();
}

std::string CadEngine::documents_json() const {
    json list = json::array();
    auto row = [&](std::uint32_t id, const core::Document& doc) {
        const std::optional<std::string>& name = doc.file_name;
        const bool modified = doc.modified;
        json entry = json::object();
        entry["active"] = id == active_document_;
        entry["id"] = id;
        entry["modified"] = modified;
        entry["name"] = name ? json(*name) : json(nullptr);
        list.push_back(std::move(entry));
    };
    // Ids grow with each new document, so id order is the order they were made in.
    bool listed_active = false;
    for (const auto& [id, parked] : parked_documents_) {
        if (!listed_active && id > active_document_) {
            row(active_document_, doc_);
            listed_active = true;
        }
        row(id, parked.doc);
    }
    if (!listed_active) row(active_document_, doc_);
    return json{{"active", active_document_}, {"documents", std::move(list)}}.dump();
}

std::uint32_t CadEngine::create_document() {
    const std::uint32_t id = next_document_id_++;
    ParkedDocument fresh;
    fresh.doc = core::new_document();
    fresh.doc.modified = false;
    // Swapping parks the active document in `fresh`, which is then filed under its id.
    swap_active_document(fresh);
    parked_documents_.emplace(active_document_, std::move(fresh));
    active_document_ = id;
    return id;
}

std::string CadEngine::switch_document(std::uint32_t id) {
    if (id == active_document_) return json{{"active", id}, {"status", "ok"}}.dump();
    auto node = parked_documents_.extract(id);
    if (node.empty()) return documents_error_reply("no such document");
    swap_active_document(node.mapped());
    node.key() = active_document_;
    parked_documents_.insert(std::move(node));
    active_document_ = id;
    return json{{"active", id}, {"status", "ok"}}.dump();
}

std::string CadEngine::close_document(std::uint32_t id) {
    if (id != active_document_) {
        if (parked_documents_.erase(id) == 0) return documents_error_reply("no such document");
        return json{{"active", active_document_}, {"status", "ok"}}.dump();
    }
    if (parked_documents_.empty()) {
        create_document();
    } else {
        switch_document(parked_documents_.begin()->first);
    }
    // The closed drawing is parked now; dropping it frees all it held.
    parked_documents_.erase(id);
    return json{{"active", active_document_}, {"status", "ok"}}.dump();
}

std::string CadEngine::open_into_new_document(const std::function<std::string()>& load) {
    const std::uint32_t previous = active_document_;
    const std::uint32_t id = create_document();
    std::string text = load();
    json reply = json::parse(text, nullptr, false);
    if (!reply.is_object() || reply.value("status", "") != "ok") {
        switch_document(previous);
        parked_documents_.erase(id);
        return text;
    }
    reply["document"] = id;
    return reply.dump();
}

std::string CadEngine::open_dxf_document(const std::string& text) {
    return open_into_new_document([&] { return load_dxf(text); });
}

std::string CadEngine::open_dwg_document(const std::vector<std::uint8_t>& bytes) {
    return open_into_new_document([&] { return load_dwg_bytes(bytes, false); });
}

std::uint64_t CadEngine::memory_in_use() {
#if defined(__EMSCRIPTEN__)
    // The module's allocator counts in a 32-bit int; the heap is at most 4 GB.
    return static_cast<std::uint32_t>(mallinfo().uordblks);
#elif defined(__GLIBC__)
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

}  // namespace cad::wasm
