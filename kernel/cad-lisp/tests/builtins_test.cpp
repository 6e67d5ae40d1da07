/*
 * Pins the behaviour of the Lisp builtins by evaluating source text and comparing what it prints,
 * or its error message, with an expected string. The tests fill a table of source and result pairs
 * and hand it to `check`; those that need the printed output or state kept between evaluations
 * call `eval_text` themselves. Results are compared as text, so the exact wording of errors and
 * number formats is part of the contract. The last test looks into the builtin table directly, to
 * see which names share an entry.
 */
#include <gtest/gtest.h>

#include "lisp_test_util.h"

using cad::lisp::testing::check;
using cad::lisp::testing::eval_text;
using cad::lisp::testing::EvalCase;

// Integers stay integers until a real takes part: (/ 7 2) is 3 and (/ -7 2) is -3, cut toward
// zero, while (/ 7 2.0) is 3.5. With no arguments the sum is 0 and the product 1, but subtraction
// needs one argument and division two.
TEST(NumericBuiltins, Arithmetic) {
    // A whole real prints without a decimal point, so (- 10 1.0) shows 9 just as an integer would.
    // The rows with `type` are what tell the two apart; (min 1 2.0) prints 1 yet is a REAL,
    // because one argument is.
    const EvalCase cases[] = {
        {"(+)", "0"},
        {"(*)", "1"},
        {"(-)", "Wrong number of arguments: expected 1, got 0"},
        {"(/ 5)", "Wrong number of arguments: expected 2, got 1"},
        {"(- 5)", "-5"},
        {"(- 2.5)", "-2.5"},
        {"(- 10 1 2)", "7"},
        {"(type (- 10 1.0))", "REAL"},
        {"(- 10 1.0)", "9"},
        {"(+ 1 \"a\")", "Type error: expected number, got STR"},
        {"(+ 1 nil)", "Type error: expected number, got nil"},
        {"(/ 8 2 2)", "2"},
        {"(/ 7 2)", "3"},
        {"(/ -7 2)", "-3"},
        {"(/ 7 2.0)", "3.5"},
        {"(/ 1.0 3)", "0.3333333333333333"},
        {"(/ 1 0)", "Division by zero"},
        {"(/ 1 0.0)", "Division by zero"},
        {"(/ 1 1e-16)", "Division by zero"},
        {"(min 1 2.0)", "1"},
        {"(type (min 1 2.0))", "REAL"},
        {"(max 3 7 5)", "7"},
        {"(min)", "Wrong number of arguments: expected 1, got 0"},
        // Integers stay exact and overflow is an error, never a wrap or a lost digit.
        {"(+ 9007199254740993 0)", "9007199254740993"},
        {"(* 4611686018427387904 2)", "Evaluation error: integer overflow"},
        {"(- -9223372036854775807 2)", "Evaluation error: integer overflow"},
        {"(/ -9223372036854775808 -1)", "Evaluation error: integer overflow"},
        {"(rem -9223372036854775808 -1)", "0"},
        {"(max 9223372036854775807 9223372036854775806)", "9223372036854775807"},
        {"(+ 1e308 1e308)", "inf"},
        {"(expt 10.0 400)", "inf"},
        {"(fix (expt 10.0 400))", "Evaluation error: integer overflow"},
        {"(+ 9223372036854775807 1)", "Evaluation error: integer overflow"},
        {"(1+ 9223372036854775807)", "Evaluation error: integer overflow"},
        {"(1- 1.5)", "0.5"},
        {"(abs -9223372036854775808)", "Evaluation error: integer overflow"},
        {"(- -9223372036854775808)", "Evaluation error: integer overflow"},
        {"(abs -2.5)", "2.5"},
        {"(fix -3.7)", "-3"},
        {"(fix 1e30)", "Evaluation error: integer overflow"},
        {"(float 3)", "3"},
        {"(type (float 3))", "REAL"},
        {"(rem 7 2)", "1"},
        {"(rem -7 2)", "-1"},
        {"(rem 7 -2)", "1"},
        {"(rem 7.5 2)", "1.5"},
        {"(type (rem 7 2.0))", "REAL"},
        {"(rem 1 0)", "Evaluation error: rem: division by zero"},
    };
    // 4611686018427387904 is 2^62, so doubling it lands one past the largest 64-bit integer.
    // 9007199254740993 is 2^53 + 1, which no double holds, so that row would fail if the sum went
    // through a real. Reals overflow to inf without an error, until `fix` has to make an integer
    // of it. A divisor as small as 1e-16 counts as zero.
    check(cases);
}

