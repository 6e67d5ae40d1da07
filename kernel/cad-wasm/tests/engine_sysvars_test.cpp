#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cad/wasm/cad_engine.h"

using cad::wasm::CadEngine;
using nlohmann::json;

TEST(EngineSysvars, SetTypesTheTextAndGetAnswersJson) {
    CadEngine e;
    struct Case { const char* name; const char* text; json value; };
    const Case cases[] = {
        {"lunits", "2", 2}, {"TextSize", "2.5", 2.5}, {"clayer", "Walls", "Walls"},
        {"Z", "-0", 0}, {"N", "nan", nullptr}, {"I", "inf", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::parse(e.set_sysvar(c.name, c.text)), (json{{"status", "ok"}}));
        auto reply = json::parse(e.get_sysvar(c.name));
        EXPECT_EQ(reply["status"], "ok") << c.name;
        EXPECT_EQ(reply["value"], c.value) << c.name;
    }
    EXPECT_EQ(json::parse(e.sysvar_names()),
              (json{"CLAYER", "I", "LUNITS", "N", "TEXTSIZE", "Z"}));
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
