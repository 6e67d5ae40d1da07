/*
 * Pins down how Lisp values compare, print and turn into lists, how scopes resolve names and get
 * released, and how names are folded and trimmed. Values come from the LispValue factories, and
 * list literals from the reader, so a reader failure shows up in the value tests too. Two folding
 * rules exist side by side: symbol equality folds ASCII letters alone, while scope lookup folds
 * further, so that STRASSE finds straße.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/lisp/env.h"
#include "cad/lisp/printer.h"
#include "cad/lisp/reader.h"
#include "cad/lisp/text.h"

using namespace cad::lisp;

namespace {

// The text must parse and hold at least one form; forms after the first are ignored.
LispValue read1(const std::string& text) { return read_all(text).value().at(0); }

}  // namespace

TEST(Value, Equality) {
    struct Case {
        LispValue a, b;
        bool equal;
    };
    // The rows near 1.0 bracket the numeric tolerance: a gap of 1e-13 still counts as equal, one
    // of 1e-12 does not.
    const Case cases[] = {
        {LispValue::real(0.1), LispValue::real(0.05 + 0.05), true},
        {LispValue::integer(1), LispValue::real(1.0), true},
        {LispValue::integer(1), LispValue::real(1.0000000000001), true},
        {LispValue::integer(1), LispValue::real(1.000000000001), false},
        {LispValue::integer(2), LispValue::integer(3), false},
        {LispValue::real(NAN), LispValue::real(NAN), false},
        {LispValue::string("a"), LispValue::string("A"), false},
        {LispValue::symbol("a"), LispValue::symbol("A"), true},
        {LispValue::symbol("é"), LispValue::symbol("É"), false},  // only ASCII folds
        {read1("(1 2)"), read1("(1 2.0)"), true},
        {read1("(1 (2 3) . 4)"), read1("(1 (2 3) . 4)"), true},
        {read1("(1 (2 3) . 4)"), read1("(1 (2 3) . 5)"), false},
        {read1("(1 2)"), read1("(1 2 3)"), false},
        {LispValue::nil(), LispValue::boolean(false), false},
        {LispValue::nil(), LispValue::nil(), true},
        {LispValue::boolean(true), LispValue::boolean(true), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lisp_equal(c.a, c.b), c.equal)
            << lisp_value_to_string(c.a) << " vs " << lisp_value_to_string(c.b);
    }
    // Functions are unequal even to themselves, so a shortcut that treats the same object as equal
    // would break these checks.
    LispValue car = LispValue::builtin("CAR");
    EXPECT_FALSE(lisp_equal(car, car));
    LispValue fn = LispValue::lambda(Lambda{});
    EXPECT_FALSE(lisp_equal(fn, fn));
}

TEST(Value, TypeNamesAndTruth) {
    EXPECT_STREQ(type_name(LispValue::boolean(false)), "nil");
    EXPECT_STREQ(type_name(LispValue::boolean(true)), "T");
    EXPECT_STREQ(type_name(LispValue::real(1)), "REAL");
    EXPECT_STREQ(type_name(LispValue::builtin("CAR")), "SUBR");
    EXPECT_EQ(expected_list_error(LispValue::nil()).message(),
              "Type error: expected list, got nil");
    EXPECT_EQ(LispError::type("integer", type_name(LispValue())).message(),
              "Type error: expected integer, got nil");
    // Zero and the empty string count as true, unlike in C++.
    for (const LispValue& v : {LispValue::integer(0), LispValue::real(0), LispValue::string("")}) {
        EXPECT_TRUE(v.truthy());
    }
    EXPECT_FALSE(LispValue::nil().truthy());
    EXPECT_FALSE(LispValue::boolean(false).truthy());
}

TEST(Value, ListConversionAndCar) {
    EXPECT_EQ(list_to_vec(LispValue::nil())->size(), 0u);
    // A dotted tail gives no vector at all, whereas nil above gives an empty one.
    EXPECT_FALSE(list_to_vec(read1("(1 . 2)")).has_value());
    EXPECT_FALSE(list_to_vec(LispValue::integer(1)).has_value());
    EXPECT_EQ(lisp_value_to_string(list_from_vec({LispValue::integer(1), LispValue::integer(2)})),
              "(1 2)");
    EXPECT_TRUE(list_from_vec({}).is_nil());
    EXPECT_EQ(lisp_car(LispValue::nil()).error().message(), "Evaluation error: car of nil");
    EXPECT_EQ(lisp_car(LispValue::integer(5)).error().message(),
              "Evaluation error: car of non-cons: Int(5)");
    EXPECT_EQ(lisp_car(read1("(7 8)")).value().as_int(), 7);
}

TEST(Value, DeeplyNestedValuesNeverRecurse) {
    // A list nested far deeper than any native stack could recurse (in its car): compared,
    // printed and released iteratively.
    auto build = [] {
        LispValue v = LispValue::integer(1);
        // Each pass puts the old value in the car of a new cell with a nil tail, adding one pair
        // of parentheses.
        for (int i = 0; i < 300'000; ++i) v = LispValue::cons(std::move(v), LispValue());
        return v;
    };
    LispValue a = build();
    // Built separately, so that the comparison has two distinct structures to walk.
    LispValue b = build();
    EXPECT_TRUE(lisp_equal(a, b));
    // 300,000 opening and 300,000 closing parentheses plus the digit 1 make 600,001.
    EXPECT_EQ(lisp_value_to_string(a).size(), 600'001u);
    EXPECT_GT(diagnostic_form(a).size(), 300'000u);
}

TEST(Env, DefineGetSetAcrossScopes) {
    EnvPtr global = Env::make();
    global->define("x", LispValue::integer(1));
    EXPECT_EQ(global->get("X").value().as_int(), 1);
    EXPECT_EQ(global->get("foo").error().message(), "Undefined variable: foo");

    EnvPtr child = Env::make(global);
    EXPECT_TRUE(child->contains("x"));
    ASSERT_TRUE(child->set("X", LispValue::integer(2)).ok());
    EXPECT_EQ(child->size(), 0u) << "set changes the parent's binding and adds nothing";
    EXPECT_EQ(global->get("x").value().as_int(), 2);
    // Setting a name that no scope defines is an error and creates nothing.
    EXPECT_EQ(child->set("y", LispValue::integer(3)).error().message(), "Undefined variable: y");

    // Unlike set, define writes to the child itself and hides the parent's x, which keeps 2.
    child->define("x", LispValue::integer(9));
    EXPECT_EQ(child->get("x").value().as_int(), 9);
    EXPECT_EQ(global->get("x").value().as_int(), 2);

    global->define("straße", LispValue::integer(4));
    EXPECT_EQ(global->get("STRASSE").value().as_int(), 4);
}

TEST(Env, TrackerReleasesScopesThatHoldTheirOwnFunctions) {
    std::size_t before = Env::live_count();
    {
        // Declared before the scopes, the tracker is destroyed after both handles are gone, when
        // the cycles alone can still hold the scopes.
        EnvTracker tracker;
        EnvPtr root = Env::make_root(tracker);
        EnvPtr inner = Env::make(root);
        // Each scope holds a function that holds the scope: a cycle either way.
        for (const EnvPtr& scope : {root, inner}) {
            Lambda fn;
            fn.env = scope;
            scope->define("f", LispValue::lambda(fn));
        }
        // The inner scope was made without naming the tracker, yet it counts through its parent.
        EXPECT_EQ(tracker.tracked(), 2u);
    }
    EXPECT_EQ(Env::live_count(), before);
}

TEST(Text, KeysBlanksAndTrim) {
    EXPECT_EQ(name_key("car"), "CAR");
    EXPECT_EQ(name_key("straße"), "STRASSE");
    // The ligature is one character that becomes two letters.
    EXPECT_EQ(name_key("ﬁx"), "FIX");
    EXPECT_EQ(name_key("éλж中"), "ÉΛЖ中");
    // Multi-byte blanks go from both ends, but the space between a and b stays.
    EXPECT_EQ(trim_blanks("\xE3\x80\x80 a b\t\xE2\x80\xA8"), "a b");
    EXPECT_EQ(trim_blanks("  "), "");
    EXPECT_TRUE(ascii_iequal("qUoTe", "QUOTE"));
    EXPECT_FALSE(ascii_iequal("é", "É"));
}
