// The catalogue over the command table: the name map of names and aliases, the rows by name, name
// resolution and the factory.
#include "cad/cmd/command_catalog.h"

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"

namespace cad::cmd {

std::string_view category_name(CommandCategory category) {
    switch (category) {
        case CommandCategory::Draw:
            return "Draw";
        case CommandCategory::Modify:
            return "Modify";
        case CommandCategory::View:
            return "View";
        case CommandCategory::Layer:
            return "Layer";
        case CommandCategory::File:
            return "File";
        case CommandCategory::Settings:
            return "Settings";
        case CommandCategory::Dimension:
            return "Dimension";
        case CommandCategory::Block:
            return "Block";
        case CommandCategory::Database:
            return "Database";
    }
    return "Draw";
}

CommandCatalog::CommandCatalog() : CommandCatalog(command_table()) {}

// Rows are added in table order, so a later row replaces an earlier one of the same name and takes
// over aliases they share.
CommandCatalog::CommandCatalog(std::span<const CommandRow> rows) {
    for (const auto& row : rows) add(row);
}

void CommandCatalog::add(const CommandRow& row) {
    rows_.insert_or_assign(std::string(row.name), row);
    // A word without a catalogue entry starts by its own name but never resolves.
    if (!row.category) return;
    // An alias leads to its own row's name, not straight to what the row stands for; the name's
    // entry makes that further hop.
    for (auto alias : split_words(row.aliases))
        name_map_.insert_or_assign(upper(alias), std::string(row.name));
    // A name that stands for nothing maps to itself, which is the fixed point where resolution
    // ends. It is written after the aliases, so it wins over an equal alias of the same row.
    const std::string_view target = row.stands_for.empty() ? row.name : row.stands_for;
    name_map_.insert_or_assign(upper(row.name), std::string(target));
}

// Follows the name map until a name maps to itself. With alias L on a row LINE, the first look-up
// gives LINE and the second gives LINE again, which is the answer. A target without an entry of
// its own, or a cycle, resolves to none.
std::optional<std::string> CommandCatalog::resolve_command_name(std::string_view text) const {
    auto it = name_map_.find(keyword(text));
    if (it == name_map_.end()) return std::nullopt;
    std::string current = it->second;
    // Every look-up counts, the first included; a fixed point must be reached within 11.
    for (int lookups = 1; lookups < 11; ++lookups) {
        auto next = name_map_.find(current);
        if (next == name_map_.end()) return std::nullopt;
        if (next->second == current) return current;
        current = next->second;
    }
    return std::nullopt;
}

std::unique_ptr<Command> CommandCatalog::create_command(std::string_view text) const {
    // Uncategorised words never resolve, so the typed keyword itself is tried as a row name. For a
    // name that stands for another, the other's row makes the command.
    const CommandRow* found = row(resolve_command_name(text).value_or(keyword(text)));
    if (!found || !found->make) return nullptr;
    return found->make();
}

// Takes the exact row name and resolves no alias. The pointer leads into the catalogue's own
// storage and must not outlive it.
const CommandRow* CommandCatalog::row(std::string_view name) const {
    auto it = rows_.find(name);
    return it == rows_.end() ? nullptr : &it->second;
}

// None covers both an unknown name and a row without a category.
std::optional<CommandCategory> CommandCatalog::category(std::string_view name) const {
    const CommandRow* found = row(name);
    return found ? found->category : std::nullopt;
}

// Resolves aliases first, as create_command does, so the flags tested belong to the row that would
// be started.
bool CommandCatalog::word_has(std::string_view word, std::uint8_t flag) const {
    const CommandRow* found = row(resolve_command_name(word).value_or(keyword(word)));
    return found && found->has(flag);
}

std::optional<std::string> CommandCatalog::description(std::string_view name) const {
    const CommandRow* found = row(name);
    if (!found || !found->category) return std::nullopt;
    return std::string(found->description);
}

void CommandCatalog::for_each_listed(const std::function<void(const CommandRow&)>& visit) const {
    for (const auto& [name, row] : rows_) {
        if (row.category) visit(row);
    }
}

CommandCatalog register_commands() { return CommandCatalog(); }

}  // namespace cad::cmd
