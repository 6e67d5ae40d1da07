// The SVG plot: places the collected primitives on the paper of the current layout's page setup
// (drawing y up becomes paper y down) and writes one element per primitive, strokes in
// millimetres, dashes from the linetypes, viewport contents clipped to their windows.
#include "cad/render/svg_plot.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/core/layout.h"
#include "cad/core/utf8.h"
#include "plot_primitives.h"

namespace cad::render {

using namespace cad::core;
using plot::Primitive;
using plot::Pt;

namespace {

// A tenth of a micrometre is far below any plotter's step and keeps the numbers short.
void number(std::string& out, double v) {
    // Four decimals are kept, so 12.34567 is written as 12.3457.
    double r = std::round(v * 1e4) / 1e4;
    if (r == 0) r = 0;  // no "-0"
    // SVG has no spelling for NaN or infinity, so they are written as 0. A value so large that the
    // multiplication by 1e4 overflows ends here too.
    if (!std::isfinite(r)) r = 0;
    fmt::format_to(std::back_inserter(out), "{}", r);
}

// Gives 0 to 15, or -1 for any other character; plot_text_content uses the -1 to reject a
// malformed code point escape and leave it in the text as written.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Text and attribute values escaped for XML: drawing text can never become markup.
void escaped(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') break;
                // Bytes of multi-byte UTF-8 characters arrive here as well; the cast to unsigned
                // above keeps them from comparing as negative and being dropped as control
                // characters. A line feed is dropped, since a Text primitive holds one line.
                out.push_back(c);
        }
    }
}

// Maps plotted space, y up, to paper millimetres measured from the upper left corner, y down. The
// box corner (min_x, min_y) lands x0 to the right of the sheet's left edge and y0 above its bottom
// edge, and s is millimetres per plotted unit. With s 2, x0 and y0 10, a zero minimum and paper_h
// 297, the point (5, 20) goes to x = 10 + 10 = 20 and y = 297 - (10 + 40) = 247.
struct Placement {
    double s = 1, x0 = 0, y0 = 0, min_x = 0, min_y = 0, paper_h = 0;
    Pt at(Pt p) const { return {x0 + s * (p.x - min_x), paper_h - (y0 + s * (p.y - min_y))}; }
};

// Starts inside out, so that the first finite point sets all four sides. A box holding a single
// point has zero size but is not empty, and plot_to_svg reports the two cases separately.
struct Box {
    double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
    void add(Pt p) {
        // One infinite coordinate would stretch the box without limit and bring the fitted scale
        // down to 0, so such a point is left out whole.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        lx = std::min(lx, p.x), ly = std::min(ly, p.y);
        hx = std::max(hx, p.x), hy = std::max(hy, p.y);
    }
    bool empty() const { return lx > hx; }
};

