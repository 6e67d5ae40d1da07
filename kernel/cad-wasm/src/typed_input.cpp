// Routing of typed command input: numbers with the diameter and "S" prefixes, keywords, and the
// coordinate forms of the command line.
#include "typed_input.h"

#include <cmath>

#include "cad/cmd/command_text.h"

namespace cad::wasm {

using cad::cmd::parse_finite;
using cad::cmd::trim;
using cad::core::Point2D;

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Two finite numbers around one separator, each trimmed.
std::optional<Point2D> pair_at(std::string_view text, std::size_t at, std::size_t width) {
    auto x = parse_finite(trim(text.substr(0, at)));
    auto y = parse_finite(trim(text.substr(at + width)));
    if (!x || !y) return std::nullopt;
    return Point2D{*x, *y};
}

std::optional<Point2D> number_pair(std::string_view text, std::string_view separator) {
    auto at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    if (text.find(separator, at + separator.size()) != std::string_view::npos) return std::nullopt;
    return pair_at(text, at, separator.size());
}

// "x,y", "x，y" or "x y" (the forms the command line accepts as a point).
std::optional<Point2D> coordinate_pair(std::string_view text) {
    if (auto p = number_pair(text, ",")) return p;
    if (auto p = number_pair(text, "\xEF\xBC\x8C")) return p;  // full-width comma
    auto words = cad::cmd::split_words(text);
    if (words.size() == 2) {
        auto x = parse_finite(words[0]);
        auto y = parse_finite(words[1]);
        if (x && y) return Point2D{*x, *y};
    }
    return std::nullopt;
}

// "x,y" or a relative form: coordinates, as opposed to a bare distance.
bool is_explicit_point(std::string_view text) {
    return text.front() == '@' || coordinate_pair(text).has_value();
}

}  // namespace

std::optional<Point2D> typed_point(std::string_view raw, const std::optional<Point2D>& last_point,
                                   const Point2D& pointer) {
    std::string_view text = trim(raw);
    if (text.empty()) return std::nullopt;
    if (text.front() == '@') {
        if (!last_point) return std::nullopt;
        std::string_view rest = trim(text.substr(1));
        if (auto d = coordinate_pair(rest))
            return Point2D{last_point->x + d->x, last_point->y + d->y};
        if (auto polar = number_pair(rest, "<")) {
            double distance = polar->x, angle = polar->y * kDegree;
            return Point2D{last_point->x + distance * std::cos(angle),
                           last_point->y + distance * std::sin(angle)};
        }
        return std::nullopt;
    }
    if (auto p = coordinate_pair(text)) return p;
    if (auto distance = parse_finite(text)) {
        if (!last_point) return std::nullopt;
        double angle = std::atan2(pointer.y - last_point->y, pointer.x - last_point->x);
        return Point2D{last_point->x + *distance * std::cos(angle),
                       last_point->y + *distance * std::sin(angle)};
    }
    return std::nullopt;
}

TypedRoute route_typed_text(std::string_view raw,
                            const std::optional<cad::cmd::CommandPrompt>& prompt,
                            const std::optional<Point2D>& last_point, const Point2D& pointer) {
    TypedRoute route;
    std::string_view text = trim(raw);
    if (text.empty()) {
        route.kind = TypedRoute::Kind::Empty;
        return route;
    }
    bool expects_value = prompt && prompt->expects_value;
    bool requires_input = prompt && prompt->requires_input;
    bool requires_point = prompt && prompt->requires_point;
    bool has_options = prompt && !prompt->options.empty();

    if (expects_value) {
        if (auto n = parse_finite(text)) {
            route.kind = TypedRoute::Kind::Number;
            route.number = *n;
            return route;
        }
        char first = text.front();
        if (text.size() > 1) {
            auto n = parse_finite(text.substr(1));
            if (n && (first == 'D' || first == 'd')) {
                route.kind = TypedRoute::Kind::Number;
                route.number = *n / 2.0;
                return route;
            }
            if (n && (first == 'S' || first == 's')) {
                route.kind = TypedRoute::Kind::Text;
                route.text = "S" + cad::cmd::number_text(*n);
                return route;
            }
        }
    }
    if (requires_input && !requires_point) {
        route.kind = TypedRoute::Kind::Text;
        route.text = std::string(text);
        return route;
    }
    // Typed coordinates answer a point prompt even when it also offers keywords; otherwise the
    // first point of ARC or the centre of a DONUT could never be typed. A bare number is a
    // distance from the last point (LINE's next point while it offers C and U).
    if (requires_point && has_options && (is_explicit_point(text) || last_point)) {
        if (auto p = typed_point(text, last_point, pointer)) {
            route.kind = TypedRoute::Kind::Point;
            route.point = *p;
            return route;
        }
    }
    if (has_options) {
        route.kind = TypedRoute::Kind::Text;
        route.text = std::string(text);
        return route;
    }
    if (auto p = typed_point(text, last_point, pointer)) {
        route.kind = TypedRoute::Kind::Point;
        route.point = *p;
        return route;
    }
    if (requires_input) {
        route.kind = TypedRoute::Kind::Text;
        route.text = std::string(text);
        return route;
    }
    route.kind = TypedRoute::Kind::Unsupported;
    return route;
}

}  // namespace cad::wasm
