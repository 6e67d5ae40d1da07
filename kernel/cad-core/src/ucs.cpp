// The user-coordinate-system table and the step that makes a coordinate system current.
#include "cad/core/ucs.h"

#include <string_view>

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
    // Both refusals come before the look-up: make_ucs_current falls back to World, and
    // table.current must go on naming a stored record.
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
    // The key needs its own copy, because the same emplace moves the record away, name included.
    std::string name = record.name;
    table.records.emplace(std::move(name), std::move(record));
    return std::nullopt;
}

namespace {

// The order is shared with make_ucs_current: origin, x direction, y direction, each as x, y, z.
// Reordered here alone, values would land under the wrong names.
constexpr std::array<std::string_view, 9> kMirrorNames = {"UCSORGX",  "UCSORGY",  "UCSORGZ",
                                                          "UCSXDIRX", "UCSXDIRY", "UCSXDIRZ",
                                                          "UCSYDIRX", "UCSYDIRY", "UCSYDIRZ"};

}  // namespace

// A variable that yields no real reads as 0.0.
std::array<double, 9> ucs_mirror(const SysVars& vars) {
    std::array<double, 9> values{};
    for (std::size_t i = 0; i < kMirrorNames.size(); ++i)
        values[i] = vars.get_sysvar_real(kMirrorNames[i]).value_or(0.0);
    return values;
}

void write_ucs_mirror(SysVars& vars, const std::array<double, 9>& values) {
    for (std::size_t i = 0; i < kMirrorNames.size(); ++i)
        vars.set_sysvar_real(kMirrorNames[i], values[i]);
}

void make_ucs_current(UcsTable& table, SysVars& vars, const Ucs& record) {
    write_ucs_mirror(vars, {record.origin.x, record.origin.y, record.origin.z, record.x_direction.x,
                            record.x_direction.y, record.x_direction.z, record.y_direction.x,
                            record.y_direction.y, record.y_direction.z});
    // For World the given axes reach the variables alone; a World record already in the table is
    // kept.
    if (record.name == "World") {
        if (table.records.count("World") == 0) table.records.emplace("World", new_world_ucs());
        table.current = "World";
        return;
    }
    // remove_ucs refuses the current record and add_ucs a taken name, so redefining the current
    // UCS has to step to World first, or the old axes would stay. For a new name remove_ucs finds
    // nothing, and its error is ignored.
    if (record.name == table.current) set_current_ucs(table, "World");
    remove_ucs(table, record.name);
    add_ucs(table, record);
    set_current_ucs(table, record.name);
}

}  // namespace cad::core
