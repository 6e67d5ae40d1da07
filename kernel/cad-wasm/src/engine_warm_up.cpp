// warm_up_reader: a small drawing read and dropped, so that the reading code is optimised before
// the user's first file.
//
// A WebAssembly engine compiles each function when it is first called and runs it unoptimised
// until it has run for a while; its optimised code is only taken at the function's next call. A
// first load of a large drawing would otherwise run much of its reading unoptimised, and the
// loops that run once per load (over the text, the records, the spatial index) unoptimised to
// their end: a cold first load of 650,000 entities takes about a third longer than the same load
// once the code is warm. A few thousand records of each common kind are enough to have the
// per-record code optimised and every load-wide loop compiled.
#include <fmt/format.h>

#include <iterator>
#include <string>

#include "cad/dxf/reader.h"
#include "cad/render/display_list.h"
#include "cad/wasm/cad_engine.h"
#include "engine_warm_up.h"

namespace cad::wasm {

namespace {

// Records of each kind in the warm-up drawing.
constexpr int kWarmUpRecordsPerKind = 1000;

}  // namespace

// The kinds come with the group codes files commonly give them.
std::string warm_up_drawing() {
    std::string text;
    text.reserve(1u << 20);
    auto out = std::back_inserter(text);
    fmt::format_to(out, "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n");
    fmt::format_to(out, "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n");
    for (int k = 0; k < 4; ++k)
        fmt::format_to(out, "0\nLAYER\n2\nW-{}\n70\n0\n62\n{}\n6\nCONTINUOUS\n", k, k + 1);
    fmt::format_to(out, "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n");
    fmt::format_to(out, "0\nBLOCK\n8\n0\n2\nW-BLOCK\n70\n0\n10\n0\n20\n0\n30\n0\n");
    fmt::format_to(out, "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n");
    fmt::format_to(out, "0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
    for (int i = 0; i < kWarmUpRecordsPerKind; ++i) {
        const double x = (i % 40) * 2.5 + 0.125;
        const double y = (i / 40) * 2.5 + 0.375;
        const int layer = i % 4;
        fmt::format_to(
            out, "0\nLINE\n5\n{:X}\n8\nW-{}\n10\n{}\n20\n{}\n30\n0.0\n11\n{}\n21\n{}\n31\n0.0\n",
            0x100 + i * 10, layer, x, y, x + 1.5, y + 0.75);
        fmt::format_to(out, "0\nCIRCLE\n5\n{:X}\n8\nW-{}\n10\n{}\n20\n{}\n30\n0.0\n40\n0.5\n",
                       0x101 + i * 10, layer, x, y);
        fmt::format_to(
            out,
            "0\nARC\n5\n{:X}\n8\nW-{}\n10\n{}\n20\n{}\n30\n0.0\n40\n0.75\n50\n15.0\n51\n200.0\n",
            0x102 + i * 10, layer, x, y);
        fmt::format_to(
            out,
            "0\nLWPOLYLINE\n5\n{:X}\n8\nW-{}\n90\n4\n70\n1\n10\n{}\n20\n{}\n10\n{}\n20\n{}"
            "\n42\n0.5\n10\n{}\n20\n{}\n10\n{}\n20\n{}\n",
            0x103 + i * 10, layer, x, y, x + 1, y, x + 1, y + 1, x, y + 1);
        fmt::format_to(out,
                       "0\nTEXT\n5\n{:X}\n8\nW-{}\n10\n{}\n20\n{}\n30\n0.0\n40\n0.25\n1\nT{}\n",
                       0x104 + i * 10, layer, x, y, i);
        fmt::format_to(out,
                       "0\nMTEXT\n5\n{:X}\n8\nW-{}\n10\n{}\n20\n{}\n30\n0.0\n40\n0.25\n71\n1\n"
                       "1\nM{}\\PN\n",
                       0x105 + i * 10, layer, x, y, i);
        fmt::format_to(
            out, "0\nINSERT\n5\n{:X}\n8\nW-{}\n2\nW-BLOCK\n10\n{}\n20\n{}\n30\n0.0\n50\n90.0\n",
            0x106 + i * 10, layer, x, y);
        fmt::format_to(out, "0\nPOINT\n5\n{:X}\n8\nW-{}\n10\n{}\n20\n{}\n30\n0.0\n", 0x107 + i * 10,
                       layer, x, y);
        fmt::format_to(
            out,
            "0\nELLIPSE\n5\n{:X}\n8\nW-{}\n10\n{}\n20\n{}\n30\n0.0\n11\n1.0\n21\n0.0\n31\n"
            "0.0\n40\n0.5\n41\n0.0\n42\n6.283185307179586\n",
            0x108 + i * 10, layer, x, y);
    }
    fmt::format_to(out, "0\nENDSEC\n0\nEOF\n");
    return text;
}

void FilesService::warm_up_reader() {
    // The drawing is read as a file is, its references counted as a load counts them, and then
    // dropped: nothing of it reaches the engine's documents.
    try {
        std::string text = warm_up_drawing();
        auto result = dxf::read_dxf_document(text, [&] { std::string().swap(text); });
        if (result.ok())
            (void)render::expansion_exceeds_budget(result.value().document,
                                                   result.value().references);
    } catch (const std::exception&) {
        // Warming up is only an optimisation: running out of memory here leaves nothing behind.
    }
}

}  // namespace cad::wasm
