// The drawing's system-variable store: upper-case names, each holding one Int, Real or Text.
// There is no schema; a name's type is whatever was stored last.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cad::core {

using SysVarValue = std::variant<std::int64_t, double, std::string>;

// Upper-cases a variable name so that any mix of cases reaches one variable.
std::string sysvar_key(std::string_view name);

struct SysVars {
    std::map<std::string, SysVarValue> values;
    std::set<std::string> read_only_names;

    void set_sysvar_int(std::string_view name, std::int64_t value);
    void set_sysvar_real(std::string_view name, double value);
    void set_sysvar_str(std::string_view name, std::string_view value);

    std::optional<SysVarValue> get_sysvar_value(std::string_view name) const;
    std::optional<std::int64_t> get_sysvar_int(std::string_view name) const;
    // A real-valued setting typed as a whole number ("LTSCALE 2") is stored as Int; readers of
    // reals take it as that number rather than falling back as if it were unset.
    std::optional<double> get_sysvar_real(std::string_view name) const;
    std::optional<std::string> get_sysvar_str(std::string_view name) const;

    // All stored names, ascending.
    std::vector<std::string> names() const;

    bool operator==(const SysVars&) const = default;

private:
    void store(std::string_view name, SysVarValue value);
};

// Whether the variable (by its upper-cased name) is an interface setting rather than drawing
// state: the drawing aids the user switches while drawing (object snap, its modes and aperture,
// tracking, ortho, polar, grid and snap, dynamic input). They are kept and saved with the drawing's
// other variables, but undo leaves them alone: a snap mode switched on for one click, or ortho
// toggled between two lines, is no step of the drawing to take back.
bool is_sysvar_setting(std::string_view key);

// The 69 variables of a new drawing, in the order they are set.
struct SysVarDefault {
    std::string_view name;
    SysVarValue value;
};
const std::vector<SysVarDefault>& sysvar_defaults();

// A store holding exactly the defaults of a new drawing.
SysVars default_sys_vars();

// The engine's text rule: a whole decimal integer (optional sign, digits, within 64 bits) is Int,
// else a text that parses completely as a real is Real, else Text.
SysVarValue parse_sysvar_text(std::string_view text);

}  // namespace cad::core
