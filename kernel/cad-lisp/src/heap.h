// Payload objects behind the heap kinds of LispValue; private to the library.
#pragma once

#include <string>

#include "cad/lisp/value.h"

namespace cad::lisp::detail {

// Bookkeeping of the live counts, called once per object made.
void counted() noexcept;
void counted_text(std::size_t bytes) noexcept;

struct TextObj : HeapObj {
    std::string text;
};

// Symbols and builtin values: the name as written, its key and, for symbols, its form.
struct SymObj : HeapObj {
    std::string name;
    std::string key;
    SpecialForm form = SpecialForm::None;
    LispValue::BuiltinCache cache;  // builtin values only
};

struct ConsObj : HeapObj {
    LispValue car;
    LispValue cdr;
};

struct LambdaObj : HeapObj {
    Lambda fn;
};

}  // namespace cad::lisp::detail
