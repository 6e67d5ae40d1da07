// The names of the document's members, in declaration order, for tables that must say something
// of every member (what a save does with it).
#pragma once

#include <string>
#include <vector>

namespace cad::core {

std::vector<std::string> document_member_names();

}  // namespace cad::core
