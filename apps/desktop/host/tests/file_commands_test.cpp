// The file commands as the page calls them: reading and writing DXF text, uploads, the dialogs,
// the paths the page may touch, and the native open road with its script.
#include "src/file_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "file_test_support.h"
#include "src/file_access.h"
#include "src/host_temp.h"

namespace vexlora::host {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::FakeApp;
using testing::LogRecorder;
using testing::read_bytes;
using testing::run_command;
using testing::ScratchDir;
using testing::write_bytes;

const std::string kNotGranted = std::string(kPathNotGrantedText);

// The commands with their temporary files in `temp` and a converter search that finds nothing.
HostCommands file_commands(const std::filesystem::path& temp) {
    FileServices services;
    // The folder is captured by value, since the commands outlive this function and its argument.
    services.temp_dir = [temp] { return std::optional(temp); };
    services.dwg.temp_dir = services.temp_dir;
    // PATH is set but empty and no file counts as a program, so a converter installed on the test
    // machine cannot change these results.
    services.dwg.lookup.path_env = [] { return std::optional<std::string>(""); };
    services.dwg.lookup.is_program = [](const std::filesystem::path&) { return false; };
    HostCommands commands;
    register_file_commands(commands, std::move(services));
    return commands;
}

// The three arguments of the open-result script.
json open_result_arguments(const std::string& script) {
    const std::string head = "window.__vexlora_open_result && window.__vexlora_open_result(";
    // These are EXPECT checks because ASSERT can be used only in functions that return void.
    EXPECT_EQ(script.rfind(head, 0), 0u) << script;
    EXPECT_EQ(script.back(), ')');
    // Without the head and the last bracket the three arguments read as the inside of a JSON
    // array. The extra 1 in the length is that bracket.
    return json::parse("[" + script.substr(head.size(), script.size() - head.size() - 1) + "]");
}

// Nothing is tidied on the way to the page: a byte order mark, CRLF line ends, an embedded NUL and
// an empty file all come through as they are.
TEST(ReadDxfFile, TextComesBackUnchanged) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    // The last row gives its length because a string built from the plain literal would stop at
    // the NUL and hold just "a".
    const std::pair<const char*, std::string> cases[] = {
        {"empty.dxf", ""},
        {"bom.dxf",
         "\xEF\xBB\xBF"
         "0\r\nSECTION\r\n"},
        {"layers.dxf", "  8\n图层一\n  0\nEOF\n"},
        {"nul.txt", std::string("a\0b", 3)},
    };
    for (const auto& [name, content] : cases) {
        const auto path = dir / name;
        write_bytes(path, content);
        // A path the user did not hand over is refused, so each case needs its grant before the
        // read.
        grant_user_path(path.string());
        const Answer a = run_command(commands, "read_dxf_file", json{{"path", path.string()}});
        EXPECT_TRUE(a.ok) << name << ": " << a.payload;
        EXPECT_EQ(json::parse(a.payload).get<std::string>(), content) << name;
    }
}

TEST(ReadDxfFile, FailuresNameTheCauseAndAreLogged) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    write_bytes(dir / "latin1.dxf", "  8\nLayer \xE9t\xE9\n");
    write_bytes(dir / "secret.dxf", "0\nEOF\n");
    std::filesystem::create_directory(dir / "folder.dxf");
    // The grant works on a name and does not need a file behind it. The missing file can therefore
    // be granted and fail later for its real cause, while secret.dxf exists but stays ungranted.
    for (const char* name : {"latin1.dxf", "missing.dxf", "folder.dxf"})
        grant_user_path((dir / name).string());
    // The last row spells an ungranted file through a folder that does not exist. Both forms of
    // the path are refused with the same text, which does not reveal whether the file is there.
    const std::pair<std::string, std::string> cases[] = {
        {(dir / "latin1.dxf").string(), "stream did not contain valid UTF-8"},
        {(dir / "missing.dxf").string(), "No such file or directory (os error 2)"},
        {(dir / "folder.dxf").string(), "Is a directory (os error 21)"},
        {(dir / "secret.dxf").string(), kNotGranted},
        {"/etc/passwd", kNotGranted},
        {(dir / "x" / ".." / "secret.dxf").string(), kNotGranted},
    };
    for (const auto& [path, cause] : cases) {
        LogRecorder log;
        const Answer a = run_command(commands, "read_dxf_file", json{{"path", path}});
        EXPECT_FALSE(a.ok) << path;
        EXPECT_EQ(a.payload, "读取文件失败: " + cause) << path;
        // The INFO line is written before the grant is checked, so refused attempts are visible in
        // the log as well.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO Reading DXF file: " + path,
                                                         "ERROR Failed to read file: " + cause}));
    }
    // A missing argument is reported by name before the command does any work, in other words than
    // a value of the wrong type.
    EXPECT_EQ(run_command(commands, "read_dxf_file", json{{"file", "x"}}).payload,
              "invalid args `path` for command `read_dxf_file`: command read_dxf_file missing "
              "required key path");
}

