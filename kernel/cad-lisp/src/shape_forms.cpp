// Top-level shape forms: (line x1 y1 x2 y2), (circle x y r), (point x y), (arc x y r a1 a2)
// with literal numbers, found by a bracket scan that skips comments and strings.
#include <fast_float/fast_float.h>

#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "cad/lisp/run.h"
#include "cad/lisp/text.h"

namespace cad::lisp {

namespace {

constexpr double kDegree = 0.017453292519943295;

// Position just past the string that starts at `pos` (escapes as the reader reads them).
std::size_t skip_string(std::string_view t, std::size_t pos) {
    ++pos;
    while (pos < t.size()) {
        if (t[pos] == '\\') {
            pos += 2;
        } else if (t[pos] == '"') {
            return pos + 1;
        } else {
            ++pos;
        }
    }
    return t.size();
}

std::size_t skip_comment(std::string_view t, std::size_t pos) {
    std::size_t nl = t.find('\n', pos);
    return nl == std::string_view::npos ? t.size() : nl + 1;
}

// The next "(" that is code (not inside a comment or a string), or npos.
std::size_t find_open(std::string_view t, std::size_t pos) {
    while (pos < t.size()) {
        char c = t[pos];
        if (c == '(') return pos;
        if (c == '"')
            pos = skip_string(t, pos);
        else if (c == ';')
            pos = skip_comment(t, pos);
        else
            ++pos;
    }
    return std::string_view::npos;
}

// The ")" matching the "(" at `open`, or npos when the text ends first.
std::size_t find_close(std::string_view t, std::size_t open) {
    int depth = 1;
    std::size_t pos = open + 1;
    while (pos < t.size()) {
        char c = t[pos];
        if (c == '"') {
            pos = skip_string(t, pos);
            continue;
        }
        if (c == ';') {
            pos = skip_comment(t, pos);
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return pos;
        ++pos;
    }
    return std::string_view::npos;
}

// Optional "-", digits with at most one ".", and an exponent ("1e309", "2.5E-3"); "1." and ".5"
// read, "-", "." and "1.2.3" do not. A number too large for a real reads as infinity, which the
// shape then refuses.
std::optional<double> convert(const std::string& buffer) {
    const std::size_t exponent = buffer.find_first_of("eE");
    const std::string_view mantissa = std::string_view(buffer).substr(0, exponent);
    std::size_t i = !mantissa.empty() && mantissa.front() == '-' ? 1 : 0;
    int dots = 0;
    int digits = 0;
    for (std::size_t k = i; k < mantissa.size(); ++k) {
        if (mantissa[k] == '.')
            ++dots;
        else
            ++digits;
    }
    if (dots > 1 || digits == 0) return std::nullopt;
    double value = 0;
    auto r = fast_float::from_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (r.ptr != buffer.data() + buffer.size()) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range)
        value = std::copysign(std::numeric_limits<double>::infinity(), value);
    return value;
}

// The numbers of the form; words that read as no number are left out.
std::vector<double> collect_numbers(std::string_view inner) {
    std::vector<double> numbers;
    std::string buffer;
    auto close = [&] {
        if (buffer.empty()) return;
        if (auto v = convert(buffer)) numbers.push_back(*v);
        buffer.clear();
    };
    auto after_exponent = [&] {
        return !buffer.empty() && (buffer.back() == 'e' || buffer.back() == 'E');
    };
    for (std::size_t pos = 0; pos < inner.size(); ++pos) {
        char c = inner[pos];
        if ((c >= '0' && c <= '9') || c == '.') {
            buffer.push_back(c);
        } else if ((c == '-' && buffer.empty()) || ((c == '-' || c == '+') && after_exponent())) {
            buffer.push_back(c);
        } else if ((c == 'e' || c == 'E') && !buffer.empty() &&
                   buffer.find_first_of("eE") == std::string::npos) {
            buffer.push_back(c);
        } else {
            close();
            if (c == ';') pos = skip_comment(inner, pos) - 1;
        }
    }
    close();
    return numbers;
}

std::optional<LispShape> make_shape(std::string_view head, const std::vector<double>& n) {
    LispShape s;
    for (const double v : n) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    if (ascii_iequal(head, "line")) {
        if (n.size() < 4) return std::nullopt;
        s.kind = LispShape::Kind::Line;
        s.a = {n[0], n[1], 0};
        s.b = {n[2], n[3], 0};
    } else if (ascii_iequal(head, "circle")) {
        if (n.size() < 3) return std::nullopt;
        s.kind = LispShape::Kind::Circle;
        s.a = {n[0], n[1], 0};
        s.radius = n[2];
        if (!(s.radius > 0)) return std::nullopt;
    } else if (ascii_iequal(head, "point")) {
        if (n.size() < 2) return std::nullopt;
        s.kind = LispShape::Kind::Point;
        s.a = {n[0], n[1], 0};
    } else {
        if (n.size() < 5) return std::nullopt;
        s.kind = LispShape::Kind::Arc;
        s.a = {n[0], n[1], 0};
        s.radius = n[2];
        if (!(s.radius > 0)) return std::nullopt;
        s.start_angle = n[3] * kDegree;
        s.end_angle = n[4] * kDegree;
    }
    return s;
}

std::size_t min_numbers(std::string_view head) {
    if (ascii_iequal(head, "line")) return 4;
    if (ascii_iequal(head, "circle")) return 3;
    if (ascii_iequal(head, "point")) return 2;
    return 5;
}

bool is_shape_head(std::string_view head) {
    return ascii_iequal(head, "line") || ascii_iequal(head, "circle") ||
           ascii_iequal(head, "point") || ascii_iequal(head, "arc");
}

}  // namespace

ShapeScan scan_shape_forms(std::string_view text) {
    ShapeScan scan;
    std::size_t cursor = 0;
    for (;;) {
        std::size_t open = find_open(text, cursor);
        std::size_t close = open == std::string_view::npos ? open : find_close(text, open);
        if (close == std::string_view::npos) {
            scan.remainder.append(text.substr(cursor));
            return scan;
        }
        std::string_view inner = text.substr(open, close - open + 1);
        while (!inner.empty() && inner.front() == '(') inner.remove_prefix(1);
        while (!inner.empty() && inner.back() == ')') inner.remove_suffix(1);
        std::string_view words = trim_blanks(inner);
        std::size_t end = 0;
        while (end < words.size() && blank_length(words, end) == 0) ++end;
        std::string_view head = words.substr(0, end);

        if (is_shape_head(head)) {
            // The form leaves a blank behind so that its neighbours stay separate tokens.
            scan.remainder.append(text.substr(cursor, open - cursor));
            scan.remainder.push_back(' ');
            const std::vector<double> numbers = collect_numbers(inner);
            if (auto shape = make_shape(head, numbers)) {
                scan.shapes.push_back(*shape);
            } else if (!scan.refused && numbers.size() >= min_numbers(head)) {
                // Enough numbers, but one is not finite or a radius is not positive: the form
                // is refused aloud rather than dropped or drawn with another value.
                scan.refused = std::string(words);
            }
        } else {
            scan.remainder.append(text.substr(cursor, close + 1 - cursor));
        }
        cursor = close + 1;
    }
}

}  // namespace cad::lisp
