/*
 * Pins down how the evaluator treats special forms, functions, loops and resource limits by
 * running short LISP texts and comparing the printed last value or the exact error message. Plain
 * cases sit in tables of text and expected result that go through check; cases that need their own
 * EvalLimits or a generated text call eval_text directly. Each text runs in a new global
 * environment, so a setq or defun in one case is not seen by the next. Because errors are compared
 * as full text, rewording a message in the evaluator means updating these tables too.
 */
#include <gtest/gtest.h>

#include "cad/lisp/env.h"
#include "lisp_test_util.h"

using namespace cad::lisp;
using cad::lisp::testing::check;
using cad::lisp::testing::eval_text;
using cad::lisp::testing::EvalCase;

// Variable names match without regard to case: X overwrites x, so reading x afterwards gives 2.
TEST(Eval, SelfEvaluatingAndVariables) {
    const EvalCase cases[] = {
        {"5", "5"},
        {"\"s\"", "\"s\""},
        {"T", "T"},
        {"nil", "nil"},
        {"(setq x 1) (setq X 2) x", "2"},
        {"nosuch", "Undefined variable: nosuch"},
        {"(setq if 5) (if T if 2)", "5"},  // binding a variable named if leaves IF alone
    };
    check(cases);
}

// In the if, and, and or cases, (nosuch) marks a spot that must not be evaluated, since reaching
// it would turn the result into an undefined variable error. An if may lack its else branch and
// ignores extra arguments, although its error text says 3 are expected. A cond clause is checked
// only when its turn comes, so the 5 in (cond (T 1) 5) goes unnoticed while (cond 5) fails. Zero
// counts as true, hence (or nil 0) gives 0.
TEST(Eval, IfCondAndOrProgn) {
    // The quote cases show that it takes the first argument and ignores the rest, so (quote a b)
    // gives a. With no argument the same step fails as car of nil.
    const EvalCase cases[] = {
        {"(if nil 1)", "nil"},
        {"(if T 1 2 3)", "1"},
        {"(if nil 1 2 (nosuch))", "2"},
        {"(if)", "Wrong number of arguments: expected 3, got 0"},
        {"(if T)", "Wrong number of arguments: expected 3, got 1"},
        {"(IF T 1 2)", "1"},
        {"(If nil 1 2)", "2"},
        {"(if . 1)", "Evaluation error: if: bad syntax"},
        {"(cond (T 1 (nosuch)))", "Undefined variable: nosuch"},
        {"(cond (nil (setq a 1)) (T (setq a 2) (setq b 3) (list a b)))", "(2 3)"},
        {"(setq n 0) (cond ((= n 0) (setq n 5) (* n 2)))", "10"},
        {"(cond (5))", "5"},
        {"(cond () (T 3))", "3"},
        {"(cond (nil 1))", "nil"},
        {"(cond 5)", "Evaluation error: cond: bad clause"},
        {"(cond (T . 1))", "Evaluation error: cond: bad clause"},
        {"(cond (T 1) 5)", "1"},
        {"(cond . 5)", "Evaluation error: cond: bad syntax"},
        {"(and)", "T"},
        {"(and 1 2)", "2"},
        {"(and 1 nil (nosuch))", "nil"},
        {"(or nil 2 (nosuch))", "2"},
        {"(or nil 0)", "0"},
        {"(or)", "nil"},
        {"(or nil (< 2 1))", "nil"},
        {"(progn)", "nil"},
        {"(progn 1 2 3)", "3"},
        {"(quote)", "Evaluation error: car of nil"},
        {"(quote a b)", "a"},
        {"(quote . 5)", "Evaluation error: car of non-cons: Int(5)"},
        {"'(1 . 2)", "(1 . 2)"},
    };
    check(cases);
}

