/*
 * Checks the JSON text that append_json_string, append_json_number and JsonWriter append to a
 * buffer. Exact output is compared where the form matters, and the text is parsed again with
 * nlohmann::json to show that the value survives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "cad/render/json_writer.h"

using namespace cad::render;

TEST(JsonWriter, EscapesStringsTheWayThePageReadsThem) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"t\tn\nr\r", "\"t\\tn\\nr\\r\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"墙体", "\"墙体\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.in);
    }
}

// Plain bytes are passed over eight at a time: a byte to escape anywhere in a long text, next to
// bytes above 0x7f, must still be found.
TEST(JsonWriter, FindsEveryByteToEscapeInLongTexts) {
    for (const char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
        // The 24 positions cover three groups of eight, including both edges of each, and the last
        // one stands right before the first byte above 0x7f.
        for (std::size_t at = 0; at < 24; ++at) {
            std::string in = "abcdefghijklmnopqrstuvwx\xe5\xa2\x99";
            in[at] = special;
            std::string out;
            append_json_string(out, in);
            EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), in) << at;
            // The letters before the special byte are copied unchanged, so its escape starts at
            // the same index plus one for the opening quote.
            EXPECT_EQ(out.find(special == '"'    ? "\\\""
                               : special == '\\' ? "\\\\"
                                                 : "\\"),
                      at + 1)
                << at;
        }
    }
}

// The two styles differ only for whole numbers: Item keeps a ".0" and Plain drops it. JSON has no
// NaN or infinity, so both become null.
TEST(JsonWriter, NumbersAreShortestRoundTripAndNonFiniteIsNull) {
    struct Case {
        double v;
        const char* item;
        const char* plain;
    };
    const Case cases[] = {
        {1.0, "1.0", "1"},
        {0.1, "0.1", "0.1"},
        {-2.5, "-2.5", "-2.5"},
        {1e300, "1e+300", "1e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "null", "null"},
        {std::numeric_limits<double>::infinity(), "null", "null"},
    };
    for (const auto& c : cases) {
        std::string a, b;
        append_json_number(a, c.v, NumberStyle::Item);
        append_json_number(b, c.v, NumberStyle::Plain);
        EXPECT_EQ(a, c.item);
        EXPECT_EQ(b, c.plain);
        // A null cannot be read back as a double, so only finite values make the round trip.
        if (std::isfinite(c.v)) {
            EXPECT_EQ(nlohmann::json::parse(a).get<double>(), c.v);
        }
    }
}

TEST(JsonWriter, SeparatesNestedValues) {
    TextBuffer buffer;
    JsonWriter w(buffer);
    w.begin_object()
        .field("a", 1.5)
        .key("list")
        .begin_array()
        .integer(1)
        .begin_object()
        .end_object()
        .null()
        .end_array()
        .field("ok", true)
        .field("name", "x")
        .end_object();
    // The commas come from the writer: one stands between the empty object and null, none after a
    // key or an opening bracket. The literal "x" must come out as a string and not as a bool,
    // which a character pointer also converts to.
    EXPECT_EQ(buffer.view(), R"({"a":1.5,"list":[1,{},null],"ok":true,"name":"x"})");
}
