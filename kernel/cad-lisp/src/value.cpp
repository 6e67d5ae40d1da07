// Value payloads, their release without recursion, and the shared operations on values:
// type names, equality and list conversion.
#include "cad/lisp/value.h"

#include <cmath>
#include <utility>

#include "cad/lisp/env.h"
#include "cad/lisp/printer.h"
#include "cad/lisp/text.h"
#include "heap.h"

namespace cad::lisp {

namespace detail {

namespace {

struct Pending {
    HeapKind kind;
    HeapObj* obj;
};

// Never destroyed, so values that outlive static destruction can still be released safely.
thread_local std::vector<Pending>* pending = nullptr;
// Set while the outermost release on this thread runs its loop; releases made meanwhile are queued
// instead of nested.
thread_local bool draining = false;

// Raised by counted() and counted_text(), lowered in destroy(); the text bytes below follow the
// same pairing.
std::size_t values_alive = 0;
std::size_t text_bytes_alive = 0;
std::uint64_t work_units = 0;

// The kind picks the type to delete, so it must match the object's real type. An Env does not
// lower the value count. Deleting a cons or lambda can release the values it holds, which brings
// control back to release_object.
void destroy(const Pending& p) {
    if (p.kind != HeapKind::Env) --values_alive;
    switch (p.kind) {
        case HeapKind::Str:
            // The size is read before the delete and must equal the one given to counted_text, or
            // the byte total drifts.
            text_bytes_alive -= static_cast<TextObj*>(p.obj)->text.size();
            delete static_cast<TextObj*>(p.obj);
            break;
        case HeapKind::Sym:
        case HeapKind::Builtin:
            delete static_cast<SymObj*>(p.obj);
            break;
        case HeapKind::Cons:
            delete static_cast<ConsObj*>(p.obj);
            break;
        case HeapKind::Lambda:
            delete static_cast<LambdaObj*>(p.obj);
            break;
        case HeapKind::Env:
            destroy_env(p.obj);
            break;
    }
}

}  // namespace

std::size_t live_values() noexcept { return values_alive; }
std::size_t live_text_bytes() noexcept { return text_bytes_alive; }

void counted() noexcept {
    ++values_alive;
    ++work_units;
}
// Long strings cost more work: 40 bytes add 1 + 40 / 16 = 3 units.
void counted_text(std::size_t bytes) noexcept {
    ++values_alive;
    text_bytes_alive += bytes;
    work_units += 1 + bytes / 16;
}

void charge_work(std::uint64_t units) noexcept { work_units += units; }
// Reading also resets the counter, so a caller gets the work done since the previous call.
std::uint64_t take_work() noexcept { return std::exchange(work_units, 0); }

// Destroys the object and whatever its destruction releases in turn. For a list of three cells
// held nowhere else, deleting the first queues the second, whose delete queues the third; stack
// depth does not grow with the length.
void release_object(HeapKind kind, HeapObj* obj) noexcept {
    if (!pending) pending = new std::vector<Pending>();
    if (draining) {
        pending->push_back({kind, obj});  // the loop below frees it, keeping the stack flat
        return;
    }
    draining = true;
    destroy({kind, obj});
    while (!pending->empty()) {
        // Copied out and popped first, because destroy() may push onto the same vector and move
        // its storage.
        Pending p = pending->back();
        pending->pop_back();
        destroy(p);
    }
    draining = false;
}

}  // namespace detail

using detail::ConsObj;
using detail::HeapKind;
using detail::LambdaObj;
using detail::SymObj;
using detail::TextObj;

// The index found is cast straight to SpecialForm, so the names must stand in the order of the
// enumerators.
SpecialForm special_form_of(std::string_view name) {
    static constexpr std::string_view names[] = {
        "quote", "if",     "cond",   "while",  "setq",  "foreach", "or",    "and",
        "set",   "lambda", "repeat", "mapcar", "defun", "progn",   "apply",
    };
    // The shortest names have two letters and the longest, "foreach", has seven; a longer new form
    // needs a wider bound here.
    if (name.size() < 2 || name.size() > 7) return SpecialForm::None;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (ascii_iequal(name, names[i])) return static_cast<SpecialForm>(i);
    }
    return SpecialForm::None;
}