// A file before R2007 in the code page its header names reaches the page as UTF-8, decoded by
// the kernel reader's own rule; bytes that no named code page explains are still refused.
TEST(ReadDxfFile, LegacyCodePagesAreDecoded) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    // Builds the part of a DXF header that settles the decoding, as pairs of a group code and a
    // value: the file version and the named code page.
    auto header = [](const char* version, const char* page) {
        return std::string("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\n") + version +
               "\n  9\n$DWGCODEPAGE\n  3\n" + page + "\n  0\nENDSEC\n";
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> want;  // none: refused
    };
    // In GBK the bytes CD BC B2 E3 are two characters, which turn into six bytes of UTF-8. The
    // second row differs in its version, AC1021 being R2007, where DXF text is UTF-8 already. The
    // third has no header. In both, the leading B2 cannot begin a UTF-8 character, so they are
    // refused.
    const Case cases[] = {
        {"gbk.dxf", header("AC1015", "ANSI_936") + "  8\n\xCD\xBC\xB2\xE3\n",
         header("AC1015", "ANSI_936") + "  8\n\xE5\x9B\xBE\xE5\xB1\x82\n"},  // 图层
        {"late.dxf", header("AC1021", "ANSI_936") + "  8\n\xB2\xE3\n", std::nullopt},
        {"none.dxf", "  8\n\xB2\xE3\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto path = dir / c.name;
        write_bytes(path, c.bytes);
        grant_user_path(path.string());
        const Answer a = run_command(commands, "read_dxf_file", json{{"path", path.string()}});
        // The header comes back as it was, still naming the old code page; only the text behind it
        // has changed its encoding.
        EXPECT_EQ(a.ok, c.want.has_value()) << c.name << ": " << a.payload;
        if (c.want) EXPECT_EQ(json::parse(a.payload).get<std::string>(), *c.want) << c.name;
    }
}

// Decoded loosely, C0 AF and E0 80 AF would both give 2F, a slash, and F4 90 80 80 would give
// U+110000. The last character accepted is U+10FFFF, and noncharacters such as U+FFFF are valid
// text.
TEST(ReadDxfFile, OnlyWellFormedUtf8IsText) {
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"\xC3\xA9t\xC3\xA9 \xE5\x9B\xBE \xF0\x9F\x93\x90", true},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE5\x9B", false},          // cut short
        {"\x80", false},
        {"\xFF", false},
    };
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
}

TEST(GrantedPaths, ComparedInNormalForm) {
    ScratchDir dir;
    // Folder a does not exist, so the ".." is resolved on the text of the path and not by asking
    // the file system.
    grant_user_path((dir / "a" / ".." / "plan.dxf").string());
    EXPECT_TRUE(user_path_granted((dir / "plan.dxf").string()));
    EXPECT_TRUE(user_path_granted((dir / "." / "plan.dxf").string()));
    // A grant is for one whole path. A longer name that begins the same way and the folder around
    // the file are both outside it.
    EXPECT_FALSE(user_path_granted((dir / "plan.dxf.bak").string()));
    EXPECT_FALSE(user_path_granted(dir.path().string()));
    EXPECT_FALSE(user_path_granted(""));
    // The text has 11 characters and the length 12 takes in the NUL behind it, which the system
    // would treat as the end of the name.
    EXPECT_FALSE(user_path_granted(std::string("/etc/passwd\0", 12)));
}

TEST(WriteDxfFile, CreatesReplacesAndKeepsTheMode) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    const auto path = dir / "plan";  // no extension: written as given
    grant_user_path(path.string());
    LogRecorder log;
    const std::string chinese = "  8\n图层一\n  0\nEOF\n";
    // The file does not exist before this first write; the grant alone allows it to be created.
    Answer a = run_command(commands, "write_dxf_file",
                           json{{"path", path.string()}, {"content", chinese}});
    EXPECT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(a.payload, "null");
    EXPECT_EQ(read_bytes(path), chinese);
    EXPECT_TRUE(log.has("INFO Writing DXF file: " + path.string()));

    // The mode is changed so that the next save has something to keep. A save that builds a new
    // file and moves it into place would lose these permissions unless it copied them.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    a = run_command(commands, "write_dxf_file",
                    json{{"path", path.string()}, {"content", "0\r\nEOF"}});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(read_bytes(path), "0\r\nEOF");  // no tail of the longer text
    EXPECT_EQ(testing::file_mode(path), 0640u);
    // Empty content is a valid save and leaves a file of 0 bytes, not an error or a removed file.
    a = run_command(commands, "write_dxf_file", json{{"path", path.string()}, {"content", ""}});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"plan"});  // no temporary sibling left
}

