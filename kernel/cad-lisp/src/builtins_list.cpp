// List builtins: building, taking apart and searching lists. Results never share anything
// observable with their arguments, since no value is ever changed in place.
#include "builtin_defs.h"
#include "builtin_util.h"

namespace cad::lisp::builtins {

namespace {

// The n-th element of a proper list, or Nil when it is shorter.
LispResult element(LispArgs& args, std::size_t n) {
    // The count check comes first, so args[0] is read only once one argument is known to be there.
    // The helper gives back an error when the count is wrong and nothing otherwise.
    if (auto e = exactly(args, 1)) return *e;
    auto items = list_arg(args[0]);
    if (!items) return std::move(items).error();
    // The index counts from 0. For (a b c), n = 1 gives b, n = 2 gives c, and n = 3 would give
    // Nil.
    return n < items->size() ? (*items)[n] : LispValue();
}

// The items of the first element of a proper list, for CAAR, CDAR and CADAR.
Result<std::vector<LispValue>> first_inner(LispArgs& args, const char* name) {
    if (auto e = exactly(args, 1)) return *e;
    auto items = list_arg(args[0]);
    if (!items) return std::move(items).error();
    // An empty outer list is an error here, with the caller's name in the message. An empty inner
    // list is left for the three callers to handle.
    if (items->empty()) return LispError::eval(std::string(name) + ": empty list");
    auto inner = list_to_vec((*items)[0]);
    if (!inner) return LispError::type("list", "non-list");
    return std::move(*inner);
}

// Moves the values out of the range instead of copying them, so the source vector or argument list
// must not be read again afterwards.
LispValue list_of(std::vector<LispValue>::iterator begin, std::vector<LispValue>::iterator end) {
    ListBuilder out;
    for (auto it = begin; it != end; ++it) out.push(std::move(*it));
    return out.finish();
}

}  // namespace

LispResult car(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    // Anything that is not a cons cell gives Nil, numbers and strings included, with no type
    // error. CADR and CADDR differ, as they pass their argument through list_arg.
    return args[0].is_cons() ? args[0].car() : LispValue();
}

LispResult cdr(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    return args[0].is_cons() ? args[0].cdr() : LispValue();
}

LispResult cons(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    // The second argument is not required to be a list, so (cons 1 2) makes the pair (1 . 2).
    return LispValue::cons(std::move(args[0]), std::move(args[1]));
}

LispResult list(LispContext&, LispArgs& args) { return list_of(args.begin(), args.end()); }

LispResult length(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    std::int64_t n = 0;
    const LispValue* cur = &args[0];
    // Follows the cells by pointer, without collecting the elements into a vector.
    for (; cur->is_cons(); cur = &cur->cdr()) ++n;
    // Work is charged before the tail is checked, so the cells walked in a dotted list count as
    // well.
    detail::charge_work(static_cast<std::uint64_t>(n));
    // A proper list ends in Nil. For (1 2 . 3) the walk stops at 3 with n = 2, and the call fails
    // instead of returning 2.
    if (!cur->is_nil()) return expected_list_error(args[0]);
    return LispValue::integer(n);
}

LispResult reverse(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    LispValue out;
    const LispValue* cur = &args[0];
    // Each element goes in front of what has been built so far: (1 2 3) passes through (1) and (2
    // 1) to (3 2 1). If the tail then proves not to be Nil, the partial result is dropped.
    for (; cur->is_cons(); cur = &cur->cdr()) out = LispValue::cons(cur->car(), std::move(out));
    if (!cur->is_nil()) return expected_list_error(args[0]);
    return out;
}

LispResult append(LispContext&, LispArgs& args) {
    // All arguments are checked before building starts, so the second loop can stop at the first
    // non-cons value without looking at what ended the list.
    for (const LispValue& a : args) {
        if (!list_to_vec(a)) return expected_list_error(a);
    }
    ListBuilder out;
    for (const LispValue& a : args) {
        // The elements of every argument are pushed into new cells, those of the last argument
        // included.
        for (const LispValue* cur = &a; cur->is_cons(); cur = &cur->cdr()) out.push(cur->car());
    }
    return out.finish();
}

LispResult assoc(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    auto items = list_arg(args[1]);
    if (!items) return std::move(items).error();
    for (const LispValue& entry : *items) {
        // Entries are (key value ...) lists and (key . value) pairs alike.
        if (!entry.is_cons()) continue;
        // The first match wins, and the whole entry is returned, not just its value: looking up b
        // in ((a 1) (b 2)) gives (b 2).
        if (lisp_equal(entry.car(), args[0])) return entry;
    }
    return LispValue();
}

LispResult member(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    // The whole list is checked before the search, so a bad tail is an error even when a match
    // lies ahead of it.
    if (!list_to_vec(args[1])) return expected_list_error(args[1]);
    for (const LispValue* cur = &args[1]; cur->is_cons(); cur = &cur->cdr()) {
        // Returns the rest of the list from the match onwards: searching (1 2 3) for 2 gives (2
        // 3).
        if (lisp_equal(cur->car(), args[0])) return *cur;
    }
    return LispValue();
}

LispResult nth(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    auto index = integer_arg(args[0], "integer");
    if (!index) return std::move(index).error();
    auto items = list_arg(args[1]);
    if (!items) return std::move(items).error();
    // The index is cut to its low 32 bits and read as unsigned. An index of -1 becomes 4294967295,
    // which lies past the end of any shorter list and so gives Nil.
    auto i = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*index));
    return i < items->size() ? (*items)[i] : LispValue();
}