// The box of what plots: the primitives themselves, a viewport's contents only as far as its
// window reaches, rays and construction lines only when nothing else has a size.
Box plotted_extents(const std::vector<Primitive>& prims,
                    const std::vector<plot::ClipWindow>& clips) {
    Box box;
    // Each window counts with its full rectangle, also when an outline cuts it smaller.
    for (const plot::ClipWindow& c : clips) box.add(c.lo), box.add(c.hi);
    for (const Primitive& p : prims) {
        // Clipped primitives are skipped because their window already stands for them above;
        // counting them would let model geometry outside the window shrink the plot.
        if (!p.bounded || p.clip >= 0) continue;
        switch (p.kind) {
            case Primitive::Kind::Path: {
                box.add(p.start);
                Pt from = p.start;
                for (const plot::Segment& seg : p.segments) {
                    box.add(seg.to);
                    if (seg.radius > 0) {
                        // The bulge of an arc of at most a half turn lies within its radius of
                        // the chord's middle on the side it turns to.
                        const Pt m{(from.x + seg.to.x) / 2, (from.y + seg.to.y) / 2};
                        const double dx = seg.to.x - from.x, dy = seg.to.y - from.y;
                        const double len = std::hypot(dx, dy);
                        // A chord of no length has no direction, and the division by len below
                        // would give NaN.
                        if (len > 0) {
                            // The sag is the height of the arc over its chord: radius 5 and chord
                            // 8 give 5 - sqrt(25 - 16) = 2. Rounding can leave half the chord a
                            // hair longer than the radius, and the max with 0 keeps the root from
                            // becoming NaN then.
                            const double sag =
                                seg.radius -
                                std::sqrt(std::max(0.0, seg.radius * seg.radius - len * len / 4));
                            const double side = seg.ccw ? 1 : -1;
                            // Steps from the chord's middle at a right angle to it, to the right
                            // of the direction of travel for a counter-clockwise arc. From (10, 0)
                            // to (-10, 0) with radius 10 the sag is 10, dx / len is -1, and the
                            // point added is (0, 10), the top of the half circle.
                            box.add({m.x + side * dy / len * sag, m.y - side * dx / len * sag});
                        }
                    }
                    from = seg.to;
                }
                break;
            }
            case Primitive::Kind::Circle:
                box.add({p.center.x - p.radius, p.center.y - p.radius});
                box.add({p.center.x + p.radius, p.center.y + p.radius});
                break;
            case Primitive::Kind::Fill:
                for (const auto& l : p.loops)
                    for (const Pt& q : l) box.add(q);
                break;
            case Primitive::Kind::Text: {
                // A line of text is about 0.7 heights wide per character.
                std::size_t chars = 0;
                // Counts characters, not bytes: UTF-8 continuation bytes have the top bits 10 and
                // are passed over, so two Chinese characters of three bytes each count as 2.
                for (unsigned char c : p.text) chars += (c & 0xC0) != 0x80;
                const double w = 0.7 * p.height * static_cast<double>(chars);
                // Moves the text box along the baseline to suit the anchor: four characters of
                // height 10 are taken as 28 wide, and a middle anchor starts them at -14.
                const double shift = p.anchor == 1 ? -w / 2 : p.anchor == 2 ? -w : 0;
                const double c = std::cos(p.rotation), s = std::sin(p.rotation);
                for (const Pt& q : {Pt{shift, 0}, Pt{shift + w, 0}, Pt{shift, p.height},
                                    Pt{shift + w, p.height}}) {
                    // The corners are relative to the anchor, so they are turned about it first
                    // and moved to its place afterwards.
                    box.add({p.start.x + q.x * c - q.y * s, p.start.y + q.x * s + q.y * c});
                }
                break;
            }
        }
    }
    // Only unbounded paths can be left to give a size here. Without this pass a drawing of nothing
    // but construction lines would be reported as empty.
    if (box.empty()) {
        for (const Primitive& p : prims) {
            if (p.kind != Primitive::Kind::Path) continue;
            box.add(p.start);
            for (const plot::Segment& seg : p.segments) box.add(seg.to);
        }
    }
    return box;
}

// Cuts a placed segment to the paper (Liang-Barsky); false when nothing of it is left.
bool clip_to(Pt& a, Pt& b, double w, double h) {
    // The part kept runs from t0 to t1 along a to b. Each paper edge allows the t for which t * p
    // <= q; a negative p means the line enters there and raises t0, a positive one means it leaves
    // and lowers t1. On paper 200 by 100, (-100, 50) to (300, 50) gives t0 = 0.25 and t1 = 0.75,
    // thus (0, 50) to (200, 50).
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x, w - a.x, a.y, h - a.y};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this edge: it lies wholly outside when q is negative, and
        // otherwise the edge sets no limit. Dividing by p is not possible here.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
    }
    if (t0 > t1) return false;
    // Both new ends are computed from the old start, which the next line overwrites.
    const Pt a0 = a;
    a = {a0.x + t0 * dx, a0.y + t0 * dy};
    b = {a0.x + t1 * dx, a0.y + t1 * dy};
    return true;
}

// Appends the SVG element of one primitive at a time to a string it does not own. The string and
// the placement are held by reference, so both must outlive the writer, and the placement must be
// complete before the first primitive is written.
class Writer {
public:
    Writer(std::string& out, const Placement& place) : out_(out), pl_(place) {}