// `expt` gives a REAL even for two integers and lets NaN through, while `sqrt` and `log` report
// arguments outside their domain as errors.
TEST(NumericBuiltins, RealFunctionsAndPredicates) {
    // `atan` with two arguments takes y first: (atan 1 -1) is three quarters of pi, which the
    // right side builds as 0.75 * 4 * (atan 1). With three arguments the message still names the
    // minimum count, 1.
    const EvalCase cases[] = {
        {"(expt 2 3)", "8"},
        {"(type (expt 2 3))", "REAL"},
        {"(expt -8 0.5)", "NaN"},
        {"(expt 0 0)", "1"},
        {"(sqrt -1)", "Evaluation error: sqrt: negative argument"},
        {"(sqrt 16)", "4"},
        {"(log 0)", "Evaluation error: log: non-positive argument"},
        {"(log 1)", "0"},
        {"(sin 0)", "0"},
        {"(cos 0)", "1"},
        {"(= (atan 1 -1) (* 0.75 (* 4 (atan 1))))", "T"},
        {"(atan 1 2 3)", "Wrong number of arguments: expected 1, got 3"},
        {"(atan)", "Wrong number of arguments: expected 1, got 0"},
        {"(zerop 1e-16)", "T"},
        {"(zerop 1e-15)", "nil"},
        {"(zerop 0)", "T"},
        {"(minusp -0.0)", "nil"},
        {"(minusp -1)", "T"},
    };
    // The `zerop` limit lies between the two rows: 1e-16 passes as zero and 1e-15 does not.
    // Negative zero is not negative.
    check(cases);
}

// The ordering tests and `/=` insist on two arguments. `=` accepts more but looks at the first
// two: (= 1 1 2) is T although the last differs, and (= 1 2 1) is nil.
TEST(NumericBuiltins, Comparisons) {
    const EvalCase cases[] = {
        {"(< 1 2.0)", "T"},
        {"(>= 2 2)", "T"},
        {"(> 1 2)", "nil"},
        {"(<= (sqrt -0.0) 0)", "T"},
        {"(< \"a\" \"b\")", "Type error: expected number, got STR"},
        {"(< 1 2 3)", "Wrong number of arguments: expected 2, got 3"},
        {"(= 1 1 2)", "T"},
        {"(= 1 2 1)", "nil"},
        {"(= 1 1.0)", "T"},
        {"(= \"a\" \"A\")", "nil"},
        {"(= 'a 'A)", "T"},
        {"(=)", "Wrong number of arguments: expected 2, got 0"},
        {"(/= 1 2)", "T"},
        {"(/= 1 2 3)", "Wrong number of arguments: expected 2, got 3"},
    };
    // Symbols match whatever their case, strings only when spelled alike, and an integer equals a
    // real of the same value.
    check(cases);
}

// With 12 as 1100 and 10 as 1010 the operations can be told apart: code 1 keeps the common bits,
// 8; code 7 joins them, 14; code 6 keeps those of the first alone, 4; code 9 keeps those that
// differ, 6; code 8 inverts the union, giving -15.
TEST(NumericBuiltins, Boole) {
    // Codes do not combine like bit flags: 1 gives 8 and 8 gives -15, whose union is -7, but code
    // 9 gives 6. Each code has to be looked up on its own.
    const EvalCase cases[] = {
        {"(boole 1 12 10)", "8"},
        {"(boole 6 12 10)", "4"},
        {"(boole 9 12 10)", "6"},
        {"(boole 8 12 10)", "-15"},
        {"(boole 1 12 10 8)", "8"},
        {"(boole 0 5 7)", "0"},
        {"(boole 15 0 0)", "-1"},
        {"(boole 7 12 10)", "14"},
        {"(boole 1 12)", "Wrong number of arguments: expected 3, got 2"},
        {"(boole -1 1 2)", "Evaluation error: BOOLE: function code -1 out of range 0-15"},
        {"(boole 16 1 2)", "Evaluation error: BOOLE: function code 16 out of range 0-15"},
        {"(boole 16 \"x\" 2)", "Evaluation error: BOOLE: function code 16 out of range 0-15"},
        {"(boole 1.9 12 10)", "8"},
        {"(boole \"1\" 12 10)", "Type error: expected integer function code, got STR"},
        {"(boole 1 12 \"x\")", "Type error: expected integer, got STR"},
    };
    // The code is checked before the operands, so (boole 16 "x" 2) complains of the code and not
    // of the string. A real code is cut to an integer, 1.9 to 1.
    check(cases);
}

