// The header values a drawing command gives a new entity, read from CLAYER, CECOLOR, CELTYPE,
// CELTSCALE and CELWEIGHT.
#pragma once

#include <string_view>

#include "cad/core/entity_properties.h"
#include "cad/core/layer.h"
#include "cad/core/sys_vars.h"

namespace cad::core {

struct CurrentProperties {
    LayerId layer;
    Color color;
    LineType linetype = LineType::ByLayer;
    double linetype_scale = 1.0;
    LineWeight lineweight;

    bool operator==(const CurrentProperties&) const = default;
};

// Every variable has its fallback: layer "0" (or the nil id without one), ByLayer colour,
// linetype and lineweight, linetype scale 1.
CurrentProperties current_properties_from_sysvars(const SysVars& vars, const LayerTable& layers);

// CECOLOR's text forms: "ByLayer", "ByBlock", "RGB:r,g,b", "ACI:n" and a bare index.
Color color_from_sysvar_text(std::string_view text);
// One of the nine linetype names, matched exactly; anything else is ByLayer.
LineType linetype_from_sysvar_text(std::string_view text);

}  // namespace cad::core
