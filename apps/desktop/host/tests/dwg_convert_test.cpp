// DWG conversion with fake converters (small scripts made here): the search, the exact argument
// vectors, cleanup, every error text, the time limit and the commands around it.
#include "src/dwg_convert.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "file_test_support.h"
#include "src/file_access.h"
#include "src/file_commands.h"

namespace vexlora::host {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::LogRecorder;
using testing::make_script;
using testing::read_bytes;
using testing::run_command;
using testing::ScratchDir;
using testing::write_bytes;

// Drawings written by independent programs, kept in the repository.
const std::filesystem::path kFixtures = VEXLORA_FIXTURES_DIR;
const std::filesystem::path kRealDxf = kFixtures / "dxf" / "r2010_floor_plan.dxf";

// getline splits at each newline and adds no empty last element after a final one, so
// "-o\nout\nin\n" gives three lines and empty text gives none. The argument counts checked below
// rest on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A machine with the given programs: fixed paths that "exist" plus a PATH of real folders.
struct FakeMachine {
    ScratchDir bin;                  // holds the fake converters; put on PATH
    ScratchDir temp;                 // the host's private folder
    ScratchDir work;                 // the user's drawings and the scripts' records
    std::vector<std::string> fixed;  // fixed candidate paths that count as present

    // The functions placed in the settings hold copies of the PATH text, the fixed list and the
    // temp folder, so a change to `fixed` after this call has no effect on settings already made.
    // Tests therefore fill `fixed` first. The folders themselves still belong to this object,
    // which has to outlive a conversion that uses them.
    DwgSettings settings(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        DwgSettings s;
        // The search meets a relative entry, then an empty one, and only then the folder with the
        // fake converters. Conversions that use these settings therefore also depend on the first
        // two being passed over.
        const std::string path_env = "relative/bin::" + bin.path().string();
        s.lookup.path_env = [path_env] { return std::optional(path_env); };
        const auto present = fixed;
        // The fixed list is asked first, so a path under /Applications can count as present
        // although the prefixes below would turn it down. Such a path need not exist on disk,
        // which is enough for searching but not for starting it.
        s.lookup.is_program = [present](const std::filesystem::path& p) {
            for (const auto& f : present)
                if (p == f) return true;
            // `rfind(prefix, 0)` can match only at position 0, so it is a starts-with test. Paths
            // below these three prefixes count as absent unless listed in `fixed`; otherwise a
            // converter really installed on the test machine would change the result of the
            // search.
            return p.string().rfind("/Applications/", 0) != 0 &&
                   p.string().rfind("/opt/homebrew/", 0) != 0 &&
                   p.string().rfind("/usr/local/bin/", 0) != 0 && is_executable_file(p);
        };
        const auto dir = temp.path();
        s.temp_dir = [dir] { return std::optional(dir); };
        // The default of 20 seconds leaves room for a slow machine. The time-limit test is the one
        // that passes a shorter limit.
        s.time_limit = limit;
        return s;
    }
    // A dwg2dxf that records its arguments and writes `product` (shell text) to its -o file.
    void dwg2dxf(const std::string& body) const { make_script(bin / "dwg2dxf", body); }
    // The scripts write to this path between single quotes, and the tests read it back after the
    // run to see what the converter was given.
    std::string record() const { return (work / "args").string(); }
};

TEST(ConverterSearch, PathLookupSkipsRelativeEmptyAndNonPrograms) {
    ScratchDir a, b;
    write_bytes(a / "tool", "not executable");
    std::filesystem::create_directory(b / "dir-tool");
    make_script(b / "tool", "exit 0");
    make_script(a / "dir-tool-2", "exit 0");
    const std::string path = ":.:relative:" + a.path().string() + "::" + b.path().string();
    // The entries are tried in order. Folder a has a file with the right name but without execute
    // permission, so the search has to go on to b instead of stopping at the first name that
    // matches.
    const auto found = find_program_on_path("tool", path, is_executable_file);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, b / "tool");
    // A directory normally carries execute permission as well, so a check of the permission alone
    // would accept this one.
    EXPECT_FALSE(find_program_on_path("dir-tool", path, is_executable_file));
    // By shell custom an empty PATH entry means the current folder. Here it yields nothing, and
    // neither do "." and "relative", so the folder the host was started in cannot decide which
    // program runs.
    EXPECT_FALSE(find_program_on_path("tool", std::string(":.:relative:"), is_executable_file));
    // A name with a slash could lead out of the PATH folder it is joined to, and an empty name
    // would stand for the folder itself. Both are refused.
    EXPECT_FALSE(find_program_on_path("../tool", a.path().string(), is_executable_file));
    EXPECT_FALSE(find_program_on_path("", a.path().string(), is_executable_file));
}

