// The system variables every new drawing starts with. The order is the order in which a new
// document sets them; readers never depend on it, but listing and tests do.
#include "cad/core/sys_vars.h"

namespace cad::core {

namespace {

// Keeps the starting variables as one table of names and typed values, then replays it into a
// fresh store. The three small helpers pick the variant alternative of each row, and
// default_sys_vars calls the setter for that alternative, so the type written in the table is the
// type the store holds. OSMODE, written with i(33), is therefore kept as an integer, and
// get_sysvar_str finds no text for it.
SysVarValue i(std::int64_t v) { return v; }
SysVarValue r(double v) { return v; }
SysVarValue t(const char* v) { return std::string(v); }

}  // namespace

const std::vector<SysVarDefault>& sysvar_defaults() {
    // Built once, on the first call, and shared by later callers, so the returned reference stays
    // valid while the program runs.
    static const std::vector<SysVarDefault> table = {
        {"FILLMODE", i(1)},
        {"CTAB", t("Model")},
        {"LWDISPLAY", i(1)},
        {"TILEMODE", i(1)},
        {"OSMODE", i(33)},
        {"AUTOSNAP", i(63)},
        {"POLARMODE", i(0)},
        {"POLARANG", r(90.0)},
        {"ORTHOMODE", i(0)},
        {"SNAPMODE", i(0)},
        {"SNAPUNIT", r(1.0)},
        {"GRIDMODE", i(0)},
        {"GRIDUNIT", r(1.0)},
        {"SNAPANG", r(0.0)},
        {"SNAPBASEX", r(0.0)},
        {"SNAPBASEY", r(0.0)},
        {"LTSCALE", r(1.0)},
        {"PSLTSCALE", i(1)},
        {"CELTSCALE", r(1.0)},
        {"LWDEFAULT", r(0.25)},
        {"QTEXTMODE", i(0)},
        {"TEXTSIZE", r(2.5)},
        {"CLAYER", t("0")},
        {"CELTYPE", t("ByLayer")},
        {"CECOLOR", t("ByLayer")},
        {"PICKFIRST", i(1)},
        {"PICKBOX", i(3)},
        {"PICKADD", i(1)},
        {"APERTURE", i(10)},
        {"MIRRTEXT", i(1)},
        {"INSUNITS", i(0)},
        {"MEASUREMENT", i(0)},
        {"LUNITS", i(2)},
        {"LUPREC", i(4)},
        {"AUNITS", i(0)},
        {"AUPREC", i(0)},
        {"CVPORT", i(2)},
        {"CANNOSCALE", t("1:1")},
        {"DIMSTYLE", t("Standard")},
        {"DIMASSOC", i(2)},
        {"DIMSCALE", r(1.0)},
        {"DIMTXT", r(2.5)},
        {"DIMASZ", r(2.5)},
        {"DIMEXO", r(0.625)},
        {"DIMEXE", r(1.25)},
        {"DIMGAP", r(0.625)},
        {"DIMDEC", i(2)},
        {"DIMTSZ", r(0.0)},
        {"DIMCLRD", t("ByBlock")},
        {"DIMCLRE", t("ByBlock")},
        {"DIMCLRT", t("ByBlock")},
        {"TEXTSTYLE", t("Standard")},
        {"ELEVATION", r(0.0)},
        {"THICKNESS", r(0.0)},
        {"UCSORGX", r(0.0)},
        {"UCSORGY", r(0.0)},
        {"UCSORGZ", r(0.0)},
        {"UCSXDIRX", r(1.0)},
        {"UCSXDIRY", r(0.0)},
        {"UCSXDIRZ", r(0.0)},
        {"UCSYDIRX", r(0.0)},
        {"UCSYDIRY", r(1.0)},
        {"UCSYDIRZ", r(0.0)},
        {"UNDOCTL", i(0)},
        {"PLINEGEN", i(0)},
        {"PDMODE", i(0)},
        {"PDSIZE", r(0.0)},
        {"PSTYLEMODE", i(0)},
        {"ANNOALLVISIBLE", i(0)},
    };
    return table;
}

// Goes through the setters rather than filling the map directly, so names get the same key folding
// as later writes. If a name were listed twice, the later row would win.
SysVars default_sys_vars() {
    SysVars vars;
    for (const auto& row : sysvar_defaults()) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // v arrives as a const reference; without the decay neither comparison would
                // match, and numbers would reach the string setter, which does not compile. What
                // is neither integer nor real is handed on as text.
                if constexpr (std::is_same_v<T, std::int64_t>)
                    vars.set_sysvar_int(row.name, v);
                else if constexpr (std::is_same_v<T, double>)
                    vars.set_sysvar_real(row.name, v);
                else
                    vars.set_sysvar_str(row.name, v);
            },
            row.value);
    }
    return vars;
}

}  // namespace cad::core
