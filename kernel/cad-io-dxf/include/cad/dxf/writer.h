// The DXF writer: a whole drawing (or a drawing assembled for WBLOCK) as DXF R2013 text that
// other programs read, with handles, owners and subclass markers on every record.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/dxf/dxf_error.h"

namespace cad::dxf {

// The name the version gate looks an entity kind up under.
std::string_view dxf_entity_name(const cad::core::Entity& entity);

// The whole drawing as DXF text. The document is not changed.
DxfResult<std::string> write_dxf_document(const cad::core::Document& doc);

// Appends one entity record on layer "0", owned by the model space, with handles counted from
// `first_handle`. For tests and diagnostics; drawings go through write_dxf_document.
void write_dxf_entity(std::string& out, const cad::core::Entity& entity,
                      std::uint64_t first_handle = 0x100);

}  // namespace cad::dxf

namespace cad::dxf {

// Source id -> new id, and source handle -> new handle (0 standing for "none" on either side).
struct WblockMaps {
    std::map<cad::core::EntityId, cad::core::EntityId> ids;
    std::map<cad::core::EntityHandle, cad::core::EntityHandle> handles;
};

// Copies the listed entities of `source` into `target` (a new drawing) under new ids, in list
// order; ids the source does not hold are skipped and an id listed twice is copied twice. The
// layers, linetypes, text, dimension and multiline styles and block definitions (with their
// members) that the copies use come along unless the target has them by name; a copy on a layer
// whose name the target already holds is put on the target's layer of that name.
WblockMaps assemble_wblock_document(const std::vector<cad::core::EntityId>& ids,
                                    const cad::core::Document& source, cad::core::Document& target);

}  // namespace cad::dxf
