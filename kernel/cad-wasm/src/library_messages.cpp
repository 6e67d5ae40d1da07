// Codes of the DXF reader, the LISP input functions and the GPU renderer turned into catalogue
// messages.
#include "cad/wasm/library_messages.h"

namespace cad::wasm {

// Turns enum codes from three libraries into message ids, passing along details such as a section
// or a count as arguments. The three mapping functions keep no state and do not depend on each
// other. The language setting at the end is separate: none of them reads it.
cmd::Message dxf_read_warning_message(const dxf::DxfReadWarning& warning) {
    using K = dxf::DxfReadWarning::Kind;
    switch (warning.kind) {
        case K::InvalidBytes:
            return cmd::msg(cmd::MsgId::kDxfReadInvalidBytes);
        case K::NoSections:
            return cmd::msg(cmd::MsgId::kDxfReadNoSections);
        case K::SectionCut:
            return cmd::msg(cmd::MsgId::kDxfReadSectionCut, warning.section);
        case K::NonFinite:
            return cmd::msg(cmd::MsgId::kDxfReadNonFinite, warning.count);
        case K::NoEof:
            // Leaves the switch for the shared return below, which also answers for a value
            // outside the enum.
            break;
    }
    return cmd::msg(cmd::MsgId::kDxfReadNoEof);
}

cmd::Message lisp_default_prompt_message(lisp::LispDefaultPrompt prompt) {
    using P = lisp::LispDefaultPrompt;
    switch (prompt) {
        case P::None:
            return {};
        case P::Point:
            return cmd::msg(cmd::MsgId::kLispPromptPoint);
        case P::Distance:
            return cmd::msg(cmd::MsgId::kLispPromptDistance);
        case P::Angle:
            return cmd::msg(cmd::MsgId::kLispPromptAngle);
        case P::Keyword:
            return cmd::msg(cmd::MsgId::kLispPromptKeyword);
        case P::Real:
            return cmd::msg(cmd::MsgId::kLispPromptReal);
        case P::Integer:
            return cmd::msg(cmd::MsgId::kLispPromptInteger);
        case P::String:
            return cmd::msg(cmd::MsgId::kLispPromptString);
        case P::SecondPoint:
            return cmd::msg(cmd::MsgId::kLispPromptSecondPoint);
        case P::SelectObjects:
            return cmd::msg(cmd::MsgId::kLispPromptSelectObjects);
    }
    // Reached only by a value outside the listed cases, which gets the same empty message as None.
    return {};
}

cmd::Message renderer_error_message(const gl::RendererError& error) {
    if (error.stage == gl::RendererError::Stage::draw)
        return cmd::msg(cmd::MsgId::kGlRenderFailed, cmd::verbatim(error.detail));
    // Starts as the error's own text and is replaced when creating the shader or program failed;
    // the result is then nested as the argument of the build message. Draw errors have already
    // returned, so their failure code is not looked at.
    cmd::Message detail = cmd::verbatim(error.detail);
    if (error.failure == gl::GlFailure::create_shader)
        detail = cmd::msg(cmd::MsgId::kGlCreateShaderFailed);
    if (error.failure == gl::GlFailure::create_program)
        detail = cmd::msg(cmd::MsgId::kGlCreateProgramFailed);
    return cmd::msg(cmd::MsgId::kGlShaderBuildFailed, std::move(detail));
}

namespace {
// One value for the whole program, holding the default until the setter is first called.
cmd::Language gpu_language = cmd::kDefaultLanguage;
}  // namespace

cmd::Language gpu_text_language() { return gpu_language; }
void set_gpu_text_language(cmd::Language language) { gpu_language = language; }

}  // namespace cad::wasm