// `car` and `cdr` of an atom are nil, not an error, but the compound accessors are stricter: (cadr
// '(1 . 2)) and (caar '(1 2)) are type errors, and (caar nil) reports an empty list. Running off
// the end of a proper list, as in (cadr '(1)), is still nil.
TEST(ListBuiltins, BuildingAndTakingApart) {
    // `vl-list*` uses its last argument as the tail: (vl-list* 1 2) is the pair (1 . 2), and a
    // closing nil makes a proper list, so '(1) and nil give ((1)).
    const EvalCase cases[] = {
        {"(car nil)", "nil"},
        {"(cdr nil)", "nil"},
        {"(car 5)", "nil"},
        {"(cdr \"x\")", "nil"},
        {"(car '(1 . 2))", "1"},
        {"(cdr '(1 . 2))", "2"},
        {"(car '(1) 2)", "Wrong number of arguments: expected 1, got 2"},
        {"(cons 1 2)", "(1 . 2)"},
        {"(cons 1 nil)", "(1)"},
        {"(cons 1 '(2 3))", "(1 2 3)"},
        {"(list)", "nil"},
        {"(list 1 2.5 'sym T nil)", "(1 2.5 sym T nil)"},
        {"(length nil)", "0"},
        {"(length '(1 2 3))", "3"},
        {"(length '(1 . 2))", "Type error: expected list, got LIST"},
        {"(length \"abc\")", "Type error: expected list, got STR"},
        {"(reverse nil)", "nil"},
        {"(reverse '(1 2 3))", "(3 2 1)"},
        {"(append)", "nil"},
        {"(append '(1) nil '(2 3))", "(1 2 3)"},
        {"(append '(1) 2)", "Type error: expected list, got INT"},
        {"(append '(1) '(2 . 3))", "Type error: expected list, got LIST"},
        {"(last nil)", "nil"},
        {"(last '(1 2 3))", "3"},
        {"(last '(1 . 2))", "Type error: expected list, got LIST"},
        {"(cadr '(1))", "nil"},
        {"(cadr '(1 2))", "2"},
        {"(caddr '(1 2 3))", "3"},
        {"(cddr '(1 2))", "nil"},
        {"(cddr '(1 2 3 4))", "(3 4)"},
        {"(cadr '(1 . 2))", "Type error: expected list, got LIST"},
        {"(caar nil)", "Evaluation error: caar: empty list"},
        {"(caar '(1 2))", "Type error: expected list, got non-list"},
        {"(caar '(nil 3))", "nil"},
        {"(caar '((7 8) 3))", "7"},
        {"(cdar '((1) 3))", "nil"},
        {"(cdar '((1 2 3) 3))", "(2 3)"},
        {"(cadar '((1 2) 3))", "2"},
        {"(cadar nil)", "Evaluation error: cadar: empty list"},
        {"(vl-list*)", "nil"},
        {"(vl-list* 1)", "1"},
        {"(vl-list* '(1) nil)", "((1))"},
        {"(vl-list* 1 2 '(3 4))", "(1 2 3 4)"},
        {"(vl-list* 1 2)", "(1 . 2)"},
    };
    // `last` returns the final element, 3, and not the final cell (3). Functions that walk a whole
    // list refuse a dotted one, and the message then reads "expected list, got LIST".
    check(cases);
}