// Kinds that keep no heap object return early. `kind_` and `p_` are left as they were, so the
// value must not be used through them afterwards.
void LispValue::release() noexcept {
    HeapKind hk = HeapKind::Str;
    switch (kind_) {
        case LispKind::Str:
            hk = HeapKind::Str;
            break;
        case LispKind::Sym:
            hk = HeapKind::Sym;
            break;
        case LispKind::Cons:
            hk = HeapKind::Cons;
            break;
        case LispKind::Lambda:
            hk = HeapKind::Lambda;
            break;
        case LispKind::Builtin:
            hk = HeapKind::Builtin;
            break;
        default:
            return;
    }
    detail::release_object(hk, p_);
}

LispValue LispValue::integer(std::int64_t v) {
    LispValue out;
    out.kind_ = LispKind::Int;
    out.i_ = v;
    return out;
}

LispValue LispValue::real(double v) {
    LispValue out;
    out.kind_ = LispKind::Float;
    out.f_ = v;
    return out;
}

LispValue LispValue::boolean(bool v) {
    LispValue out;
    out.kind_ = LispKind::Bool;
    out.i_ = 0;
    out.b_ = v;
    return out;
}

LispValue LispValue::string(std::string text) {
    auto* obj = new TextObj();
    obj->text = std::move(text);
    // Measured on the stored string, since `text` has been moved from.
    detail::counted_text(obj->text.size());
    LispValue out;
    out.kind_ = LispKind::Str;
    out.p_ = obj;
    return out;
}

// Keeps the spelling for printing and comparing, and works out the key and special form once, so
// later queries are plain field reads.
LispValue LispValue::symbol(std::string_view name) {
    auto* obj = new SymObj();
    obj->name = std::string(name);
    obj->key = name_key(name);
    obj->form = special_form_of(name);
    detail::counted();
    LispValue out;
    out.kind_ = LispKind::Sym;
    out.p_ = obj;
    return out;
}

// Shares SymObj with symbols but leaves `form` at its initial value, even for a name that
// special_form_of would recognize.
LispValue LispValue::builtin(std::string_view name) {
    auto* obj = new SymObj();
    obj->name = std::string(name);
    obj->key = name_key(name);
    detail::counted();
    LispValue out;
    out.kind_ = LispKind::Builtin;
    out.p_ = obj;
    return out;
}

// Accepts anything as `cdr`, so dotted pairs such as (1 . 2) arise here, and list walkers must
// check how the chain ends.
LispValue LispValue::cons(LispValue car, LispValue cdr) {
    auto* obj = new ConsObj();
    obj->car = std::move(car);
    obj->cdr = std::move(cdr);
    detail::counted();
    LispValue out;
    out.kind_ = LispKind::Cons;
    out.p_ = obj;
    return out;
}

LispValue LispValue::lambda(Lambda fn) {
    auto* obj = new LambdaObj();
    obj->fn = std::move(fn);
    detail::counted();
    LispValue out;
    out.kind_ = LispKind::Lambda;
    out.p_ = obj;
    return out;
}

// Valid for strings, symbols and builtins only; any other kind would be cast to the wrong type.
// The reference lasts as long as the heap object.
const std::string& LispValue::text() const {
    if (kind_ == LispKind::Str) return static_cast<TextObj*>(p_)->text;
    return static_cast<SymObj*>(p_)->name;
}

const std::string& LispValue::key() const { return static_cast<SymObj*>(p_)->key; }

SpecialForm LispValue::special_form() const { return static_cast<SymObj*>(p_)->form; }

// The cache sits in the heap object, so it can be filled through a const value, and values that
// point to the same object share it.
LispValue::BuiltinCache& LispValue::builtin_cache() const {
    return static_cast<SymObj*>(p_)->cache;
}

// Unchecked, like `cdr` below: the caller must know that this is a cons. lisp_car is the checked
// way.
const LispValue& LispValue::car() const { return static_cast<ConsObj*>(p_)->car; }

const LispValue& LispValue::cdr() const { return static_cast<ConsObj*>(p_)->cdr; }

const Lambda& LispValue::lambda() const { return static_cast<LambdaObj*>(p_)->fn; }

// Appends in constant time by remembering the address of the last cdr. That address points into
// the heap cell, so it survives the move of `cell`.
void ListBuilder::push(LispValue v) {
    LispValue cell = LispValue::cons(std::move(v), LispValue());
    // The cell is not shared yet, so its cdr may still be filled in.
    LispValue* next_cdr = &static_cast<ConsObj*>(cell.p_)->cdr;
    // A null `last_cdr_` means that nothing has been pushed yet, so the cell becomes the head.
    if (last_cdr_) {
        *last_cdr_ = std::move(cell);
    } else {
        head_ = std::move(cell);
    }
    last_cdr_ = next_cdr;
}

