// The standard multiline style and the style table's add and remove rules.
#include "cad/core/mline_style.h"

namespace cad::core {

// Supplies the two-line standard style, offset 0.5 to either side, and guards a table keyed by
// style name. Adding refuses a name already present and leaves the old style alone; removing hands
// the style back to the caller.
MLineStyle standard_mline_style() {
    MLineStyle style;
    style.name = "Standard";
    style.description = "Standard multiline style";
    style.elements = {{0.5, "ByLayer", Color::by_layer()}, {-0.5, "ByLayer", Color::by_layer()}};
    return style;
}

std::optional<std::string> add_mline_style(MLineStyleTable& table, MLineStyle style) {
    if (table.count(style.name) != 0) return "MLineStyle '" + style.name + "' already exists";
    // A separate copy for the key, because the style is moved into the table.
    std::string name = style.name;
    table.emplace(std::move(name), std::move(style));
    return std::nullopt;
}

std::variant<MLineStyle, std::string> remove_mline_style(MLineStyleTable& table,
                                                         const std::string& name) {
    auto it = table.find(name);
    if (it == table.end()) return "MLineStyle '" + name + "' not found";
    // Taken out before the erase, which destroys the entry.
    MLineStyle removed = std::move(it->second);
    table.erase(it);
    return removed;
}

}  // namespace cad::core
