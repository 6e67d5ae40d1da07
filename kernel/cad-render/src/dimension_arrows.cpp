// The arrowhead shapes of dimensions and leaders, drawn about their tip, and the names of the
// blocks a dimension's two ends take.
#include "dimension_arrows.h"
#include "cad/geom/primitives.h"

#include <cctype>
#include <cmath>
#include <numbers>

namespace cad::render {

namespace {

using geom::kPi;

// Half the opening of the closed and open arrowheads, as a share of their length.
constexpr double kHalfOpening = 1.0 / 6.0;
// The width of an architectural tick, as a share of its size.
constexpr double kTickWidth = 0.15;
// A disc is an inscribed polygon, so its flat sides fall short of the true circle by at most 1 -
// cos(pi/16) of the radius, about 2 percent. Each side costs one triangle in fills.
constexpr int kDiscSides = 16;

struct NamedKind {
    std::string_view name;
    ArrowKind kind;
};

// Names stand here in upper case and without the leading underscore. same_name folds only the name
// being looked up, so an entry with a lower-case letter would never match.
constexpr NamedKind kNames[] = {
    {"CLOSEDFILLED", ArrowKind::ClosedFilled},
    {"CLOSED", ArrowKind::Closed},
    {"CLOSEDBLANK", ArrowKind::ClosedBlank},
    {"OPEN", ArrowKind::Open},
    {"OPEN30", ArrowKind::Open30},
    {"OPEN90", ArrowKind::Open90},
    {"OBLIQUE", ArrowKind::Oblique},
    {"ARCHTICK", ArrowKind::ArchTick},
    {"DOT", ArrowKind::Dot},
    {"DOTSMALL", ArrowKind::DotSmall},
    {"DOTBLANK", ArrowKind::DotBlank},
    {"SMALL", ArrowKind::Small},
    {"ORIGIN", ArrowKind::Origin},
    {"ORIGIN2", ArrowKind::Origin2},
    {"BOXFILLED", ArrowKind::BoxFilled},
    {"BOXBLANK", ArrowKind::BoxBlank},
    {"DATUMFILLED", ArrowKind::DatumFilled},
    {"DATUMBLANK", ArrowKind::DatumBlank},
    {"INTEGRAL", ArrowKind::Integral},
    {"NONE", ArrowKind::None},
};

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast comes first because std::toupper is undefined for a negative char other than
        // EOF, which a non-ASCII byte can be.
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return true;
}

// Builds a shape in the arrow's own frame (tip at the origin, pointing along +x, length 1) and
// places it on the drawing.
class Frame {
public:
    // The direction u must have length 1, because at() would otherwise scale the shape by it as
    // well; arrowhead divides by the length before building the frame.
    Frame(ArrowPoint tip, ArrowPoint u, double size) : tip_(tip), u_(u), size_(size) {}

    // Turns the point by u, scales it by the size, then moves it to the tip. With tip (10, 5), u
    // (0, 1) and size 2, the point (-1, 0) lands on (10, 3), two units behind the tip.
    ArrowPoint at(double x, double y) const {
        return {tip_.x + size_ * (x * u_.x - y * u_.y), tip_.y + size_ * (x * u_.y + y * u_.x)};
    }
    void line(ArrowShape& s, double x1, double y1, double x2, double y2) const {
        s.lines.push_back({at(x1, y1), at(x2, y2)});
    }
    void fill(ArrowShape& s, double x1, double y1, double x2, double y2, double x3,
              double y3) const {
        s.fills.push_back({at(x1, y1), at(x2, y2), at(x3, y3)});
    }
    // Starting from the last point makes the first segment the closing one, so n points give n
    // segments. The list must not be empty.
    void outline(ArrowShape& s, std::initializer_list<ArrowPoint> pts) const {
        const ArrowPoint* prev = std::prev(pts.end());
        for (const ArrowPoint& p : pts) {
            line(s, prev->x, prev->y, p.x, p.y);
            prev = &p;
        }
    }
    // The frame only turns and scales evenly, so an arc stays circular and both angles shift by
    // the same turn. They are not brought back into 0 to 2 pi, which keeps a full circle's span
    // intact.
    void arc(ArrowShape& s, double cx, double cy, double r, double a0, double a1) const {
        const double turn = std::atan2(u_.y, u_.x);
        s.arcs.push_back({at(cx, cy), r * size_, a0 + turn, a1 + turn});
    }
    void disc(ArrowShape& s, double r) const {
        for (int i = 0; i < kDiscSides; ++i) {
            const double a0 = 2 * kPi * i / kDiscSides, a1 = 2 * kPi * (i + 1) / kDiscSides;
            fill(s, 0, 0, r * std::cos(a0), r * std::sin(a0), r * std::cos(a1), r * std::sin(a1));
        }
    }

private:
    ArrowPoint tip_, u_;
    double size_;
};

}  // namespace

// The empty test must come before front(). A name of just "_" is empty only after the prefix is
// removed, so it matches no entry and gives nullopt rather than ClosedFilled.
std::optional<ArrowKind> standard_arrow(std::string_view name) {
    if (name.empty()) return ArrowKind::ClosedFilled;
    if (name.front() == '_') name.remove_prefix(1);
    for (const NamedKind& n : kNames) {
        if (same_name(name, n.name)) return n.kind;
    }
    return std::nullopt;
}

