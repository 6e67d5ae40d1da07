// How a line typed for the running command is routed: to on_number, on_text, or on_input as a
// point, by the flags of the command's prompt and the last point picked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cad/cmd/command.h"
#include "cad/core/geometry.h"

namespace cad::wasm {

struct TypedRoute {
    enum class Kind { Empty, Number, Text, Point, Unsupported };
    Kind kind = Kind::Unsupported;
    double number = 0.0;         // Number
    std::string text;            // Text
    cad::core::Point2D point{};  // Point
};

// `text` is trimmed here. Typed coordinates ("x,y", "@dx,dy", "@d<a") answer a point prompt even
// when it offers keywords; a bare number there is a keyword text for the command. `last_point` is
// the last point given to the command (none before the first); `pointer` is the last pointer
// position, the direction of a bare typed distance.
TypedRoute route_typed_text(std::string_view text,
                            const std::optional<cad::cmd::CommandPrompt>& prompt,
                            const std::optional<cad::core::Point2D>& last_point,
                            const cad::core::Point2D& pointer);

// A typed point: "x,y" (also with the full-width comma or one blank between the numbers),
// "@dx,dy" or "@d<a" (degrees) from the last point, or a bare distance from the last point toward
// the pointer. Only finite numbers count.
std::optional<cad::core::Point2D> typed_point(std::string_view text,
                                              const std::optional<cad::core::Point2D>& last_point,
                                              const cad::core::Point2D& pointer);

}  // namespace cad::wasm
