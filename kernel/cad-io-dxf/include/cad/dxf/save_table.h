// What a save does with each member of the document: the code that writes it into the DXF file
// and the code that reads it back, or why the member is not saved. A member added to the
// document without a row here fails the writer's tests.
#pragma once

#include <span>
#include <string_view>

namespace cad::dxf {

struct SavedMember {
    std::string_view member;  // as cad::core::document_member_names() names it
    std::string_view writer;  // empty when not saved
    std::string_view reader;
    std::string_view not_saved;  // why, when it is not
};

std::span<const SavedMember> save_table();

}  // namespace cad::dxf
