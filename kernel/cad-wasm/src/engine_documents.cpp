// The engine's open documents: every tab's drawing stays live in the kernel with its history,
// selection, running command and view, and switching makes another one the active document.
#include <malloc.h>

#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/wasm/cad_engine.h"
#include "engine_replies.h"

namespace cad::wasm {

using nlohmann::json;

namespace {}  // namespace

DocumentsService::DocumentsService(CadEngine& engine) : EngineService(engine) {
    auto first = std::make_unique<DocumentState>();
    first->doc = core::new_document();
    active_ = first.get();
    documents_.emplace(active_document_, std::move(first));
}

void DocumentsService::activate(std::uint32_t id, DocumentState& next) {
    // A page's edit group records into the drawing it was opened on, before another is shown.
    engine_.history().close_edit_group();
    // The canvas is the page's, whichever drawing it shows: the view brings its scale and
    // offsets, not a size the canvas no longer has.
    const double width = active_->view.width;
    const double height = active_->view.height;
    active_ = &next;
    active_document_ = id;
    active_->view.width = width;
    active_->view.height = height;
    engine_.snap().fit_snap_to_view();
    // The page's display lists hold the other drawing: it reads this one whole.
    engine_.history().mark_full_resync();
}

std::string DocumentsService::documents_json() const {
    json list = json::array();
    for (const auto& [id, state] : documents_) {
        const std::optional<std::string>& name = state->doc.file_name;
        const bool modified = state->doc.modified;
        json entry = json::object();
        entry["active"] = id == active_document_;
        entry["id"] = id;
        entry["modified"] = modified;
        entry["name"] = name ? json(*name) : json(nullptr);
        list.push_back(std::move(entry));
    }
    return json{{"active", active_document_}, {"documents", std::move(list)}}.dump();
}

std::uint32_t DocumentsService::create_document() {
    const std::uint32_t id = next_document_id_++;
    auto fresh = std::make_unique<DocumentState>();
    fresh->doc = core::new_document();
    fresh->doc.modified = false;
    DocumentState& made = *fresh;
    documents_.emplace(id, std::move(fresh));
    activate(id, made);
    return id;
}

std::string DocumentsService::switch_document(std::uint32_t id) {
    if (id == active_document_) return json{{"active", id}, {"status", "ok"}}.dump();
    auto it = documents_.find(id);
    if (it == documents_.end()) return refusal(cmd::MsgId::kEngineNoSuchDocument);
    activate(id, *it->second);
    return json{{"active", id}, {"status", "ok"}}.dump();
}

std::string DocumentsService::close_document(std::uint32_t id) {
    open_dxf_cancel();
    if (id != active_document_) {
        if (documents_.erase(id) == 0) return refusal(cmd::MsgId::kEngineNoSuchDocument);
        return json{{"active", active_document_}, {"status", "ok"}}.dump();
    }
    if (documents_.size() == 1) {
        create_document();
    } else {
        // The oldest document that remains.
        auto oldest = documents_.begin();
        if (oldest->first == id) ++oldest;
        switch_document(oldest->first);
    }
    // Dropping the closed document frees all it held.
    documents_.erase(id);
    return json{{"active", active_document_}, {"status", "ok"}}.dump();
}

std::string DocumentsService::open_into_new_document(const std::function<std::string()>& load) {
    const std::uint32_t previous = active_document_;
    const std::uint32_t id = create_document();
    std::string text = load();
    json reply = json::parse(text, nullptr, false);
    if (!reply.is_object() || reply.value("status", "") != "ok") {
        switch_document(previous);
        documents_.erase(id);
        return text;
    }
    reply["document"] = id;
    return reply.dump();
}

std::string DocumentsService::open_dxf_document(std::string text) {
    open_dxf_cancel();
    return open_into_new_document([&] { return engine_.files().load_dxf(std::move(text)); });
}

std::string DocumentsService::open_dxf_document_buffer(std::uint32_t length) {
    open_dxf_cancel();
    return open_into_new_document([&] { return engine_.files().load_dxf_buffer(length); });
}

std::string DocumentsService::open_dwg_document(const std::vector<std::uint8_t>& bytes) {
    open_dxf_cancel();
    return open_into_new_document([&] { return engine_.files().load_dwg_bytes(bytes, false); });
}

struct DocumentsService::PendingOpen {
    FilesService::TextBuffer text;
    std::uint32_t length = 0;
    // Declared after the text it reads, so that it goes first.
    std::unique_ptr<dxf::DxfReadInSteps> read;
};

void DocumentsService::DropPendingOpen::operator()(PendingOpen* p) const { delete p; }

std::string DocumentsService::open_dxf_begin(std::uint32_t length) {
    open_dxf_cancel();
    std::string refusal;
    FilesService::TextBuffer text = engine_.files().take_dxf_buffer(length, refusal);
    if (!text) return refusal;
    try {
        auto pending = std::unique_ptr<PendingOpen, DropPendingOpen>(new PendingOpen);
        pending->text = std::move(text);
        pending->length = length;
        pending->read =
            std::make_unique<dxf::DxfReadInSteps>(std::string_view(pending->text.get(), length));
        pending_open_ = std::move(pending);
    } catch (const std::exception& e) {
        return error_reply(dxf::DxfError::io(e.what()).display());
    }
    return json{{"status", "ok"}}.dump();
}

std::string DocumentsService::open_dxf_step(double budget_ms) {
    if (!pending_open_) return refusal(cmd::MsgId::kDxfOpenNotStarted);
    // A budget the page could not mean is a frame's worth of work.
    if (!(budget_ms >= 1.0 && budget_ms <= 60000.0)) budget_ms = 16.0;
    dxf::DxfReadInSteps& read = *pending_open_->read;
    try {
        const auto budget = std::chrono::duration<double, std::milli>(budget_ms);
        if (!read.step(std::chrono::duration_cast<std::chrono::nanoseconds>(budget))) {
            return json{{"progress", read.fraction()}, {"status", "reading"}}.dump();
        }
    } catch (const std::exception& e) {
        // Only running out of memory gets here: the opening ends, the drawing stays as it was.
        open_dxf_cancel();
        return error_reply(dxf::DxfError::io(e.what()).display());
    }
    auto result = read.take();
    // The text and what is left of the reading go before the document is made.
    open_dxf_cancel();
    if (!result.ok()) return engine_.files().install_dxf_read(std::move(result));
    return open_into_new_document(
        [&] { return engine_.files().install_dxf_read(std::move(result)); });
}

void DocumentsService::open_dxf_cancel() { pending_open_.reset(); }

std::uint64_t DocumentsService::memory_in_use() {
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
