// The command-line parser: rules tried in a fixed order on the trimmed input, and prefix
// completion scored by how much of a name the prefix already covers.
#include "cad/cmd/command_parser.h"

#include <algorithm>

#include "cad/cmd/command_text.h"

namespace cad::cmd {

namespace {

// Exactly two parts around one separator, each trimmed and a number.
std::optional<JsPoint> number_pair(std::string_view text, char separator) {
    auto at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    // A second separator rejects the text, so "1,2,3" is no pair and goes on to the later rules.
    if (text.find(separator, at + 1) != std::string_view::npos) return std::nullopt;
    auto a = parse_real(trim(text.substr(0, at)));
    auto b = parse_real(trim(text.substr(at + 1)));
    if (!a || !b) return std::nullopt;
    return JsPoint{*a, *b};
}

// "10,5" becomes a point, "on" becomes true, and "Center" stays text in the spelling typed. Words
// arrive already split at blanks, so a pair given as an argument must be typed without any.
JsArg argument_token(std::string_view word) {
    if (auto n = parse_real(word)) return *n;
    if (auto p = number_pair(word, ',')) return *p;
    std::string up = upper(word);
    if (up == "ON" || up == "YES" || up == "TRUE" || up == "Y") return true;
    if (up == "OFF" || up == "NO" || up == "FALSE" || up == "N") return false;
    return std::string(word);
}

// words must not be empty, because front() is read unchecked. One caller tests for that; the other
// splits trimmed, non-empty text, which yields at least one word.
JsCommand resolved_command(const CommandCatalog& catalog,
                           const std::vector<std::string_view>& words) {
    JsCommand command;
    std::string word = upper(words.front());
    // A word the catalog cannot resolve is kept in capitals as the name, so an unknown command
    // still reaches the caller.
    command.name = catalog.resolve_command_name(word).value_or(word);
    command.category = catalog.category(command.name);
    for (std::size_t i = 1; i < words.size(); ++i) command.args.push_back(argument_token(words[i]));
    return command;
}

}  // namespace

// The first rule that matches returns, and the last takes whatever is left as a command, so every
// input gets a kind. Points and numbers must come before that fallback, or "12.5" would be read as
// a command name.
JsParseResult parse_command_line(const CommandCatalog& catalog, std::string_view input) {
    JsParseResult result;
    std::string_view text = trim(input);
    if (text.empty()) {
        result.kind = "repeat_last";
        return result;
    }
    // The escape character is not among the blanks trim removes, so it survives to this test.
    if (text == "\x1b" || text == "*cancel*") {
        result.kind = "cancel";
        return result;
    }
    if (text.front() == '\'') {
        auto words = split_words(trim(text.substr(1)));
        if (words.empty()) {
            result.kind = "empty";
            return result;
        }
        std::string word = upper(words.front());
        if (catalog.word_has(word, command_flag::Transparent)) {
            result.kind = "transparent";
            result.command = resolved_command(catalog, words);
        } else {
            result.kind = "command";
            result.command = JsCommand{word, {}, std::nullopt};
        }
        return result;
    }
    if (auto p = number_pair(text, ',')) {
        result.kind = "point";
        result.point = *p;
        return result;
    }
    if (auto n = parse_real(text)) {
        result.kind = "number";
        result.number = *n;
        return result;
    }
    // The pair is stored as typed and not converted: "@3,4" gives 3 and 4, "@5<45" gives 5 and 45,
    // and kind tells the caller how to read them. Text that fits neither form falls through.
    if (text.front() == '@') {
        std::string_view rest = text.substr(1);
        if (auto p = number_pair(rest, ',')) {
            result.kind = "relative";
            result.point = *p;
            return result;
        }
        if (auto p = number_pair(rest, '<')) {
            result.kind = "polar";
            result.point = *p;
            return result;
        }
    }
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        result.kind = "option_keyword";
        return result;
    }
    result.kind = "command";
    result.command = resolved_command(catalog, split_words(text));
    return result;
}

std::vector<JsCompletion> get_completions(const CommandCatalog& catalog, std::string_view prefix) {
    std::vector<JsCompletion> out;
    std::string up = upper(prefix);
    if (up.empty()) return out;
    catalog.for_each_listed([&](const CommandRow& row) {
        const std::string_view name = row.name;
        JsCompletion c;
        c.name = std::string(name);
        c.category = *row.category;
        c.description = std::string(row.description);
        // The map runs from alias to name, so a row's aliases are found by scanning it for entries
        // that point at this name.
        for (const auto& [key, value] : catalog.name_map()) {
            if (value == name && key != name) c.aliases.push_back(key);
        }
        // The score is the share of the name already typed: "LIN" against LINE gives 3/4 = 0.75.
        // An alias match scores a flat 0.5, so it ranks above "PO" against POLYLINE, which gives
        // 2/8 = 0.25.
        if (name.starts_with(up)) {
            c.score = name == up
                          ? 1.0
                          : static_cast<double>(up.size()) / static_cast<double>(name.size());
        } else if (std::any_of(c.aliases.begin(), c.aliases.end(),
                               [&](const std::string& a) { return a.starts_with(up); })) {
            c.score = 0.5;
        } else {
            return;
        }
        out.push_back(std::move(c));
    });
    // The stable sort keeps equal scores in the order the catalog lists them.
    std::stable_sort(out.begin(), out.end(), [](const JsCompletion& a, const JsCompletion& b) {
        return a.score > b.score;
    });
    // Cut only after sorting, so the best 15 remain.
    if (out.size() > 15) out.resize(15);
    return out;
}

// Compares full names, even for rows matched by alias, and only among the completions returned. If
// "MI" matched just MIRROR and MIRROR3D, the answer would be MIRROR.
std::optional<std::string> get_common_completion_prefix(const CommandCatalog& catalog,
                                                        std::string_view prefix) {
    auto completions = get_completions(catalog, prefix);
    if (completions.empty()) return std::nullopt;
    if (completions.size() == 1) return completions.front().name;
    const std::string& first = completions.front().name;
    std::size_t common = first.size();
    for (const auto& c : completions) {
        std::size_t i = 0;
        while (i < common && i < c.name.size() && c.name[i] == first[i]) ++i;
        common = i;
    }
    // Offered only when it is longer than what was typed; otherwise completing would add nothing.
    if (common > prefix.size()) return first.substr(0, common);
    return std::nullopt;
}

}  // namespace cad::cmd
