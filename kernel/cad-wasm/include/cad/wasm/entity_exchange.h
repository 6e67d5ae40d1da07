// The entity exchange JSON: whole entity records, headers included, as a JSON array of
// {"Kind": {fields…}} objects. The page's clipboard holds copied entities in this form.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cad/core/entity.h"

namespace cad::wasm {

// The records as one compact JSON array: every field in declaration order, reals in their
// shortest exact form (null when not finite).
std::string write_exchange_json(const std::vector<const core::Entity*>& entities);
std::string write_exchange_json(const core::Entity& entity);

// Why a text was refused: the message and the place where reading stopped (line from 1,
// column in bytes of that line, 0 at its start).
struct ExchangeReadError {
    std::string message;
    std::size_t line = 1;
    std::size_t column = 0;
    // "{message} at line {line} column {column}"
    std::string text() const;
};

// Reads a whole document. Nothing but white space may follow the array; unknown members are
// skipped; missing optional fields take the record's defaults; a real written as null (a value
// that was not finite) is refused, so no record is ever half read.
std::variant<std::vector<core::Entity>, ExchangeReadError> read_exchange_json(
    std::string_view text);

}  // namespace cad::wasm
