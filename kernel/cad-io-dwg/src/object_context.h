// What the decoders of one object's own data share: the two bit streams, the record being filled
// and the drawing's text coding; and the decoders of the annotation, fill and layout kinds.
#pragma once

#include <string>
#include <string_view>

#include "bit_reader.h"
#include "objects.h"

namespace cad::dwg::detail {

struct Ctx {
    BitReader& r;   // own data
    BitReader& hr;  // handle stream, after the common handles
    ObjectRecord& o;
    bool r2000;
    std::uint16_t codepage;
    bool r13 = false;  // R13 records lack a few fields R14 added (a leader's end projection)
    std::string text(std::string_view raw) const { return dwg_text(raw, codepage); }
};

void read_hatch(Ctx& c);
void read_3dface(Ctx& c);
void read_trace(Ctx& c);
void read_viewport(Ctx& c);
void read_leader(Ctx& c);
void read_tolerance(Ctx& c);
void read_mline(Ctx& c);
void read_image(Ctx& c, bool wipeout);
void read_mline_style(Ctx& c);
void read_image_def(Ctx& c);
void read_layout(Ctx& c);

}  // namespace cad::dwg::detail