// An assignment changes the nearest existing binding and otherwise creates one in the current
// scope. So zz set inside f is gone after the call, unless an outer zz already exists, in which
// case that one becomes 5.
TEST(Eval, Assignment) {
    const EvalCase cases[] = {
        {"(setq)", "nil"},
        {"(setq a)", "Evaluation error: setq: requires even number of arguments"},
        {"(setq a 1 b 2)", "2"},
        {"(setq a 1 \"b\" 2)", "Evaluation error: setq: first arg must be symbol"},
        {"(setq a 1 \"b\" 2) a", "Evaluation error: setq: first arg must be symbol"},
        {"(set 'a 3) a", "3"},
        {"(set 'a)", "Wrong number of arguments: expected 2, got 1"},
        {"(set \"a\" 3)", "Type error: expected symbol, got STR"},
        {"(set nil 3)", "Type error: expected symbol, got nil"},
        {"(defun f () (setq zz 5)) (f) zz", "Undefined variable: zz"},
        {"(setq zz 1) (defun f () (setq zz 5)) (f) zz", "5"},
    };
    check(cases);
}

// A function keeps the scope it was created in. The counter c therefore shares one n across its
// calls, going 0, 1, 2, 3, and a defun inside f disappears when f returns. With a repeated
// parameter name the last argument wins, so (x x) called with 1 and 2 gives 2. In the final two
// cases g assigns the y that is local to f, so f returns 7 while the outer y stays 3.
TEST(Eval, FunctionsAndClosures) {
    const EvalCase cases[] = {
        {"(defun f (x) x)", "F"},
        {"(defun sq (x) (* x x)) (sq 7)", "49"},
        {"(defun f () (defun g () 1) (g)) (f)", "1"},
        {"(defun f () (defun g () 1) 0) (f) (g)", "Undefined variable: g"},
        {"((lambda (x y) (list x y)) 1)", "Wrong number of arguments: expected 2, got 1"},
        {"((lambda (x x) x) 1 2)", "2"},
        {"((lambda (x) x) 1)", "1"},
        {"((if T car cdr) '(1 2))", "1"},
        {"(setq c ((lambda (n) (lambda () (setq n (+ n 1)))) 0)) (c) (c) (c)", "3"},
        {"(lambda (x))", "Evaluation error: lambda: requires params and body"},
        {"(lambda 5 1)", "Evaluation error: lambda: bad param list"},
        {"(lambda (x 1) 1)", "Evaluation error: lambda: params must be symbols"},
        {"(lambda nil 1)", "(lambda () ...)"},
        {"(defun f (x))", "Evaluation error: defun: requires name, params, and body"},
        {"(defun \"f\" (x) 1)", "Evaluation error: defun: first arg must be symbol"},
        {"(defun f (x . y) 1)", "Evaluation error: defun: bad param list"},
        {"(defun f (T) 1)", "Evaluation error: defun: params must be symbols"},
        {"(nosuch 1)", "Undefined variable: nosuch"},
        {"(5 1)", "Not a function: 5"},
        {"(\"s\" 1)", "Not a function: \"s\""},
        {"(car . 5)", "Evaluation error: bad function call"},
        {"(setq m mapcar) (m '1+ '(1))", "Undefined function: MAPCAR"},
        {"(defun f (x) x) (f (nosuch))", "Undefined variable: nosuch"},
        // Locals after "/" start as nil in every call and leave outer variables alone.
        {"(defun f (x / y) (setq y (* x 2)) y) (f 4)", "8"},
        {"(setq y 1) (defun f (x / y) (setq y 9) x) (f 4) y", "1"},
        {"(defun f (/ a) (setq a (if a 'again 'first))) (f) (f)", "first"},
        {"(defun f (/ a b) (list a b)) (f)", "(nil nil)"},
        {"(defun f (x / y) x) (f 1 2)", "Wrong number of arguments: expected 1, got 2"},
        {"(defun f (x / y) (defun g () (setq y 7)) (g) y) (f 0)", "7"},
        {"(setq y 3) (defun f (x / y) (defun g () (setq y 7)) (g) y) (f 0) y", "3"},
    };
    check(cases);
}

