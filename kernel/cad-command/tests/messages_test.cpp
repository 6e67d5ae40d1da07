// The message catalogue: every row speaks both languages with the same placeholders, messages
// render with their arguments, and the commands keep their words in the catalogue only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cad/cmd/messages.h"

using namespace cad::cmd;

namespace {

// The placeholders of a pattern ("{0}", "{1:.4f}"), sorted; "{{" and "}}" are literal braces.
std::vector<std::string> placeholders(std::string_view pattern) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "{{") == 0 || pattern.compare(i, 2, "}}") == 0) {
            ++i;
            continue;
        }
        if (pattern[i] != '{') continue;
        const auto end = pattern.find('}', i);
        if (end == std::string_view::npos) {
            out.push_back("unclosed");
            break;
        }
        out.emplace_back(pattern.substr(i, end - i + 1));
        i = end;
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool has_cjk(std::string_view text) {
    // U+3000..U+9FFF and U+FF00..U+FFEF start with these UTF-8 lead bytes.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const auto c = static_cast<unsigned char>(text[i + 1]);
        if ((b >= 0xE3 && b <= 0xE9) || (b == 0xEF && c >= 0xBC && c <= 0xBF)) return true;
    }
    return false;
}

// The string literals of a C++ source, comments skipped (raw strings are not used here).
std::vector<std::string> string_literals(const std::string& src) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < src.size(); ++i) {
        if (src.compare(i, 2, "//") == 0) {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i);
            if (i == std::string::npos) break;
            ++i;
        } else if (src[i] == '\'' || src[i] == '"') {
            const char quote = src[i];
            std::string lit;
            for (++i; i < src.size() && src[i] != quote; ++i) {
                if (src[i] == '\\' && i + 1 < src.size()) lit += src[i++];
                lit += src[i];
            }
            if (quote == '"') out.push_back(lit);
        }
    }
    return out;
}

}  // namespace

TEST(MessageCatalogue, EveryRowHasBothLanguagesWithTheSamePlaceholders) {
    for (auto i = 1; i < static_cast<int>(MsgId::kCount); ++i) {
        const auto id = static_cast<MsgId>(i);
        const auto zh = message_template(id, Language::Chinese);
        const auto en = message_template(id, Language::English);
        SCOPED_TRACE(std::string(message_key(id)));
        EXPECT_FALSE(zh.empty());
        EXPECT_FALSE(en.empty());
        EXPECT_EQ(placeholders(zh), placeholders(en));
        EXPECT_FALSE(message_key(id).empty());
    }
}

TEST(MessageCatalogue, KeysAreUnique) {
    std::vector<std::string_view> keys;
    for (auto i = 0; i < static_cast<int>(MsgId::kCount); ++i) {
        keys.push_back(message_key(static_cast<MsgId>(i)));
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(MessageCatalogue, RendersArgumentsInEitherLanguage) {
    struct Case {
        Message message;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {msg(MsgId::kFilletRadiusPrompt), "指定圆角半径:", "Specify fillet radius:"},
        {msg(MsgId::kFilletPolylineDone, std::size_t{4}), "已圆角 4 个角点", "4 corners filleted"},
        // Reals take their placeholder's format; a nested message follows the language.
        {msg(MsgId::kChamferSelectFirstPrompt, msg(MsgId::kChamferDistanceAngle, 1.0, 45.0)),
         "选择第一条直线或 [多段线(P)/距离(D)/角度(A)/修剪(T)/方式(M)] <D1=1.000 角度=45.000>: ",
         "Select first line or [Polyline/Distance/Angle/Trim/mMethod] <D1=1.000 Angle=45.000>: "},
        // Names from the drawing are never translated or read as patterns.
        {msg(MsgId::kInsertBlockNotFound, "门{0}"), "未找到块 \"门{0}\"",
         "Block \"门{0}\" not found"},
        {verbatim("50% {x}"), "50% {x}", "50% {x}"},
        // A text where a number was expected shows the pattern rather than failing.
        {msg(MsgId::kChamferDistances, "a", "b"), "D1={0:.3f} D2={1:.3f}", "D1={0:.3f} D2={1:.3f}"},
        {Message{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_text(c.message, Language::Chinese), c.chinese);
        EXPECT_EQ(message_text(c.message, Language::English), c.english);
        EXPECT_EQ(message_text(c.message), c.chinese);
    }
}

TEST(MessageCatalogue, LanguageNames) {
    EXPECT_EQ(language_from_name("en"), Language::English);
    EXPECT_EQ(language_from_name("en-US"), Language::English);
    EXPECT_EQ(language_from_name("zh-CN"), Language::Chinese);
    EXPECT_EQ(language_from_name("fr"), std::nullopt);
    EXPECT_EQ(language_from_name(""), std::nullopt);
    EXPECT_EQ(language_name(Language::English), "en");
    EXPECT_EQ(language_name(Language::Chinese), "zh-CN");
}

TEST(MessageCatalogue, ScannerFindsLiteralsOutsideComments) {
    const auto lits = string_literals(
        "// \"注释\"\nauto a = \"指定\"; /* \"块\" */ auto b = \"x\\\"y\"; char c = '\"';");
    ASSERT_EQ(lits.size(), 2u);
    EXPECT_TRUE(has_cjk(lits[0]));
    EXPECT_FALSE(has_cjk(lits[1]));
    EXPECT_FALSE(has_cjk("D1=1.000 ΔX=2 °"));
    EXPECT_TRUE(has_cjk("（"));
}

namespace {

// The Chinese string literals of the C++ sources in `dir`, each named by its file.
std::vector<std::string> chinese_literals_in(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        for (const auto& lit : string_literals(text.str())) {
            if (has_cjk(lit)) found.push_back(entry.path().filename().string() + ": " + lit);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// Commands and the engine's replies say their words through the catalogue, so that the English
// interface can show them: no command source and no source of the binding layer's engine spells a
// Chinese text of its own.
TEST(MessageCatalogue, CommandAndEngineSourcesHoldNoChineseLiterals) {
    const auto kernel = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    for (const auto& dir : {kernel / "cad-command/src/commands", kernel / "cad-wasm/src"}) {
        SCOPED_TRACE(dir.string());
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
        for (const auto& f : chinese_literals_in(dir)) ADD_FAILURE() << f;
    }
}