// The rows fix the ranking. In the first, a dwg2dxf on PATH beats its own fixed path and both ODA
// entries. In the fourth, a dwg2dxf at a fixed path still beats an ODAFileConverter on PATH, so
// the kind of converter counts before the place where it was found.
TEST(ConverterSearch, OrderAndKinds) {
    const std::string gui = "/Applications/ODAFileConverter.app/Contents/MacOS/ODAFileConverterGUI";
    struct Case {
        std::vector<std::string> on_path;
        std::vector<std::string> fixed;
        // The reported name is the candidate as the search lists it: a bare name for a PATH hit,
        // the full path for a fixed one.
        std::string tool;  // "" for none
        bool is_oda = false;
    };
    const Case cases[] = {
        {{"dwg2dxf", "ODAFileConverter"}, {"/usr/local/bin/dwg2dxf", gui}, "dwg2dxf", false},
        {{"ODAFileConverter"}, {}, "ODAFileConverter", true},
        {{}, {gui}, gui, true},
        {{"ODAFileConverter"}, {"/opt/homebrew/bin/dwg2dxf"}, "/opt/homebrew/bin/dwg2dxf", false},
        {{}, {}, "", false},
    };
    for (const auto& c : cases) {
        FakeMachine m;
        m.fixed = c.fixed;
        for (const auto& name : c.on_path) make_script(m.bin / name, "exit 0");
        const auto found = find_dwg_converter(m.settings().lookup);
        EXPECT_EQ(found ? found->tool : "", c.tool);
        // The row without any converter ends here, after its empty tool name has been compared;
        // there is no result to look into.
        if (!found) continue;
        EXPECT_EQ(found->is_oda, c.is_oda) << c.tool;
        EXPECT_TRUE(found->program.is_absolute());
        // A name without a slash came from PATH, so the program has to be the file in `bin`,
        // already joined to its folder. For fixed candidates the tool is itself the path.
        if (c.tool.find('/') == std::string::npos) {
            EXPECT_EQ(found->program, m.bin / c.tool);
        }
    }
}

TEST(ConverterSearch, CheckReplyKeepsItsKeysAndAllCandidates) {
    // The comparison is on the dumped text, so it fixes the key names, the order of the candidates
    // and the exact types. The JSON library sorts object keys by default, which is why "available"
    // comes first and "tool" last.
    EXPECT_EQ(converter_check_reply(std::nullopt).dump(),
              "{\"available\":false,\"candidates\":[\"dwg2dxf\",\"/opt/homebrew/bin/dwg2dxf\","
              "\"/usr/local/bin/dwg2dxf\",\"/Applications/ODAFileConverter.app/Contents/MacOS/"
              "ODAFileConverter\","
              "\"/Applications/ODAFileConverter.app/Contents/MacOS/"
              "ODAFileConverterGUI\",\"ODAFileConverter\"],"
              "\"isOda\":false,\"tool\":\"\"}");
    const json found =
        converter_check_reply(DwgConverter{"ODAFileConverter", true, "/usr/bin/ODAFileConverter"});
    EXPECT_EQ(found["available"], true);
    EXPECT_EQ(found["isOda"], true);
    EXPECT_EQ(found["tool"], "ODAFileConverter");

    FakeMachine m;
    make_script(m.bin / "ODAFileConverter", "exit 0");
    FileServices services;
    // The command is now run with a real search over the fake PATH, where the earlier checks built
    // the reply from a converter given by hand.
    services.temp_dir = m.settings().temp_dir;
    services.dwg = m.settings();
    HostCommands commands;
    register_file_commands(commands, services);
    const json reply =
        json::parse(run_command(commands, "check_dwg_converter", json::object()).payload);
    // The expected converter has an empty program path while the one found has a real path. The
    // replies are still equal, because the place of the program is not part of what the page is
    // told.
    EXPECT_EQ(reply, converter_check_reply(DwgConverter{"ODAFileConverter", true, {}}));
}

