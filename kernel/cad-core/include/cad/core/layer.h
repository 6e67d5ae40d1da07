// Layer records and the layer table. Entities name their layer by `LayerId`; the table keys
// layers by their exact name.
#pragma once

#include <string>

#include "cad/core/entity_properties.h"
#include "cad/core/symbol_table.h"

namespace cad::core {

struct Layer {
    LayerId id;
    double lineweight = -3.0;  // millimetres; -3 marks the default weight
    Color color = Color::aci(7);
    std::string name;
    std::string linetype = "Continuous";
    std::string plot_style_name;
    bool visible = true;
    bool frozen = false;
    bool locked = false;
    bool plottable = true;

    bool operator==(const Layer&) const = default;
};

using LayerTable = SymbolTable<Layer>;

// A layer with the defaults of a new layer and its own fresh id, so that no two layers ever
// share an id.
Layer new_layer(std::string name);

// The layer table of a new drawing: reserved "0", holding layer "0" (whose id is nil).
LayerTable new_layer_table();

// Walks the records for the one with that id.
const Layer* find_layer_by_id(const LayerTable& layers, LayerId id);
Layer* find_layer_by_id(LayerTable& layers, LayerId id);

}  // namespace cad::core