LispResult last(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto items = list_arg(args[0]);
    if (!items) return std::move(items).error();
    return items->empty() ? LispValue() : items->back();
}

LispResult cadr(LispContext&, LispArgs& args) { return element(args, 1); }
LispResult caddr(LispContext&, LispArgs& args) { return element(args, 2); }

LispResult cddr(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto items = list_arg(args[0]);
    if (!items) return std::move(items).error();
    // Past this test the list has at least three elements, so both cdr calls below act on cons
    // cells. (1 2 3) gives (3).
    if (items->size() <= 2) return LispValue();
    return args[0].cdr().cdr();
}

LispResult caar(LispContext&, LispArgs& args) {
    auto inner = first_inner(args, "caar");
    if (!inner) return std::move(inner).error();
    return inner->empty() ? LispValue() : (*inner)[0];
}

LispResult cdar(LispContext&, LispArgs& args) {
    auto inner = first_inner(args, "cdar");
    if (!inner) return std::move(inner).error();
    // Guards begin() + 1 below, which would be out of range for an empty vector. For ((1 2 3)) the
    // result is (2 3).
    if (inner->size() <= 1) return LispValue();
    return list_of(inner->begin() + 1, inner->end());
}

LispResult cadar(LispContext&, LispArgs& args) {
    auto inner = first_inner(args, "cadar");
    if (!inner) return std::move(inner).error();
    return inner->size() < 2 ? LispValue() : (*inner)[1];
}

LispResult vl_list_star(LispContext&, LispArgs& args) {
    if (args.empty()) return LispValue();
    // The last argument becomes the tail, so 1, 2 and (3) give (1 2 3), while 1 and 2 give the
    // pair (1 . 2). A single argument is returned as it is.
    LispValue out = std::move(args.back());
    // Runs from the last argument but one down to index 0. With three arguments i takes the values
    // 1 and 0. With one argument the test fails at once and the wrapped i is never used.
    for (std::size_t i = args.size() - 1; i-- > 0;) {
        out = LispValue::cons(std::move(args[i]), std::move(out));
    }
    return out;
}

LispResult vl_position(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    auto items = list_arg(args[1]);
    if (!items) return std::move(items).error();
    std::int64_t i = 0;
    for (const LispValue& item : *items) {
        // Positions count from 0 and the first equal element wins: 5 in (4 5 5) gives 1.
        if (lisp_equal(item, args[0])) return LispValue::integer(i);
        ++i;
    }
    return LispValue::integer(i);
}

}  // namespace cad::lisp::builtins