// The whole exchange is checked: three arguments in a fixed order, the product returned byte for
// byte, the private folder gone afterwards and exactly two log lines. A new option or log line has
// to be entered here too.
TEST(DwgConversion, Dwg2dxfGetsAFixedArgumentVectorAndLeavesNothing) {
    FakeMachine m;
    const std::string dxf = read_bytes(kRealDxf);
    // Without this guard an unreadable fixture could give empty text, and the comparison with the
    // conversion result would no longer prove anything.
    ASSERT_FALSE(dxf.empty());
    // The copy gets an upper-case extension, so the run also shows that the extension check
    // ignores case and that the name reaches the converter unchanged.
    std::filesystem::copy_file(kFixtures / "dwg" / "r2000" / "line.dwg", m.work / "A.DWG");
    // Floods standard output on the way, which must not stall the host.
    m.dwg2dxf("printf '%s\\n' \"$@\" > '" + m.record() +
              "'\nhead -c 300000 /dev/zero\n"
              "cp '" +
              kRealDxf.string() + "' \"$2\"");
    LogRecorder log;
    // The script writes 300000 bytes to standard output, more than the 65536 a Linux pipe holds by
    // default. If the host held a pipe without draining it, the script would block before its cp
    // line and the call would end in the time limit.
    const DwgConversion c = convert_dwg_file((m.work / "A.DWG").string(), m.settings());
    // The message after << is evaluated only when the assertion fails, so the empty optional is
    // not dereferenced on success.
    ASSERT_FALSE(c.error) << *c.error;
    EXPECT_EQ(c.text, dxf);
    const auto args = lines_of(read_bytes(m.record()));
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "-o");
    const std::filesystem::path out = args[1];
    // The file name carries just the process id, which is the same for conversions that run at
    // once in this process. The folder between it and the temp folder is what keeps them apart.
    EXPECT_EQ(out.filename(), "vexlora-dwg-" + std::to_string(getpid()) + ".dxf");
    EXPECT_EQ(out.parent_path().parent_path(), m.temp.path());
    EXPECT_EQ(args[2], (m.work / "A.DWG").string());
    EXPECT_TRUE(m.temp.entries().empty());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "INFO Converting DWG to DXF: " + (m.work / "A.DWG").string(),
                               "INFO DWG converted, " + std::to_string(dxf.size()) + " bytes"}));
}

// Passed on as given, "-rf.dwg" would look like an option to the converter. As an absolute path it
// starts with a slash. No such file exists, and the run still succeeds because the fake does not
// open its input.
TEST(DwgConversion, ARelativeInputIsPassedAbsolute) {
    FakeMachine m;
    m.dwg2dxf("printf '%s\\n' \"$@\" > '" + m.record() + "'\nprintf '0\\nEOF\\n' > \"$2\"");
    const DwgConversion c = convert_dwg_file("-rf.dwg", m.settings());
    ASSERT_FALSE(c.error) << *c.error;
    EXPECT_EQ(c.text, "0\nEOF\n");
    // `at` throws when fewer than three arguments were recorded, so a short record fails the test
    // instead of reading past the end.
    EXPECT_EQ(lines_of(read_bytes(m.record())).at(2),
              (std::filesystem::current_path() / "-rf.dwg").string());
}

