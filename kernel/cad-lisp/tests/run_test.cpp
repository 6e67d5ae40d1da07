/*
 * Runs whole texts through run_lisp and checks both sides of the call: the JSON reply and the
 * shapes that reach the host. LispCall does one complete run with a new session and its own
 * FakeHost, then keeps the host, the reply and the parsed JSON for the test to inspect. Shape
 * forms such as line or circle are taken from the top level of the text, while other forms go to
 * the evaluator. Further tests check that a failed run leaves no shapes and that definitions and
 * scopes do not outlive a call.
 */
#include "cad/lisp/run.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "cad/core/new_document.h"
#include "cad/lisp/env.h"

using namespace cad::lisp;
using Kind = LispShape::Kind;

namespace {

// Records shape forms; the drawing bindings are checked against the real engine.
class FakeHost : public LispHost {
public:
    // The id is made after the shape is stored, so numbering starts at 1, which created_ids relies
    // on when it rebuilds the same ids from the count alone.
    std::string create_entity(const LispShape& shape) override {
        shapes.push_back(shape);
        return id_text(shapes.size());
    }
    void request_full_resync() override {}
    const cad::core::Document& document() const override { return doc; }
    cad::core::EntityId add_entity(cad::core::Entity) override { return {}; }
    void replace_entity(cad::core::Entity) override {}
    bool erase_entity(const cad::core::EntityId&) override { return false; }
    cad::core::LayerId layer_named(const std::string&) override { return {}; }
    Result<std::string> command(const std::vector<std::string>&) override {
        return LispError::eval("no commands here");
    }
    bool command_running() const override { return false; }
    std::optional<LispVariable> get_var(const std::string&) const override { return {}; }
    void set_var(const std::string&, const std::string&) override {}
    std::vector<cad::core::EntityId> selection() const override { return {}; }
    std::optional<cad::core::EntityId> pick(double, double) const override { return {}; }
    std::vector<cad::core::EntityId> window(double, double, double, double, bool) const override {
        return {};
    }
    // Clearing here and in rollback_run means that shapes holds only what the latest run kept.
    void begin_run() override { shapes.clear(); }
    void begin_form() override {}
    void end_form() override {}
    void rollback_run() override { shapes.clear(); }
    void end_run() override {}
    std::vector<std::string> created_ids() const override {
        std::vector<std::string> out;
        for (std::size_t i = 1; i <= shapes.size(); ++i) out.push_back(id_text(i));
        return out;
    }

    // Pads the number to the 12 digits of the last group, so shape 1 ends in 000000000001.
    static std::string id_text(std::size_t n) {
        return fmt::format("00000000-0000-4000-8000-{:012}", n);
    }

    cad::core::Document doc = cad::core::new_document();
    std::vector<LispShape> shapes;
};

struct LispCall {
    FakeHost host;
    LispRunReply reply;
    nlohmann::json json;

    // The session ends with the constructor while the host stays a member, so tests can look at
    // the shapes but nothing defined in the session carries over to another LispCall.
    explicit LispCall(const std::string& text) {
        LispSession session;
        reply = run_lisp(session, text, host);
        json = nlohmann::json::parse(reply.to_json());
    }
    // Empty means success, which lets a table hold "" for the cases that should pass.
    std::string message() const { return reply.ok ? "" : reply.message; }
};

}  // namespace

// Replies are compared as exact text, so key order and spacing count. A successful reply carries
// no value: (+ 1 2) answers the same as blank text.
TEST(RunLisp, ReplyShapes) {
    LispCall ok("(+ 1 2)");
    EXPECT_EQ(ok.reply.to_json(), R"({"created":0,"ids":[],"status":"ok"})");
    LispCall blank("  \n ");
    EXPECT_EQ(blank.reply.to_json(), R"({"created":0,"ids":[],"status":"ok"})");
    LispCall error("(foo)");
    EXPECT_EQ(error.reply.to_json(), R"({"message":"Undefined variable: foo","status":"error"})");
    LispCall parse("(1 2");
    EXPECT_EQ(parse.reply.to_json(),
              R"({"message":"Parse error: Unclosed list","status":"error"})");

    LispCall line("(line 0 0 10 10)");
    EXPECT_EQ(line.reply.to_json(),
              R"({"created":1,"ids":["00000000-0000-4000-8000-000000000001"],"status":"ok"})");
}

