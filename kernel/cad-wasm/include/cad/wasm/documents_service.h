// The open documents: each drawing with all that belongs to it, one of them active, created,
// switched and closed here.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class DocumentsService : public EngineService {
public:
    explicit DocumentsService(CadEngine& engine);

    // Every open drawing stays a live document with its own undo and redo history, selection and
    // grips, running command, view and name; one is active, and every other method acts on it.
    // Ids start at 1 and are never handed out twice.
    std::uint32_t active_document() const { return active_document_; }
    // {"active": id, "documents": [{"active", "id", "modified", "name"}]}, oldest first; "name"
    // is null for a drawing without one.
    std::string documents_json() const;
    // A new empty drawing, made the active document; answers its id.
    std::uint32_t create_document();
    // A file read into a new document that becomes the active one: the reply of load_dxf or
    // load_dwg_bytes with "document": the new id. A failed read makes no document and leaves the
    // active one as it was.
    std::string open_dxf_document(std::string text);
    // The same over the text buffer the files service handed out (dxf_text_buffer), taken over
    // and freed as load_dxf_buffer does.
    std::string open_dxf_document_buffer(std::uint32_t length);
    std::string open_dwg_document(const std::vector<std::uint8_t>& bytes);
    // Opening a DXF text in steps, for a page that keeps drawing meanwhile. open_dxf_begin takes
    // the dxf_text_buffer's first `length` bytes over, as open_dxf_document_buffer does, and
    // answers {"status": "ok"} or the error; each open_dxf_step reads on for about `budget_ms`
    // and answers {"progress": 0..1, "status": "reading"} until the last, which answers what
    // open_dxf_document answers for the same text. The new document is made by that last step
    // only: until then the open documents, the active drawing and its history are as they were,
    // and a failed read leaves them so. Another open, closing a document or open_dxf_cancel
    // abandons an opening under way and frees all it read.
    std::string open_dxf_begin(std::uint32_t length);
    std::string open_dxf_step(double budget_ms);
    void open_dxf_cancel();
    bool opening() const { return pending_open_ != nullptr; }
    // Makes the document active, its drawing, history, selection and view as it left them:
    // {"active", "status": "ok"}, or {"message": "no such document", "status": "error"}.
    std::string switch_document(std::uint32_t id);
    // Closes the document and frees it. Closing the active one activates the oldest that
    // remains, or a new empty drawing when none does. {"active", "status": "ok"} or the error.
    std::string close_document(std::uint32_t id);
    // Bytes the allocator hands out now, every document and cache together: the module's heap
    // only grows, so this is the figure that shows a closed drawing was freed. It walks the
    // allocator's chunks, so it is for tests and benchmarks, not for every frame.
    static std::uint64_t memory_in_use();

    // The active document's state; every other service acts on it.
    DocumentState& active() { return *active_; }
    const DocumentState& active() const { return *active_; }

private:
    // Makes `next` the active document, keeping the canvas size, which is the page's.
    void activate(std::uint32_t id, DocumentState& next);
    // Runs a load into a new active document; a reply other than "ok" discards it again.
    std::string open_into_new_document(const std::function<std::string()>& load);

    // Every open document by id; ids grow with each new one, so id order is the order they
    // were made in. Each state stays where it is while the document is open, so a switch only
    // changes which one is active.
    std::map<std::uint32_t, std::unique_ptr<DocumentState>> documents_;
    // The DXF opening under way in steps, with the text it reads.
    struct PendingOpen;
    struct DropPendingOpen {
        void operator()(PendingOpen* p) const;
    };
    std::unique_ptr<PendingOpen, DropPendingOpen> pending_open_;
    DocumentState* active_ = nullptr;
    std::uint32_t active_document_ = 1;
    std::uint32_t next_document_id_ = 2;
};

}  // namespace cad::wasm
