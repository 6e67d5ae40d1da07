// The host command protocol: name matching, argument errors, inline and task commands.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "fake_app.h"
#include "file_test_support.h"
#include "src/dispatcher.h"
#include "src/logging.h"
#include "src/setup.h"

namespace vexlora::host {
namespace {

using nlohmann::json;

using testing::Answer;

// A call whose answer can be awaited from the test thread.
struct TestCall {
    // Must be declared before the future, which is initialised from it; members are initialised in
    // order of declaration.
    std::promise<Answer> promise;
    std::future<Answer> future = promise.get_future();

    CommandCall make(std::string name, CallBody body, platform::App* app = nullptr) {
        CommandCall call;
        call.name = std::move(name);
        call.body = std::move(body);
        call.webview_label = "main";
        call.app = app;
        // The callback keeps a pointer to this object, so a TestCall must neither move nor die
        // before its answer arrives. A promise takes one value, so each object serves a single
        // call.
        call.responder = std::make_shared<Responder>([this](bool ok, std::string payload) {
            promise.set_value({ok, std::move(payload)});
        });
        return call;
    }
    // get() uses up the future, so this can be called once per TestCall, and not after a test has
    // read the future itself.
    Answer wait() {
        EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        return future.get();
    }
};

// Gives the full set of command bodies; tests that need a missing or substitute body start from an
// empty HostCommands instead.
HostCommands all_commands() {
    HostCommands commands;
    register_host_commands(commands);
    return commands;
}

TEST(Dispatcher, MatchesOnlyExactNames) {
    for (const auto& route : command_table()) EXPECT_TRUE(match_command(route.name)) << route.name;
    EXPECT_EQ(command_table().size(), 15u);
    // Names that differ by case, a blank, a missing underscore or one character more or less must
    // all miss, and so must the empty name.
    for (const char* name :
         {"Debug_log", "debug_log ", "debuglog", "DEBUG_LOG", "read_dxf_fil", "0123456789",
          "01234567890", "012345678901", "", "plugin:x", "check_dwg_converters", "read_dxf_filex"})
        EXPECT_FALSE(match_command(name)) << name;
}

TEST(Dispatcher, UnknownOrBodilessNamesAreDeclinedUnanswered) {
    const HostCommands commands = all_commands();
    const HostCommands bodiless;
    for (const char* name : {"x", "Debug_log", "read_dxf_file", "native_open_dxf"}) {
        TestCall t;
        auto call = t.make(name, json::object());
        // Kept because the call is moved into the dispatcher, and the test still has to see
        // whether the responder was used.
        auto responder = call.responder;
        // Each name gets the set that isolates one reason for declining: x goes to the full set
        // and fails by name, while read_dxf_file goes to the empty set and fails for want of a
        // body.
        const bool known = match_command(name).has_value();
        EXPECT_FALSE(dispatch_command(known ? bodiless : commands, std::move(call))) << name;
        EXPECT_FALSE(responder->answered()) << name;
    }
    EXPECT_EQ(command_not_found("x"), "Command x not found");
}

TEST(Dispatcher, ArgumentErrors) {
    const std::string missing =
        "invalid args `msg` for command `debug_log`: command debug_log missing required key msg";
    struct Case {
        CallBody body;
        std::string error;
    };
    // An object without the key, an array and a bare string all count as a missing key, and key
    // names respect case. A value of the wrong type is named by its kind, with numbers and
    // booleans quoted: 2.0 stays a floating point value, and null is called a unit value. A bytes
    // payload has a message of its own.
    const Case cases[] = {
        {json::object(), missing},
        {json::array(), missing},
        {json("msg"), missing},
        {json{{"Msg", "x"}}, missing},
        {json{{"msg", 5}},
         "invalid args `msg` for command `debug_log`: invalid type: integer `5`, expected a "
         "string"},
        {json{{"msg", -7}},
         "invalid args `msg` for command `debug_log`: invalid type: integer `-7`, expected a "
         "string"},
        {json{{"msg", 1.5}},
         "invalid args `msg` for command `debug_log`: invalid type: floating point `1.5`, expected "
         "a string"},
        {json{{"msg", 2.0}},
         "invalid args `msg` for command `debug_log`: invalid type: floating point `2.0`, expected "
         "a string"},
        {json{{"msg", true}},
         "invalid args `msg` for command `debug_log`: invalid type: boolean `true`, expected a "
         "string"},
        {json{{"msg", nullptr}},
         "invalid args `msg` for command `debug_log`: invalid type: unit value, expected a string"},
        {json{{"msg", json::array()}},
         "invalid args `msg` for command `debug_log`: invalid type: sequence, expected a string"},
        {json{{"msg", json::object()}},
         "invalid args `msg` for command `debug_log`: invalid type: map, expected a string"},
        {RawBytes{"abc"},
         "invalid args `msg` for command `debug_log`: command debug_log expected a value for key "
         "msg but the IPC call used a bytes payload"},
    };
    for (const auto& c : cases) {
        auto read = read_page_argument("debug_log", c.body, "msg");
        // Index 1 of the result holds the error text and index 0 the argument's value.
        ASSERT_EQ(read.index(), 1u);
        EXPECT_EQ(std::get<1>(read), c.error);
    }
    // Keys the command does not ask for are ignored.
    auto ok = read_page_argument("debug_log", json{{"msg", "hi"}, {"extra", 1}}, "msg");
    ASSERT_EQ(ok.index(), 0u);
    EXPECT_EQ(std::get<0>(ok), "hi");
}

TEST(Dispatcher, DebugLogAnswersInlineAndLogsTheEscapedText) {
    install_log_subscriber(false, nullptr);
    std::vector<std::string> lines;
    // The observer refers to the local vector, so it has to be removed at the end of the test,
    // before that vector is gone.
    set_log_observer([&](LogLevel, std::string_view target, std::string_view message) {
        lines.push_back(std::string(target) + "|" + std::string(message));
    });
    const HostCommands commands = all_commands();
    // A line break in the message is logged as a backslash and an n, so one call cannot spread
    // over several log lines.
    for (const auto& [msg, logged] : std::vector<std::pair<std::string, std::string>>{
             {"hello", "[web] hello"}, {"", "[web] "}, {"a\nb", "[web] a\\nb"}}) {
        TestCall t;
        EXPECT_TRUE(dispatch_command(commands, t.make("debug_log", json{{"msg", msg}})));
        // A wait of zero seconds proves the answer was given before dispatch_command returned, not
        // later by a worker.
        ASSERT_EQ(t.future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        const Answer a = t.future.get();
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.payload, "null");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "vexlora_desktop|" + logged);
    }
    lines.clear();
    TestCall bad;
    // The return value says that the call was taken on, not that it succeeded: the argument error
    // arrives as the answer, and the body never logs.
    EXPECT_TRUE(dispatch_command(commands, bad.make("debug_log", json{{"msg", 5}})));
    EXPECT_FALSE(bad.wait().ok);
    EXPECT_TRUE(lines.empty());
    set_log_observer(nullptr);
}

TEST(Dispatcher, TaskCommandsAnswerFromTheRuntime) {
    const HostCommands commands = all_commands();
    std::vector<std::unique_ptr<TestCall>> calls;
    for (int i = 0; i < 4; ++i) {
        // Held by pointer because the responder's callback points at the TestCall; growing a
        // vector of plain objects would move them.
        calls.push_back(std::make_unique<TestCall>());
        // Odd calls carry raw bytes and even ones JSON. The command takes no arguments, so neither
        // kind of body may cause an argument error.
        CallBody body = i % 2 ? CallBody(RawBytes{"zz"}) : CallBody(json{{"any", i}});
        EXPECT_TRUE(dispatch_command(commands, calls.back()->make("check_for_updates", body)));
    }
    for (auto& c : calls) {
        const Answer a = c->wait();
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.payload, "更新检查在本地开发模式暂未启用");
        // The length is in bytes: 15 characters of 3 bytes each in UTF-8.
        EXPECT_EQ(a.payload.size(), 45u);
    }
}