    void stroke_attrs(const plot::Stroke& st) {
        out_ += " stroke=\"rgb(0,0,0)\"";
        // The width is already in millimetres on paper and is not scaled, unlike the dashes below,
        // which are in plotted-space units and are multiplied by the placement's scale.
        attr("stroke-width", st.width_mm);
        if (st.dashes.empty()) return;
        // Patterns shorter than the pen's own width plot as the solid line they look like.
        double total = 0;
        // The limit is twice the stroke width: dashes 0.5 and -0.25 at scale 0.5 add up to 0.375
        // mm, which is under 0.5 mm for a 0.25 mm stroke, so no dash array is written.
        for (double d : st.dashes) total += std::abs(d) * pl_.s;
        if (total < st.width_mm * 2) return;
        out_ += " stroke-dasharray=\"";
        bool first = true;
        // A pattern that opens with a gap starts with a dash of no length.
        if (st.dashes.front() < 0) {
            out_ += "0";
            first = false;
        }
        // SVG reads the list as dash and gap in turn, so the position tells them apart and the
        // sign is dropped: 5 and -2 at scale 2 become 10,4.
        for (double d : st.dashes) {
            if (!first) out_ += ',';
            first = false;
            number(out_, std::abs(d) * pl_.s);
        }
        out_ += '"';
        // A dot is a dash of length 0, which shows only when the stroke has caps that reach beyond
        // its ends.
        if (st.round_caps) out_ += " stroke-linecap=\"round\"";
    }

    void path_data(const Primitive& p) {
        const Pt a = pl_.at(p.start);
        out_ += "M ";
        point(a);
        for (const plot::Segment& seg : p.segments) {
            const Pt b = pl_.at(seg.to);
            if (seg.radius > 0) {
                // The arc command takes two radii, an axis rotation, the large-arc flag, the sweep
                // flag and the end point. The large-arc flag is fixed at 0 because a segment turns
                // at most half a circle; a longer arc has to come as several segments.
                out_ += " A ";
                number(out_, seg.radius * pl_.s);
                out_ += ' ';
                number(out_, seg.radius * pl_.s);
                // Paper y runs down: a counter-clockwise turn in the drawing is a negative-angle
                // sweep in SVG terms.
                out_ += seg.ccw ? " 0 0 0 " : " 0 0 1 ";
            } else {
                out_ += " L ";
            }
            point(b);
        }
        if (p.closed) out_ += " Z";
    }

