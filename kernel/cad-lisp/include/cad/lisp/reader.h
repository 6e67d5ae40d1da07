// The reader: LISP source text to values. It reads with an explicit stack, so the depth of a
// text's nesting never reaches the native stack; nesting beyond a fixed limit is a parse error.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad/lisp/value.h"

namespace cad::lisp {

// Lists and quotations open at once while reading one expression.
inline constexpr std::size_t kMaxReadNesting = 10000;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Consumes blanks and comments.
    void skip_blank();
    bool at_end() const { return pos_ >= text_.size(); }
    std::size_t position() const { return pos_; }

    // One expression, after skipping blanks and comments.
    Result<LispValue> read_expr();

private:
    bool is_delimiter(std::size_t pos) const;
    std::size_t token_end(std::size_t pos) const;
    Result<LispValue> read_string();
    Result<LispValue> read_number_or_symbol();
    LispValue read_symbol();

    LispValue symbol(std::string_view name);

    std::string_view text_;
    std::size_t pos_ = 0;
    // Symbols met so far: a name read again shares the value, since values never change.
    std::unordered_map<std::string_view, LispValue> symbols_;
};

// Every top-level expression of the text in order; the first error ends reading.
Result<std::vector<LispValue>> read_all(std::string_view text);

}  // namespace cad::lisp
