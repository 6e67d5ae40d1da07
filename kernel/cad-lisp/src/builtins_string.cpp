// String and conversion builtins. Lengths, offsets and positions count characters (Unicode
// scalar values) of the UTF-8 text, so Chinese text measures and cuts as the user reads it.
#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "builtin_defs.h"
#include "builtin_util.h"
#include "cad/lisp/printer.h"
#include "cad/lisp/text.h"

namespace cad::lisp::builtins {

namespace {

bool is_continuation(const std::string& s, std::size_t pos) {
    // In UTF-8 each byte of a character after its first has the top bits 10, and the mask 0xC0
    // keeps just those two bits. A position at or past the end answers false.
    return pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80;
}

// Byte offset of every character start, followed by the byte length: a text of n characters
// gives n + 1 offsets.
std::vector<std::size_t> char_starts(const std::string& s) {
    std::vector<std::size_t> out;
    // The byte length plus one is the largest size possible, reached when every character is a
    // single byte.
    out.reserve(s.size() + 1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!is_continuation(s, i)) out.push_back(i);
    }
    // The closing entry lets a cut run up to the end without a special case. "aéb" takes 1 + 2 + 1
    // bytes and gives 0, 1, 3, 4, so its three characters are one fewer than the entries.
    out.push_back(s.size());
    return out;
}

std::size_t char_count(const std::string& s) {
    std::size_t n = 0;
    // Counts the bytes that start a character, the same rule as in char_starts but without
    // building the vector.
    for (std::size_t i = 0; i < s.size(); ++i) n += is_continuation(s, i) ? 0 : 1;
    return n;
}

// The character index of a byte offset that starts a character.
std::int64_t char_index(const std::string& s, std::size_t byte) {
    // Counts the characters ahead of the offset: in "aéb", byte 3 has two before it and so has
    // index 2.
    return static_cast<std::int64_t>(char_count(s.substr(0, byte)));
}

// Offsets and precisions: the low 32 bits read as unsigned, so a negative value is huge.
std::uint32_t low32(std::int64_t v) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v));
}

// Optional sign then decimal digits, in full and within 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view t) {
    std::string_view digits = t;
    // Only one sign is removed, so "--5" fails the digit test that follows.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // std::from_chars accepts a leading minus but not a plus, so the plus has to go first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::int64_t value = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    // The digits are known to be good by now, so what this catches is a number that does not fit
    // in 64 bits.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return value;
}

// Optional sign, then digits with an optional point and fraction (one digit at least) and an
// optional exponent, or inf, infinity or nan in any case; in full.
std::optional<double> parse_real(std::string_view t) {
    std::string_view body = t;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    std::string word;
    // Lowers ASCII letters only, which is enough to compare with the three words below.
    for (char c : body) word.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    if (word == "inf" || word == "infinity") return negative ? -INFINITY : INFINITY;
    if (word == "nan") return negative ? -NAN : NAN;
    std::size_t i = 0;
    int digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    // The count covers both sides of the point, so "5." and ".5" pass while "." alone does not.
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exp_start = i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused as a
        // whole and not read as 1.
        if (i == exp_start) return std::nullopt;
    }
    // Anything left over refuses the text, so "2.5mm" gives no value instead of 2.5.
    if (i != body.size()) return std::nullopt;
    // fast_float takes no leading "+"; the sign is applied here.
    double value = 0;
    auto r = fast_float::from_chars(body.data(), body.data() + body.size(), value);
    if (r.ptr != body.data() + body.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

LispResult strlen(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto s = string_arg(args[0]);
    if (!s) return std::move(s).error();
    // The first star opens the result and the second follows the pointer to the string it holds.
    // The other builtins here read their strings the same way.
    return LispValue::integer(static_cast<std::int64_t>(char_count(**s)));
}

LispResult substr(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 2)) return *e;
    auto s = string_arg(args[0]);
    if (!s) return std::move(s).error();
    auto start = integer_arg(args[1], "integer");
    if (!start) return std::move(start).error();
    // Stays empty when no count is given, which means up to the end of the text.
    std::optional<std::int64_t> count;
    if (args.size() >= 3) {
        auto n = integer_arg(args[2], "integer");
        if (!n) return std::move(n).error();
        count = *n;
    }
    const std::string& text = **s;
    const std::vector<std::size_t> starts = char_starts(text);
    const auto length = static_cast<std::uint32_t>(starts.size() - 1);
    // The start counts characters from 0 and is held to the length. A start of -1 reads as
    // 4294967295, becomes the length and yields an empty string.
    std::uint32_t from = std::min(low32(*start), length);
    std::uint32_t end = length;
    if (count) {
        end = from + low32(*count);
        // The sum is taken in 32 bits and can wrap; an end below the start shows that it did. With
        // from = 2 and a count of -1 the sum comes to 1, and the result is empty.
        if (end < from) return LispValue::string("");
        end = std::min(end, length);
    }
    // Cutting at character starts keeps multi-byte characters whole: in "aéb", from 1 to 2 takes
    // bytes 1 to 3, which is "é".
    return LispValue::string(text.substr(starts[from], starts[end] - starts[from]));
}