    void primitive(const Primitive& p, double paper_w, double paper_h) {
        switch (p.kind) {
            case Primitive::Kind::Path: {
                const bool straight = p.segments.size() == 1 && p.segments[0].radius == 0;
                if (straight && !p.closed) {
                    Pt a = pl_.at(p.start), b = pl_.at(p.segments[0].to);
                    // Rays and construction lines may end far off the sheet, so they are cut to it
                    // after placement, in paper millimetres; one that misses the paper writes no
                    // element.
                    if (!p.bounded && !clip_to(a, b, paper_w, paper_h)) return;
                    out_ += "<line";
                    attr("x1", a.x);
                    attr("y1", a.y);
                    attr("x2", b.x);
                    attr("y2", b.y);
                    stroke_attrs(p.stroke);
                    out_ += "/>\n";
                    return;
                }
                out_ += "<path d=\"";
                path_data(p);
                out_ += '"';
                stroke_attrs(p.stroke);
                out_ += " fill=\"none\"/>\n";
                return;
            }
            case Primitive::Kind::Circle: {
                const Pt c = pl_.at(p.center);
                out_ += "<circle";
                attr("cx", c.x);
                attr("cy", c.y);
                attr("r", p.radius * pl_.s);
                stroke_attrs(p.stroke);
                out_ += " fill=\"none\"/>\n";
                return;
            }
            case Primitive::Kind::Fill: {
                out_ += "<path d=\"";
                // All loops go into one path element, since the even-odd rule works only within a
                // path: a square inside another leaves a ring. Separate elements would fill the
                // hole.
                for (const auto& loop : p.loops) {
                    if (loop.empty()) continue;
                    if (&loop != &p.loops.front()) out_ += ' ';
                    out_ += "M ";
                    point(pl_.at(loop[0]));
                    for (std::size_t i = 1; i < loop.size(); ++i) {
                        out_ += " L ";
                        point(pl_.at(loop[i]));
                    }
                    out_ += " Z";
                }
                // A white fill hides what was written before it, so it depends on the primitives
                // being written in drawing order.
                out_ += p.white ? "\" fill=\"rgb(255,255,255)\"" : "\" fill=\"rgb(0,0,0)\"";
                out_ += " fill-rule=\"evenodd\" stroke=\"none\"/>\n";
                return;
            }
            case Primitive::Kind::Text: {
                const Pt a = pl_.at(p.start);
                out_ += "<text";
                attr("x", a.x);
                attr("y", a.y);
                attr("font-size", p.height * pl_.s);
                // The drawing's face as the screen sets it, Chinese in the CJK face after it;
                // without a family the viewer's default serif face was used.
                out_ +=
                    " font-family=\"'Liberation Sans', Arial, 'Noto Sans CJK SC', "
                    "'Droid Sans Fallback', sans-serif\"";
                out_ += " fill=\"rgb(0,0,0)\"";
                if (p.anchor == 1) out_ += " text-anchor=\"middle\"";
                if (p.anchor == 2) out_ += " text-anchor=\"end\"";
                const double deg = p.rotation * 180 / std::numbers::pi;
                // Whole turns count as no rotation: 720 degrees leaves a remainder of 0 and the
                // transform is left out.
                if (std::abs(std::remainder(deg, 360.0)) > 1e-9) {
                    // Counter-clockwise on paper is a negative rotation in SVG.
                    out_ += " transform=\"rotate(";
                    number(out_, -deg);
                    out_ += ' ';
                    // The centre of rotation is the placed anchor, the same point as x and y
                    // above; without it the text would turn about the corner of the sheet.
                    point(a);
                    out_ += ")\"";
                }
                out_ += '>';
                escaped(out_, p.text);
                out_ += "</text>\n";
                return;
            }
        }
    }

private:
    // ` name="value"` with the value as a plot number.
    void attr(const char* name, double value) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        number(out_, value);
        out_ += '"';
    }

    void point(Pt p) {
        number(out_, p.x);
        out_ += ' ';
        number(out_, p.y);
    }

    std::string& out_;
    const Placement& pl_;
};

}  // namespace

