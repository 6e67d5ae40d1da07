// The command table as rows: the makers of the command files declared, then every row of
// command_table.inc turned into a CommandRow.
#include <memory>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"

namespace cad::cmd {

#define KERNEL_COMMAND(name, aliases, category, description, maker) \
    std::unique_ptr<Command> maker();
#define PAGE_COMMAND(name, aliases, category, description)
#define SYNONYM_COMMAND(name, command, category, description)
#include "command_table.inc"
#undef KERNEL_COMMAND
#undef PAGE_COMMAND
#undef SYNONYM_COMMAND

namespace {

namespace row_category {
constexpr std::optional<CommandCategory> Draw = CommandCategory::Draw;
constexpr std::optional<CommandCategory> Modify = CommandCategory::Modify;
constexpr std::optional<CommandCategory> View = CommandCategory::View;
constexpr std::optional<CommandCategory> Layer = CommandCategory::Layer;
constexpr std::optional<CommandCategory> File = CommandCategory::File;
constexpr std::optional<CommandCategory> Settings = CommandCategory::Settings;
constexpr std::optional<CommandCategory> Dimension = CommandCategory::Dimension;
constexpr std::optional<CommandCategory> Block = CommandCategory::Block;
constexpr std::optional<CommandCategory> Database = CommandCategory::Database;
constexpr std::optional<CommandCategory> Unlisted = std::nullopt;
}  // namespace row_category

constexpr CommandRow kRows[] = {
#define KERNEL_COMMAND(name, aliases, category, description, maker) \
    {name, aliases, row_category::category, description, &maker, {}},
#define PAGE_COMMAND(name, aliases, category, description) \
    {name, aliases, row_category::category, description, nullptr, {}},
#define SYNONYM_COMMAND(name, command, category, description) \
    {name, {}, row_category::category, description, nullptr, command},
#include "command_table.inc"
#undef KERNEL_COMMAND
#undef PAGE_COMMAND
#undef SYNONYM_COMMAND
};

}  // namespace

std::span<const CommandRow> command_table() { return kRows; }

}  // namespace cad::cmd