LispResult strcat(LispContext&, LispArgs& args) {
    std::string out;
    // Without arguments the result is an empty string. The first argument that is not a string
    // ends the call with its error, and the text joined so far is dropped.
    for (const LispValue& a : args) {
        auto s = string_arg(a);
        if (!s) return std::move(s).error();
        out += **s;
    }
    return LispValue::string(std::move(out));
}

LispResult strcase(LispContext&, LispArgs& args) {
    if (auto e = check_count(args, 1, 2, 1)) return *e;
    auto s = string_arg(args[0]);
    if (!s) return std::move(s).error();
    // Only the integer 0 selects lower case. A second argument of any other value or kind is
    // accepted and acts as if it were absent.
    bool to_lower = args.size() == 2 && args[1].is(LispKind::Int) && args[1].as_int() == 0;
    return LispValue::string(to_lower ? to_lower_full(**s) : name_key(**s));
}

LispResult strfind(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 2)) return *e;
    auto pattern = string_arg(args[0]);
    if (!pattern) return std::move(pattern).error();
    auto text = string_arg(args[1]);
    if (!text) return std::move(text).error();
    if ((*text)->find(**pattern) == std::string::npos) return LispValue();
    // The 1 only says that the pattern occurs and is not a position. An empty pattern is found in
    // any text.
    return LispValue::integer(1);
}

LispResult vl_string_search(LispContext&, LispArgs& args) {
    if (auto e = check_count(args, 2, 3, 2)) return *e;
    auto pattern = string_arg(args[0]);
    if (!pattern) return std::move(pattern).error();
    auto text = string_arg(args[1]);
    if (!text) return std::move(text).error();
    const std::string& t = **text;
    std::size_t from = 0;
    if (args.size() == 3) {
        auto start = integer_arg(args[2], "integer");
        if (!start) return std::move(start).error();
        const std::vector<std::size_t> starts = char_starts(t);
        const std::size_t index = low32(*start);
        // The start must name an existing character. "aéb" has four entries, so index 2 is allowed
        // and index 3 gives Nil, even for an empty pattern.
        if (index + 1 >= starts.size()) return LispValue();
        from = starts[index];
    } else if (t.empty()) {
        return LispValue();
    }
    std::size_t at = t.find(**pattern, from);
    if (at == std::string::npos) return LispValue();
    // The search works on byte offsets, so the hit is turned back into characters, counted from
    // the beginning of the text and not from the start argument.
    return LispValue::integer(char_index(t, at));
}

LispResult vl_string_subst(LispContext&, LispArgs& args) {
    if (auto e = check_count(args, 3, 4, 3)) return *e;
    // These are pointers and not copies, so the arguments must stay untouched until the result has
    // been built.
    const std::string* parts[3];
    for (int i = 0; i < 3; ++i) {
        auto s = string_arg(args[i]);
        if (!s) return std::move(s).error();
        parts[i] = *s;
    }
    // The order of the arguments is new text, old text, then the text to change.
    const std::string& replacement = *parts[0];
    const std::string& pattern = *parts[1];
    const std::string& text = *parts[2];
    std::size_t from = 0;
    if (args.size() == 4) {
        auto start = integer_arg(args[3], "integer");
        if (!start) return std::move(start).error();
        const std::vector<std::size_t> starts = char_starts(text);
        const std::size_t index = low32(*start);
        // A start at or past the end returns the text unchanged, where the search builtin gives
        // Nil.
        if (index + 1 >= starts.size()) return LispValue::string(text);
        from = starts[index];
    } else if (text.empty()) {
        return LispValue::string(text);
    }
    std::size_t at = text.find(pattern, from);
    if (at == std::string::npos) return LispValue::string(text);
    // Replaces only the first match at or after the start and keeps everything before it. Putting
    // "x" for "a" in "banana" from 2 finds the match at 3 and gives "banxna".
    return LispValue::string(text.substr(0, at) + replacement + text.substr(at + pattern.size()));
}

