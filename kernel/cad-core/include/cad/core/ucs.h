// Named user coordinate systems, the current one, and its mirror in the UCSORG/UCSXDIR/UCSYDIR
// system variables.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "cad/core/geometry.h"
#include "cad/core/sys_vars.h"

namespace cad::core {

struct Ucs {
    Point3D origin;
    Point3D x_direction{1.0, 0.0, 0.0};
    Point3D y_direction{0.0, 1.0, 0.0};
    std::string name;

    bool operator==(const Ucs&) const = default;
};

// Origin (0, 0, 0), axes along x and y, named "World".
Ucs new_world_ucs();

// Always holds an entry named `current`; "World" and the current entry cannot be removed.
struct UcsTable {
    std::map<std::string, Ucs> records;  // exact, case-sensitive names
    std::string current = "World";

    bool operator==(const UcsTable&) const = default;
};

// The table of a new drawing: "World", current.
UcsTable new_ucs_table();

// "UCS '{}' not found".
std::optional<std::string> set_current_ucs(UcsTable& table, const std::string& name);
// "Cannot remove World UCS", "Cannot remove current UCS", "UCS '{}' not found", in this order.
std::variant<Ucs, std::string> remove_ucs(UcsTable& table, const std::string& name);
// "UCS '{}' already exists".
std::optional<std::string> add_ucs(UcsTable& table, Ucs record);

// Makes the record the current coordinate system: writes its axes into the nine mirror
// variables, and (unless it is "World", whose record never changes) saves it under its name.
// Never fails.
void make_ucs_current(UcsTable& table, SysVars& vars, const Ucs& record);

// The nine mirror variables in the order UCSORGX..Z, UCSXDIRX..Z, UCSYDIRX..Z (unset reads 0).
std::array<double, 9> ucs_mirror(const SysVars& vars);
void write_ucs_mirror(SysVars& vars, const std::array<double, 9>& values);

}  // namespace cad::core
