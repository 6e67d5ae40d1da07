// Reads the header section of an R13–R2000 DWG file: one bit stream of values in a fixed order,
// with the table references inline, and puts the settings a drawing carries into the document.
#include "header_vars.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "bit_reader.h"
#include "cad/core/change_journal.h"

namespace cad::dwg::detail {

namespace {

// Lineweight indices of the file as the hundredths of a millimetre a DXF header gives.
constexpr std::array<int, 24> kHeaderLineweights = {0,  5,   9,   13,  15,  18,  20,  25,
                                                    30, 35,  40,  50,  53,  60,  70,  80,
                                                    90, 100, 106, 120, 140, 158, 200, 211};

int header_lineweight(std::uint32_t index) {
    if (index < kHeaderLineweights.size()) return kHeaderLineweights[index];
    return index == 29 ? -1 : index == 30 ? -2 : -3;
}

class HeaderStream {
public:
    HeaderStream(BitReader& r, HeaderVars& out) : r_(r), out_(out) {}

    void skip_b(int n) {
        for (int i = 0; i < n; ++i) r_.b();
    }
    void skip_bs(int n) {
        for (int i = 0; i < n; ++i) r_.bs();
    }
    void skip_bd(int n) {
        for (int i = 0; i < n; ++i) r_.bd();
    }
    void skip_3bd(int n) {
        for (int i = 0; i < n; ++i) r_.bd3();
    }
    void skip_tv(int n) {
        for (int i = 0; i < n; ++i) r_.tv();
    }
    void skip_h(int n) {
        for (int i = 0; i < n; ++i) r_.h();
    }
    void flag(const char* name) { out_.ints.emplace_back(name, r_.b() ? 1 : 0); }
    void shrt(const char* name) { out_.ints.emplace_back(name, r_.bs_signed()); }
    void real(const char* name) { out_.reals.emplace_back(name, r_.bd()); }
    void color(const char* name) { out_.colors.emplace_back(name, r_.cmc()); }
    std::uint64_t handle() { return r_.h().value; }

private:
    BitReader& r_;
    HeaderVars& out_;
};

}  // namespace

std::optional<HeaderVars> read_header_vars(std::span<const std::uint8_t> data, bool r2000,
                                           bool r13) {
    BitReader r(data, r2000);
    HeaderVars out;
    HeaderStream s(r, out);
    const bool old = !r2000;  // R13 and R14 keep some values that R2000 moved elsewhere

    s.skip_bd(4);
    s.skip_tv(4);
    r.bl();
    r.bl();
    if (old) r.bs();
    s.skip_h(1);  // current viewport
    s.skip_b(2);  // DIMASO, DIMSHO
    if (old) s.skip_b(1);
    s.flag("PLINEGEN");
    s.flag("ORTHOMODE");
    s.skip_b(1);  // REGENMODE
    s.flag("FILLMODE");
    s.flag("QTEXTMODE");
    s.flag("PSLTSCALE");
    s.skip_b(1);  // LIMCHECK
    if (old) s.skip_b(1);
    s.skip_b(4);  // USRTIMER, SKPOLY, ANGDIR, SPLFRAME
    if (old) s.skip_b(2);
    s.flag("MIRRTEXT");
    s.skip_b(1);  // WORLDVIEW
    if (old) s.skip_b(1);
    s.flag("TILEMODE");
    s.skip_b(2);  // PLIMCHECK, VISRETAIN
    if (old) s.skip_b(1);
    s.skip_b(2);   // DISPSILH, PELLIPSE
    s.skip_bs(1);  // PROXYGRAPHICS
    if (old) s.skip_bs(1);
    s.skip_bs(1);  // TREEDEPTH
    s.shrt("LUNITS");
    s.shrt("LUPREC");
    s.shrt("AUNITS");
    s.shrt("AUPREC");
    if (old) s.shrt("OSMODE");
    s.skip_bs(1);  // ATTMODE
    if (old) s.skip_bs(1);
    s.shrt("PDMODE");
    if (old) s.skip_bs(1);
    s.skip_bs(17);  // USERI1-5 … ISOLINES
    s.shrt("CMLJUST");
    s.skip_bs(1);  // TEXTQLTY
    s.real("LTSCALE");
    s.real("TEXTSIZE");
    s.skip_bd(3);  // TRACEWID, SKETCHINC, FILLETRAD
    s.real("THICKNESS");
    s.skip_bd(1);  // ANGBASE
    s.real("PDSIZE");
    s.skip_bd(11);  // PLINEWID, USERR1-5, CHAMFERA-D, FACETRES
    s.real("CMLSCALE");
    s.real("CELTSCALE");
    s.skip_tv(1);                        // menu name
    for (int i = 0; i < 8; ++i) r.bl();  // creation, update, editing and timer dates
    s.color("CECOLOR");
    out.handle_seed = s.handle();
    out.layer = s.handle();
    out.text_style = s.handle();
    out.linetype = s.handle();
    out.dim_style = s.handle();
    out.mline_style = s.handle();
    if (r2000) s.skip_bd(1);  // PSVPSCALE
    // Paper space: insertion base, extents, limits, elevation, UCS.
    s.skip_3bd(3);
    r.rd2();
    r.rd2();
    s.skip_bd(1);
    s.skip_3bd(3);
    s.skip_h(1);
    if (r2000) {
        s.skip_h(1);
        s.skip_bs(1);
        s.skip_h(1);
        s.skip_3bd(6);
    }
    // Model space, the same.
    s.skip_3bd(3);
    out.limits_min = r.rd2();
    out.limits_max = r.rd2();
    s.real("ELEVATION");
    s.skip_3bd(3);
    s.skip_h(1);
    if (r2000) {
        s.skip_h(1);
        s.skip_bs(1);
        s.skip_h(1);
        s.skip_3bd(6);
        s.skip_tv(2);  // DIMPOST, DIMAPOST
    } else {
        s.skip_b(11);
        r.rc();
        r.rc();
        s.skip_b(2);
        for (int i = 0; i < 3; ++i) r.rc();
        s.skip_b(1);
        for (int i = 0; i < 4; ++i) r.rc();
        s.skip_bs(2);
        s.shrt("DIMDEC");
        s.skip_bs(3);
        s.skip_h(1);  // DIMTXSTY
    }
    s.real("DIMSCALE");
    s.real("DIMASZ");
    s.real("DIMEXO");
    s.skip_bd(1);  // DIMDLI
    s.real("DIMEXE");
    s.skip_bd(4);  // DIMRND, DIMDLE, DIMTP, DIMTM
    if (r2000) {
        s.skip_b(6);
        s.skip_bs(3);
    }
    s.real("DIMTXT");
    s.skip_bd(1);  // DIMCEN
    s.real("DIMTSZ");
    s.skip_bd(4);  // DIMALTF, DIMLFAC, DIMTVP, DIMTFAC
    s.real("DIMGAP");
    if (old) s.skip_tv(5);
    if (r2000) {
        s.skip_bd(1);
        s.skip_b(1);
        s.skip_bs(1);
        s.skip_b(4);
    }
    s.color("DIMCLRD");
    s.color("DIMCLRE");
    s.color("DIMCLRT");
    if (r2000) {
        s.skip_bs(1);  // DIMADEC
        s.shrt("DIMDEC");
        s.skip_bs(9);
        s.skip_b(2);
        s.skip_bs(4);
        s.skip_b(1);
        s.skip_bs(1);
        s.skip_h(5);   // DIMTXSTY, DIMLDRBLK, DIMBLK, DIMBLK1, DIMBLK2
        s.skip_bs(2);  // DIMLWD, DIMLWE
    }
    s.skip_h(13);  // table controls and dictionaries
    if (r2000) {
        s.skip_bs(2);
        s.skip_tv(2);
        s.skip_h(3);
        const std::uint32_t flags = r.bl();
        out.ints.emplace_back("CELWEIGHT", header_lineweight(flags & 0x1F));
        out.ints.emplace_back("LWDISPLAY", (flags & 0x200) ? 0 : 1);
        s.shrt("INSUNITS");
        if (r.bs() == 3) s.skip_h(1);  // plot style of new objects
        s.skip_tv(2);
    }
    s.skip_h(5);  // paper and model space blocks, BYLAYER, BYBLOCK, CONTINUOUS
    if (!r13) s.skip_bs(4);
    // Every value must have been there: a header that ran out gave zeros, not settings.
    if (!r.ok()) return std::nullopt;
    return out;
}

void apply_header_vars(const HeaderVars& vars, core::Document& doc,
                       const std::function<std::string(std::uint64_t)>& name_of) {
    core::SysVars& sv = core::edit_member<&core::Document::sys_vars>(doc);
    for (const auto& [name, value] : vars.ints) sv.set_sysvar_int(name, value);
    for (const auto& [name, value] : vars.reals) sv.set_sysvar_real(name, value);
    for (const auto& [name, value] : vars.colors) {
        // Colour numbers as the colour variables' texts: 256 ByLayer, 0 ByBlock.
        if (value < 0 || value > 256) continue;
        sv.set_sysvar_str(name, value == 256 ? "ByLayer"
                                : value == 0 ? "ByBlock"
                                             : std::to_string(value));
    }
    sv.set_sysvar_str("LIMMIN", fmt::format("{},{}", vars.limits_min.x, vars.limits_min.y));
    sv.set_sysvar_str("LIMMAX", fmt::format("{},{}", vars.limits_max.x, vars.limits_max.y));
    const auto text = [&](const char* name, std::uint64_t handle) {
        std::string value = name_of(handle);
        if (!value.empty()) sv.set_sysvar_str(name, value);
    };
    text("CLAYER", vars.layer);
    text("TEXTSTYLE", vars.text_style);
    text("DIMSTYLE", vars.dim_style);
    std::string linetype = name_of(vars.linetype);
    std::string upper = linetype;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "BYLAYER") linetype = "ByLayer";
    if (upper == "BYBLOCK") linetype = "ByBlock";
    if (!linetype.empty()) sv.set_sysvar_str("CELTYPE", linetype);
    if (std::string style = name_of(vars.mline_style); !style.empty())
        core::edit_member<&core::Document::current_mline_style>(doc) = std::move(style);
    // New objects are numbered above the file's seed, as after a DXF read; a seed near the top of
    // the range would leave no room and is not taken.
    if (vars.handle_seed < (std::uint64_t{1} << 60))
        doc.next_handle = std::max(doc.next_handle, vars.handle_seed);
}

}  // namespace cad::dwg::detail