LispResult vl_string_translate(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 3)) return *e;
    const std::string* parts[3];
    for (int i = 0; i < 3; ++i) {
        auto s = string_arg(args[i]);
        if (!s) return std::move(s).error();
        parts[i] = *s;
    }
    // The two sets are split into whole characters, so one of several bytes can stand against one
    // of a single byte. The views point into the argument strings, which must outlive them.
    std::vector<std::string_view> source = utf8_chars(*parts[0]);
    std::vector<std::string_view> target = utf8_chars(*parts[1]);
    std::string out;
    for (std::string_view c : utf8_chars(*parts[2])) {
        auto it = std::find(source.begin(), source.end(), c);
        auto i = static_cast<std::size_t>(it - source.begin());
        // Characters are paired by position. With source "abc" and target "xy", a becomes x, b
        // becomes y, and c stays because index 2 has no partner. If the source repeats a
        // character, its first place counts.
        out += (it != source.end() && i < target.size()) ? target[i] : c;
    }
    return LispValue::string(std::move(out));
}

LispResult atoi(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto s = string_arg(args[0]);
    if (!s) return std::move(s).error();
    // Text that parse_integer refuses gives 0, be it "12ab", " 7" with its blank, or a number
    // beyond 64 bits.
    return LispValue::integer(parse_integer(**s).value_or(0));
}

LispResult itoa(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    // Only integers are accepted; a real is refused and not cut to a whole number.
    if (!args[0].is(LispKind::Int)) return LispError::type("integer", type_name(args[0]));
    return LispValue::string(std::to_string(args[0].as_int()));
}

LispResult rtos(LispContext&, LispArgs& args) {
    if (auto e = at_least(args, 1)) return *e;
    if (!args[0].is_number()) return LispError::type("number", type_name(args[0]));
    return LispValue::string(format_real(args[0].number()));
}

LispResult atof(LispContext&, LispArgs& args) {
    if (auto e = exactly(args, 1)) return *e;
    auto s = string_arg(args[0]);
    if (!s) return std::move(s).error();
    // Text that is not a complete number gives 0.0. Blanks are not trimmed here as they are in
    // distof, so " 2.5" gives 0.0 too.
    return LispValue::real(parse_real(**s).value_or(0.0));
}

LispResult angtos(LispContext&, LispArgs& args) {
    if (auto e = check_count(args, 1, 3, 1)) return *e;
    if (!args[0].is_number()) return LispError::type("number", type_name(args[0]));
    // With the angle alone, the result is in degrees with four decimals.
    std::int64_t mode = 0;
    std::int64_t precision = 4;
    if (args.size() >= 2) {
        auto m = integer_arg(args[1], "integer");
        if (!m) return std::move(m).error();
        mode = *m;
    }
    if (args.size() >= 3) {
        auto p = integer_arg(args[2], "integer");
        if (!p) return std::move(p).error();
        precision = *p;
    }
    // Limits the mode to 0-4, so the default branch below stands for mode 4 alone.
    if (mode < 0 || mode > 4) return LispError::eval(fmt::format("ANGTOS: invalid mode {}", mode));
    std::uint32_t digits = low32(precision);
    // A negative precision turns into a huge unsigned number in low32 and is refused here. The
    // message shows the value as it was passed.
    if (digits > 65535) {
        return LispError::eval(fmt::format("ANGTOS: invalid precision {}", precision));
    }
    double radians = args[0].number();
    double degrees = radians * 57.29577951308232;
    // The precision is filled in as the number of decimals: 90 with four digits becomes "90.0000".
    auto fixed = [digits](double x) { return fmt::format("{:.{}f}", x, digits); };
    switch (mode) {
        case 0:
            return LispValue::string(fixed(degrees));
        case 1:
            return LispValue::string(fixed(degrees) + "°");
        case 2:
            // A full circle has 400 gradians, so 90 degrees comes out as 100 before the suffix is
            // added.
            return LispValue::string(fixed(degrees * 400 / 360) + "g");
        case 3:
            // Works from the argument itself, with no trip through degrees.
            return LispValue::string(fixed(radians) + "r");
        default: {
            const char* side = (degrees >= 90 && degrees < 270) ? "S" : "N";
            return LispValue::string(fmt::format("{} {} E", side, fixed(std::fabs(degrees))));
        }
    }
}

LispResult distof(LispContext&, LispArgs& args) {
    if (auto e = check_count(args, 1, 2, 1)) return *e;
    auto s = string_arg(args[0]);
    if (!s) return std::move(s).error();
    if (args.size() == 2 && !args[1].is_number()) {
        return LispError::type("integer", type_name(args[1]));
    }
    // Blanks are trimmed first because parse_real accepts none, so " 2.5 " reads as 2.5.
    auto value = parse_real(trim_blanks(**s));
    // Unreadable text gives Nil, so a caller can tell it apart from a real zero, which atof does
    // not allow.
    if (!value) return LispValue();
    return LispValue::real(*value);
}

}  // namespace cad::lisp::builtins