TEST(WriteDxfFile, ALinkIsFollowedAndStaysALink) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    write_bytes(dir / "real.dxf", "old");
    std::filesystem::create_symlink(dir / "real.dxf", dir / "link.dxf");
    grant_user_path((dir / "link.dxf").string());
    // Moving a new file over the link's own name would replace the link and leave the real drawing
    // old. The target has to be found first and replaced there.
    EXPECT_TRUE(run_command(commands, "write_dxf_file",
                            json{{"path", (dir / "link.dxf").string()}, {"content", "new"}})
                    .ok);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.dxf"));
    EXPECT_EQ(read_bytes(dir / "real.dxf"), "new");
}

TEST(WriteDxfFile, FailuresNameTheCause) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    std::filesystem::create_directory(dir / "folder.dxf");
    // Both names are granted so that they get past the first check and fail in the file system
    // itself. The other two rows are stopped by the grant.
    for (const char* name : {"no/such/dir/plan.dxf", "folder.dxf"})
        grant_user_path((dir / name).string());
    const std::pair<std::string, std::string> cases[] = {
        {(dir / "no/such/dir/plan.dxf").string(), "No such file or directory (os error 2)"},
        {(dir / "folder.dxf").string(), "Is a directory (os error 21)"},
        {(dir / "not-chosen.dxf").string(), kNotGranted},
        {"Drawing1", kNotGranted},
    };
    for (const auto& [path, cause] : cases) {
        LogRecorder log;
        const Answer a =
            run_command(commands, "write_dxf_file", json{{"path", path}, {"content", "x"}});
        EXPECT_EQ(a.payload, "写入文件失败: " + cause) << path;
        EXPECT_TRUE(log.has("ERROR Failed to write file: " + cause)) << path;
    }
    // A refused write must not even create an empty file, neither beside the drawings nor, for the
    // relative name, in the current folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "not-chosen.dxf"));
    EXPECT_FALSE(std::filesystem::exists("Drawing1"));
    EXPECT_EQ(run_command(commands, "write_dxf_file", json{{"path", 1}, {"content", "x"}}).payload,
              "invalid args `path` for command `write_dxf_file`: invalid type: integer `1`, "
              "expected a string");
}

// A save that fails half-way (here: the disk refuses to grow the file) keeps the old drawing.
TEST(WriteDxfFile, AFailedSaveLeavesTheOldFileWhole) {
    ScratchDir dir;
    const auto path = dir / "plan.dxf";
    write_bytes(path, "the old drawing");
    // By default SIGXFSZ ends the process. While it is ignored, the write returns error 27
    // instead, which the code under test can then report.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // Just the soft limit is lowered, so the process may raise it again without special rights.
    // With 1000 bytes allowed and 5000 to write, the failure comes in the middle of the save.
    tight.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &tight);
    const auto failure = replace_file_contents(path, std::string(5000, 'x'));
    // Limit and signal handler are put back before the assertions, because a failing ASSERT leaves
    // the function at once and would keep the limit on the tests that follow.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, "File too large (os error 27)");
    EXPECT_EQ(read_bytes(path), "the old drawing");
    // The half-written temporary file has to be gone as well; just the old drawing remains in the
    // folder.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"plan.dxf"});
}