TEST(Dispatcher, FirstMissingArgumentIsTheOneReported) {
    HostCommands commands;
    bool ran = false;
    // The substitute bodies only note that they ran, which must not happen while an argument is
    // missing.
    commands.set_body("write_temp_bytes", [&](CommandCall&, const std::vector<std::string>&) {
        ran = true;
        return CommandResult::null();
    });
    commands.set_body("write_dxf_file", [&](CommandCall&, const std::vector<std::string>&) {
        ran = true;
        return CommandResult::null();
    });
    TestCall a;
    // With no argument present the first one, fileName, is reported and nothing is said of the
    // others.
    dispatch_command(commands, a.make("write_temp_bytes", json::object()));
    EXPECT_EQ(a.wait().payload,
              "invalid args `fileName` for command `write_temp_bytes`: command write_temp_bytes "
              "missing required key fileName");
    TestCall b;
    // Here path is present, so the check moves on to content.
    dispatch_command(commands, b.make("write_dxf_file", json{{"path", "/tmp/x.dxf"}}));
    EXPECT_EQ(b.wait().payload,
              "invalid args `content` for command `write_dxf_file`: command write_dxf_file missing "
              "required key content");
    EXPECT_FALSE(ran);
    // A body can be registered only under a name from the command table.
    EXPECT_FALSE(commands.set_body("not_a_command", nullptr));
}

