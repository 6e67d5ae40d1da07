// Reading a drawing from DXF text or DWG bytes into the active document, and writing it (or a
// part of it) as DXF text.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "cad/dxf/reader.h"
#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class FilesService : public EngineService {
public:
    using EngineService::EngineService;

    // DXF text read into a new drawing that replaces this one (engine_load_dxf.cpp): answers
    // {"entities", "layers", "status": "ok"}, or {"message", "status": "error"} and changes
    // nothing.
    std::string load_dxf(std::string text);
    // A buffer of `size` bytes in kernel memory that the page fills with a drawing's UTF-8 text,
    // or a DXF file's bytes as read, and hands over to load_dxf_buffer: a large text crosses
    // into the kernel once, with no string made of it on either side. The view is valid until
    // the next call into the kernel; asking for another buffer frees the one not handed over.
    std::span<std::uint8_t> dxf_text_buffer(std::uint32_t size);
    // That buffer again, unchanged, or an empty view when none is out.
    std::span<std::uint8_t> dxf_text_buffer_view() {
        return {reinterpret_cast<std::uint8_t*>(dxf_buffer_.get()),
                dxf_buffer_ ? dxf_buffer_size_ : 0};
    }
    // load_dxf over the first `length` bytes of that buffer, which is taken over and freed as
    // soon as the records are read, whatever the answer. Answers the error when no buffer was
    // asked for or it is shorter than `length`.
    std::string load_dxf_buffer(std::uint32_t length);
    // Reads a small drawing of the common kinds made here and drops it (engine_warm_up.cpp):
    // the page calls it once it has started, so that the module's reading code is compiled and
    // optimised before the user's first file, instead of running unoptimised through it. Changes
    // nothing the drawing, the documents or undo hold.
    void warm_up_reader();
    // DWG bytes read by the kernel's own reader (engine_load_dwg.cpp), replacing the drawing or
    // merged into it: answers the DwgLoadReply; never throws, and a failure changes nothing.
    std::string load_dwg_bytes(const std::vector<std::uint8_t>& bytes, bool merge);
    // The drawing as DXF text; throws with the writer's message when it fails.
    std::string save_dxf_to_string() const;
    std::string wblock_to_dxf_string(const std::string& ids_json) const;
    std::string wblock_block_to_dxf_string(const std::string& name) const;

    struct FreeTextBuffer {
        void operator()(char* p) const { std::free(p); }
    };
    using TextBuffer = std::unique_ptr<char, FreeTextBuffer>;
    // The buffer dxf_text_buffer handed out, taken over for a text of `length` bytes; none, with
    // the error reply in `refusal`, when none was asked for or it is too short. `buffer_size`
    // learns the buffer's whole size.
    std::unique_ptr<char, FreeTextBuffer> take_dxf_buffer(std::uint32_t length,
                                                          std::string& refusal,
                                                          std::uint32_t* buffer_size = nullptr);
    // What a read answered made the drawing (replacing this one) and worded as load_dxf
    // answers; a failed read, or running out of memory, changes nothing.
    std::string install_dxf_read(dxf::DxfResult<dxf::DxfReadResult>&& result);

private:
    // load_dxf over text held elsewhere: `release_text` frees it once the records are read.
    std::string load_dxf_text(std::string_view text, const std::function<void()>& release_text);

    // Left uninitialised: the page writes every byte it hands over. From malloc, so that the
    // block can be lent to the document's page runs while it is read (core::PageRunLender).
    std::unique_ptr<char, FreeTextBuffer> dxf_buffer_;
    std::uint32_t dxf_buffer_size_ = 0;
};

}  // namespace cad::wasm