// Turns the codes in a drawing's text into plain UTF-8 in one pass from left to right. Each
// recognised code appends its result, moves i past itself and continues; what no branch accepts is
// copied byte by byte at the end of the loop. Code point escapes and the double percent codes are
// read in both modes, the other backslash codes and braces only when multiline is set.
std::string plot_text_content(std::string_view text, bool multiline) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto lower = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    while (i < n) {
        const char c = text[i];
        // Seven characters must remain: the backslash, the U, the plus and four hex digits.
        // \U+00B0 builds cp as 0, 0, 11, 176 and gives the degree sign.
        if (c == '\\' && i + 6 < n + 0 && (text[i + 1] == 'U' || text[i + 1] == 'u') &&
            text[i + 2] == '+') {
            std::uint32_t cp = 0;
            bool ok = i + 7 <= n;
            for (std::size_t k = 0; ok && k < 4; ++k) {
                const int d = hex_digit(text[i + 3 + k]);
                if (d < 0)
                    ok = false;
                else
                    cp = cp * 16 + static_cast<std::uint32_t>(d);
            }
            // Surrogates are not characters and have no valid UTF-8 form, so an escape naming one
            // stays in the text as written.
            if (ok && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                core::append_utf8(out, static_cast<char32_t>(cp));
                i += 7;
                continue;
            }
        }
        if (c == '%' && i + 2 < n && text[i + 1] == '%') {
            const char code = lower(text[i + 2]);
            const char* sub = nullptr;
            if (code == 'c')
                sub = "\u2300";
            else if (code == 'd')
                sub = "\u00B0";
            else if (code == 'p')
                sub = "\u00B1";
            else if (code == '%')
                sub = "%";
            else if (code == 'o' || code == 'u')
                sub = "";
            // A null sub means that the letter is none of the codes above, and the form with three
            // digits is tried next.
            if (sub) {
                out += sub;
                i += 3;
                continue;
            }
            // Three decimal digits name a character by its number: %%065 gives 0 + 60 + 5 = 65,
            // the letter A. For 000 or a number above 255 the text stays as it is.
            if (i + 4 < n + 0 && std::isdigit(static_cast<unsigned char>(text[i + 2])) &&
                std::isdigit(static_cast<unsigned char>(text[i + 3])) &&
                std::isdigit(static_cast<unsigned char>(text[i + 4]))) {
                const int v =
                    (text[i + 2] - '0') * 100 + (text[i + 3] - '0') * 10 + (text[i + 4] - '0');
                if (v >= 1 && v <= 255) {
                    core::append_utf8(out, static_cast<char32_t>(v));
                    i += 5;
                    continue;
                }
            }
        }
        if (multiline && c == '\\' && i + 1 < n) {
            const char code = text[i + 1];
            // A continue in this switch goes on with the while loop, whereas the break of the
            // default case leaves only the switch, so an unknown code keeps its backslash and
            // letter.
            switch (code) {
                case 'P':
                    out.push_back('\n');
                    i += 2;
                    continue;
                case '\\':
                case '{':
                case '}':
                    // Taken before the test for bare braces below, so an escaped brace is kept
                    // while a grouping brace disappears.
                    out.push_back(code);
                    i += 2;
                    continue;
                case '~':
                    out += "\u00A0";
                    i += 2;
                    continue;
                case 'L':
                case 'l':
                case 'O':
                case 'o':
                case 'K':
                case 'k':
                    i += 2;
                    continue;
                case 'S': {
                    // Stacked text a^b, a/b or a#b reads as a/b.
                    const std::size_t end = text.find(';', i + 2);
                    const std::string_view body =
                        text.substr(i + 2, (end == std::string_view::npos ? n : end) - i - 2);
                    for (char b : body) out.push_back(b == '^' || b == '#' ? '/' : b);
                    // Without a closing semicolon the stack takes the rest of the text, and the
                    // loop ends.
                    i = end == std::string_view::npos ? n : end + 1;
                    continue;
                }
                case 'A':
                case 'C':
                case 'c':
                case 'F':
                case 'f':
                case 'H':
                case 'h':
                case 'Q':
                case 'q':
                case 'T':
                case 't':
                case 'W':
                case 'w':
                case 'p': {
                    const std::size_t end = text.find(';', i + 2);
                    // The argument up to the semicolon is formatting and is dropped with the code:
                    // \H2.5;Text leaves Text. If the semicolon is missing, everything after the
                    // code is dropped.
                    i = end == std::string_view::npos ? n : end + 1;
                    continue;
                }
                default:
                    break;
            }
        }
        if (multiline && (c == '{' || c == '}')) {
            ++i;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// Collects the current layout, measures it, works out the placement and only then writes, because
// every coordinate depends on the extents of the whole drawing. A drawing or page setup that
// cannot be plotted returns no SVG but a message, before any output is built.
SvgPlot plot_to_svg(const Document& doc) {
    const PageSetup& setup = current_layout(doc.layouts).page_setup;
    plot::Collector collector(doc);
    collector.collect_current_layout();
    // Refers to the collector's own list, so the collector has to live until the last primitive is
    // written.
    const std::vector<Primitive>& prims = collector.primitives();

    const Box box = plotted_extents(prims, collector.clips());
    if (box.empty()) return {std::nullopt, "drawing is empty"};
    double W = setup.paper_size.width(), H = setup.paper_size.height();
    // Only the sheet is turned: 210 by 297 becomes 297 by 210, and the margins are then taken from
    // the sides of the turned sheet.
    if (setup.orientation == Orientation::Landscape) std::swap(W, H);
    const double pw = W - setup.left - setup.right, ph = H - setup.top - setup.bottom;
    // Written as a negated comparison so that a NaN size or margin is rejected too.
    if (!(pw > 0) || !(ph > 0))
        return {std::nullopt, "page setup error: margins exceed paper size"};
    const double ew = box.hx - box.lx, eh = box.hy - box.ly;
    // A drawing that is one horizontal or vertical line still has a size to plot; only a
    // drawing that is a single point has none.
    if (!(ew > 0) && !(eh > 0)) return {std::nullopt, "page setup error: drawing is empty"};

    Placement pl;
    if (setup.plot_to_fit) {
        // An axis without extent sets no limit, and the check above ensures that at least one axis
        // has some. A box of 100 by 50 on a printable area of 190 by 277 allows 1.9 and 5.54, and
        // the smaller one fits both ways.
        const double sx = ew > 0 ? pw / ew : INFINITY, sy = eh > 0 ? ph / eh : INFINITY;
        pl.s = std::min(sx, sy);
    } else {
        // A zero or negative scale would collapse or mirror the drawing, so it is raised to a tiny
        // positive one. NaN needs its own test because std::max would return it.
        pl.s = std::isnan(setup.plot_scale) ? 1e-12 : std::max(setup.plot_scale, 1e-12);
    }
    if (setup.plot_centered) {
        // Half of the room left over goes on each side. A drawing larger than the printable area
        // makes this negative and runs over equally on both sides.
        pl.x0 = setup.left + (pw - ew * pl.s) / 2;
        pl.y0 = setup.bottom + (ph - eh * pl.s) / 2;
    } else {
        // The offset is measured from the lower left corner of the sheet; the margins play no part
        // in it.
        pl.x0 = setup.plot_offset_x;
        pl.y0 = setup.plot_offset_y;
    }
    pl.min_x = box.lx;
    pl.min_y = box.ly;
    pl.paper_h = H;

    std::string out;
    out.reserve(256 + prims.size() * 96);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    number(out, W);
    out += "mm\" height=\"";
    number(out, H);
    // The view box has the same numbers as the size in millimetres, which makes one user unit one
    // millimetre. Stroke widths, font sizes and coordinates are written without units on that
    // basis.
    out += "mm\" viewBox=\"0 0 ";
    number(out, W);
    out += ' ';
    number(out, H);
    out += "\">\n";
    const auto& clips = collector.clips();
    if (!clips.empty()) {
        out += "<defs>\n";
        for (std::size_t i = 0; i < clips.size(); ++i) {
            if (!clips[i].outline.empty()) {
                // The number in the id is the window's index, the same value that a primitive
                // holds in clip and that the groups below refer to.
                out += fmt::format("<clipPath id=\"vp{}\"><path d=\"", i);
                for (const Pt& q : clips[i].outline) {
                    out += &q == &clips[i].outline.front() ? "M " : " L ";
                    const Pt at = pl.at(q);
                    number(out, at.x);
                    out += ' ';
                    number(out, at.y);
                }
                out += " Z\"/></clipPath>\n";
                continue;
            }
            const Pt a = pl.at(clips[i].lo), b = pl.at(clips[i].hi);
            out += fmt::format("<clipPath id=\"vp{}\"><rect x=\"", i);
            // The flip of y puts lo below hi on paper, while a rect wants its upper left corner
            // and a size that is not negative, hence the minimum and the absolute difference.
            number(out, std::min(a.x, b.x));
            out += "\" y=\"";
            number(out, std::min(a.y, b.y));
            out += "\" width=\"";
            number(out, std::abs(b.x - a.x));
            out += "\" height=\"";
            number(out, std::abs(b.y - a.y));
            out += "\"/></clipPath>\n";
        }
        out += "</defs>\n";
    }
    Writer w(out, pl);
    int open_clip = -1;
    for (const Primitive& p : prims) {
        // Neighbouring primitives with the same window share one group, and a change closes it and
        // opens the next. Clips -1, 0, 0, -1 give one group around the middle two. Gathering all
        // primitives of a window into one group instead would change the drawing order.
        if (p.clip != open_clip) {
            if (open_clip >= 0) out += "</g>\n";
            if (p.clip >= 0) out += fmt::format("<g clip-path=\"url(#vp{})\">\n", p.clip);
            open_clip = p.clip;
        }
        w.primitive(p, W, H);
    }
    // The loop closes a group only when the window changes, so one still open after the last
    // primitive is closed here.
    if (open_clip >= 0) out += "</g>\n";
    out += "</svg>\n";
    // The last value tells the caller that some block reference was plotted only in part, although
    // the SVG itself is complete.
    return {std::move(out), {}, collector.expansion_cut()};
}

}  // namespace cad::render