TEST(Eval, Loops) {
    const EvalCase cases[] = {
        {"(setq i 0) (while (< i 5) (setq i (1+ i)))", "5"},
        {"(while nil 1)", "nil"},
        {"(while T)", "Wrong number of arguments: expected 2, got 1"},
        {"(foreach x '(1 2 3) x)", "3"},
        {"(setq x 99) (foreach x '(1 2 3) x) x", "99"},
        {"(foreach x '(1 2) (setq y x)) y", "Undefined variable: y"},
        {"(foreach x nil x)", "nil"},
        {"(foreach x 5 x)", "Type error: expected list, got INT"},
        {"(foreach x '(1 . 2) x)", "Type error: expected list, got LIST"},
        {"(foreach \"x\" '(1) 1)", "Evaluation error: foreach: first arg must be symbol"},
        {"(foreach x '(1))", "Wrong number of arguments: expected 3, got 2"},
        {"(setq n 0) (repeat 2.7 (setq n (1+ n)))", "2"},
        {"(repeat -0.5 1)", "nil"},
        {"(repeat 0 1)", "nil"},
        {"(repeat \"3\" 1)", "Type error: expected integer, got STR"},
        {"(repeat nil 1)", "Type error: expected integer, got nil"},
        {"(repeat 3)", "Wrong number of arguments: expected 2, got 1"},
    };
    check(cases);
}

// Elements are evaluated once more when the function is applied, as if a call form had been built
// from them. That is why '(x) with x set to 5 maps through 1+ to (6), and why mapping car over ((1
// 2)) tries to call 1. The symbol returned by type fails in the same way, being looked up as a
// variable.
TEST(Eval, MapcarAndApply) {
    // Only the first list of mapcar is used, so + over two lists returns the first one unchanged.
    // The third argument of apply is not even evaluated.
    const EvalCase cases[] = {
        {"(mapcar '1+ '(1 2 3))", "(2 3 4)"},
        {"(mapcar '+ '(1 2 3) '(10 20 30))", "(1 2 3)"},
        {"(mapcar '(lambda (x) x) '(1))", "(1)"},
        {"(mapcar 'car '((1 2)))", "Not a function: 1"},
        {"(mapcar car '(1 2))", "Evaluation error: Cannot eval: Builtin(\"CAR\")"},
        {"(setq x 5) (mapcar '1+ '(x))", "(6)"},
        {"(mapcar 'quote '(a b))", "(a b)"},
        {"(mapcar '1+ 5)", "Type error: expected list, got INT"},
        {"(mapcar '1+)", "Wrong number of arguments: expected 2, got 1"},
        {"(apply '+ '(1 2 3))", "6"},
        {"(apply '+ 5)", "Type error: expected list, got INT"},
        {"(apply '+ '(1) (nosuch))", "1"},
        {"(apply 'list (list (type nil)))", "Undefined variable: NIL"},
        {"(mapcar 'null (list (type 1)))", "Undefined variable: INT"},
        {"(apply '(lambda (a b) (- a b)) '(10 3))", "7"},
    };
    check(cases);
}

TEST(Eval, TailCallsRunInConstantStack) {
    EXPECT_EQ(eval_text("(defun count (n) (if (= n 0) 'done (count (- n 1)))) (count 100000)"),
              "done");
    // The tail position must carry through cond and progn as well as if; losing it in either would
    // make 100000 nested calls overflow the stack.
    EXPECT_EQ(eval_text("(defun count (n) (cond ((= n 0) 'done) (T (progn (count (- n 1))))))"
                        "(count 100000)"),
              "done");
    // This recursion is not a tail call, because the addition still waits for the inner result.
    // The later run with 500 succeeds with 500 * 501 / 2 = 125250.
    EXPECT_EQ(eval_text("(defun sum (n) (if (= n 0) 0 (+ n (sum (- n 1))))) (sum 100000)"),
              "Stack overflow");
    // The interpreter stays usable after the overflow.
    EXPECT_EQ(eval_text("(defun sum (n) (if (= n 0) 0 (+ n (sum (- n 1))))) (sum 500)"), "125250");
}