// `assoc` passes over elements that are not pairs, such as the 5 in (5 (1 2)). Keys follow the
// equality rules above: 'a finds A, but "a" does not find "A".
TEST(ListBuiltins, Searching) {
    // `vl-position` answers a miss with the length of the list: 3 for (1 2 3) and 0 for nil. A
    // script therefore cannot test its result against nil.
    const EvalCase cases[] = {
        {"(assoc 1 '((1 . 2)))", "(1 . 2)"},
        {"(cdr (assoc 8 '((0 . \"LINE\") (8 . \"A\"))))", "\"A\""},
        {"(assoc 1 '((1 2) (3 4)))", "(1 2)"},
        {"(assoc 1 '(5 (1 2)))", "(1 2)"},
        {"(assoc \"a\" '((\"A\" 1)))", "nil"},
        {"(assoc 'a '((A 1)))", "(A 1)"},
        {"(assoc 1 5)", "Type error: expected list, got INT"},
        {"(member 4 '(1 2 3))", "nil"},
        {"(member 2 nil)", "nil"},
        {"(member 2 '(1 2 3))", "(2 3)"},
        {"(member 2 5)", "Type error: expected list, got INT"},
        {"(nth 1 '(a b c))", "b"},
        {"(nth 5 '(a b c))", "nil"},
        {"(nth -1 '(a b c))", "nil"},
        {"(nth 1.9 '(a b c))", "b"},
        {"(nth 4294967297 '(a b c))", "b"},
        {"(nth \"1\" '(a b))", "Type error: expected integer, got STR"},
        {"(nth 0 5)", "Type error: expected list, got INT"},
        {"(vl-position 2 '(1 2 3))", "1"},
        {"(vl-position 5 '(1 2 3))", "3"},
        {"(vl-position 1 nil)", "0"},
        {"(vl-position 1 5)", "Type error: expected list, got INT"},
    };
    // `nth` counts from 0 and gives nil outside the list. A real index is cut, 1.9 to 1, and
    // 4294967297, which is 2^32 + 1, selects element 1 as well.
    check(cases);
}

// Offsets start at 0, so (substr "hello" 1 2) is "el". A start beyond the end gives an empty
// string, and a real start is cut, 2.7 to 2.
TEST(StringBuiltins, MeasuringCuttingJoining) {
    // The accented and Chinese rows catch byte counting: é takes two bytes, so in "héllo" byte
    // offset 2 would fall inside it, whereas character offset 2 gives "llo". A search with a start
    // still reports the position from the beginning of the string, as 3 for the second 层.
    const EvalCase cases[] = {
        {"(strlen \"hello\")", "5"},
        {"(strlen \"\")", "0"},
        // Lengths and offsets count characters.
        {"(strlen \"中文\")", "2"},
        {"(strlen \"图层A\")", "3"},
        {"(substr \"图层\" 1 1)", "\"层\""},
        {"(substr \"图层名称\" 2)", "\"名称\""},
        {"(strcase \"layer图层\")", "\"LAYER图层\""},
        {"(strcase \"ÄB图\" 0)", "\"äb图\""},
        {"(vl-string-search \"层\" \"图层图层\")", "1"},
        {"(vl-string-search \"层\" \"图层图层\" 2)", "3"},
        {"(vl-string-subst \"X\" \"层\" \"图层图层\" 2)", "\"图层图X\""},
        {"(strlen \"a\" \"b\")", "Wrong number of arguments: expected 1, got 2"},
        {"(strlen 5)", "Type error: expected string, got INT"},
        {"(substr \"hello\" 1 2)", "\"el\""},
        {"(substr \"hello\" 1)", "\"ello\""},
        {"(substr \"hello\" 9)", "\"\""},
        {"(substr \"hello\" 0 -1)", "\"hello\""},
        {"(substr \"hello\" 1 -1)", "\"\""},
        {"(substr \"héllo\" 2)", "\"llo\""},
        {"(substr \"héllo\" 1 1)", "\"é\""},
        {"(substr \"héllo\" 1 2)", "\"él\""},
        {"(substr \"hello\" 2.7 2)", "\"ll\""},
        {"(substr \"hello\")", "Wrong number of arguments: expected 2, got 1"},
        {"(substr \"hello\" \"1\")", "Type error: expected integer, got STR"},
        {"(strcat)", "\"\""},
        {"(strcat \"a\" \"bc\")", "\"abc\""},
        {"(strcat \"a\" 1)", "Type error: expected string, got INT"},
        {"(strcase \"Abc\")", "\"ABC\""},
        {"(strcase \"Abc\" T)", "\"ABC\""},
        {"(strcase \"Abc\" 0)", "\"abc\""},
        {"(strcase \"Abc\" 0.0)", "\"ABC\""},
        {"(strcase \"straße\")", "\"STRASSE\""},
        {"(strcase \"ΟΔΟΣ ΣΑ\" 0)", "\"οδος σα\""},
        {"(strcase \"ÀÉİ\" 0)", "\"àéi̇\""},
        {"(strcase \"a\" 0 1)", "Wrong number of arguments: expected 1, got 3"},
    };
    // `strcase` lowers for the integer 0; without a second argument, or with T or 0.0, it raises.
    // The last mappings are not letter for letter: ß becomes two letters, İ becomes i with a
    // combining dot, and the form of a small sigma depends on where it stands in the word.
    check(cases);
}

