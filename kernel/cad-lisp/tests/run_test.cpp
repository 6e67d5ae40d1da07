#include "cad/lisp/run.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "cad/lisp/env.h"

using namespace cad::lisp;
using Kind = LispShape::Kind;

namespace {

class FakeHost : public LispHost {
public:
    std::string create_entity(const LispShape& shape) override {
        shapes.push_back(shape);
        return fmt::format("00000000-0000-4000-8000-{:012}", shapes.size());
    }
    void request_full_resync() override { ++resyncs; }

    std::vector<LispShape> shapes;
    int resyncs = 0;
};

struct LispCall {
    FakeHost host;
    LispRunReply reply;
    nlohmann::json json;

    explicit LispCall(const std::string& text) {
        reply = run_lisp(text, host);
        json = nlohmann::json::parse(reply.to_json());
    }
    std::string message() const { return reply.ok ? "" : reply.message; }
};

}  // namespace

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

TEST(RunLisp, ShapeForms) {
    struct Case {
        const char* text;
        Kind kind;
        LispPoint a, b;
        double radius, start, end;
    };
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
        ASSERT_EQ(r.host.shapes.size(), 1u) << c.text;
        const LispShape& s = r.host.shapes[0];
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.a.x, c.a.x) << c.text;
        EXPECT_EQ(s.a.y, c.a.y) << c.text;
        EXPECT_EQ(s.b.x, c.b.x) << c.text;
        EXPECT_EQ(s.b.y, c.b.y) << c.text;
        EXPECT_EQ(s.radius, c.radius) << c.text;
        EXPECT_NEAR(s.end_angle, c.end, 1e-15) << c.text;
        EXPECT_EQ(r.host.resyncs, 0) << "shape forms need no full resync";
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
        EXPECT_EQ(r.json.size(), 2u) << text;
    }
    EXPECT_EQ(LispCall("(line 0 0 1 1) (foo)").message(), "Undefined variable: foo");
}

TEST(RunLisp, RemovedShapeFormsKeepNeighboursApart) {
    LispCall r("(setq a 1)x(line 0 0 1 1)y");
    EXPECT_EQ(r.message(), "Undefined variable: x");
}

namespace {

// Stands in for the entity bindings: (test-record type code value ...) appends a record.
LispResult test_record(LispContext& ctx, LispArgs& args) {
    LispEntity e;
    e.entity_type = args.at(0).text();
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        e.pairs.emplace_back(static_cast<std::int32_t>(args[i].as_int()), args[i + 1]);
    }
    e.name = "E" + std::to_string(ctx.cad_state.next_name++);
    ctx.cad_state.entities.push_back(std::move(e));
    return LispValue::string(ctx.cad_state.entities.back().name);
}

}  // namespace

TEST(RunLisp, MaterialisesScratchRecordsAfterShapeForms) {
    builtin_table().register_builtin("test-record", test_record);
    LispCall r(
        "(test-record \"POINT\" 10 7 20 8) (test-record \"CIRCLE\" 40 2 40 3 10 '(1) 20 1.5)"
        "(line 0 0 1 1)"
        "(test-record \"LINE\" 10 1 20 2 11 5 21 6) (test-record \"line\" 10 1)"
        "(test-record \"ARC\" 40 1 50 90 51 180) (test-record \"TEXT\" 10 1)");
    ASSERT_TRUE(r.reply.ok) << r.reply.message;
    ASSERT_EQ(r.host.shapes.size(), 5u);
    const auto& s = r.host.shapes;
    EXPECT_EQ(s[0].kind, Kind::Line);  // the shape form comes first
    EXPECT_EQ(s[0].b.x, 1);
    EXPECT_EQ(s[1].kind, Kind::Line);
    EXPECT_EQ(s[1].a.x, 1);
    EXPECT_EQ(s[1].a.y, 2);
    EXPECT_EQ(s[1].b.x, 5);
    EXPECT_EQ(s[1].b.y, 6);
    EXPECT_EQ(s[2].kind, Kind::Circle);
    EXPECT_EQ(s[2].radius, 2) << "the first pair of a code counts";
    EXPECT_EQ(s[2].a.x, 0) << "a list value counts as 0";
    EXPECT_EQ(s[2].a.y, 1.5);
    EXPECT_EQ(s[3].kind, Kind::Arc);
    EXPECT_NEAR(s[3].start_angle, M_PI / 2, 1e-15);
    EXPECT_NEAR(s[3].end_angle, M_PI, 1e-15);
    EXPECT_EQ(s[4].kind, Kind::Point);
    EXPECT_EQ(s[4].a.x, 7);
    EXPECT_EQ(r.host.resyncs, 1);
    EXPECT_EQ(r.json["created"], 5);
    EXPECT_EQ(process_lisp_runtime().cad_state.entities.size(), 6u);

    LispCall next("(+ 1 2)");
    EXPECT_TRUE(next.host.shapes.empty());
    EXPECT_TRUE(process_lisp_runtime().cad_state.entities.empty()) << "every call starts afresh";
    EXPECT_EQ(process_lisp_runtime().cad_state.next_name, 1u);
}

TEST(RunLisp, NothingDefinedSurvivesACall) {
    EXPECT_EQ(LispCall("(setq a 1)").message(), "");
    EXPECT_EQ(LispCall("a").message(), "Undefined variable: a");
    EXPECT_EQ(LispCall("(defun f () 1)").message(), "");
    EXPECT_EQ(LispCall("(f)").message(), "Undefined variable: f");
}

TEST(RunLisp, ScopesAreReleasedAfterEveryCall) {
    std::size_t before = Env::live_count();
    LispCall r(
        "(defun f (n) (defun g () n) (g)) (f 1) (f 2) (setq h (lambda () h)) (foreach x '(1 2) "
        "(defun k () x))");
    ASSERT_TRUE(r.reply.ok) << r.reply.message;
    LispCall failing("(defun f () (if (f) 1)) (f)");
    EXPECT_EQ(failing.message(), "Stack overflow");
    EXPECT_EQ(Env::live_count(), before);
}