TEST(DwgConversion, OdaSeesAFolderWithOnlyTheChosenFile) {
    FakeMachine m;
    write_bytes(m.work / "Plan.DWG", "AC1032 bytes");
    write_bytes(m.work / "other.dwg", "someone else's drawing");
    // Found through its bare name on PATH, like an installed converter.
    make_script(m.bin / "ODAFileConverter", "printf '%s\\n' \"$@\" > '" + m.record() +
                                                "'\nls \"$1\" >> '" + m.record() +
                                                "'\n"
                                                "cat \"$1/Plan.DWG\" >> '" +
                                                m.record() + "'\necho >> '" + m.record() +
                                                "'\n"
                                                "printf '  0\\nEOF\\n' > \"$2/Plan.dxf\"");
    // These replacements hold the machine by reference, which works because both are locals of
    // this test and the conversion ends before they do. PATH is now the single fake folder and
    // just one program is accepted.
    DwgSettings s = m.settings();
    s.lookup.path_env = [&m] { return std::optional(m.bin.path().string()); };
    s.lookup.is_program = [&m](const std::filesystem::path& p) {
        return p == m.bin / "ODAFileConverter";
    };
    // The converter is handed folders and no file name. The host has to put the drawing into the
    // input folder first and afterwards look for the same stem with .dxf in the output folder:
    // Plan.DWG becomes Plan.dxf.
    const DwgConversion c = convert_dwg_file((m.work / "Plan.DWG").string(), s);
    ASSERT_FALSE(c.error) << *c.error;
    EXPECT_EQ(c.text, "  0\nEOF\n");
    const auto args = lines_of(read_bytes(m.record()));
    // Six lines are the arguments, the seventh is the listing of the input folder and the eighth
    // the content of the drawing. If other.dwg had been visible too, the listing would have added
    // a ninth.
    ASSERT_EQ(args.size(), 8u);
    const std::filesystem::path in = args[0], out = args[1];
    // Input and output are two separate folders under one private folder, so removing that one
    // folder clears both.
    EXPECT_EQ(in.parent_path(), out.parent_path());
    EXPECT_EQ(in.parent_path().parent_path(), m.temp.path());
    EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.begin() + 6),
              (std::vector<std::string>{"ACAD2018", "DXF", "0", "1"}));
    EXPECT_EQ(args[6], "Plan.DWG");  // the only file in the folder it was shown
    EXPECT_EQ(args[7], "AC1032 bytes");
    EXPECT_TRUE(m.temp.entries().empty());
}

// The rows follow a conversion through the places where it can stop: the extension, the search,
// the exit status, reading the product and the check for blank text. The drawings are never
// created, since no row gets as far as needing one.
TEST(DwgConversion, ErrorTexts) {
    struct Case {
        std::string name;
        std::string script;  // the fake dwg2dxf; "" for none at all
        std::string input;
        std::string error;
        // True for the rows where the product could not be read. Those texts also go to the log as
        // errors, while the other failures are only returned.
        bool logs_read_error = false;
    };
    const std::string no_converter = std::string(kNoDwgConverterText);
    const Case cases[] = {
        {"not a dwg", "exit 0", "plan.dxf", "仅支持 .dwg 文件"},
        {"no converter", "", "plan.dwg", no_converter},
        {"exit 3", "printf '  bad file\\n' >&2; exit 3", "plan.dwg", "dwg2dxf 转换失败: bad file"},
        {"exit 1 silently", "exit 1", "plan.dwg", "dwg2dxf 转换失败: "},
        {"lossy stderr", "printf 'bad \\377 byte' >&2; exit 2", "plan.dwg",
         "dwg2dxf 转换失败: bad \xEF\xBF\xBD byte"},
        {"no product", "exit 0", "plan.dwg",
         "转换产物读取失败: No such file or directory (os error 2)", true},
        {"blank product", "printf '\\n  \\r\\n\\t\\n' > \"$2\"", "plan.dwg", "转换结果为空"},
        {"latin1 product", "printf '  8\\nCalque \\351\\n' > \"$2\"", "plan.dwg",
         "转换产物读取失败: stream did not contain valid UTF-8", true},
        {"killed", "kill -9 $$", "plan.dwg", "dwg2dxf 转换失败: "},
    };
    for (const auto& c : cases) {
        FakeMachine m;
        // With an empty script nothing is written to `bin`, so the search finds no converter.
        if (!c.script.empty()) m.dwg2dxf(c.script);
        LogRecorder log;
        // The converter's standard error is trimmed and put after the prefix: "  bad file\n" ends
        // as "bad file". Octal 377 is the byte FF, which is not UTF-8 and comes back as U+FFFD. A
        // converter that says nothing, or is killed by a signal, leaves the prefix with nothing
        // behind it.
        const DwgConversion r = convert_dwg_file((m.work / c.input).string(), m.settings());
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(*r.error, c.error) << c.name;
        // The comparison works both ways: a row marked false fails if its text does appear in the
        // log as an error.
        EXPECT_EQ(log.has("ERROR " + c.error), c.logs_read_error) << c.name;
        EXPECT_TRUE(m.temp.entries().empty()) << c.name;
    }
}