TEST(WriteTempBytes, Base64Decoding) {
    std::string wrapped;
    std::string expected;
    for (int line = 0; line < 3; ++line) {
        // Four characters stand for three bytes, so a line of 76 gives 57, and the letter A stands
        // for six zero bits. The line ends between them are skipped.
        wrapped += std::string(76, 'A') + "\r\n";
        expected += std::string(57, '\0');
    }
    // Padding is skipped like white space and does not end the text: QQ==QQ== is read as QQQQ,
    // four times 010000, which gives 41 04 10. A single Q has just 6 bits, too few for a byte, so
    // it yields nothing and is no error.
    const std::pair<std::string, std::string> good[] = {
        {"QUJD", "ABC"},
        {"QQ==", "A"},
        {"QQ==QQ==", "\x41\x04\x10"},
        {"Q", ""},
        {"", ""},
        {" Q U\tJ\fD =", "ABC"},
        {wrapped, expected},
        {"+/+/", "\xFB\xFF\xBF"},
    };
    for (const auto& [text, bytes] : good) {
        const Base64Decoded d = decode_base64(text);
        EXPECT_FALSE(d.error) << text;
        EXPECT_EQ(d.bytes, bytes) << text;
    }
    // The vertical tab is refused although tab and form feed are skipped. The check works on
    // bytes: é starts with C3, and that byte is shown as the character U+00C3, which is C3 83 in
    // UTF-8.
    const std::pair<std::string, std::string> bad[] = {
        {"QU-J", "-"}, {"QUJ_", "_"}, {"QU\vJD", "\v"}, {"QUé", "\xC3\x83"}, {"QU.", "."},
    };
    for (const auto& [text, shown] : bad) {
        const Base64Decoded d = decode_base64(text);
        ASSERT_TRUE(d.error) << text;
        EXPECT_EQ(*d.error, "非法 base64 字符: " + shown) << text;
        // Bytes decoded before the bad character are thrown away, so a caller cannot mistake a
        // part for the whole.
        EXPECT_TRUE(d.bytes.empty());
    }
}

// Both kinds of slash separate names on every platform. A trailing slash or "/." is dropped, as is
// a drive prefix such as C:. A server with a share is a root and names no file, so it gets the
// default, as do "." and "..". Three dots are an ordinary name.
TEST(WriteTempBytes, NameReduction) {
    const std::pair<const char*, const char*> cases[] = {
        {"plan.dwg", "plan.dwg"},
        {"C:\\Users\\me\\plan.dwg", "plan.dwg"},
        {"dir/plan.dwg", "plan.dwg"},
        {"/abs/dir/plan.dwg", "plan.dwg"},
        {"a\\b/plan.dwg/", "plan.dwg"},
        {"plan.dwg/.", "plan.dwg"},
        {"C:plan.dwg", "plan.dwg"},
        {"\\\\server\\share\\x\\plan.dwg", "plan.dwg"},
        {"\\\\server\\share", "upload.bin"},
        {"", "upload.bin"},
        {".", "upload.bin"},
        {"..", "upload.bin"},
        {"a/..", "upload.bin"},
        {"C:\\", "upload.bin"},
        {"/", "upload.bin"},
        {"...", "..."},
    };
    for (const auto& [given, reduced] : cases)
        EXPECT_EQ(reduce_upload_name(given), reduced) << given;
}

TEST(WriteTempBytes, WritesAPrivateFileThePageMayRead) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    LogRecorder log;
    const Answer a = run_command(commands, "write_temp_bytes",
                                 json{{"fileName", "C:\\Users\\me\\plan.dwg"}, {"base64", "QUJD"}});
    ASSERT_TRUE(a.ok) << a.payload;
    // The name asked for is kept as the last part, below a folder made for this one upload. A
    // second plan.dwg therefore does not collide, and code that looks at the extension still
    // works.
    const std::filesystem::path path = json::parse(a.payload).get<std::string>();
    EXPECT_EQ(path.filename(), "plan.dwg");
    EXPECT_EQ(path.parent_path().parent_path(), dir.path());
    EXPECT_EQ(path.parent_path().filename().string().rfind(
                  "vexlora-upload-" + std::to_string(getpid()) + "-", 0),
              0u);
    EXPECT_EQ(read_bytes(path), "ABC");
    // File and folder are open to their owner alone, whatever the usual permissions for new files
    // are.
    EXPECT_EQ(testing::file_mode(path), 0600u);
    EXPECT_EQ(testing::file_mode(path.parent_path()), 0700u);
    // The log keeps the name as the page sent it, with its folders. The 4 is the length of the
    // base64 text and the 3 the number of bytes it decodes to.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "INFO write_temp_bytes: name=C:\\Users\\me\\plan.dwg b64_len=4",
                               "INFO Temp file written: " + path.string() + " (3 bytes)"}));

    // The same name again is a file of its own; both can be read back by the page.
    const Answer b = run_command(commands, "write_temp_bytes",
                                 json{{"fileName", "plan.dwg"}, {"base64", "QQ=="}});
    ASSERT_TRUE(b.ok);
    EXPECT_NE(b.payload, a.payload);
    // The page may read the upload without any dialog or drop, since the command that wrote the
    // file also granted its path.
    EXPECT_EQ(
        json::parse(run_command(commands, "read_dxf_file", json{{"path", path.string()}}).payload),
        "ABC");
    EXPECT_EQ(
        json::parse(
            run_command(commands, "read_dxf_file", json{{"path", json::parse(b.payload)}}).payload),
        "A");
    // Given the path of the file, this also removes the folder made for it, so no empty folders
    // pile up.
    remove_temp(path);
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