// `strfind` takes the pattern first and answers 1 for found, not a position: "lo" starts at 3 in
// "hello" and the result is still 1. `vl-string-search` is the one that returns the offset.
TEST(StringBuiltins, Searching) {
    // An empty pattern matches right at the start offset, 0 or 2 in "abc", but is not found in an
    // empty string. `vl-string-subst` replaces one match, the first at or after the start, and
    // returns the text unchanged if there is none.
    const EvalCase cases[] = {
        {"(strfind \"lo\" \"hello\")", "1"},
        {"(strfind \"hello\" \"lo\")", "nil"},
        {"(strfind \"\" \"x\")", "1"},
        {"(strfind \"x\" \"\")", "nil"},
        {"(vl-string-search \"\" \"\")", "nil"},
        {"(vl-string-search \"\" \"abc\")", "0"},
        {"(vl-string-search \"\" \"abc\" 2)", "2"},
        {"(vl-string-search \"l\" \"hello\")", "2"},
        {"(vl-string-search \"l\" \"hello\" 3)", "3"},
        {"(vl-string-search \"l\" \"hello\" 5)", "nil"},
        {"(vl-string-search \"l\" \"hello\" -1)", "nil"},
        {"(vl-string-subst \"L\" \"l\" \"hello\")", "\"heLlo\""},
        {"(vl-string-subst \"L\" \"l\" \"hello\" 3)", "\"helLo\""},
        {"(vl-string-subst \"L\" \"l\" \"hello\" 9)", "\"hello\""},
        {"(vl-string-subst \"X\" \"l\" \"\")", "\"\""},
        {"(vl-string-subst \"X\" \"\" \"abc\")", "\"Xabc\""},
        {"(vl-string-subst \"\" \"l\" \"hello\")", "\"helo\""},
        {"(vl-string-translate \"abc\" \"xy\" \"aabbcc\")", "\"xxyycc\""},
        {"(vl-string-translate \"é\" \"e\" \"café\")", "\"cafe\""},
        {"(vl-string-translate \"a\" \"\" \"abc\")", "\"abc\""},
        {"(vl-string-translate \"aa\" \"xy\" \"a\")", "\"x\""},
    };
    // `vl-string-translate` pairs characters by position. When the second set is shorter its last
    // character serves for the rest, so c becomes y in "aabbcc"; when it is empty nothing changes.
    // For a character listed twice the first pairing wins.
    check(cases);
}

// `atoi` and `atof` read the whole string or give 0: trailing letters, a leading blank and an
// integer too large for 64 bits all end as 0. `distof` trims blanks and answers nil instead, so a
// script can tell a bad number from a real zero.
TEST(StringBuiltins, Conversions) {
    // `rtos` prints all the digits the value needs: the arguments 2 2 do not round 3.14159, and
    // 1e21 is written out without an exponent. `itoa` refuses a real even when it is whole.
    const EvalCase cases[] = {
        {"(atoi \"-5\")", "-5"},
        {"(atoi \"+5\")", "5"},
        {"(atoi \"99999999999999999999\")", "0"},
        {"(atoi \"12abc\")", "0"},
        {"(atoi \" 12\")", "0"},
        {"(atoi \"\")", "0"},
        {"(atoi 12)", "Type error: expected string, got INT"},
        {"(itoa 5.0)", "Type error: expected integer, got REAL"},
        {"(itoa -5)", "\"-5\""},
        {"(itoa -9223372036854775808)", "\"-9223372036854775808\""},
        {"(rtos 1.0)", "\"1\""},
        {"(rtos 2.5)", "\"2.5\""},
        {"(rtos 3.14159 2 2)", "\"3.14159\""},
        {"(rtos 5)", "\"5\""},
        {"(rtos 1e21)", "\"1000000000000000000000\""},
        {"(rtos)", "Wrong number of arguments: expected 1, got 0"},
        {"(rtos \"a\")", "Type error: expected number, got STR"},
        {"(atof \".5\")", "0.5"},
        {"(atof \"5.\")", "5"},
        {"(atof \"NaN\")", "NaN"},
        {"(atof \"-Infinity\")", "-inf"},
        {"(atof \"\")", "0"},
        {"(atof \"3.5x\")", "0"},
        {"(atof \" 1\")", "0"},
        {"(atof \"1e3\")", "1000"},
        {"(atof \"1e\")", "0"},
        {"(distof \"1.5\" 2)", "1.5"},
        {"(distof \" 1.5 \")", "1.5"},
        {"(distof \"abc\")", "nil"},
        {"(distof \"\")", "nil"},
        {"(distof \"1e2\")", "100"},
        {"(distof \"1.5\" \"x\")", "Type error: expected integer, got STR"},
    };
    check(cases);
}

