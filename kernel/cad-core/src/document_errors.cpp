// Display texts of the document layer's errors.
#include "cad/core/document_errors.h"

#include <fmt/format.h>

namespace cad::core {

// Turns error values into text to show. A DocumentError passes on the message of the transaction
// or entity error it holds and adds a prefix of its own only for invalid input. A BreakError gives
// the name of its kind, with the entity type run through quoted_text where there is one.
std::string EntityError::message() const {
    if (kind == Kind::NotFound) return "entity not found";
    return "entity is hard-referenced by EntityId(" + referrer.to_string() + ")";
}

std::string DocumentError::message() const {
    if (const auto* t = std::get_if<TransactionError>(&error)) return t->message();
    if (const auto* e = std::get_if<EntityError>(&error)) return e->message();
    return "Invalid input: " + std::get<InvalidInput>(error).text;
}

std::string quoted_text(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters below. As unsigned they reach the default case and are copied unchanged,
        // which keeps UTF-8 text whole.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out.push_back(ch);
        }
    }
    out += "\"";
    return out;
}

std::string BreakError::message() const {
    switch (kind) {
        case Kind::EntityNotFound:
            return "EntityNotFound";
        case Kind::UnsupportedEntityType:
            return "UnsupportedEntityType(" + quoted_text(entity_type) + ")";
        case Kind::PointNotOnEntity:
            return "PointNotOnEntity";
        case Kind::InvalidBreakPoints:
            return "InvalidBreakPoints";
        case Kind::TransactionFailed:
            return "TransactionFailed";
    }
    return {};
}

}  // namespace cad::core
