// The dictionary of command words, built from the one command table: names with their aliases,
// descriptions and categories, name resolution, and the factory that makes a command object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

using CommandMaker = std::unique_ptr<Command> (*)();

// Per-command facts of a table row, or-ed together in its last column.
namespace command_flag {
// The command takes the current selection as its first input.
inline constexpr std::uint8_t Pre = 1;
// The word may run while another command waits for input ('ZOOM): it leaves the drawing alone.
inline constexpr std::uint8_t Transparent = 2;
// On a kernel row: the page runs the word with a handler of its own that begins the command.
// Page rows always have one.
inline constexpr std::uint8_t Page = 4;
// The page begins the command with its name alone; words typed after it are dropped.
inline constexpr std::uint8_t NameOnly = 8;
// With NameOnly: the page shows only the command's prompt and counts any status but "ok" as a
// failure (the transforms, whose reply is not to switch the command line's input mode).
inline constexpr std::uint8_t PromptOnly = 16;
// The row's aliases take over aliases that an earlier row gave (PEDIT's PE from POLYLINE).
inline constexpr std::uint8_t Claims = 32;
}  // namespace command_flag

// Who answers a row's word.
enum class CommandKind : std::uint8_t {
    Kernel,   // a command object of the kernel
    Page,     // the page alone; starting it here answers "ui_only"
    Synonym,  // a listed word that runs another command
};

// One row of the command table (src/command_table.inc).
struct CommandRow {
    std::string_view name;
    // Separated by spaces, as written; the name map holds them upper-cased.
    std::string_view aliases;
    // None: the word starts a command but has no catalogue entry, so completion never offers it
    // and it does not resolve as a name.
    std::optional<CommandCategory> category;
    std::string_view description;
    // None: the page handles the word; starting it here answers "ui_only".
    CommandMaker make = nullptr;
    // A listed word that runs another command (MLINE runs MULTILINE).
    std::string_view stands_for;
    // command_flag bits.
    std::uint8_t flags = 0;
    CommandKind kind = CommandKind::Kernel;

    bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
    // Whether the page has a handler filed under this row's name.
    bool page_handles() const { return kind == CommandKind::Page || has(command_flag::Page); }
};

// Every row, in table order.
std::span<const CommandRow> command_table();

class CommandCatalog {
public:
    CommandCatalog();
    explicit CommandCatalog(std::span<const CommandRow> rows);

    // Files one row: its description, category and maker under the name as written (a later row
    // of the same name replaces them), each alias upper-cased mapped to the name, then the
    // upper-cased name mapped to itself (or to the command it stands for). Later rows overwrite
    // earlier name-map entries.
    void add(const CommandRow& row);

    // The command name a word or alias stands for: trimmed, upper-cased, looked up and followed
    // until a name maps to itself (at most 11 look-ups); none for an unknown word or a broken or
    // cyclic chain.
    std::optional<std::string> resolve_command_name(std::string_view text) const;
    // A new object for the word (resolved, or the upper-cased word itself when it does not
    // resolve); none when that name has no maker.
    std::unique_ptr<Command> create_command(std::string_view text) const;

    // The row filed under the name as written, or none.
    const CommandRow* row(std::string_view name) const;
    std::optional<CommandCategory> category(std::string_view name) const;
    // Whether the word, by name or alias, names a row with the flag.
    bool word_has(std::string_view word, std::uint8_t flag) const;
    std::optional<std::string> description(std::string_view name) const;
    // Calls `visit` for every row that has a category (the listed commands), in name order.
    void for_each_listed(const std::function<void(const CommandRow&)>& visit) const;

    // The name map (upper-case name or alias -> command name). The facade's alias operations
    // change it directly.
    std::map<std::string, std::string, std::less<>>& name_map() { return name_map_; }
    const std::map<std::string, std::string, std::less<>>& name_map() const { return name_map_; }

private:
    std::map<std::string, std::string, std::less<>> name_map_;
    std::map<std::string, CommandRow, std::less<>> rows_;
};

// A catalogue of the whole command table.
CommandCatalog register_commands();

}  // namespace cad::cmd