TEST(DwgConversion, OdaErrorTextsAndCleanup) {
    struct Case {
        std::string script;
        // In the row with false the fake would exit with 0, yet the conversion fails. Here the
        // host reads the drawing itself to fill the input folder, so a missing drawing is noticed
        // without the converter's help.
        bool input_exists;
        std::string error;
    };
    const Case cases[] = {
        {"echo ' cannot read ' >&2; exit 1", true, "ODA 转换失败: cannot read"},
        {"exit 0", true, "转换产物读取失败: No such file or directory (os error 2)"},
        {"exit 0", false,
         "ODA 转换失败: 无法读取 DWG 文件: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        FakeMachine m;
        make_script(m.bin / "ODAFileConverter", c.script);
        if (c.input_exists) write_bytes(m.work / "A.dwg", "x");
        // When the fake exits with 0 but writes nothing, the text is the same as for dwg2dxf
        // without a product and has no ODA prefix. Reading the product fails in the same words on
        // both roads.
        const DwgConversion r = convert_dwg_file((m.work / "A.dwg").string(), m.settings());
        ASSERT_TRUE(r.error);
        EXPECT_EQ(*r.error, c.error);
        EXPECT_TRUE(m.temp.entries().empty()) << c.error;
    }
}

TEST(DwgConversion, AConverterThatCannotStart) {
    FakeMachine m;
    DwgSettings s = m.settings();
    // The search is told that this program exists although it does not, so the failure comes from
    // starting it. That is also what happens when a converter vanishes between the search and the
    // start.
    s.lookup.is_program = [](const std::filesystem::path& p) {
        return p == "/usr/local/bin/dwg2dxf";
    };
    // A real program at this path would start, and the expected error could not occur.
    if (std::filesystem::exists("/usr/local/bin/dwg2dxf"))
        GTEST_SKIP() << "a real dwg2dxf is installed";
    const DwgConversion r = convert_dwg_file((m.work / "A.dwg").string(), s);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, "无法启动 dwg2dxf: No such file or directory (os error 2)");
    EXPECT_TRUE(m.temp.entries().empty());
}