// The numbers of a shape form are picked out of its text, and what is not a number is skipped. In
// 1.2.3 - . 1 2 3 4 the first three tokens drop out, leaving the points 1,2 and 3,4. A comma
// separates numbers, and so does a minus directly after a digit, so 10-5 gives 10 and 5. Surplus
// numbers such as the 99 are ignored, as are digits in a comment.
TEST(RunLisp, ShapeForms) {
    struct Case {
        const char* text;
        Kind kind;
        LispPoint a, b;
        double radius, start, end;
    };
    // Arc angles are written in degrees but reach the host in radians, so 90 becomes half of pi.
    const double quarter = M_PI / 2;
    const Case cases[] = {
        {"(line 0 0 10 10)", Kind::Line, {0, 0, 0}, {10, 10, 0}, 0, 0, 0},
        {"(LINE 0,0 10,10)", Kind::Line, {0, 0, 0}, {10, 10, 0}, 0, 0, 0},
        {"((line 0 0 10 10))", Kind::Line, {0, 0, 0}, {10, 10, 0}, 0, 0, 0},
        {"(line 0 0 10-5 7)", Kind::Line, {0, 0, 0}, {10, 5, 0}, 0, 0, 0},
        {"(line -1.5 .5 1. 2 99)", Kind::Line, {-1.5, 0.5, 0}, {1, 2, 0}, 0, 0, 0},
        {"(line 1.2.3 - . 1 2 3 4)", Kind::Line, {1, 2, 0}, {3, 4, 0}, 0, 0, 0},
        {"(circle 1 2 3)", Kind::Circle, {1, 2, 0}, {}, 3, 0, 0},
        {"(point 4 5)", Kind::Point, {4, 5, 0}, {}, 0, 0, 0},
        {"(arc 0 0 5 0 90)", Kind::Arc, {0, 0, 0}, {}, 5, 0, quarter},
        {"(line 0 0 ; comment 7\n 1 1)", Kind::Line, {0, 0, 0}, {1, 1, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LispCall r(c.text);
        ASSERT_TRUE(r.reply.ok) << c.text << ": " << r.reply.message;
        // An assertion that ends the test, because the next line reads the first shape.
        ASSERT_EQ(r.host.shapes.size(), 1u) << c.text;
        const LispShape& s = r.host.shapes[0];
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.a.x, c.a.x) << c.text;
        EXPECT_EQ(s.a.y, c.a.y) << c.text;
        EXPECT_EQ(s.b.x, c.b.x) << c.text;
        EXPECT_EQ(s.b.y, c.b.y) << c.text;
        EXPECT_EQ(s.radius, c.radius) << c.text;
        EXPECT_NEAR(s.end_angle, c.end, 1e-15) << c.text;
    }
}

TEST(RunLisp, ShapeFormsOnlyAtTopLevelWithLiteralNumbers) {
    struct Case {
        const char* text;
        std::size_t created;
        const char* message;
    };
    const Case cases[] = {
        {"(line 1 2)", 0, "Undefined variable: line"},
        {"(line 0 0 1 1) (line 1 2)", 1, ""},
        {"(line 0 0 1 1) (point 2 2) (circle 0 0 1)", 3, ""},
        {"(setq a 5) (circle 0 0 a)", 0, "Undefined variable: circle"},
        {"(progn (line 0 0 1 1))", 0, "Undefined variable: line"},
        {"(setq s \"(line 1 2 3 4)\")", 0, ""},
        {"\"(line 1 2 3 4)\"", 0, ""},
        {"\"a \\\" (line 1 2 3 4)\"", 0, ""},
        {"; (line 1 2 3 4)\n(setq a 1)", 0, ""},
        {"(setq a 1) ; (line 1 2 3 4)", 0, ""},
        {"(setq b '(1 2))(line 0 0 1 1)(setq c b)", 1, ""},
    };
    for (const Case& c : cases) {
        LispCall r(c.text);
        EXPECT_EQ(r.message(), c.message) << c.text;
        EXPECT_EQ(r.host.shapes.size(), c.created) << c.text;
        EXPECT_EQ(r.reply.ids.size(), c.created) << c.text;
    }
}

TEST(RunLisp, FailingTextCreatesNothing) {
    // Shapes are kept only together with a successful evaluation, never silently.
    for (const char* text : {"(line 0 0 1 1) (foo)", "(line 0 0 1 1) (1 2", "(line 0 0 1 1) )"}) {
        LispCall r(text);
        EXPECT_FALSE(r.reply.ok) << text;
        EXPECT_TRUE(r.host.shapes.empty()) << text;
        // Two keys are message and status, so a failed reply lists no ids.
        EXPECT_EQ(r.json.size(), 2u) << text;
    }
    EXPECT_EQ(LispCall("(line 0 0 1 1) (foo)").message(), "Undefined variable: foo");
}

// If the text around the removed form were simply joined, x and y would become one symbol and the
// error would name xy.
TEST(RunLisp, RemovedShapeFormsKeepNeighboursApart) {
    LispCall r("(setq a 1)x(line 0 0 1 1)y");
    EXPECT_EQ(r.message(), "Undefined variable: x");
}

// Each LispCall brings its own session, so a value found again here could only come from state
// that outlives a session.
TEST(RunLisp, NothingDefinedSurvivesACall) {
    EXPECT_EQ(LispCall("(setq a 1)").message(), "");
    EXPECT_EQ(LispCall("a").message(), "Undefined variable: a");
    EXPECT_EQ(LispCall("(defun f () 1)").message(), "");
    EXPECT_EQ(LispCall("(f)").message(), "Undefined variable: f");
}

// The functions g, h and k are each stored in the scope they were created in and also hold on to
// that scope, so these loops must be broken for the count to return to its start.
TEST(RunLisp, ScopesAreReleasedAfterEveryCall) {
    std::size_t before = Env::live_count();
    LispCall r(
        "(defun f (n) (defun g () n) (g)) (f 1) (f 2) (setq h (lambda () h)) (foreach x '(1 2) "
        "(defun k () x))");
    ASSERT_TRUE(r.reply.ok) << r.reply.message;
    // The recursive call is the test of the if and not a tail call, so the stack overflows with
    // many scopes open, and these have to be released on the error path too.
    LispCall failing("(defun f () (if (f) 1)) (f)");
    EXPECT_EQ(failing.message(), "Stack overflow");
    // Both LispCall objects still exist at this point, so the replies and hosts they keep must not
    // hold a scope either.
    EXPECT_EQ(Env::live_count(), before);
}
