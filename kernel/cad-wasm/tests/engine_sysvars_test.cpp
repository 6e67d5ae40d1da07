#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cad/wasm/cad_engine.h"

using cad::wasm::CadEngine;
using nlohmann::json;

TEST(EngineSysvars, SetTypesTheTextAndGetAnswersJson) {
    CadEngine e;
    struct Case {
        const char* name;
        const char* text;
        json value;
    };
    const Case cases[] = {
        {"lunits", "2", 2}, {"TextSize", "2.5", 2.5}, {"clayer", "Walls", "Walls"},
        {"Z", "-0", 0},     {"N", "nan", nullptr},    {"I", "inf", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::parse(e.set_sysvar(c.name, c.text)), (json{{"status", "ok"}}));
        auto reply = json::parse(e.get_sysvar(c.name));
        EXPECT_EQ(reply["status"], "ok") << c.name;
        EXPECT_EQ(reply["value"], c.value) << c.name;
    }
    // The drawing's own variables: the defaults of a new drawing and the new names, sorted.
    auto names = json::parse(e.sysvar_names()).get<std::vector<std::string>>();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* n : {"CLAYER", "I", "LUNITS", "N", "TEXTSIZE", "Z", "OSMODE", "PICKADD"}) {
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), n)) << n;
    }
}

TEST(EngineSysvars, UnknownNameIsAnErrorReply) {
    CadEngine e;
    EXPECT_EQ(json::parse(e.get_sysvar("NOPE")),
              (json{{"status", "error"}, {"message", "unknown sysvar"}}));
}

TEST(EngineSysvars, DisplaySettingsBumpTheDataVersion) {
    CadEngine e;
    auto v0 = e.data_version();
    e.set_sysvar("textsize", "3");
    EXPECT_EQ(e.data_version(), v0);
    e.set_sysvar("ltscale", "2");
    e.set_sysvar("OSMODE", "0");
    EXPECT_EQ(e.data_version(), v0 + 2);
}