// The angle comes in radians and the mode picks the unit: 1.0 is 57.2958 degrees, or 1.0 * 200 /
// pi = 63.66 grads. Without a precision four decimals are printed, and 7 radians stay 401.07, not
// brought below 360.
TEST(StringBuiltins, Angtos) {
    // Exact ties round to the even digit: 0.125 gives 0.12, 2.5 gives 2 and 3.5 gives 4. These
    // values have exact binary forms, so they are true ties. In mode 4 the negative angle prints
    // without its sign.
    const EvalCase cases[] = {
        {"(angtos 1.0)", "\"57.2958\""},
        {"(angtos 1.0 1)", "\"57.2958°\""},
        {"(angtos 1.0 1 2)", "\"57.30°\""},
        {"(angtos 1.0 2 2)", "\"63.66g\""},
        {"(angtos 1.0 3 2)", "\"1.00r\""},
        {"(angtos 1.0 4 2)", "\"N 57.30 E\""},
        {"(angtos 2.0 4 2)", "\"S 114.59 E\""},
        {"(angtos 4.0 4 2)", "\"S 229.18 E\""},
        {"(angtos -1.0 4 2)", "\"N 57.30 E\""},
        {"(angtos 7 0 2)", "\"401.07\""},
        {"(angtos 1.0 0 0)", "\"57\""},
        {"(angtos 0 0 0)", "\"0\""},
        {"(angtos 0.125 3 2)", "\"0.12r\""},
        {"(angtos 2.5 3 0)", "\"2r\""},
        {"(angtos 3.5 3 0)", "\"4r\""},
        {"(angtos 1.0 1.9 2.9)", "\"57.30°\""},
        {"(angtos 1.0 5)", "Evaluation error: ANGTOS: invalid mode 5"},
        {"(angtos 1.0 -1)", "Evaluation error: ANGTOS: invalid mode -1"},
        {"(angtos 1.0 0 -1)", "Evaluation error: ANGTOS: invalid precision -1"},
        {"(angtos \"1\")", "Type error: expected number, got STR"},
        {"(angtos 1 \"0\")", "Type error: expected integer, got STR"},
    };
    // Real mode and precision are cut to integers, 1.9 to 1 and 2.9 to 2, before they are used.
    check(cases);
}

// A failed comparison yields a false value that is not nil itself: `not` treats it as false, but
// `listp` accepts nil and rejects it. Zero counts as true, so (not 0) is nil.
TEST(PredicateBuiltins, Classification) {
    // `eq` compares contents, so two separately written lists (1 2) are equal. The `type` builtin
    // answers NIL in capitals, where error messages say "nil".
    const EvalCase cases[] = {
        {"(atom nil)", "T"},
        {"(atom '(1))", "nil"},
        {"(null '())", "T"},
        {"(not T)", "nil"},
        {"(not 0)", "nil"},
        {"(not (< 2 1))", "T"},
        {"(null (= 1 1))", "nil"},
        {"(listp nil)", "T"},
        {"(listp '(1 . 2))", "T"},
        {"(listp 1)", "nil"},
        {"(listp (< 2 1))", "nil"},
        {"(symbolp 'a)", "T"},
        {"(symbolp nil)", "nil"},
        {"(symbolp T)", "nil"},
        {"(symbolp \"a\")", "nil"},
        {"(numberp \"1\")", "nil"},
        {"(integerp 1.0)", "nil"},
        {"(realp 1)", "nil"},
        {"(stringp \"\")", "T"},
        {"(eq 'a 'A)", "T"},
        {"(eq 1 1.0)", "T"},
        {"(eq '(1 2) '(1 2))", "T"},
        {"(eq 1 2 3)", "Wrong number of arguments: expected 2, got 3"},
        {"(equal 1 1 2)", "T"},
        {"(type 1)", "INT"},
        {"(type 1.5)", "REAL"},
        {"(type \"a\")", "STR"},
        {"(type 'a)", "SYM"},
        {"(type T)", "T"},
        {"(type nil)", "NIL"},
        {"(type (< 2 1))", "NIL"},
        {"(type '(1))", "LIST"},
        {"(type car)", "SUBR"},
        {"(type (lambda () 1))", "SUBR"},
        {"(type 1 2)", "Wrong number of arguments: expected 1, got 2"},
    };
    check(cases);
}

