// The dictionary of command words: names with their aliases, descriptions and categories, and the
// factory that makes a command object for a word.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cad::cmd {

class Command;

enum class CommandCategory : std::uint8_t {
    Draw,
    Modify,
    View,
    Layer,
    File,
    Settings,
    Dimension,
    Block,
    Database,
};

// "Draw", "Modify", ... exactly as the page and the parser show them.
std::string_view category_name(CommandCategory category);

using CommandConstructor = std::function<std::unique_ptr<Command>()>;

class CommandCatalog {
public:
    // One catalogue row: description and category under the name as written, each alias
    // (upper-cased) mapped to the name, then the upper-cased name mapped to itself. Later rows
    // overwrite earlier name-map entries.
    void register_command(std::string_view name, std::initializer_list<std::string_view> aliases,
                          CommandCategory category, std::string_view description);
    // Maps an upper-cased alias to a command, replacing an earlier entry.
    void register_alias(std::string_view alias, std::string_view command);
    // Stores a constructor under the word as written.
    void register_factory(std::string_view word, CommandConstructor constructor);

    // The command name a word or alias stands for: trimmed, upper-cased, looked up and followed
    // until a name maps to itself (at most 11 look-ups); none for an unknown word or a broken or
    // cyclic chain.
    std::optional<std::string> resolve_command_name(std::string_view text) const;
    // A new object for the word (resolved, or the upper-cased word itself when it does not
    // resolve); none when no constructor is stored under that name.
    std::unique_ptr<Command> create_command(std::string_view text) const;

    bool has_constructor(std::string_view word) const;
    std::optional<CommandCategory> category(std::string_view name) const;
    std::optional<std::string> description(std::string_view name) const;

    // The name map (upper-case name or alias -> command name). The facade's alias operations
    // change it directly.
    std::map<std::string, std::string, std::less<>>& name_map() { return name_map_; }
    const std::map<std::string, std::string, std::less<>>& name_map() const { return name_map_; }
    const std::map<std::string, CommandCategory, std::less<>>& categories() const {
        return categories_;
    }

private:
    std::map<std::string, std::string, std::less<>> name_map_;
    std::map<std::string, std::string, std::less<>> descriptions_;
    std::map<std::string, CommandCategory, std::less<>> categories_;
    std::map<std::string, CommandConstructor, std::less<>> constructors_;
};

// A complete catalogue: every row, extra alias and factory row, in their registration order.
CommandCatalog register_commands();

// The rows alone, for the parser and tools that never make objects.
void register_catalogue_rows(CommandCatalog& catalog);
void register_factory_rows(CommandCatalog& catalog);

}  // namespace cad::cmd
