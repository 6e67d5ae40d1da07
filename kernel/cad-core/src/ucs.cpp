// The user-coordinate-system table and the step that makes a coordinate system current.
#include "cad/core/ucs.h"

namespace cad::core {

Ucs new_world_ucs() {
    Ucs ucs;
    ucs.name = "World";
    return ucs;
}

UcsTable new_ucs_table() {
    UcsTable table;
    table.records.emplace("World", new_world_ucs());
    table.current = "World";
    return table;
}

std::optional<std::string> set_current_ucs(UcsTable& table, const std::string& name) {
    if (table.records.count(name) == 0) return "UCS '" + name + "' not found";
    table.current = name;
    return std::nullopt;
}

std::variant<Ucs, std::string> remove_ucs(UcsTable& table, const std::string& name) {
    if (name == "World") return std::string("Cannot remove World UCS");
    if (name == table.current) return std::string("Cannot remove current UCS");
    auto it = table.records.find(name);
    if (it == table.records.end()) return "UCS '" + name + "' not found";
    Ucs removed = std::move(it->second);
    table.records.erase(it);
    return removed;
}

std::optional<std::string> add_ucs(UcsTable& table, Ucs record) {
    if (table.records.count(record.name) != 0) {
        return "UCS '" + record.name + "' already exists";
    }
    std::string name = record.name;
    table.records.emplace(std::move(name), std::move(record));
    return std::nullopt;
}

void make_ucs_current(UcsTable& table, SysVars& vars, const Ucs& record) {
    vars.set_sysvar_real("UCSORGX", record.origin.x);
    vars.set_sysvar_real("UCSORGY", record.origin.y);
    vars.set_sysvar_real("UCSORGZ", record.origin.z);
    vars.set_sysvar_real("UCSXDIRX", record.x_direction.x);
    vars.set_sysvar_real("UCSXDIRY", record.x_direction.y);
    vars.set_sysvar_real("UCSXDIRZ", record.x_direction.z);
    vars.set_sysvar_real("UCSYDIRX", record.y_direction.x);
    vars.set_sysvar_real("UCSYDIRY", record.y_direction.y);
    vars.set_sysvar_real("UCSYDIRZ", record.y_direction.z);
    if (record.name == "World") {
        if (table.records.count("World") == 0) table.records.emplace("World", new_world_ucs());
        table.current = "World";
        return;
    }
    if (record.name == table.current) set_current_ucs(table, "World");
    remove_ucs(table, record.name);
    add_ucs(table, record);
    set_current_ucs(table, record.name);
}

}  // namespace cad::core
