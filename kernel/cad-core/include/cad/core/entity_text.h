// Diagnostic text form of records: the type name followed by the fields by name in declaration
// order, variants by their names, e.g. `Line(Line { props: EntityProperties { id: …, … }, … })`.
// Two records with equal texts are treated as unchanged by the undo recorder.
#pragma once

#include <string>

#include "cad/core/entity.h"

namespace cad::core {

std::string debug_text(const Entity& entity);
std::string debug_text(const EntityProperties& props);
std::string debug_text(const Color& color);
std::string debug_text(LineType linetype);
std::string debug_text(const LineWeight& lineweight);
std::string debug_text(const Space& space);
std::string debug_text(const Point3D& point);
std::string debug_text(const Bounds& bounds);

}  // namespace cad::core
