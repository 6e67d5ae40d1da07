// The kernel's prompts and messages: each is an id with arguments, and one catalogue holds its
// Chinese and English texts, so a reply can be shown in either language and read by its id.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace cad::cmd {

enum class Language : std::uint8_t { Chinese = 0, English = 1 };

// "zh-CN" or "en" (the page's locale names); anything starting with "en" is English, "zh"
// Chinese, other texts none.
std::optional<Language> language_from_name(std::string_view name);
std::string_view language_name(Language language);

enum class MsgId : std::uint16_t {
    kNone = 0,
#define MSG(id, zh, en) id,
#include "cad/cmd/messages.inc"
#undef MSG
    kCount,
};

struct Message;

// An argument is a text (names, typed words), a number (formatted by the placeholder's spec, as
// "{0:.4f}") or another message shown in the same language (an option label, a state word).
using MessageArg = std::variant<std::string, double, std::int64_t, std::shared_ptr<const Message>>;

struct Message {
    MsgId id = MsgId::kNone;
    std::vector<MessageArg> args;

    bool empty() const { return id == MsgId::kNone; }
    bool operator==(const Message& other) const;
};

namespace detail {
template <typename T>
MessageArg message_arg(T&& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, Message>) {
        return std::make_shared<const Message>(std::forward<T>(value));
    } else if constexpr (std::is_same_v<V, bool>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_integral_v<V>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_floating_point_v<V>) {
        return static_cast<double>(value);
    } else {
        return std::string(std::forward<T>(value));
    }
}
}  // namespace detail

template <typename... Args>
Message msg(MsgId id, Args&&... args) {
    Message m{id, {}};
    m.args.reserve(sizeof...(Args));
    (m.args.push_back(detail::message_arg(std::forward<Args>(args))), ...);
    return m;
}

// A text that is not the kernel's own wording (a name, a message from a file or another
// library): shown as it is in both languages.
Message verbatim(std::string text);

// The parts one after another, each in the language of the whole (empty parts for none).
Message concat(std::vector<Message> parts);

// The catalogue row: the id's name without its "k" ("FilletRadiusPrompt"), as the page reads it.
std::string_view message_key(MsgId id);
std::string_view message_template(MsgId id, Language language);
// The Chinese text of a row: the word a user of the Chinese interface types for an option.
inline std::string_view chinese_text(MsgId id) { return message_template(id, Language::Chinese); }

// The text of a message in a language. An argument that its placeholder cannot format (a text
// under "{0:.4f}") shows the template with the argument left out rather than failing.
std::string message_text(const Message& message, Language language);

// The system's own language: the texts commands keep in their prompts and results, and the one
// a new engine speaks.
inline constexpr Language kDefaultLanguage = Language::Chinese;

inline std::string message_text(const Message& message) {
    return message_text(message, kDefaultLanguage);
}

}  // namespace cad::cmd
