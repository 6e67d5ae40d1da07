// A small streaming JSON writer that appends to one caller-owned buffer. Display lists are written
// through it item by item, so no JSON tree is ever built for the hot paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "cad/render/text_buffer.h"

namespace cad::render {

// How a double is spelled. `Item` marks integral values as reals ("1.0"), the way the generic
// item writer has always spelled them; `Plain` drops the fraction ("1"). Both give the shortest
// text that reads back to the same value, and "null" for values that are not finite.
enum class NumberStyle : std::uint8_t { Item, Plain };

void append_json_string(TextBuffer& out, std::string_view text);
void append_json_number(TextBuffer& out, double value, NumberStyle style = NumberStyle::Item);
void append_json_int(TextBuffer& out, std::int64_t value);
void append_json_uint(TextBuffer& out, std::uint64_t value);

// The same for a std::string, where speed does not matter.
void append_json_string(std::string& out, std::string_view text);
void append_json_number(std::string& out, double value, NumberStyle style = NumberStyle::Item);
void append_json_uint(std::string& out, std::uint64_t value);

// Keeps the separators right: every value or key written after the first one inside an object
// or array is preceded by a comma. Nesting is limited to 64 levels, far more than any item needs.
class JsonWriter {
public:
    explicit JsonWriter(TextBuffer& out, NumberStyle style = NumberStyle::Item)
        : out_(out), style_(style) {}

    JsonWriter& begin_object() { return open('{'); }
    JsonWriter& end_object() { return close('}'); }
    JsonWriter& begin_array() { return open('['); }
    JsonWriter& end_array() { return close(']'); }

    // Writes the key and its colon; the next call writes its value.
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view text);
    JsonWriter& number(double value);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& unsigned_integer(std::uint64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    // Text that already is one complete JSON value.
    JsonWriter& raw(std::string_view json);

    // key + value in one call.
    template <typename T>
    JsonWriter& field(std::string_view name, const T& value);

    TextBuffer& buffer() { return out_; }

private:
    JsonWriter& open(char c);
    JsonWriter& close(char c);
    void separate();

    TextBuffer& out_;
    NumberStyle style_;
    std::uint64_t has_items_ = 0;  // one bit per open level: something was written in it
    int depth_ = 0;
    bool after_key_ = false;
};

template <typename T>
JsonWriter& JsonWriter::field(std::string_view name, const T& value) {
    key(name);
    if constexpr (std::is_same_v<T, bool>)
        return boolean(value);
    else if constexpr (std::is_floating_point_v<T>)
        return number(value);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return integer(value);
    else if constexpr (std::is_integral_v<T>)
        return unsigned_integer(value);
    else
        return string(std::string_view(value));
}

}  // namespace cad::render
