// Input that a LISP program asks of the user. The page and the kernel share one thread, so a
// program never waits: it stops with a request, and once the user answers, the whole text runs
// again from the start with the answers given so far (what the stopped run drew is taken back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cad/core/ids.h"

namespace cad::lisp {

// The input functions' own prompts, for a program that gives none; the host words them in the
// user's language.
enum class LispDefaultPrompt : std::uint8_t {
    None,
    Point,
    Distance,
    Angle,
    Keyword,
    Real,
    Integer,
    String,
    SecondPoint,  // a distance or angle given by two points, after the first
    SelectObjects,
};

// What the program waits for: "point", "distance", "angle", "real", "integer", "string",
// "keyword", "entity" or "selection", and the prompt to show: the program's own, or the input
// function's when `default_prompt` names one.
struct LispInputRequest {
    std::string kind;
    std::string prompt;
    LispDefaultPrompt default_prompt = LispDefaultPrompt::None;
};

struct LispAnswer {
    bool cancel = false;                    // Escape
    std::string text;                       // as typed; "x,y" for a click; "" for Enter
    std::vector<core::EntityId> selection;  // the user's selection when the answer was given
};

struct LispInput {
    std::vector<LispAnswer> answers;
    std::size_t next = 0;
    std::optional<LispInputRequest> pending;  // set when the run stopped for input
    // INITGET: control bits and keywords for the next input function only.
    std::int64_t initget_bits = 0;
    std::vector<std::string> keywords;
};

}  // namespace cad::lisp
