// The DXF writer: a whole drawing (or a drawing assembled for WBLOCK) as DXF R2013 text that
// other programs read, with handles, owners and subclass markers on every record.
#pragma once

#include <string>
#include <string_view>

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
