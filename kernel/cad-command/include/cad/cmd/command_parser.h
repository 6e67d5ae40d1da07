// Classification of one typed command line and command-word completion, read against a
// catalogue. The exported parser class hands these records to script as plain objects.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cad/cmd/command_catalog.h"

namespace cad::cmd {

struct JsPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const JsPoint&) const = default;
};

// One typed argument: Number, String, Point, Bool or Selection (ids; never made by the parser).
struct JsArgSelection {
    std::vector<std::string> ids;
    bool operator==(const JsArgSelection&) const = default;
};
using JsArg = std::variant<double, std::string, JsPoint, bool, JsArgSelection>;

struct JsCommand {
    std::string name;
    std::vector<JsArg> args;
    std::optional<CommandCategory> category;
    bool operator==(const JsCommand&) const = default;
};

// kind: "empty", "point", "relative", "polar", "number", "distance", "command", "transparent",
// "option_keyword", "repeat_last" or "cancel"; the other fields only where the kind uses them.
struct JsParseResult {
    std::string kind;
    std::optional<JsCommand> command;
    std::optional<JsPoint> point;
    std::optional<double> number;
};

struct JsCompletion {
    std::string name;
    std::vector<std::string> aliases;
    double score = 0.0;
    std::string description;
    CommandCategory category = CommandCategory::Draw;
};

JsParseResult parse_command_line(const CommandCatalog& catalog, std::string_view input);

// At most 15 commands whose name (or, failing that, an alias) begins with the upper-cased prefix,
// best first.
std::vector<JsCompletion> get_completions(const CommandCatalog& catalog, std::string_view prefix);

// How far the prefix completes without ambiguity; none when it cannot grow.
std::optional<std::string> get_common_completion_prefix(const CommandCatalog& catalog,
                                                        std::string_view prefix);

}  // namespace cad::cmd