TEST(DwgConversion, TheTimeLimitKillsTheConverterAndWhatItStarted) {
    FakeMachine m;
    const auto helper_pid = m.work / "helper.pid";
    // The script puts a helper in the background, writes down its process id and waits for it.
    // Ending just the script would leave the helper running for the rest of its 30 seconds.
    m.dwg2dxf("sleep 30 &\necho $! > '" + helper_pid.string() + "'\nwait");
    const auto start = std::chrono::steady_clock::now();
    // The limit of 400 milliseconds appears in the message as 0.4 seconds.
    const DwgConversion r =
        convert_dwg_file((m.work / "A.dwg").string(), m.settings(std::chrono::milliseconds(400)));
    // Ten seconds is generous for a limit of 0.4 but well under the helper's 30. A host that
    // waited until the helper closed its inherited output would miss this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, "dwg2dxf 转换失败: 转换超过 0.4 秒仍未结束，已终止转换器");
    EXPECT_TRUE(m.temp.entries().empty());
    // `stoi` stops at the newline that echo wrote after the number. It throws if the file is
    // empty, which would mean the script was ended before it got that far.
    const pid_t helper = std::stoi(read_bytes(helper_pid));
    // Killed with the group: gone, or at most a zombie waiting for its new parent to reap it.
    bool gone = false;
    // The kill and the disappearance of the process are not one step, so this looks up to 100
    // times with 20 milliseconds between, about 2 seconds. In /proc the state letter follows the
    // bracket that closes the command name, hence the search for ") Z".
    for (int i = 0; i < 100 && !gone; ++i) {
        const std::string stat = read_bytes("/proc/" + std::to_string(helper) + "/stat");
        gone = stat.empty() || stat.find(") Z") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
}

// Both runs are in one process and so use the same file name for the product. The pause in the
// script makes them overlap, and each writes the name of its own drawing, so a shared folder would
// show up as the wrong text or a missing product.
TEST(DwgConversion, TwoConversionsAtOnceShareNothing) {
    FakeMachine m;
    m.dwg2dxf("sleep 0.3\nbasename \"$3\" > \"$2\"");
    DwgConversion first, second;
    // Both threads read these settings without a lock. That works because the functions inside
    // only read values they captured and change nothing.
    const DwgSettings s = m.settings();
    std::thread a([&] { first = convert_dwg_file((m.work / "one.dwg").string(), s); });
    std::thread b([&] { second = convert_dwg_file((m.work / "two.dwg").string(), s); });
    // The results are written by the threads, so they may be read only after both joins.
    a.join();
    b.join();
    EXPECT_EQ(first.text, "one.dwg\n");
    EXPECT_EQ(second.text, "two.dwg\n");
    EXPECT_TRUE(m.temp.entries().empty());
}

TEST(ConvertDwgToDxf, TheCommandAroundTheConversion) {
    FakeMachine m;
    m.dwg2dxf("printf '0\\nEOF\\n' > \"$2\"");
    FileServices services;
    // Uploads and conversions share one temp folder here, so a single look at its entries covers
    // the leftovers of both.
    services.temp_dir = m.settings().temp_dir;
    services.dwg = m.settings();
    HostCommands commands;
    register_file_commands(commands, services);

    // A path nobody handed the host is refused before anything runs.
    const std::string plan = (m.work / "plan.DWG").string();
    write_bytes(plan, "AC1015");
    Answer a = run_command(commands, "convert_dwg_to_dxf", json{{"path", plan}});
    EXPECT_EQ(a.payload, "DWG 转换失败: " + std::string(kPathNotGrantedText));

    // A dropped file converts; its DXF sibling may then be saved.
    grant_user_path(plan);
    a = run_command(commands, "convert_dwg_to_dxf", json{{"path", plan}});
    EXPECT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(json::parse(a.payload), "0\nEOF\n");
    // The grant covers a name derived from the drawing, plan.DWG to plan.dxf, although no such
    // file exists yet. Without it the page could not save the result beside the drawing.
    EXPECT_TRUE(user_path_granted((m.work / "plan.dxf").string()));

    // An upload is used up by its conversion.
    const Answer up =
        run_command(commands, "write_temp_bytes", json{{"fileName", "x.dwg"}, {"base64", "QUJD"}});
    // The payload is JSON text, so the path has to be parsed out of its quotes before it can be
    // used as a file name.
    const std::string uploaded = json::parse(up.payload).get<std::string>();
    EXPECT_TRUE(run_command(commands, "convert_dwg_to_dxf", json{{"path", uploaded}}).ok);
    EXPECT_FALSE(std::filesystem::exists(uploaded));
    EXPECT_TRUE(m.temp.entries().empty());
    // A converted upload opens no path for saving: its sibling would lie in the private folder
    // that has just been removed.
    EXPECT_FALSE(user_path_granted(dxf_path_for_dwg(uploaded)));

    EXPECT_EQ(run_command(commands, "convert_dwg_to_dxf", json{{"path", 5}}).payload,
              "invalid args `path` for command `convert_dwg_to_dxf`: invalid type: integer `5`, "
              "expected a string");
}

TEST(NativeOpenDwg, AConvertedDrawingIsShownUnderItsDxfName) {
    FakeMachine m;
    m.dwg2dxf("printf '0\\nEOF\\n' > \"$2\"");
    FileServices services;
    services.temp_dir = m.settings().temp_dir;
    services.dwg = m.settings();
    HostCommands commands;
    register_file_commands(commands, services);
    testing::FakeApp app;
    auto& main = app.add_window("main");
    const std::string plan = (m.work / "plan.DWG").string();
    write_bytes(plan, "AC1015");
    // The fake dialog answers with this path before the call returns, so the whole road runs
    // inside the command below.
    app.file_dialog_answer = std::vector<std::string>{plan};
    LogRecorder log;
    // The command answers null even when it succeeds. The result goes to the page through the
    // script run in its web view.
    EXPECT_EQ(run_command(commands, "native_open_dxf", json::object(), &app).payload, "null");
    ASSERT_EQ(main.view_.scripts.size(), 1u);
    const std::string& script = main.view_.scripts[0];
    const std::string head = "window.__vexlora_open_result && window.__vexlora_open_result(";
    // The head and the closing bracket are cut off, and what remains, such as "a", "b", null, is a
    // JSON array once it is put between square brackets.
    const json args =
        json::parse("[" + script.substr(head.size(), script.size() - head.size() - 1) + "]");
    ASSERT_TRUE(args[0].is_string());
    // The page gets two paths: the first is a temporary file with the converted text, the second
    // the name to show and save under. They must not be swapped, because the first one disappears
    // once it has been read.
    EXPECT_EQ(args[1], (m.work / "plan.dxf").string());
    EXPECT_TRUE(args[2].is_null());
    // Reading the temporary file also removes it, which is why the temp folder is found empty at
    // the end of this part.
    EXPECT_EQ(json::parse(run_command(commands, "read_dxf_file", json{{"path", args[0]}}).payload),
              "0\nEOF\n");
    EXPECT_TRUE(user_path_granted((m.work / "plan.dxf").string()));
    // The text "0\nEOF\n" has two bytes on its first line and four on its second, which gives the
    // 6 bytes in the log.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "INFO native_open_dxf invoked", "INFO native_open_dxf selected: " + plan,
                  "INFO Converting DWG to DXF: " + plan, "INFO DWG converted, 6 bytes",
                  "INFO Reading DXF file: " + args[0].get<std::string>()}));
    EXPECT_TRUE(m.temp.entries().empty());

    // A failed conversion keeps the DWG name and passes its text on unchanged.
    m.dwg2dxf("echo 'unsupported version' >&2; exit 1");
    // The script was overwritten in place. The commands search for the converter and start it anew
    // for this call, so they need not be registered again.
    EXPECT_EQ(run_command(commands, "native_open_dxf", json::object(), &app).payload, "null");
    ASSERT_EQ(main.view_.scripts.size(), 2u);
    EXPECT_EQ(main.view_.scripts[1],
              head + "null, " + json(plan).dump() + ", \"dwg2dxf 转换失败: unsupported version\")");
}

