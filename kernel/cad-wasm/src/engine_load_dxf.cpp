// load_dxf: a DXF text read into a new drawing that replaces the engine's one, or an error reply
// that leaves the engine as it was.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cad/core/entity_store.h"
#include "cad/core/page_run.h"
#include "cad/dxf/reader.h"
#include "cad/render/display_list.h"
#include "cad/wasm/cad_engine.h"
#include "cad/wasm/library_messages.h"
#include "engine_replies.h"

namespace cad::wasm {

std::string FilesService::load_dxf(std::string text) {
    return load_dxf_text(text, [&] { std::string().swap(text); });
}

std::span<std::uint8_t> FilesService::dxf_text_buffer(std::uint32_t size) {
    // The earlier buffer goes first, so that two never take memory together.
    dxf_buffer_.reset();
    dxf_buffer_size_ = 0;
    // One byte at least, so that an empty buffer is still one.
    char* block = static_cast<char*>(std::malloc(std::max<std::uint32_t>(size, 1)));
    if (!block) throw std::bad_alloc();
    dxf_buffer_.reset(block);
    dxf_buffer_size_ = size;
    return {reinterpret_cast<std::uint8_t*>(dxf_buffer_.get()), size};
}

std::unique_ptr<char, FilesService::FreeTextBuffer> FilesService::take_dxf_buffer(
    std::uint32_t length, std::string& refusal, std::uint32_t* buffer_size) {
    std::unique_ptr<char, FreeTextBuffer> buffer = std::move(dxf_buffer_);
    const std::uint32_t size = std::exchange(dxf_buffer_size_, 0);
    if (buffer_size) *buffer_size = size;
    if (!buffer) {
        refusal = error_reply(dxf::DxfError::io("no DXF text was handed over").display());
    } else if (length > size) {
        refusal = error_reply(
            dxf::DxfError::io(
                fmt::format("DXF text of {} bytes overruns its buffer of {} bytes", length, size))
                .display());
        buffer.reset();
    }
    return buffer;
}

std::string FilesService::load_dxf_buffer(std::uint32_t length) {
    std::string refusal;
    std::uint32_t size = 0;
    std::unique_ptr<char, FreeTextBuffer> buffer = take_dxf_buffer(length, refusal, &size);
    if (!buffer) return refusal;
    // The buffer's room past the text and then the pages the reader has passed serve the
    // document's page runs instead of new heap (the module's heap never shrinks); the rest of it
    // goes back as soon as the records are read, whatever the answer.
    char* const text = buffer.get();
    core::PageRunLender::open(buffer.release(), size);
    core::PageRunLender::lend(text + length, text + size);
    struct CloseLending {
        ~CloseLending() { core::PageRunLender::close(); }
    } close_lending;
    return load_dxf_text({text, length}, [] { core::PageRunLender::close(); });
}

std::string FilesService::load_dxf_text(std::string_view text,
                                        const std::function<void()>& release_text) {
    try {
        // The reader releases the text once its records are read: a large drawing's text and
        // its spatial index never take memory together.
        return install_dxf_read(dxf::read_dxf_document(text, release_text));
    } catch (const std::exception& e) {
        // Only running out of memory gets here; the drawing stays as it was.
        return error_reply(dxf::DxfError::io(e.what()).display());
    }
}

std::string FilesService::install_dxf_read(dxf::DxfResult<dxf::DxfReadResult>&& result) {
    try {
        if (!result.ok()) {
            // The Part's text, and beside it the line of the file where reading stopped.
            nlohmann::json reply{{"message", result.error().display()}, {"status", "error"}};
            if (result.error().line) reply["line"] = *result.error().line;
            return reply.dump();
        }
        core::Document& doc = result.value().document;
        const std::size_t entities = core::entity_count(doc);
        const std::size_t layers = doc.layers.size();
        // Block references that expand past what one display list holds are drawn in part;
        // the reply says so rather than leaving the user to wonder where the rest went.
        const bool cut = render::expansion_exceeds_budget(doc, result.value().references);
        engine_.drawing().replace_document(std::move(doc));
        nlohmann::json reply{{"entities", entities}, {"layers", layers}, {"status", "ok"}};
        // A damaged file still opens, but the user learns what it lost.
        std::vector<std::string> warnings;
        for (const dxf::DxfReadWarning& w : result.value().warnings)
            warnings.push_back(cmd::message_text(dxf_read_warning_message(w),
                                                 engine_.commands().reply_language()));
        if (cut) {
            reply["notice"] = cmd::message_text(
                cmd::msg(cmd::MsgId::kBlockExpansionCut, render::DrawingContext::kExpansionBudget),
                engine_.commands().reply_language());
            warnings.push_back(reply["notice"].get<std::string>());
        }
        if (!warnings.empty()) reply["warnings"] = warnings;
        return reply.dump();
    } catch (const std::exception& e) {
        // Only running out of memory gets here; the drawing stays as it was.
        return error_reply(dxf::DxfError::io(e.what()).display());
    }
}

}  // namespace cad::wasm