TEST(Eval, RunawayLoopsEndWithAClearError) {
    EvalLimits limits;
    limits.max_steps = 100'000;
    EXPECT_EQ(eval_text("(while T 1)", limits),
              "Evaluation error: step limit of 100000 exceeded; evaluation stopped");
    EXPECT_EQ(eval_text("(repeat 1000000000 1)", limits),
              "Evaluation error: step limit of 100000 exceeded; evaluation stopped");
    // Being a tail call, this endless recursion uses no further stack, so the step limit has to
    // stop it rather than a stack overflow.
    EXPECT_EQ(eval_text("(defun f () (f)) (f)", limits),
              "Evaluation error: step limit of 100000 exceeded; evaluation stopped");
    // A call over a large list or text costs what its size does: a few hundred of them spend
    // the budget as millions of small ones would, where each once counted as one step.
    const char* big_list = "(setq l '(1)) (repeat 14 (setq l (append l l))) ";
    // Starting from 2 bytes, 16 doublings give a text of 131072 bytes; the list above grows from 1
    // element to 16384 in 14 doublings.
    const char* big_text = "(setq s \"ab\") (repeat 16 (setq s (strcat s s))) ";
    for (const std::string& loop :
         {std::string(big_list) + "(repeat 200 (length l))",
          std::string(big_list) + "(repeat 200 (member 2 l))",
          std::string(big_list) + "(repeat 200 (equal l l))",
          std::string(big_text) + "(repeat 400 (vl-string-search \"x\" s))",
          std::string(big_text) + "(repeat 400 (strlen s))"}) {
        EXPECT_EQ(eval_text(loop, limits),
                  "Evaluation error: step limit of 100000 exceeded; evaluation stopped")
            << loop;
    }
    // The counterpart to the loops above: building the list and measuring it 20 times must still
    // fit in 100000 steps, so one length call over 16384 elements has to cost fewer than 5000
    // steps.
    EXPECT_EQ(eval_text(std::string(big_list) + "(repeat 20 (length l))", limits), "16384");
}

TEST(Eval, DeepValuesBuiltAtRunTime) {
    // Values nested far deeper than evaluation may nest are still compared, printed and freed.
    std::string text =
        "(setq a nil b nil) (repeat 200000 (setq a (list a) b (list b))) (equal a b)";
    // The two nestings are built separately, so equal has to walk all 200000 levels instead of
    // meeting a shared value.
    EXPECT_EQ(eval_text(text), "T");
    std::string chain =
        "(setq f (lambda () 0)) (repeat 100000 (setq f ((lambda (g) (lambda () g)) f))) 1";
    // Each round puts the previous closure into the scope of a new one as g, which links 100000
    // scopes in a chain. The trailing 1 is what gets printed, so the case is about building that
    // chain and taking it down again.
    EXPECT_EQ(eval_text(chain), "1");
}

// Each round doubles the data, so 64 rounds could never finish. The list would reach 131072
// elements at the 17th doubling, above 100000 values, and the text would reach 2 MiB at the 20th,
// above 1 MiB.
TEST(Eval, GrowingDataStopsBeforeMemoryRunsOut) {
    EvalLimits limits;
    limits.max_values = 100'000;
    limits.max_text_bytes = 1 << 20;
    EXPECT_EQ(eval_text("(setq l '(1)) (repeat 64 (setq l (append l l)))", limits),
              "Evaluation error: memory limit exceeded; evaluation stopped");
    EXPECT_EQ(eval_text("(setq s \"ab\") (repeat 64 (setq s (strcat s s)))", limits),
              "Evaluation error: memory limit exceeded; evaluation stopped");
}
