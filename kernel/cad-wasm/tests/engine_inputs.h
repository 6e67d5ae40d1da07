// Inputs the command tests send to the engine as the page sends them, and the loops that start a
// command and feed it those inputs.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "cad/wasm/cad_engine.h"

namespace engine_test {

inline constexpr double kPi = std::numbers::pi;

// One input as the page sends it.
struct In {
    enum Kind { Click, Text, Right, Window, Move } kind;
    double x = 0, y = 0, x2 = 0, y2 = 0;
    std::string text;
    bool crossing = false;
};
inline In click(double x, double y) { return {In::Click, x, y, 0, 0, {}, false}; }
inline In text(std::string t) { return {In::Text, 0, 0, 0, 0, std::move(t), false}; }
inline In right() { return {In::Right, 0, 0, 0, 0, {}, false}; }
inline In move(double x, double y) { return {In::Move, x, y, 0, 0, {}, false}; }
inline In window(double x1, double y1, double x2, double y2, bool crossing = false) {
    return {In::Window, x1, y1, x2, y2, {}, crossing};
}

inline nlohmann::json send(cad::wasm::CadEngine& e, const In& in) {
    switch (in.kind) {
        case In::Click:
            return nlohmann::json::parse(e.commands().click(in.x, in.y, false));
        case In::Text:
            return nlohmann::json::parse(e.commands().enter_text(in.text));
        case In::Right:
            return nlohmann::json::parse(e.commands().right_click(in.x, in.y));
        case In::Window:
            return nlohmann::json::parse(
                e.selection().select_window(in.x, in.y, in.x2, in.y2, in.crossing));
        case In::Move:
            return nlohmann::json::parse(e.commands().pointer_move(in.x, in.y));
    }
    return {};
}

// Starts the command and sends every input; answers the reply to the last one.
inline nlohmann::json drive(cad::wasm::CadEngine& e, const std::string& command,
                            const std::vector<In>& inputs) {
    nlohmann::json r = nlohmann::json::parse(e.commands().begin_command(command));
    EXPECT_EQ(r["status"], "ok") << command;
    for (const In& in : inputs) r = send(e, in);
    return r;
}

// A click "x,y", a typed text, or a right click ("RIGHT"), written as a brace list in case tables.
struct ClickOrText {
    double x = 0, y = 0;
    const char* text = nullptr;
};

// Starts the command and sends each input; answers the reply to the last one.
inline nlohmann::json drive_inputs(cad::wasm::CadEngine& e, const char* command,
                                   const std::vector<ClickOrText>& inputs) {
    nlohmann::json r = nlohmann::json::parse(e.commands().begin_command(command));
    EXPECT_EQ(r["status"], "ok") << command << " " << r.dump();
    for (const ClickOrText& in : inputs) {
        if (!in.text)
            r = nlohmann::json::parse(e.commands().click(in.x, in.y, false));
        else if (std::string(in.text) == "RIGHT")
            r = nlohmann::json::parse(e.commands().right_click(0, 0));
        else
            r = nlohmann::json::parse(e.commands().enter_text(in.text));
    }
    return r;
}

}  // namespace engine_test
