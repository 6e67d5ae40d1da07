// The error kinds whose texts reach the page through the engine's replies, and what a parser
// prompt expects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cad::cmd {

// What a parser prompt expects; FromList carries its choices beside it.
enum class PromptInputKind : std::uint8_t {
    AnyText,
    Point,
    Number,
    SelectObjects,
    YesNo,
    FromList,
};

std::string_view prompt_input_kind_name(PromptInputKind kind);

}  // namespace cad::cmd