TEST(WriteTempBytes, RefusalsWriteNothing) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    // The bad character is the last one, after three bytes were already decoded. Still no file is
    // written, so decoding has to be complete before anything is created.
    EXPECT_EQ(run_command(commands, "write_temp_bytes",
                          json{{"fileName", "plan.dwg"}, {"base64", "QUJD-"}})
                  .payload,
              "base64 解码失败: 非法 base64 字符: -");
    // The length of 9 keeps the NUL inside the name. The system would cut the name there and lose
    // the extension, so it is refused and not shortened.
    EXPECT_EQ(run_command(commands, "write_temp_bytes",
                          json{{"fileName", std::string("plan\0.dwg", 9)}, {"base64", "QUJD"}})
                  .payload,
              "写入临时文件失败: 文件名含有 NUL 字符");
    EXPECT_EQ(run_command(commands, "write_temp_bytes", json{{"base64", "QUJD"}}).payload,
              "invalid args `fileName` for command `write_temp_bytes`: command write_temp_bytes "
              "missing required key fileName");
    EXPECT_TRUE(dir.entries().empty());
    // The temp folder itself is missing and is not created on the way. The empty base64 text is
    // valid, so the error comes from the folder.
    const HostCommands nowhere = file_commands(dir / "missing");
    EXPECT_EQ(run_command(nowhere, "write_temp_bytes", json{{"fileName", "a.dwg"}, {"base64", ""}})
                  .payload,
              "写入临时文件失败: No such file or directory (os error 2)");
}

TEST(OpenFileDialog, AnswersAndLogs) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    FakeApp app;
    LogRecorder log;
    // The fake has no answer set, which stands for a cancelled dialog: the page gets null and not
    // an error.
    EXPECT_EQ(run_command(commands, "open_file_dialog", json::object(), &app).payload, "null");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO open_file_dialog invoked",
                                                     "INFO File dialog cancelled"}));
    ASSERT_EQ(app.file_dialogs.size(), 1u);
    const auto& o = app.file_dialogs[0];
    EXPECT_EQ(o.title, "打开 CAD 文件");
    ASSERT_EQ(o.filters.size(), 2u);
    EXPECT_EQ(o.filters[0].name, "CAD Files");
    EXPECT_EQ(o.filters[0].extensions, (std::vector<std::string>{"dxf", "dwg"}));
    EXPECT_EQ(o.filters[1].name, "All Files");
    EXPECT_EQ(o.filters[1].extensions, std::vector<std::string>{"*"});
    EXPECT_FALSE(o.save || o.multiple || o.directory);
    EXPECT_TRUE(o.over_main_window);

    const std::string chosen = (dir / "notes \"v2\".txt").string();
    app.file_dialog_answer = std::vector<std::string>{chosen};
    log.clear();
    EXPECT_EQ(run_command(commands, "open_file_dialog", json::object(), &app).payload,
              json(chosen).dump());
    // The log line escapes the quotes in the file name, so the end of the path stays recognisable.
    // The payload is escaped on its own, as JSON.
    EXPECT_TRUE(
        log.has("INFO Selected file: Some(\"" + dir.path().string() + "/notes \\\"v2\\\".txt\")"));
    // Choosing the file is what grants it. The .txt extension makes no difference, since the
    // dialog also offers all files.
    EXPECT_TRUE(user_path_granted(chosen));

    app.file_dialog_answer = std::vector<std::string>{};  // a path with no text form
    log.clear();
    // The page gets null as it does for a cancel, but the log tells the two apart: "Selected file:
    // None" here, "File dialog cancelled" there.
    EXPECT_EQ(run_command(commands, "open_file_dialog", json::object(), &app).payload, "null");
    EXPECT_TRUE(log.has("INFO Selected file: None"));

    app.drop_dialogs = true;
    // The callback was destroyed without an answer. The command has to turn this into an error, or
    // the page would wait for ever.
    const Answer closed = run_command(commands, "open_file_dialog", json::object(), &app);
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(closed.payload, "文件对话框异常关闭");
}

