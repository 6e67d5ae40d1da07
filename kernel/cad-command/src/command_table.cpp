// The command table as rows: the makers of the command files declared, then every row of
// command_table.inc turned into a CommandRow.
#include <memory>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"

namespace cad::cmd {

// Builds the constant command table by including one row list twice under different macro
// definitions. The first pass declares the maker of each kernel row, and the second turns each row
// into a CommandRow that can take that maker's address. The declarations stand outside the unnamed
// namespace so that they can link to makers defined in other files.
#define KERNEL_COMMAND(name, aliases, category, description, maker, flags) \
    std::unique_ptr<Command> maker();
// Page and synonym rows name no maker, so they expand to nothing in this pass.
#define PAGE_COMMAND(name, aliases, category, description, flags)
#define SYNONYM_COMMAND(name, command, category, description)
#include "command_table.inc"
#undef KERNEL_COMMAND
#undef PAGE_COMMAND
#undef SYNONYM_COMMAND

namespace {

namespace row_category {
// Named like the enumerators so that a row can write a bare Draw, which the macros prefix with
// row_category. They are optionals because Unlisted has to stand for no category.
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

namespace row_flag {
// Lets a row without flags still fill its flags column.
constexpr std::uint8_t None = 0;
using namespace command_flag;
}  // namespace row_flag

// The flags column names the bits bare (Pre | Page); they are in scope only inside a row.
#define ROW_FLAGS(flags)                         \
    [] {                                         \
        using namespace row_flag;                \
        return static_cast<std::uint8_t>(flags); \
    }()

// Rows keep the order of the included list. The maker is null for page and synonym rows, and only
// synonym rows fill in the command they stand for.
constexpr CommandRow kRows[] = {
#define KERNEL_COMMAND(name, aliases, category, description, maker, flags) \
    {name,   aliases, row_category::category, description,                 \
     &maker, {},      ROW_FLAGS(flags),       CommandKind::Kernel},
#define PAGE_COMMAND(name, aliases, category, description, flags) \
    {name,    aliases, row_category::category, description,       \
     nullptr, {},      ROW_FLAGS(flags),       CommandKind::Page},
#define SYNONYM_COMMAND(name, command, category, description) \
    {name, {}, row_category::category, description, nullptr, command, 0, CommandKind::Synonym},
#include "command_table.inc"
#undef KERNEL_COMMAND
#undef PAGE_COMMAND
#undef SYNONYM_COMMAND
#undef ROW_FLAGS
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const CommandRow> command_table() { return kRows; }

}  // namespace cad::cmd
