// Text spelling of JSON strings and numbers for the streaming writer.
#include "cad/render/json_writer.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace cad::render {

namespace {

// Whether any of the eight bytes at `p` is a control character, a quote or a backslash.
bool needs_escape(const char* p) {
    // Tests all eight bytes at once. Subtracting one from every byte sets the high bit of a zero
    // byte, and `~v` rules out bytes that had it already. XOR with a repeated quote or backslash
    // turns a match into such a zero byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    std::uint64_t w;
    // Copied rather than read through a cast pointer, as `p` may have any alignment. Byte order
    // does not matter, since only the presence of a match is reported.
    std::memcpy(&w, p, sizeof w);
    const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    // The same test for bytes under 0x20. UTF-8 bytes from 0x80 up are masked out by `~w`. A
    // borrow can mark a neighbour wrongly, but only when a lower byte really matched, so the yes
    // or no stays right.
    const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHighs;
    return (below_space | zero_byte(w ^ (kOnes * '"')) | zero_byte(w ^ (kOnes * '\\'))) != 0;
}

}  // namespace

// Copies unescaped stretches whole and writes an escape between them: for ab"c it appends ab, then
// the escaped quote, then c. Bytes from 0x80 up pass through unchecked, so the text should already
// be UTF-8.
void append_json_string(TextBuffer& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight bytes at a time past those that need no escape: texts run to megabytes.
        while (i + 8 <= text.size() && !needs_escape(text.data() + i)) i += 8;
        if (i >= text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        // The escaped byte is replaced, so the next stretch starts after it.
        run = i + 1;
        switch (c) {
            case '"':
                out.lit("\\\"");
                break;
            case '\\':
                out.lit("\\\\");
                break;
            case '\t':
                out.lit("\\t");
                break;
            case '\n':
                out.lit("\\n");
                break;
            case '\r':
                out.lit("\\r");
                break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(esc, 6);
            }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

void append_json_number(TextBuffer& out, double value, NumberStyle style) {
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(value)) {
        out.lit("null");
        return;
    }
    char buf[40];
    // format_to writes no terminating null, so the length comes from the returned end.
    char* end = fmt::format_to(buf, FMT_COMPILE("{}"), value);
    out.append(buf, static_cast<std::size_t>(end - buf));
    if (style == NumberStyle::Item) {
        for (char* p = buf; p != end; ++p) {
            // Item style marks whole numbers as reals: 3 becomes 3.0, while 2.5 and 1e+30 already
            // show it and stay as they are.
            if (*p == '.' || *p == 'e') return;
        }
        out.lit(".0");
    }
}

void append_json_string(std::string& out, std::string_view text) {
    TextBuffer b;
    append_json_string(b, text);
    out.append(b.view());
}

void append_json_number(std::string& out, double value, NumberStyle style) {
    TextBuffer b;
    append_json_number(b, value, style);
    out.append(b.view());
}

void append_json_uint(std::string& out, std::uint64_t value) {
    TextBuffer b;
    append_json_uint(b, value);
    out.append(b.view());
}

void append_json_int(TextBuffer& out, std::int64_t value) {
    // The longest 64-bit values, signed or unsigned, take 20 characters.
    char buf[24];
    char* end = fmt::format_to(buf, FMT_COMPILE("{}"), value);
    out.append(buf, static_cast<std::size_t>(end - buf));
}

void append_json_uint(TextBuffer& out, std::uint64_t value) {
    char buf[24];
    char* end = fmt::format_to(buf, FMT_COMPILE("{}"), value);
    out.append(buf, static_cast<std::size_t>(end - buf));
}

// Runs before every key and value and decides whether a comma is due. A value right after its key
// needs none, and neither does anything at the top level.
void JsonWriter::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ == 0) return;
    // One bit per nesting level records whether that level has an item yet, so nesting must stay
    // within 64 levels.
    const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
    if (has_items_ & bit) out_.push_back(',');
    has_items_ |= bit;
}

JsonWriter& JsonWriter::open(char c) {
    // Must come before the depth changes, because the comma belongs to the enclosing level.
    separate();
    out_.push_back(c);
    ++depth_;
    // An earlier sibling at the same depth may have left this bit set; without clearing it the new
    // container would start with a comma.
    has_items_ &= ~(std::uint64_t{1} << (depth_ - 1));
    return *this;
}

JsonWriter& JsonWriter::close(char c) {
    out_.push_back(c);
    // The enclosing level was already marked as having an item when this container opened, so the
    // next sibling gets its comma.
    --depth_;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    append_json_string(out_, name);
    out_.push_back(':');
    // The next call must write the value; separate() then clears this flag instead of adding a
    // comma.
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    separate();
    append_json_string(out_, text);
    return *this;
}

JsonWriter& JsonWriter::number(double value) {
    separate();
    append_json_number(out_, value, style_);
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
    separate();
    append_json_int(out_, value);
    return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
    separate();
    append_json_uint(out_, value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    separate();
    if (value)
        out_.lit("true");
    else
        out_.lit("false");
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_.lit("null");
    return *this;
}

// The text goes out unchanged and counts as one item, so it must be one complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    out_.append(json);
    return *this;
}

}  // namespace cad::render
