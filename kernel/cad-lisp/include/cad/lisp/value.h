// LISP values. A value behaves as an independent copy, but since nothing can change a value in
// place, copies share their payload; long and deep structures are released without recursion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cad/lisp/error.h"

namespace cad::lisp {

enum class LispKind : std::uint8_t { Int, Float, Str, Sym, Bool, Cons, Nil, Lambda, Builtin };

// The fifteen forms the evaluator recognises by name before any variable lookup.
enum class SpecialForm : std::int8_t {
    None = -1,
    Quote,
    If,
    Cond,
    While,
    Setq,
    Foreach,
    Or,
    And,
    Set,
    Lambda,
    Repeat,
    Mapcar,
    Defun,
    Progn,
    Apply,
};

// The form a symbol name names (ASCII case-insensitive), or None.
SpecialForm special_form_of(std::string_view name);

class Env;
class LispValue;
struct Lambda;
struct LispContext;

using LispArgs = std::vector<LispValue>;
// A builtin operation: takes the evaluated arguments (it may move them out) and gives a value
// or an error.
using BuiltinFn = Result<LispValue> (*)(LispContext& ctx, LispArgs& args);

namespace detail {

struct HeapObj {
    std::uint32_t refs = 1;
};

enum class HeapKind : std::uint8_t { Str, Sym, Cons, Lambda, Builtin, Env };

// Frees an object whose count reached zero; nested releases are queued, never recursive.
void release_object(HeapKind kind, HeapObj* obj) noexcept;
void destroy_env(HeapObj* obj) noexcept;

// Heap-held values alive in the process, and the bytes of the texts among them.
std::size_t live_values() noexcept;
std::size_t live_text_bytes() noexcept;

// Work done on values since it was last taken: items made, walked or compared, and text bytes
// made or read in sixteenths. The evaluator charges it to the step budget, so that one call over
// a huge list or text costs what its size does and a loop of such calls ends as soon as a loop
// of small ones would.
void charge_work(std::uint64_t units) noexcept;
std::uint64_t take_work() noexcept;

}  // namespace detail

// Shared reference to a scope (reference counted).
class EnvPtr {
public:
    EnvPtr() noexcept = default;
    explicit EnvPtr(Env* env) noexcept : env_(env) {}  // adopts one reference
    EnvPtr(const EnvPtr& other) noexcept;
    EnvPtr(EnvPtr&& other) noexcept : env_(other.env_) { other.env_ = nullptr; }
    EnvPtr& operator=(const EnvPtr& other) noexcept;
    EnvPtr& operator=(EnvPtr&& other) noexcept;
    ~EnvPtr();

    Env* get() const { return env_; }
    Env* operator->() const { return env_; }
    Env& operator*() const { return *env_; }
    explicit operator bool() const { return env_ != nullptr; }
    bool operator==(const EnvPtr& other) const { return env_ == other.env_; }

private:
    Env* env_ = nullptr;
};

class LispValue {
public:
    LispValue() noexcept : kind_(LispKind::Nil), i_(0) {}
    LispValue(const LispValue& other) noexcept : kind_(other.kind_), i_(other.i_) { retain(); }
    LispValue(LispValue&& other) noexcept : kind_(other.kind_), i_(other.i_) {
        other.kind_ = LispKind::Nil;
    }
    LispValue& operator=(const LispValue& other) noexcept {
        LispValue copy(other);
        swap(copy);
        return *this;
    }
    LispValue& operator=(LispValue&& other) noexcept {
        LispValue moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~LispValue() { drop(); }

    static LispValue integer(std::int64_t v);
    static LispValue real(double v);
    static LispValue string(std::string text);
    static LispValue symbol(std::string_view name);
    static LispValue boolean(bool v);
    static LispValue nil() { return LispValue(); }
    static LispValue cons(LispValue car, LispValue cdr);
    static LispValue lambda(Lambda fn);
    static LispValue builtin(std::string_view name);

    LispKind kind() const { return kind_; }
    bool is(LispKind k) const { return kind_ == k; }
    bool is_nil() const { return kind_ == LispKind::Nil; }
    bool is_cons() const { return kind_ == LispKind::Cons; }
    bool is_number() const { return kind_ == LispKind::Int || kind_ == LispKind::Float; }
    // Nil and false are false; everything else is true.
    bool truthy() const { return !(kind_ == LispKind::Nil || (kind_ == LispKind::Bool && !b_)); }

    std::int64_t as_int() const { return i_; }
    double as_float() const { return f_; }
    bool as_bool() const { return b_; }
    double number() const { return kind_ == LispKind::Int ? static_cast<double>(i_) : f_; }

    // Str: the text; Sym: the name as written; Builtin: the carried name.
    const std::string& text() const;
    // Sym and Builtin: the upper-case key of the name.
    const std::string& key() const;
    // Sym: the special form its name names.
    SpecialForm special_form() const;

    const LispValue& car() const;
    const LispValue& cdr() const;
    const Lambda& lambda() const;

    // Builtin: where the evaluator keeps the operation it last found for the name, with the
    // registry generation it was found in.
    struct BuiltinCache {
        BuiltinFn fn = nullptr;
        std::uint64_t generation = 0;
    };
    BuiltinCache& builtin_cache() const;

    void swap(LispValue& other) noexcept {
        std::swap(kind_, other.kind_);
        std::swap(i_, other.i_);
    }

private:
    static bool heap_kind(LispKind k) {
        return k == LispKind::Str || k == LispKind::Sym || k == LispKind::Cons ||
               k == LispKind::Lambda || k == LispKind::Builtin;
    }
    void retain() noexcept {
        if (heap_kind(kind_)) ++p_->refs;
    }
    void drop() noexcept {
        if (heap_kind(kind_) && --p_->refs == 0) release();
    }
    void release() noexcept;
    friend class ListBuilder;

    LispKind kind_;
    union {
        std::int64_t i_;
        double f_;
        bool b_;
        detail::HeapObj* p_;
    };
};

struct Lambda {
    std::vector<std::string> params;      // as written
    std::vector<std::string> param_keys;  // their upper-case keys
    // The names after "/" in the parameter list: bound to nil for each call, so a body's SETQ
    // on them never reaches a variable of the same name outside the call.
    std::vector<std::string> local_keys;
    std::vector<LispValue> body;
    std::optional<std::string> name;  // absent for an anonymous function
    EnvPtr env;                       // the scope the function was made in
    bool is_macro = false;
};

using LispResult = Result<LispValue>;

// "INT", "REAL", "STR", "SYM", "T", "nil", "LIST" or "SUBR".
const char* type_name(const LispValue& v);

// Value equality: numbers within 1e-12, symbols ASCII case-insensitive, lists element-wise;
// functions never equal anything.
bool lisp_equal(const LispValue& a, const LispValue& b);

// Elements of a proper list (Nil gives none); nothing for dotted lists and non-lists.
std::optional<std::vector<LispValue>> list_to_vec(const LispValue& v);
LispValue list_from_vec(std::vector<LispValue> items);

// car of a Cons, or the message "car of nil" / "car of non-cons: {}".
Result<LispValue> lisp_car(const LispValue& v);
LispError expected_list_error(const LispValue& v);

// Builds a proper list (or a dotted one) front to back without recursion.
class ListBuilder {
public:
    void push(LispValue v);
    // The list built so far, ending in `tail` (Nil for a proper list).
    LispValue finish(LispValue tail = LispValue());
    bool empty() const { return head_.is_nil(); }

private:
    LispValue head_;
    LispValue* last_cdr_ = nullptr;
};

}  // namespace cad::lisp
