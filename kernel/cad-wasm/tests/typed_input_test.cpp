// Routing of typed command input by the prompt's flags, and the coordinate forms.
#include <gtest/gtest.h>

#include <cmath>

#include "typed_input.h"

using cad::cmd::CommandPrompt;
using cad::core::Point2D;
using cad::wasm::route_typed_text;
using cad::wasm::TypedRoute;
using Kind = TypedRoute::Kind;

namespace {

CommandPrompt prompt(bool point, bool input, bool value, std::vector<std::string> options = {}) {
    CommandPrompt p;
    p.message = "?";
    p.requires_point = point;
    p.requires_input = input;
    p.expects_value = value;
    p.options = std::move(options);
    return p;
}

}  // namespace

TEST(TypedInput, RoutesByPromptFlags) {
    const Point2D last{1, 1};
    const Point2D pointer{1, 5};  // straight up from the last point
    // Only the result field that belongs to the expected kind is compared; the other two hold
    // fillers. With has_last false, the router gets no last point at all.
    struct Case {
        const char* text;
        CommandPrompt prompt;
        bool has_last;
        Kind kind;
        double number;
        const char* out_text;
        Point2D point;
    };
    const auto value = prompt(false, false, true);
    const auto point = prompt(true, false, false);
    const auto keyword = prompt(false, true, false);
    const auto point_or_keyword = prompt(true, true, false);
    // The row "C" matches the part of the option before the slash and routes as text, although
    // this prompt does not set requires_input.
    const auto point_with_options = prompt(true, false, false, {"C/闭合"});
    const auto value_with_options = prompt(true, false, true, {"D/直径"});
    // For a value prompt, D halves the number, so D10 gives 5, while S stays text with its letter
    // raised and trailing zeros dropped, so s2.50 gives S2.5. If D is itself an option, a bare D
    // stays text. Relative forms start from the last point (1, 1): @3,4 gives (4, 5), and @2<90
    // gives (1, 1 + 2) = (1, 3). A bare number at a point prompt is a distance towards the
    // pointer: 5 gives (1, 1 + 5) = (1, 6), past the pointer at (1, 5). Without a last point it is
    // unsupported, or text if the prompt has options.
    const Case cases[] = {
        {"   ", point, true, Kind::Empty, 0, "", {}},
        {"2.5", value, false, Kind::Number, 2.5, "", {}},
        {"D10", value, false, Kind::Number, 5, "", {}},
        {"d3", value, false, Kind::Number, 1.5, "", {}},
        {"S4", value, false, Kind::Text, 0, "S4", {}},
        {"s2.50", value, false, Kind::Text, 0, "S2.5", {}},
        {"D", value_with_options, false, Kind::Text, 0, "D", {}},
        {"10,20", keyword, false, Kind::Text, 0, "10,20", {}},
        {"C", point_with_options, true, Kind::Text, 0, "C", {}},
        {"3,4", point_with_options, true, Kind::Point, 0, "", {3, 4}},
        {"@1,0", point_with_options, true, Kind::Point, 0, "", {2, 1}},
        {"5", point_with_options, true, Kind::Point, 0, "", {1, 6}},  // a distance, as LINE takes
                                                                      // it
        {"5", point_with_options, false, Kind::Text, 0, "5", {}},
        {"3,4", value_with_options, true, Kind::Point, 0, "", {3, 4}},
        {"10,20", point, false, Kind::Point, 0, "", {10, 20}},
        {" -1.5 , 2 ", point, false, Kind::Point, 0, "", {-1.5, 2}},
        {"10，20", point, false, Kind::Point, 0, "", {10, 20}},
        {"10 20", point, false, Kind::Point, 0, "", {10, 20}},
        {"@3,4", point, true, Kind::Point, 0, "", {4, 5}},
        {"@2<90", point, true, Kind::Point, 0, "", {1, 3}},
        {"4", point, true, Kind::Point, 0, "", {1, 5}},
        {"@3,4", point, false, Kind::Unsupported, 0, "", {}},
        {"4", point, false, Kind::Unsupported, 0, "", {}},
        {"1,2,3", point, true, Kind::Unsupported, 0, "", {}},
        {"nan,1", point, true, Kind::Unsupported, 0, "", {}},
        {"hello", point, true, Kind::Unsupported, 0, "", {}},
        {"hello", point_or_keyword, true, Kind::Text, 0, "hello", {}},
        {"5,5", point_or_keyword, true, Kind::Point, 0, "", {5, 5}},
    };
    for (const auto& c : cases) {
        std::optional<Point2D> last_point;
        if (c.has_last) last_point = last;
        auto route = route_typed_text(c.text, c.prompt, last_point, pointer);
        // Stops at the first wrong kind, since the fields checked below only mean something for
        // the right one. The streamed text names the failing row.
        ASSERT_EQ(route.kind, c.kind) << c.text;
        if (c.kind == Kind::Number) {
            EXPECT_DOUBLE_EQ(route.number, c.number) << c.text;
        }
        if (c.kind == Kind::Text) {
            EXPECT_EQ(route.text, c.out_text) << c.text;
        }
        if (c.kind == Kind::Point) {
            // The tolerance is for the polar form, where the cosine of 90 degrees does not come
            // out as exactly zero.
            EXPECT_NEAR(route.point.x, c.point.x, 1e-12) << c.text;
            EXPECT_NEAR(route.point.y, c.point.y, 1e-12) << c.text;
        }
    }
}

TEST(TypedInput, NoPromptTakesOnlyPoints) {
    // With no prompt to route by, coordinates still become a point, but a word such as a command
    // name is unsupported here.
    auto route = route_typed_text("3,4", std::nullopt, std::nullopt, {});
    EXPECT_EQ(route.kind, Kind::Point);
    EXPECT_EQ(route_typed_text("LINE", std::nullopt, std::nullopt, {}).kind, Kind::Unsupported);
}