ArrowShape arrowhead(ArrowKind kind, ArrowPoint tip, ArrowPoint dir, double size) {
    ArrowShape s;
    const double l = std::hypot(dir.x, dir.y);
    // The negated comparisons also catch NaN, which fails every ordered comparison, and a negative
    // size. The shape returned is then empty.
    if (!(l > 1e-12) || !(size > 1e-12) || !std::isfinite(size)) return s;
    const Frame f(tip, {dir.x / l, dir.y / l}, size);
    const double h = kHalfOpening;
    switch (kind) {
        case ArrowKind::ClosedFilled:
            f.fill(s, 0, 0, -1, h, -1, -h);
            break;
        case ArrowKind::Closed:
            f.outline(s, {{0, 0}, {-1, h}, {-1, -h}});
            f.line(s, -1, 0, 0, 0);
            break;
        case ArrowKind::ClosedBlank:
            f.outline(s, {{0, 0}, {-1, h}, {-1, -h}});
            break;
        case ArrowKind::Open:
        case ArrowKind::Open30:
        case ArrowKind::Open90: {
            // Half the width at one length behind the tip is the tangent of half the opening: tan
            // 15 degrees, about 0.268, for Open30, and tan 45 degrees, which is 1, for Open90.
            const double w = kind == ArrowKind::Open     ? h
                             : kind == ArrowKind::Open30 ? std::tan(kPi / 12)
                                                         : 1.0;
            f.line(s, -1, w, 0, 0);
            f.line(s, 0, 0, -1, -w);
            break;
        }
        case ArrowKind::Oblique:
            f.line(s, -0.5, -0.5, 0.5, 0.5);
            break;
        case ArrowKind::ArchTick: {
            // A stroke across the line at 45 degrees, drawn with its width.
            const double d = kTickWidth / 2 / std::numbers::sqrt2;
            // Shifting the stroke's ends by (-d, d) and (d, -d) moves them square to the diagonal
            // by d times the root of 2, or 0.075, half the width. Both triangles share the edge
            // from the first corner to the opposite one, so they fill the rectangle without a gap.
            f.fill(s, -0.5 - d, -0.5 + d, -0.5 + d, -0.5 - d, 0.5 + d, 0.5 - d);
            f.fill(s, -0.5 - d, -0.5 + d, 0.5 + d, 0.5 - d, 0.5 - d, 0.5 + d);
            break;
        }
        case ArrowKind::Dot:
            f.disc(s, 0.5);
            break;
        case ArrowKind::DotSmall:
            f.disc(s, 0.125);
            break;
        case ArrowKind::DotBlank:
        case ArrowKind::Origin:
            f.arc(s, 0, 0, 0.5, 0, 2 * kPi);
            break;
        case ArrowKind::Small:
            f.arc(s, 0, 0, 0.25, 0, 2 * kPi);
            break;
        case ArrowKind::Origin2:
            f.arc(s, 0, 0, 0.5, 0, 2 * kPi);
            f.arc(s, 0, 0, 0.25, 0, 2 * kPi);
            break;
        case ArrowKind::BoxFilled:
            f.fill(s, -0.5, -0.5, 0.5, -0.5, 0.5, 0.5);
            f.fill(s, -0.5, -0.5, 0.5, 0.5, -0.5, 0.5);
            break;
        case ArrowKind::BoxBlank:
            f.outline(s, {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
            break;
        case ArrowKind::DatumFilled:
            // The base lies across the tip and the apex points back along the line, the reverse of
            // the closed arrowheads.
            f.fill(s, 0, 0.5, 0, -0.5, -1, 0);
            break;
        case ArrowKind::DatumBlank:
            f.outline(s, {{0, 0.5}, {0, -0.5}, {-1, 0}});
            break;
        case ArrowKind::Integral:
            // Two quarter turns meeting at the tip, across the line like an integral sign.
            f.arc(s, -0.5, 0, 0.5, 0, kPi / 2);
            // Both arcs start at the tip: the first runs to (-0.5, 0.5), this one to (0.5, -0.5).
            f.arc(s, 0.5, 0, 0.5, kPi, 3 * kPi / 2);
            break;
        case ArrowKind::None:
            break;
    }
    return s;
}

DimensionArrowNames dimension_arrow_names(const core::DimensionEntity& d,
                                          const core::DimStyle* style) {
    // With no style or no DIMBLK the name is empty, which standard_arrow reads as closed filled.
    const std::string blk = style ? style->dimblk.value_or("") : "";
    bool separate = false;
    if (d.overrides) {
        const auto it = d.overrides->values.find("DIMSAH");
        // NaN compares unequal to 0, so without the finite test it would count as set.
        separate = it != d.overrides->values.end() && std::isfinite(it->second) && it->second != 0;
    }
    DimensionArrowNames names{blk, blk};
    // With DIMSAH 1, DIMBLK "_DOT" and DIMBLK1 "_OPEN", the ends become "_OPEN" and "_DOT"; with
    // DIMSAH 0 or absent, both stay "_DOT".
    if (separate && style && style->dimblk1 && !style->dimblk1->empty()) {
        names.first = *style->dimblk1;
    }
    return names;
}

}  // namespace cad::render
