/*
 * Checks the reader and the printer mostly against each other: text is read, printed again and
 * compared, with type names compared as well where two kinds of value could print alike. Some
 * tests inspect the parsed cells or strings directly, because printing would hide the difference.
 * The printer tests also build values by hand, covering both the form shown to users and the
 * diagnostic form that appears in some evaluation errors. Failures are compared by their full
 * message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cad/lisp/printer.h"
#include "cad/lisp/reader.h"

using namespace cad::lisp;

namespace {

// Every expression of the text, printed and joined by " | ", or the error's display text.
std::string read_printed(const std::string& text) {
    // On a parse error only the message is returned, so a case cannot see expressions that were
    // read before it.
    auto forms = read_all(text);
    if (!forms) return forms.error().message();
    std::string out;
    for (const LispValue& v : forms.value()) {
        if (!out.empty()) out += " | ";
        out += lisp_value_to_string(v);
    }
    return out;
}

// Type names separate results that look the same in print, such as the REAL read from 1. and the
// INT 1, which both print as 1.
std::string kinds(const std::string& text) {
    auto forms = read_all(text);
    if (!forms) return forms.error().message();
    std::string out;
    for (const LispValue& v : forms.value()) {
        if (!out.empty()) out += " ";
        out += type_name(v);
    }
    return out;
}

}  // namespace

TEST(Reader, NumbersAndSymbols) {
    struct Case {
        const char* text;
        const char* kinds;
        const char* printed;
    };
    const Case cases[] = {
        {"-3", "INT", "-3"},
        {"-5.5", "REAL", "-5.5"},
        {"+5", "INT", "5"},
        {"007", "INT", "7"},
        {"-.5", "SYM", "-.5"},
        {".5", "SYM", ".5"},
        {"1+", "SYM", "1+"},
        {"1-", "SYM", "1-"},
        {"1-a", "SYM", "1-a"},
        {"1.5-", "SYM", "1.5-"},
        {"1+x", "SYM", "1+x"},
        {"+a", "SYM", "+a"},
        {"+ -", "SYM SYM", "+ | -"},
        {"1+2", "INT INT", "1 | 2"},
        {"12-34", "INT INT", "12 | -34"},
        {"1.e5", "REAL", "100000"},
        {"1e+5", "REAL", "100000"},
        {"1E-2", "REAL", "0.01"},
        {"1.", "REAL", "1"},
        {"1e5.5", "REAL SYM", "100000 | .5"},
        {"1e5+3", "REAL INT", "100000 | 3"},
        {"12abc", "INT SYM", "12 | abc"},
        {"1.2.3", "REAL SYM", "1.2 | .3"},
        {"0x10", "INT SYM", "0 | x10"},
        {"1e400 1e-400", "REAL REAL", "inf | 0"},
        {"9223372036854775807", "INT", "9223372036854775807"},
        {"t T nil Nil NIL", "T T nil nil nil", "T | T | nil | nil | nil"},
        {"abc\"def\"", "SYM STR", "abc | \"def\""},
        {"ab'c", "SYM LIST", "ab | (quote c)"},
        {"a(b)", "SYM LIST", "a | (b)"},
        {"a|b straße", "SYM SYM", "a|b | straße"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kinds(c.text), c.kinds) << c.text;
        EXPECT_EQ(read_printed(c.text), c.printed) << c.text;
    }
}

// A dot makes a pair only when it stands apart; in (a .b) it belongs to the symbol. A dotted tail
// that is itself a list merges into the outer one, so (a . (b c)) reads as (a b c).
TEST(Reader, ListsQuotesAndComments) {
    // The U+00A0 case is split into two literals because b is a hex digit and would otherwise be
    // taken into the \xA0 escape.
    const std::pair<const char*, const char*> cases[] = {
        {"(+ 1 2)", "(+ 1 2)"},
        {"'a", "(quote a)"},
        {"''a", "(quote (quote a))"},
        {"' a", "(quote a)"},
        {"'(1 . 2)", "(quote (1 . 2))"},
        {"(a . b)", "(a . b)"},
        {"(a b . c)", "(a b . c)"},
        {"(a . (b c))", "(a b c)"},
        {"(a . nil)", "(a)"},
        {"( . x)", "x"},
        {"(a .b)", "(a .b)"},
        {"(.)", "(.)"},
        {"(a ')", "(a (quote ))"},
        {"()", "nil"},
        {"a ; comment (x\nb", "a | b"},
        {"; only a comment", ""},
        {"", ""},
        {"  \t\n\xE3\x80\x80 ", ""},  // U+3000 is a blank
        {"a\xC2\xA0"
         "b",
         "a | b"},  // so is U+00A0
        {"((1 . 2) (3 4 . 5))", "((1 . 2) (3 4 . 5))"},
    };
    for (const auto& [text, printed] : cases) EXPECT_EQ(read_printed(text), printed) << text;

    // Looks at the cells themselves: after a and b, the last cdr is the symbol c, with no further
    // cell around it.
    auto dotted = read_all("(a b . c)");
    ASSERT_TRUE(dotted.ok());
    const LispValue& v = dotted.value()[0];
    EXPECT_EQ(v.cdr().car().text(), "b");
    EXPECT_EQ(v.cdr().cdr().text(), "c");
}

TEST(Reader, Strings) {
    // The raw literal hands the backslashes to the reader as they are, so the decoding tested here
    // is the reader's and not that of C++. The line break inside the second string is part of its
    // value.
    auto forms = read_all(R"("a\"b\\c\nd\re\tf\qg" "x
y")");
    ASSERT_TRUE(forms.ok());
    // An unknown escape such as \q keeps its backslash.
    EXPECT_EQ(forms.value()[0].text(), "a\"b\\c\nd\re\tf\\qg");
    EXPECT_EQ(forms.value()[1].text(), "x\ny");
    // Inner quotes are printed without a backslash, so the printed form of such a string does not
    // read back as the same value.
    EXPECT_EQ(lisp_value_to_string(LispValue::string("say \"hi\"")), "\"say \"hi\"\"");
}

// Integers are 64-bit and signed, and one step beyond either end is an error; they do not wrap or
// turn into reals. After a dot the message depends on what is absent: (a . lacks the value and
// reports the end of input, while (a . b lacks only the closing parenthesis.
TEST(Reader, Errors) {
    const std::pair<const char*, const char*> cases[] = {
        {"(1 2", "Parse error: Unclosed list"},
        {"'(1", "Parse error: Unclosed list"},
        {"'", "Parse error: Unexpected end of input"},
        {"(a . ", "Parse error: Unexpected end of input"},
        {"(a . b", "Parse error: Expected ')' after dotted pair"},
        {"(a . b . c)", "Parse error: Expected ')' after dotted pair"},
        {"(a . b c)", "Parse error: Expected ')' after dotted pair"},
        {"\"abc", "Parse error: Unclosed string"},
        {"\"abc\\", "Parse error: Unclosed escape"},
        {"1e", "Parse error: Invalid float: invalid float literal"},
        {"1e+", "Parse error: Invalid float: invalid float literal"},
        {"1ee5", "Parse error: Invalid float: invalid float literal"},
        {"9223372036854775808",
         "Parse error: Invalid integer: number too large to fit in target type"},
        {"-9223372036854775809",
         "Parse error: Invalid integer: number too small to fit in target type"},
        {"(+ 1 2))", "Parse error: Unexpected ')'"},
        {"a (b", "Parse error: Unclosed list"},  // nothing read before the error is kept
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(read_printed(text), message) << text;
}

TEST(Reader, DeepAndLongInputs) {
    // Nesting within the limit reads and prints; beyond it is a clear error, never a crash.
    std::size_t depth = kMaxReadNesting;
    std::string deep = std::string(depth, '(') + std::string(depth, ')');
    auto ok = read_all(deep);
    ASSERT_TRUE(ok.ok());
    // The outer depth - 1 levels print two parentheses each and nil adds three characters: 2 *
    // (depth - 1) + 3 = 2 * depth + 1.
    EXPECT_EQ(lisp_value_to_string(ok.value()[0]).size(), 2 * depth + 1);  // innermost () is nil

    std::string too_deep = std::string(depth + 1, '(') + std::string(depth + 1, ')');
    EXPECT_EQ(read_printed(too_deep), "Parse error: Nesting deeper than 10000 levels");
    // Each quote mark counts as a nesting level, as a parenthesis does, since it wraps what
    // follows in a list.
    std::string quotes = std::string(depth + 1, '\'') + "a";
    EXPECT_EQ(read_printed(quotes), "Parse error: Nesting deeper than 10000 levels");

    // A million elements read, print, compare and release.
    std::string big = "(";
    for (int i = 0; i < 1'000'000; ++i) big += "1 ";
    big += ")";
    auto a = read_all(big);
    // A second read gives a separate list, so the comparison below has to go through the elements.
    auto b = read_all(big);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_TRUE(lisp_equal(a.value()[0], b.value()[0]));
    // A million digits, 999999 blanks between them and two parentheses make 2000001 characters.
    EXPECT_EQ(lisp_value_to_string(a.value()[0]).size(), 2'000'000u + 1);
    EXPECT_EQ(list_to_vec(a.value()[0])->size(), 1'000'000u);
}

// Reals print without an exponent whatever their size, and whole ones without a decimal point.
// Comparing text also lets NaN and the sign of -0.0 be tested, which comparing numbers with ==
// would not.
TEST(Printer, Reals) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1"},
        {2.5, "2.5"},
        {1e20, "100000000000000000000"},
        {1e-7, "0.0000001"},
        {-0.0, "-0"},
        {0.0, "0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-1234.5678, "-1234.5678"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {NAN, "NaN"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(format_real(x), text) << x;
}

TEST(Printer, PrintedForms) {
    LispValue list =
        list_from_vec({LispValue::integer(1), LispValue::real(2.5), LispValue::symbol("sym"),
                       LispValue::boolean(true), LispValue::nil()});
    EXPECT_EQ(lisp_value_to_string(list), "(1 2.5 sym T nil)");
    EXPECT_EQ(lisp_value_to_string(LispValue::boolean(false)), "nil");
    EXPECT_EQ(lisp_value_to_string(LispValue::builtin("CAR")), "<builtin:CAR>");
    // A function prints its parameters only; the body is shown as dots even when it is empty.
    Lambda fn;
    fn.params = {"x", "y"};
    EXPECT_EQ(lisp_value_to_string(LispValue::lambda(fn)), "(lambda (x y) ...)");
    EXPECT_EQ(lisp_value_to_string(LispValue::lambda(Lambda{})), "(lambda () ...)");
}

// Unlike the user form, this one keeps .0 on whole reals so they differ from integers, and
// switches to an exponent for very small or large values: 0.0001 stays plain, while 1e-5 and 1e16
// do not.
TEST(Printer, DiagnosticForms) {
    const std::pair<double, const char*> reals[] = {
        {1.5, "Float(1.5)"},        {1.0, "Float(1.0)"},
        {0.0001, "Float(0.0001)"},  {1e-5, "Float(1e-5)"},
        {1e16, "Float(1e16)"},      {1.2345678901234568e17, "Float(1.2345678901234568e17)"},
        {-0.0, "Float(-0.0)"},      {INFINITY, "Float(inf)"},
        {-INFINITY, "Float(-inf)"}, {NAN, "Float(NaN)"},
    };
    for (const auto& [x, text] : reals) EXPECT_EQ(diagnostic_form(LispValue::real(x)), text);

    auto list = read_all("(1 . (2))");
    EXPECT_EQ(diagnostic_form(list.value()[0]), "Cons(Int(1), Cons(Int(2), Nil))");
    EXPECT_EQ(diagnostic_form(LispValue::string("a\"\\\t\r\n")), R"(Str("a\"\\\t\r\n"))");
    // The length of 4 is given because the text starts with a zero byte, where a plain C string
    // would end. The last two bytes are the UTF-8 encoding of U+0085 and come out as one escape.
    EXPECT_EQ(diagnostic_form(LispValue::string(std::string("\0\x1b\xC2\x85", 4))),
              R"(Str("\0\u{1b}\u{85}"))");
    EXPECT_EQ(diagnostic_form(LispValue::symbol("ab")), R"(Sym("ab"))");
    EXPECT_EQ(diagnostic_form(LispValue::boolean(false)), "Bool(false)");
    EXPECT_EQ(diagnostic_form(LispValue::builtin("CAR")), R"(Builtin("CAR"))");

    Lambda fn;
    fn.params = {"x"};
    fn.body = {LispValue::symbol("x")};
    EXPECT_EQ(
        diagnostic_form(LispValue::lambda(fn)),
        R"(Lambda(Lambda { params: ["x"], body: [Sym("x")], env: Env { .. }, name: None, is_macro: false }))");
    // Setting the name must change only the name field, from None to Some.
    fn.name = "f";
    EXPECT_EQ(
        diagnostic_form(LispValue::lambda(fn)),
        R"(Lambda(Lambda { params: ["x"], body: [Sym("x")], env: Env { .. }, name: Some("f"), is_macro: false }))");
}