TEST(Dispatcher, ABodyThatThrowsStillSettlesTheCall) {
    HostCommands commands;
    commands.set_body("get_clipboard",
                      [](CommandCall&, const std::vector<std::string>&) -> CommandResult {
                          // An exception must still turn into a failed answer, since otherwise the
                          // caller would wait for ever. Only the failure is checked, not its text.
                          throw std::runtime_error("defect");
                      });
    TestCall t;
    EXPECT_TRUE(dispatch_command(commands, t.make("get_clipboard", json::object())));
    const Answer a = t.wait();
    EXPECT_FALSE(a.ok);
}

TEST(NewWindow, LabelRulesAndUniqueness) {
    // Letters and digits of any script count: ٣ is a decimal digit and Ⅻ a letter number. The
    // empty label passes because it has no character to object to, while a blank, a dot, a tab and
    // an exclamation mark are refused.
    const std::pair<const char*, bool> labels[] = {
        {"Drawing2", true},    {"图纸2", true},    {"a-b/c:d_e", true}, {"", true},
        {"with blank", false}, {"dot.dxf", false}, {"tab\t", false},    {"x!", false},
        {"٣", true},           {"Ⅻ", true},
    };
    for (const auto& [label, ok] : labels) EXPECT_EQ(valid_window_label(label), ok) << label;

    testing::FakeApp app;
    app.add_window("main");
    const HostCommands commands = all_commands();
    auto run = [&](CallBody body) {
        TestCall t;
        EXPECT_TRUE(dispatch_command(commands, t.make("create_new_window", std::move(body), &app)));
        // The test thread keeps pumping the app between short waits, so that work queued there can
        // run while the answer is pending; a plain wait would leave it undone.
        while (t.future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            app.pump();
        return t.future.get();
    };
    Answer a = run(json{{"title", "Drawing2"}});
    EXPECT_TRUE(a.ok);
    ASSERT_EQ(app.created.size(), 1u);
    EXPECT_EQ(app.created[0].label, "Drawing2");
    EXPECT_EQ(app.created[0].title, "Drawing2");
    EXPECT_EQ(app.created[0].width, 1200);
    EXPECT_EQ(app.created[0].min_height, 600);
    // The label is taken from the title, so asking for the same title twice is a clash, and main
    // clashes with the window added at the start.
    EXPECT_EQ(run(json{{"title", "Drawing2"}}).payload,
              "a window with label `Drawing2` already exists");
    EXPECT_EQ(run(json{{"title", "main"}}).payload, "a window with label `main` already exists");
    EXPECT_EQ(run(json{{"title", "a b"}}).payload,
              "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, "
              "`:` and `_`.");
    EXPECT_EQ(run(json{{"title", 3}}).payload,
              "invalid args `title` for command `create_new_window`: invalid type: integer `3`, "
              "expected a string");
    // None of the refused calls may have created a window.
    EXPECT_EQ(app.created.size(), 1u);
}

}  // namespace
}  // namespace vexlora::host

namespace vexlora::host {
namespace {

TEST(Clipboard, TextRoundTripEmptyAndMissingText) {
    testing::FakeApp app;
    const HostCommands commands = all_commands();
    auto run = [&](const char* name, CallBody body) {
        TestCall t;
        EXPECT_TRUE(dispatch_command(commands, t.make(name, std::move(body), &app)));
        while (t.future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            app.pump();
        return t.future.get();
    };
    // The clipboard of a new FakeApp holds no text, which is an error and not an empty answer.
    Answer a = run("get_clipboard", json::object());
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.payload, "读取剪贴板失败: no text on the clipboard");
    const std::string tricky = "say \"hi\"\\ \n 中文";
    EXPECT_EQ(run("set_clipboard", json{{"text", tricky}}).payload, "null");
    a = run("get_clipboard", json{{"ignored", 1}});
    EXPECT_TRUE(a.ok);
    // A successful answer is JSON, so the text comes back quoted and escaped; error answers are
    // plain text.
    EXPECT_EQ(a.payload, json(tricky).dump());
    EXPECT_EQ(run("set_clipboard", json{{"text", ""}}).payload, "null");
    // Empty text on the clipboard is answered with null, not with an empty JSON string, and not as
    // the error given when there is no text at all.
    EXPECT_EQ(run("get_clipboard", RawBytes{"x"}).payload, "null");
    EXPECT_EQ(run("set_clipboard", json{{"text", 4}}).payload,
              "invalid args `text` for command `set_clipboard`: invalid type: integer `4`, "
              "expected a string");
    // The call with a number failed on its argument, so the empty text set before it is still
    // there.
    EXPECT_EQ(app.clipboard, std::optional<std::string>(""));
    app.clipboard_write_error = "held by another program";
    a = run("set_clipboard", json{{"text", "x"}});
    EXPECT_FALSE(a.ok);
    // The system's reason is passed on behind a fixed prefix, different for reading and writing.
    EXPECT_EQ(a.payload, "设置剪贴板失败: held by another program");
}

}  // namespace
}  // namespace vexlora::host