// Closes the list with `tail` and leaves the builder empty for reuse. After pushing 1, a tail of 2
// gives (1 . 2); with nothing pushed, the tail itself is returned.
LispValue ListBuilder::finish(LispValue tail) {
    if (last_cdr_) {
        *last_cdr_ = std::move(tail);
    } else {
        head_ = std::move(tail);
    }
    last_cdr_ = nullptr;
    return std::exchange(head_, LispValue());
}

const char* type_name(const LispValue& v) {
    switch (v.kind()) {
        case LispKind::Int:
            return "INT";
        case LispKind::Float:
            return "REAL";
        case LispKind::Str:
            return "STR";
        case LispKind::Sym:
            return "SYM";
        case LispKind::Bool:
            return v.as_bool() ? "T" : "nil";
        case LispKind::Cons:
            return "LIST";
        case LispKind::Nil:
            return "nil";
        case LispKind::Lambda:
        case LispKind::Builtin:
            return "SUBR";
    }
    return "nil";
}

namespace {

bool atoms_equal(const LispValue& a, const LispValue& b) {
    if (a.is_number() && b.is_number()) {
        // Two integers are compared exactly: 9007199254740993 and 9007199254740992 differ, though
        // both become the same double.
        if (a.is(LispKind::Int) && b.is(LispKind::Int)) return a.as_int() == b.as_int();
        return std::fabs(a.number() - b.number()) < 1e-12;
    }
    // Nil and a false Bool are different kinds and so not equal. A cons against an atom also fails
    // here.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case LispKind::Str:
            detail::charge_work(a.text().size() / 16);
            return a.text() == b.text();
        case LispKind::Sym:
            return ascii_iequal(a.text(), b.text());
        case LispKind::Bool:
            return a.as_bool() == b.as_bool();
        case LispKind::Nil:
            return true;
        default:
            return false;  // functions never compare equal
    }
}

}  // namespace

// Compares structure without recursion, so deep nesting uses heap rather than stack. For ((1) 2)
// and ((1) 3) the inner pair waits while 2 and 3 are compared, and the answer is false before the
// inner lists are opened.
bool lisp_equal(const LispValue& a, const LispValue& b) {
    std::vector<std::pair<const LispValue*, const LispValue*>> todo;
    const LispValue* x = &a;
    const LispValue* y = &b;
    for (;;) {
        // Walk the cdr chains here; cars that are lists wait on the explicit stack.
        while (x->is_cons() && y->is_cons()) {
            detail::charge_work(1);
            const LispValue& xa = x->car();
            const LispValue& ya = y->car();
            // One cons is enough to queue the pair; if the other side is an atom, the tail check
            // below rejects it when its turn comes.
            if (xa.is_cons() || ya.is_cons()) {
                todo.emplace_back(&xa, &ya);
            } else if (!atoms_equal(xa, ya)) {
                return false;
            }
            x = &x->cdr();
            y = &y->cdr();
        }
        // Compares what ends the two chains: a dotted tail by value, and a shorter list fails as
        // nil against a cons.
        if (!atoms_equal(*x, *y)) return false;
        if (todo.empty()) return true;
        std::tie(x, y) = todo.back();
        todo.pop_back();
    }
}

// Nil gives an empty vector, while an atom or a dotted list such as (1 . 2) gives nullopt.
std::optional<std::vector<LispValue>> list_to_vec(const LispValue& v) {
    std::vector<LispValue> out;
    const LispValue* cur = &v;
    while (cur->is_cons()) {
        out.push_back(cur->car());
        cur = &cur->cdr();
    }
    // Charged before the tail is checked, so a walk that ends in refusal is paid for too.
    detail::charge_work(out.size());
    if (!cur->is_nil()) return std::nullopt;
    return out;
}

// Built from the back, so each new cell takes the finished rest as its cdr.
LispValue list_from_vec(std::vector<LispValue> items) {
    LispValue out;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        out = LispValue::cons(std::move(*it), std::move(out));
    }
    return out;
}

Result<LispValue> lisp_car(const LispValue& v) {
    if (v.is_cons()) return v.car();
    if (v.is_nil()) return LispError::eval("car of nil");
    return LispError::eval("car of non-cons: " + diagnostic_form(v));
}

// A dotted pair is also named "LIST", so its message reads "expected list, got LIST".
LispError expected_list_error(const LispValue& v) { return LispError::type("list", type_name(v)); }

}  // namespace cad::lisp