TEST(PredicateBuiltins, OutputReadGensymTrans) {
    // `read` takes the first form and ignores what follows; blank text gives nil. `trans` hands
    // the point back unchanged and does not look at its elements, but it does check the argument
    // count, the list and the system numbers.
    const EvalCase cases[] = {
        {"(print '(1 \"a\"))", "(1 \"a\")"},
        {"(print)", "Wrong number of arguments: expected 1, got 0"},
        {"(princ 5)", "5"},
        {"(terpri 1 2 3)", "nil"},
        {"(eval '(+ 1 2))", "Evaluation error: eval requires interpreter context"},
        {"(eval)", "Wrong number of arguments: expected 1, got 0"},
        {"(read \"\")", "nil"},
        {"(read \"  \")", "nil"},
        {"(read \"(1 2) 3\")", "(1 2)"},
        {"(read \"abc\")", "abc"},
        {"(read 5)", "Type error: expected read: argument must be a string, got non-string"},
        {"(read \"(1\")", "Parse error: read: Parse error: Unclosed list"},
        {"(trans '(1 2) 0 1)", "(1 2)"},
        {"(trans '(\"a\" x) 1.5 2)", "(\"a\" x)"},
        {"(trans '(1 2 3) 0 1 T)", "(1 2 3)"},
        {"(trans '(1 2) 0)", "Wrong number of arguments: expected 3, got 2"},
        {"(trans 5 0 1)", "Type error: expected point, got INT"},
        {"(trans '(1) \"0\" 1)", "Type error: expected integer, got STR"},
    };
    check(cases);

    // Collects what the calls write, apart from the value of the last form, which is the nil of
    // `terpri`.
    std::string out;
    EXPECT_EQ(eval_text("(print '(1 \"a\")) (princ \"x\") (prin1 2.5) (terpri)", {}, &out), "nil");
    // `print` ends its value with a newline, `princ` and `prin1` add nothing, and `terpri` writes
    // the second newline. `princ` keeps the quotes around a string here.
    EXPECT_EQ(out, "(1 \"a\")\n\"x\"2.5\n");
}

TEST(PredicateBuiltins, GensymCounterOutlivesCalls) {
    // The counter may already have moved in other tests, so the first number is read from the
    // result and the later ones are expected relative to it.
    std::string first = eval_text("(gensym)");
    // Stops the test here on a wrong prefix, before the rest is parsed as a number.
    ASSERT_EQ(first.substr(0, 1), "_");
    long n = std::stol(first.substr(1));
    EXPECT_EQ(eval_text("(gensym \"G\")"), "G" + std::to_string(n + 1));
    // An argument that is no string falls back to the "_" prefix, and the counter still advances.
    EXPECT_EQ(eval_text("(gensym 5)"), "_" + std::to_string(n + 2));
}

TEST(Registry, EveryRegisteredNameIsCallable) {
    cad::lisp::BuiltinTable& table = cad::lisp::builtin_table();
    // Fills the shared table before the lookups, so this test does not depend on an earlier
    // evaluation having done so.
    cad::lisp::register_lisp_builtins(table);
    // Lookups in the table use upper-case names, while the source evaluated at the end writes
    // `sin` in lower case.
    for (const char* name : {"+", "SIN", "VL-STRING-TRANSLATE", "NOT", "PRIN1", "TRANS"}) {
        EXPECT_NE(table.find(name), nullptr) << name;
    }
    // Compares addresses: both names must lead to one entry, not to two that merely behave alike.
    EXPECT_EQ(table.find("NOT"), table.find("NULL"));
    EXPECT_EQ(table.find("EQUAL"), table.find("="));
    EXPECT_EQ(eval_text("(sin 0)"), "0");
}