TEST(SaveFileDialog, AnswersLogsAndGrantsTheChosenPath) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    FakeApp app;
    LogRecorder log;
    EXPECT_EQ(run_command(commands, "save_file_dialog", json::object(), &app).payload, "null");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO save_file_dialog invoked",
                                                     "INFO Save dialog cancelled"}));
    ASSERT_EQ(app.file_dialogs.size(), 1u);
    const auto& o = app.file_dialogs[0];
    EXPECT_EQ(o.title, "保存 DXF 文件");
    ASSERT_EQ(o.filters.size(), 1u);
    EXPECT_EQ(o.filters[0].name, "DXF Files");
    EXPECT_EQ(o.filters[0].extensions, std::vector<std::string>{"dxf"});
    EXPECT_TRUE(o.save);
    EXPECT_TRUE(o.default_path.empty());
    EXPECT_TRUE(o.over_main_window);

    const std::string chosen = (dir / "plan.dxf").string();
    app.file_dialog_answer = std::vector<std::string>{chosen};
    EXPECT_EQ(run_command(commands, "save_file_dialog", json::object(), &app).payload,
              json(chosen).dump());
    EXPECT_TRUE(log.has("INFO Save to: Some(\"" + chosen + "\")"));
    // The write goes through without a grant made by the test, so choosing a path in the save
    // dialog allows writing to it, even before the file exists.
    EXPECT_TRUE(
        run_command(commands, "write_dxf_file", json{{"path", chosen}, {"content", "0\nEOF\n"}})
            .ok);
    EXPECT_EQ(read_bytes(chosen), "0\nEOF\n");

    app.file_dialog_answer = std::vector<std::string>{};
    log.clear();
    EXPECT_EQ(run_command(commands, "save_file_dialog", json::object(), &app).payload, "null");
    // An empty answer leaves exactly these two lines; the cancel line must not appear as well.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"INFO save_file_dialog invoked", "INFO Save to: None"}));

    app.drop_dialogs = true;
    EXPECT_EQ(run_command(commands, "save_file_dialog", json::object(), &app).payload,
              "保存对话框异常关闭");
}

TEST(SaveFileDialog, DebugNotationOfPaths) {
    EXPECT_EQ(debug_optional_text(std::nullopt), "None");
    EXPECT_EQ(debug_optional_text("C:\\Work\\plan.dxf"), "Some(\"C:\\\\Work\\\\plan.dxf\")");
    EXPECT_EQ(debug_optional_text("a\"b\n\t\x01"), "Some(\"a\\\"b\\n\\t\\u{1}\")");
    EXPECT_EQ(debug_optional_text("图纸.dxf"), "Some(\"图纸.dxf\")");
}

TEST(AboutDialog, ShowsTheBoxAndAnswersNullOnceClosed) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    FakeApp app;
    LogRecorder log;
    EXPECT_EQ(run_command(commands, "show_about_dialog", json::object(), &app).payload, "null");
    ASSERT_EQ(app.message_dialogs.size(), 1u);
    const auto& box = app.message_dialogs[0];
    // Only the beginning of the text is fixed, up to the version, so a new version number has to
    // be entered here while the lines after it are free to change.
    EXPECT_EQ(box.message.rfind("Morvanta - AI 原生 CAD 软件\n\n版本: 0.2.0\n\n", 0), 0u);
    EXPECT_EQ(box.title, kAboutTitle);
    EXPECT_FALSE(box.over_main_window);
    app.drop_dialogs = true;
    // Unlike the file dialogs, a box that vanishes without an answer is no error, because nothing
    // depends on which button closed it.
    EXPECT_EQ(run_command(commands, "show_about_dialog", json::object(), &app).payload, "null");
    EXPECT_TRUE(log.lines().empty());
}

// The script first asks whether the page has defined the function, so running it too early does
// nothing instead of raising an error. The arguments are written as JSON, which doubles the
// backslashes of a Windows path and turns a missing value into null.
TEST(NativeOpen, ScriptText) {
    EXPECT_EQ(
        open_result_script("/run/user/1000/vexlora-open-42-Ab12Cd.dxf", "C:\\drawings\\plan.dxf",
                           std::nullopt),
        "window.__vexlora_open_result && window.__vexlora_open_result("
        "\"/run/user/1000/vexlora-open-42-Ab12Cd.dxf\", \"C:\\\\drawings\\\\plan.dxf\", null)");
    // The newline has to arrive as an escape. A raw line break inside a quoted string would make
    // the whole script a syntax error, and the page would never learn of the failure.
    EXPECT_EQ(open_result_script(std::nullopt, "图纸\".dxf", "读取文件失败: x\n"),
              "window.__vexlora_open_result && window.__vexlora_open_result("
              "null, \"图纸\\\".dxf\", \"读取文件失败: x\\n\")");
}

