// The header values a drawing command gives a new entity, read from CLAYER, CECOLOR, CELTYPE,
// CELTSCALE and CELWEIGHT.
#pragma once

#include <string_view>

#include "cad/core/entity_properties.h"
#include "cad/core/layer.h"
#include "cad/core/style_records.h"
#include "cad/core/symbol_table.h"
#include "cad/core/sys_vars.h"

namespace cad::core {

struct CurrentProperties {
    LayerId layer;
    Color color;
    LineType linetype = LineType::ByLayer;
    // A linetype of the drawing's own table beyond the nine: when not empty it is the linetype
    // new entities get, in place of `linetype`.
    std::string linetype_name;
    double linetype_scale = 1.0;
    LineWeight lineweight;

    bool operator==(const CurrentProperties&) const = default;
};

// Every variable has its fallback: layer "0" (or the nil id without one), ByLayer colour,
// linetype and lineweight, linetype scale 1. With the drawing's linetype table, CELTYPE may also
// name one of its linetypes (any case); without it only the nine names count.
CurrentProperties current_properties_from_sysvars(const SysVars& vars, const LayerTable& layers,
                                                  const SymbolTable<Linetype>* linetypes = nullptr);

// CECOLOR's text forms: "ByLayer", "ByBlock", "RGB:r,g,b", "ACI:n" and a bare index.
Color color_from_sysvar_text(std::string_view text);
// One of the nine linetype names, matched exactly; anything else is ByLayer.
LineType linetype_from_sysvar_text(std::string_view text);
// The table's own name of the linetype `text` names (any case) when it is none of the nine
// names; empty when the table has no such linetype or it is one of the nine.
std::string table_linetype_name(std::string_view text, const SymbolTable<Linetype>& linetypes);

}  // namespace cad::core
