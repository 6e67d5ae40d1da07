// New layers and look-up of a layer by its id.
#include "cad/core/layer.h"

namespace cad::core {

// Makes layers with random ids and a starting table whose layer "0" has the nil id instead, the
// same in each new table. Entries are keyed by name, so finding one by id walks the table.
Layer new_layer(std::string name) {
    Layer layer;
    layer.id = LayerId::random();
    layer.name = std::move(name);
    return layer;
}

LayerTable new_layer_table() {
    LayerTable table({"0"});
    Layer zero;
    zero.id = LayerId::nil();
    zero.name = "0";
    table.insert_or_replace(std::move(zero));
    return table;
}

// Null when no layer matches.
const Layer* find_layer_by_id(const LayerTable& layers, LayerId id) {
    for (const auto& [name, entry] : layers.entries) {
        if (entry.record.id == id) return &entry.record;
    }
    return nullptr;
}

Layer* find_layer_by_id(LayerTable& layers, LayerId id) {
    for (auto& [name, entry] : layers.entries) {
        if (entry.record.id == id) return &entry.record;
    }
    return nullptr;
}

}  // namespace cad::core