TEST(NativeOpen, CancelAndClosedDialog) {
    ScratchDir dir;
    const HostCommands commands = file_commands(dir.path());
    FakeApp app;
    auto& main = app.add_window("main");
    LogRecorder log;
    EXPECT_EQ(run_command(commands, "native_open_dxf", json::object(), &app).payload, "null");
    // A cancel is not reported to the page: no script runs, and the log has no line for it beyond
    // the first.
    EXPECT_TRUE(main.view_.scripts.empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO native_open_dxf invoked"});
    ASSERT_EQ(app.file_dialogs.size(), 1u);
    const auto& o = app.file_dialogs[0];
    // This dialog has no title, no tie to the main window and a single filter, where
    // open_file_dialog sets all of these differently.
    EXPECT_TRUE(o.title.empty());
    EXPECT_FALSE(o.over_main_window);
    ASSERT_EQ(o.filters.size(), 1u);
    EXPECT_EQ(o.filters[0].name, "CAD Files");
    EXPECT_EQ(o.filters[0].extensions, (std::vector<std::string>{"dxf", "dwg"}));
    app.drop_dialogs = true;
    const Answer closed = run_command(commands, "native_open_dxf", json::object(), &app);
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(closed.payload, "channel closed");
}

TEST(NativeOpen, ADxfFileReachesThePageThroughAReadOnceFile) {
    // Two folders keep the user's drawing apart from the host's temporary files, so the parent of
    // the handed path shows which of the two it is.
    ScratchDir dir, temp;
    const HostCommands commands = file_commands(temp.path());
    FakeApp app;
    auto& main = app.add_window("main");
    const std::string text =
        "\xEF\xBB\xBF"
        "0\r\nSECTION\r\n  8\r\n图层\r\n0\r\nEOF\r\n";
    const auto chosen = dir / "plan.dxf";
    write_bytes(chosen, text);
    app.file_dialog_answer = std::vector<std::string>{chosen.string()};
    LogRecorder log;
    EXPECT_EQ(run_command(commands, "native_open_dxf", json::object(), &app).payload, "null");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"INFO native_open_dxf invoked",
                                        "INFO native_open_dxf selected: " + chosen.string()}));
    ASSERT_EQ(main.view_.scripts.size(), 1u);
    // The arguments are the path of a temporary file with the text, the path the user chose and an
    // error text. On success the third is null.
    const json args = open_result_arguments(main.view_.scripts[0]);
    ASSERT_TRUE(args[0].is_string());
    const std::filesystem::path handed = args[0].get<std::string>();
    EXPECT_EQ(handed.parent_path(), temp.path());
    EXPECT_EQ(handed.filename().string().rfind("vexlora-open-" + std::to_string(getpid()) + "-", 0),
              0u);
    EXPECT_EQ(handed.extension(), ".dxf");
    // The copy holds the user's drawing, so no other account may read it.
    EXPECT_EQ(testing::file_mode(handed), 0600u);
    EXPECT_EQ(args[1], chosen.string());
    EXPECT_TRUE(args[2].is_null());

    // The page reads it back once; then it is gone. The chosen file may be saved over.
    EXPECT_EQ(json::parse(
                  run_command(commands, "read_dxf_file", json{{"path", handed.string()}}).payload),
              text);
    EXPECT_FALSE(std::filesystem::exists(handed));
    // The grant goes together with the file, so a second read is refused before the file system is
    // asked and does not report a missing file.
    EXPECT_EQ(run_command(commands, "read_dxf_file", json{{"path", handed.string()}}).payload,
              "读取文件失败: " + kNotGranted);
    // Only the temporary path is used up by reading. The chosen one keeps its grant, which a later
    // save needs.
    EXPECT_TRUE(
        run_command(commands, "write_dxf_file", json{{"path", chosen.string()}, {"content", "x"}})
            .ok);

    // Two roads use two files.
    run_command(commands, "native_open_dxf", json::object(), &app);
    run_command(commands, "native_open_dxf", json::object(), &app);
    ASSERT_EQ(main.view_.scripts.size(), 3u);
    // Both calls opened the same drawing, and the first temporary file had not been read when the
    // second was made. With one shared name, the second open would overwrite or remove what the
    // page is about to read.
    EXPECT_NE(open_result_arguments(main.view_.scripts[1])[0],
              open_result_arguments(main.view_.scripts[2])[0]);
}

