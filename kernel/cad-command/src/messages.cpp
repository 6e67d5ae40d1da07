// The catalogue's two text columns and the rendering of a message in a language.
#include "cad/cmd/messages.h"

#include <array>

#include <fmt/args.h>
#include <fmt/format.h>

namespace cad::cmd {

namespace {

struct MessageRow {
    std::string_view key;
    std::string_view chinese;
    std::string_view english;
};

// A MsgId's number is its index here, so messages.inc must list its rows in the enumerators'
// order, after None at 0. substr(1) drops the first character of the id, turning kVerbatim into
// Verbatim.
constexpr std::array<MessageRow, static_cast<std::size_t>(MsgId::kCount)> kMessageRows{{
    {"None", "", ""},
#define MSG(id, zh, en) {std::string_view(#id).substr(1), zh, en},
#include "cad/cmd/messages.inc"
#undef MSG
}};

const MessageRow& message_row(MsgId id) {
    const auto at = static_cast<std::size_t>(id);
    // A number past the table falls back to row 0, whose texts are empty.
    return kMessageRows[at < kMessageRows.size() ? at : 0];
}

}  // namespace

std::optional<Language> language_from_name(std::string_view name) {
    // Only the first two letters count, so en-US and EN both match, but En does not.
    if (name.starts_with("en") || name.starts_with("EN")) return Language::English;
    if (name.starts_with("zh") || name.starts_with("ZH")) return Language::Chinese;
    return std::nullopt;
}

std::string_view language_name(Language language) {
    return language == Language::English ? "en" : "zh-CN";
}

bool Message::operator==(const Message& other) const {
    if (id != other.id || args.size() != other.args.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        const auto& b = other.args[i];
        // Types are compared before values, so integer 1 and real 1.0 differ, and the std::get
        // below cannot throw.
        if (a.index() != b.index()) return false;
        if (const auto* nested = std::get_if<std::shared_ptr<const Message>>(&a)) {
            const auto& theirs = std::get<std::shared_ptr<const Message>>(b);
            // Nested messages are equal by content, not by address; a null pointer equals only
            // another null.
            if (!*nested || !theirs ? *nested != theirs : !(**nested == *theirs)) return false;
        } else if (a != b) {
            return false;
        }
    }
    return true;
}

Message verbatim(std::string text) { return msg(MsgId::kVerbatim, std::move(text)); }

// Folds from the right, since a pair holds two parts: A, B, C become pair(A, pair(B, C)), and a
// single part is returned unwrapped.
Message concat(std::vector<Message> parts) {
    if (parts.empty()) return verbatim("");
    Message joined = std::move(parts.back());
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
        joined = msg(MsgId::kMessagePair, std::move(parts[i]), std::move(joined));
    }
    return joined;
}

std::string_view message_key(MsgId id) { return message_row(id).key; }

std::string_view message_template(MsgId id, Language language) {
    const MessageRow& row = message_row(id);
    return language == Language::English ? row.english : row.chinese;
}

std::string message_text(const Message& message, Language language) {
    const std::string_view pattern = message_template(message.id, language);
    // A pattern containing a brace is formatted even without arguments, so that a doubled brace
    // becomes a single one.
    if (message.args.empty() && pattern.find('{') == std::string_view::npos) {
        return std::string(pattern);
    }
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (const auto& arg : message.args) {
        if (const auto* text = std::get_if<std::string>(&arg)) {
            store.push_back(*text);
        } else if (const auto* real = std::get_if<double>(&arg)) {
            store.push_back(*real);
        } else if (const auto* integer = std::get_if<std::int64_t>(&arg)) {
            store.push_back(*integer);
        } else {
            const auto& nested = std::get<std::shared_ptr<const Message>>(arg);
            // A null nested message still takes its place as empty text, so later arguments keep
            // their numbers.
            store.push_back(nested ? message_text(*nested, language) : std::string());
        }
    }
    try {
        return fmt::vformat(pattern, store);
    } catch (const fmt::format_error&) {
        // If the arguments do not fit the template, such as {1} with one argument, the raw
        // template is shown instead of throwing.
        return std::string(pattern);
    }
}

}  // namespace cad::cmd