TEST(DwgNames, ExtensionAndDxfSibling) {
    // The name ".dwg" counts as well, although std::filesystem would see a file name without an
    // extension there. In the second list a trailing space or an extra letter is enough to refuse
    // a name.
    for (const char* p : {"a.dwg", "A.DWG", "x/plan.Dwg", ".dwg"})
        EXPECT_TRUE(has_dwg_extension(p)) << p;
    for (const char* p : {"a.dxf", "dwg", "a.dwg ", "a.dwgx", "a_dwg", ""})
        EXPECT_FALSE(has_dwg_extension(p)) << p;
    // The name is handled as text, so backslashes and non-ASCII letters before the extension stay
    // as they are on every platform.
    EXPECT_EQ(dxf_path_for_dwg("C:\\drawings\\plan.DWG"), "C:\\drawings\\plan.dxf");
    EXPECT_EQ(dxf_path_for_dwg("图纸.dwg"), "图纸.dxf");
}

TEST(ProcessRunner, TrimsAndKeepsTheStartError) {
    // The bytes E3 80 80 are the ideographic space U+3000 and C2 A0 the no-break space. Both are
    // trimmed like ASCII blanks, which takes whole characters and not single bytes.
    EXPECT_EQ(trim_white_space(" \t\n\xE3\x80\x80 bad file \xC2\xA0\r\n"), "bad file");
    // These two bytes are the start of U+3000 without its end. They form no character and have to
    // survive the trimming.
    EXPECT_EQ(trim_white_space("\xE3\x80"), "\xE3\x80");
    // E4 B8 is a three-byte character cut short and becomes one replacement mark, not two; FF
    // becomes another. The literal is split because the letter b would otherwise be read as a
    // further hex digit of the escape before it.
    EXPECT_EQ(utf8_lossy("a\xE4\xB8"
                         "b\xFF"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // A program that cannot be started is told apart from one that ran and failed: `started` is
    // false and the system's reason is kept in its own field.
    const ProcessRun run = run_program("/nonexistent/tool", {}, std::chrono::seconds(1));
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.start_error, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vexlora::host