TEST(NativeOpen, ReadFailuresAndEmptyFiles) {
    ScratchDir dir, temp;
    const HostCommands commands = file_commands(temp.path());
    FakeApp app;
    auto& main = app.add_window("main");
    write_bytes(dir / "ansi.dxf", "  8\n\xC4\xE3\xBA\xC3\n");
    write_bytes(dir / "empty.dxf", "");
    for (const char* name : {"ansi.dxf", "missing.dxf", "empty.dxf"}) {
        app.file_dialog_answer = std::vector<std::string>{(dir / name).string()};
        // The command answers null for all three files. Whether the drawing could be read shows
        // only in the script's third argument.
        EXPECT_EQ(run_command(commands, "native_open_dxf", json::object(), &app).payload, "null");
    }
    ASSERT_EQ(main.view_.scripts.size(), 3u);
    // These bytes would be text in a Chinese code page, but the file has no header that names one,
    // so it is refused and not guessed at.
    EXPECT_EQ(open_result_arguments(main.view_.scripts[0]),
              json::parse("[null, " + json((dir / "ansi.dxf").string()).dump() +
                          ", \"读取文件失败: stream did not contain valid UTF-8\"]"));
    EXPECT_EQ(open_result_arguments(main.view_.scripts[1]),
              json::parse("[null, " + json((dir / "missing.dxf").string()).dump() +
                          ", \"读取文件失败: No such file or directory (os error 2)\"]"));
    // An empty drawing is a success: the page gets a path to an empty file and no error. Treating
    // empty text as nothing read would lose this case.
    const json empty = open_result_arguments(main.view_.scripts[2]);
    ASSERT_TRUE(empty[0].is_string());
    EXPECT_EQ(read_bytes(empty[0].get<std::string>()), "");
    EXPECT_TRUE(empty[2].is_null());
}

TEST(NativeOpen, NothingHandedOverLeavesNoFileBehind) {
    ScratchDir dir, temp;
    const HostCommands commands = file_commands(temp.path());
    FakeApp app;
    write_bytes(dir / "plan.dxf", "0\nEOF\n");
    app.file_dialog_answer = std::vector<std::string>{(dir / "plan.dxf").string()};

    // No main window: the call still resolves with null.
    EXPECT_EQ(run_command(commands, "native_open_dxf", json::object(), &app).payload, "null");
    // The read succeeded, but with no window there is no page to fetch the text, so the temporary
    // copy has to be removed at once.
    EXPECT_TRUE(temp.entries().empty());

    auto& main = app.add_window("main");
    // The window exists now but its view refuses the script. This time the command itself fails,
    // as the page has no other way to hear of it, and the copy is removed again.
    main.view_.script_error = "the web view is closed";
    const Answer a = run_command(commands, "native_open_dxf", json::object(), &app);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.payload, "注入打开结果失败: the web view is closed");
    EXPECT_TRUE(temp.entries().empty());

    // The text was read but no temporary file could be written: null, path, null.
    main.view_.script_error.reset();
    // Commands registered anew with a temp folder that does not exist. The drawing can still be
    // read; just the copy for the page cannot be written.
    const HostCommands nowhere = file_commands(temp / "missing");
    LogRecorder log;
    EXPECT_EQ(run_command(nowhere, "native_open_dxf", json::object(), &app).payload, "null");
    EXPECT_TRUE(log.has("ERROR write open temp failed: No such file or directory (os error 2)"));
    // The script refused earlier was not recorded by the fake, so this is the first one in the
    // list.
    ASSERT_EQ(main.view_.scripts.size(), 1u);
    // With neither a text nor an error in the script, the cause of the failure stands only in the
    // log.
    EXPECT_EQ(open_result_arguments(main.view_.scripts[0]),
              json::parse("[null, " + json((dir / "plan.dxf").string()).dump() + ", null]"));
}

TEST(NativeOpen, ADwgFileWithoutAConverterReportsTheGuideText) {
    ScratchDir dir, temp;
    const HostCommands commands = file_commands(temp.path());
    FakeApp app;
    auto& main = app.add_window("main");
    // The content does not matter: the road to the converter is chosen by the extension, in any
    // case of letters, and ends at the search.
    write_bytes(dir / "plan.DWG", "AC1015");
    app.file_dialog_answer = std::vector<std::string>{(dir / "plan.DWG").string()};
    LogRecorder log;
    EXPECT_EQ(run_command(commands, "native_open_dxf", json::object(), &app).payload, "null");
    ASSERT_EQ(main.view_.scripts.size(), 1u);
    // The page keeps the DWG name because no DXF came of it, and the guide text arrives without a
    // prefix in front.
    EXPECT_EQ(open_result_arguments(main.view_.scripts[0]),
              json::parse("[null, " + json((dir / "plan.DWG").string()).dump() + ", " +
                          json(std::string(kNoDwgConverterText)).dump() + "]"));
    // The line is written before the search for a converter, so it does not prove that a
    // conversion was started.
    EXPECT_TRUE(log.has("INFO Converting DWG to DXF: " + (dir / "plan.DWG").string()));
}

}  // namespace
}  // namespace vexlora::host
