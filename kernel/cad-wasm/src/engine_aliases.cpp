// The command words as the page sees them: resolving a typed word through the command table, and
// the user's own aliases (listing, adding, removing, and the .pgp text form) in its name map.
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "cad/cmd/command_text.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

using nlohmann::json;

namespace {

// One name map in the command catalogue backs the whole alias side: an entry whose value equals
// its key is a command's own name, and an entry whose value differs is an alias. Listing and
// export pass over the own-name entries, while adding and removing refuse to change them. The
// imported text goes line by line through the same add routine as a single request, so both obey
// the same checks. The separators tested here (blank, tab, comma, star, semicolon, line ends) are
// the ones that would break a line of the text form.
bool is_alias_word(std::string_view word) {
    if (word.empty()) return false;
    for (char c : word) {
        if (c == ' ' || c == '\t' || c == ',' || c == '*' || c == ';' || c == '\r' || c == '\n')
            return false;
    }
    return true;
}

json error(std::string message) {
    return json{{"status", "error"}, {"message", std::move(message)}};
}

}  // namespace

std::string AliasesService::resolve_command_name(const std::string& word) const {
    // An unknown word comes back as an empty string, so the caller tells it apart by testing for
    // empty rather than by an error reply.
    return engine_.commands().command_catalog().resolve_command_name(word).value_or("");
}

// Builds the reply from the static command table and not from the name map, so aliases the user
// added do not show up here.
std::string AliasesService::command_table() const {
    using cmd::command_flag::NameOnly;
    using cmd::command_flag::Pre;
    using cmd::command_flag::PromptOnly;
    using cmd::command_flag::Transparent;
    json rows = json::array();
    for (const auto& row : cmd::command_table()) {
        json aliases = json::array();
        for (auto alias : cmd::split_words(row.aliases)) aliases.push_back(cmd::upper(alias));
        const char* kind = row.kind == cmd::CommandKind::Kernel ? "kernel"
                           : row.kind == cmd::CommandKind::Page ? "page"
                                                                : "synonym";
        // A row without a category still has the key, with null as its value; "standsFor" is
        // different and is left out when the row has none.
        json out{{"name", row.name},
                 {"aliases", aliases},
                 {"category", row.category ? json(cmd::category_name(*row.category)) : json()},
                 {"description", row.description},
                 {"kind", kind},
                 {"takesPreselection", row.has(Pre)},
                 {"transparent", row.has(Transparent)},
                 {"pageHandles", row.page_handles()},
                 {"nameOnly", row.has(NameOnly)},
                 {"promptOnly", row.has(PromptOnly)}};
        if (!row.stands_for.empty()) out["standsFor"] = row.stands_for;
        rows.push_back(std::move(out));
    }
    return json{{"status", "ok"}, {"commands", rows}}.dump();
}

std::string AliasesService::alias_list() const {
    json aliases = json::array();
    for (const auto& [alias, command] : engine_.commands().command_catalog().name_map()) {
        if (alias != command) aliases.push_back({{"alias", alias}, {"command", command}});
    }
    return json{{"status", "ok"}, {"aliases", aliases}}.dump();
}

std::string AliasesService::alias_add(const std::string& alias_text,
                                      const std::string& command_text) {
    const std::string alias = cmd::keyword(alias_text);
    const std::string command = cmd::keyword(command_text);
    // The check runs on the normalised word, before the map is read, so an empty alias or one
    // holding a separator is refused even when it is mapped to itself.
    if (!is_alias_word(alias)) return error(fmt::format("invalid alias: {}", alias)).dump();
    auto& names = engine_.commands().command_catalog().name_map();
    if (alias == command) {
        // Mapping a word to itself removes the alias; a command name keeps its own entry.
        auto it = names.find(alias);
        // Succeeds whether or not an entry was there, so removing an alias this way can be
        // repeated without an error.
        if (it != names.end() && it->second != alias) names.erase(it);
        return json{{"status", "ok"}}.dump();
    }
    auto target = engine_.commands().command_catalog().resolve_command_name(command);
    if (!target) return error(fmt::format("Unknown command: {}", command)).dump();
    // A command's own name is never taken over by an alias: the command would become unreachable.
    auto own = names.find(alias);
    if (own != names.end() && own->second == alias) {
        return error(fmt::format("{} is a command name", alias)).dump();
    }
    // The lookup above serves as proof that the word leads to a command; the word as given is what
    // gets stored. An alias that already exists is pointed at the new word instead of being
    // reported as a duplicate.
    names.insert_or_assign(alias, command);
    return json{{"status", "ok"}}.dump();
}

std::string AliasesService::alias_remove(const std::string& alias_text) {
    const std::string alias = cmd::keyword(alias_text);
    auto& names = engine_.commands().command_catalog().name_map();
    auto it = names.find(alias);
    // A command's own name gets the same "not found" reply as an unknown word, which keeps the
    // entry that makes the command reachable.
    if (it == names.end() || it->second == alias) {
        return error(fmt::format("alias not found: {}", alias)).dump();
    }
    names.erase(it);
    return json{{"status", "ok"}, {"message", fmt::format("removed {}", alias)}}.dump();
}

std::string AliasesService::alias_export_pgp() const {
    std::string out;
    for (const auto& [alias, command] : engine_.commands().command_catalog().name_map()) {
        // An alias L for LINE becomes the line "L,", a tab, then "*LINE"; the star is what the
        // import looks for.
        if (alias != command) out += fmt::format("{},\t*{}\n", alias, command);
    }
    return out;
}

std::string AliasesService::alias_import_pgp(const std::string& text) {
    int imported = 0;
    int skipped = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = cmd::trim(rest.substr(0, end));
        // The last line may lack a newline. Without this test npos + 1 would wrap to 0, the rest
        // would stay the same text and the loop would not end.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Blank lines and lines starting with a semicolon count neither as imported nor as
        // skipped.
        if (line.empty() || line.front() == ';') continue;
        const auto comma = line.find(',');
        std::string_view command =
            comma == std::string_view::npos ? "" : cmd::trim(line.substr(comma + 1));
        // A line with no comma, or whose right side does not start with a star, is counted and
        // passed over, so one bad line does not stop the import.
        if (comma == std::string_view::npos || !command.starts_with('*')) {
            ++skipped;
            continue;
        }
        command.remove_prefix(1);
        // The add routine's reply text is parsed back to learn the outcome; a refused alias, such
        // as one for an unknown command, is counted as skipped and its message is dropped.
        const json r =
            json::parse(alias_add(std::string(line.substr(0, comma)), std::string(command)));
        (r["status"] == "ok" ? imported : skipped) += 1;
    }
    return json{{"status", "ok"},
                {"imported", imported},
                {"skipped", skipped},
                {"message", fmt::format("imported {}, skipped {}", imported, skipped)}}
        .dump();
}

}  // namespace cad::wasm
