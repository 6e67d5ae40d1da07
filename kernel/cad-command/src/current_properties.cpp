// Giving new entities the drawing's current properties.
#include "cad/cmd/current_properties.h"

#include "cad/core/current_properties.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"

namespace cad::cmd {

// Reads the current values from the document at the time of the call and overwrites the entity's
// own; properties not set below stay as they are.
void apply_current_properties(const cad::core::Document& doc, cad::core::Entity& entity) {
    auto current =
        cad::core::current_properties_from_sysvars(doc.sys_vars, doc.layers, &doc.linetypes);
    auto& props = cad::core::entity_props(entity);
    props.layer = current.layer;
    props.color = current.color;
    props.linetype = current.linetype;
    // The linetype is held both as a value and by name, so the two must be set together.
    props.set_linetype_name(current.linetype_name);
    props.linetype_scale = current.linetype_scale;
    props.lineweight = current.lineweight;
}

cad::core::EntityId add_with_current_properties(cad::core::Document& doc,
                                                cad::core::Entity entity) {
    // Done before the entity is stored, so it enters the document with its final properties.
    apply_current_properties(doc, entity);
    return cad::core::add_entity(doc, std::move(entity));
}

}  // namespace cad::cmd
