// Command words and aliases: the command table, the alias map and its PGP text.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class AliasesService : public EngineService {
public:
    using EngineService::EngineService;

    // The command name a typed word or alias stands for; "" when it stands for none.
    std::string resolve_command_name(const std::string& word) const;
    // {"status","commands":[...]}: every row of the command table in table order, with its
    // aliases (upper case), category (null when unlisted), description, kind ("kernel", "page",
    // "synonym"), standsFor (synonyms) and the per-command facts takesPreselection, transparent,
    // pageHandles, nameOnly and promptOnly. The page files its handlers by these names.
    std::string command_table() const;
    // {"status","aliases":[{"alias","command"}]}: every alias of the name map, sorted.
    std::string alias_list() const;
    // Maps the alias to the command (both upper-cased); an alias equal to its command removes it.
    std::string alias_add(const std::string& alias, const std::string& command);
    std::string alias_remove(const std::string& alias);
    // One "ALIAS,\t*COMMAND" line per alias.
    std::string alias_export_pgp() const;
    // Reads "ALIAS, *COMMAND" lines (";" starts a comment):
    // {"status","imported","skipped","message"}.
    std::string alias_import_pgp(const std::string& text);
};

}  // namespace cad::wasm
