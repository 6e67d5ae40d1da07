// The default dimension styles and the material table's insertion rule.
#include "cad/core/style_records.h"

namespace cad::core {

// Builds two dimension styles on top of DimStyle's own defaults and adds materials keyed by their
// name, where a taken name returns an error text and leaves the table unchanged.
DimStyle standard_dim_style() {
    DimStyle s;
    s.name = "Standard";
    return s;
}

DimStyle iso25_dim_style() {
    DimStyle s;
    s.name = "ISO-25";
    s.dimtxt = 3.5;
    s.dimexe = 2.0;
    s.dimdle = 1.0;
    s.dimgap = 0.625;
    s.dimcen = 2.5;
    return s;
}

std::optional<std::string> add_material(MaterialTable& table, Material material) {
    if (table.count(material.name) != 0) {
        return "Material '" + material.name + "' already exists";
    }
    // Copied first because the material, name included, is moved in the same call.
    std::string name = material.name;
    table.emplace(std::move(name), std::move(material));
    return std::nullopt;
}

}  // namespace cad::core
