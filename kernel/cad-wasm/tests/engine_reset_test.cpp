// A new or loaded drawing ends whatever command was under way in the old one.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cad/wasm/cad_engine.h"

using cad::wasm::CadEngine;
using nlohmann::json;

namespace {

const char* const kOneLine =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n5\n21\n5\n31\n0\n"
    "0\nENDSEC\n0\nEOF\n";

}  // namespace

TEST(EngineReset, NewOrLoadedDrawingEndsTheRunningCommand) {
    struct Case {
        const char* name;
        void (*replace)(CadEngine&);
    };
    const Case cases[] = {
        {"clear", [](CadEngine& e) { e.drawing().clear(); }},
        {"load_dxf",
         [](CadEngine& e) {
             ASSERT_EQ(json::parse(e.files().load_dxf(kOneLine))["status"], "ok");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CadEngine engine;
        engine.commands().begin_command("LINE");
        engine.commands().click(0, 0, false);
        c.replace(engine);
        EXPECT_EQ(json::parse(engine.commands().command_state()), json({{"status", "idle"}}));
        const auto before = engine.drawing().entity_count();
        // The next click picks instead of ending a line that started in the old drawing.
        engine.commands().click(100, 100, false);
        EXPECT_EQ(engine.drawing().entity_count(), before);
        EXPECT_FALSE(engine.history().can_undo());
    }
}
