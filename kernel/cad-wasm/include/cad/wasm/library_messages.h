// The user's texts of what the DXF reader, LISP and the GPU renderer report as codes, worded
// through the message catalogue in the interface language.
#pragma once

#include "cad/cmd/messages.h"
#include "cad/dxf/reader.h"
#include "cad/gl/test_renderer.h"
#include "cad/lisp/input.h"

namespace cad::wasm {

cmd::Message dxf_read_warning_message(const dxf::DxfReadWarning& warning);

// None for LispDefaultPrompt::None (the program's own prompt stands).
cmd::Message lisp_default_prompt_message(lisp::LispDefaultPrompt prompt);

cmd::Message renderer_error_message(const gl::RendererError& error);

// The language of the texts that no engine words: the GPU classes the page makes beside its
// engine throw in the language the page last gave an engine.
cmd::Language gpu_text_language();
void set_gpu_text_language(cmd::Language language);

}  // namespace cad::wasm
