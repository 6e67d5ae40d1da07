// Tables and feature control frames broken into lines and texts for the plot.
#include "plot_annotation.h"

#include <cmath>
#include <string_view>

#include "cad/core/utf8.h"
#include "cad/render/svg_plot.h"

namespace cad::render::plot {

using namespace cad::core;

namespace {

// The letters of the geometric-tolerance symbol font and the characters that show them.
std::string_view gdt_symbol(char letter) {
    // Setting bit 0x20 folds capitals to small letters, so both cases share a symbol.
    switch (letter | 0x20) {
        case 'a':
            return "\u2220";
        case 'b':
            return "\u27c2";
        case 'c':
            return "\u23e5";
        case 'd':
            return "\u2313";
        case 'e':
            return "\u25cb";
        case 'f':
            return "\u2225";
        case 'g':
            return "\u2298";
        case 'h':
            return "\u2197";
        case 'i':
            return "\u2261";
        case 'j':
            return "\u2295";
        case 'k':
            return "\u2312";
        case 'l':
            return "\u24c1";
        case 'm':
            return "\u24c2";
        case 'n':
            return "\u2300";
        case 'p':
            return "\u24c5";
        case 'r':
            return "\u25ce";
        case 's':
            return "\u24c8";
        case 't':
            return "\u21d7";
        case 'u':
            return "\u2014";
        default:
            // An empty result tells tolerance_box to keep the character itself, as for digits.
            return {};
    }
}

// Cuts at `a` or `b` and keeps empty parts, so the result has at least one element. Both
// separators must have the same length, because the step is a.size() for either.
std::vector<std::string> split(std::string_view s, std::string_view a, std::string_view b) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < s.size();) {
        const std::string_view rest = s.substr(i);
        // Every text starts with an empty string, so an unused `b` has to be ruled out first.
        if (rest.starts_with(a) || (!b.empty() && rest.starts_with(b))) {
            out.emplace_back();
            i += a.size();
            continue;
        }
        out.back().push_back(s[i++]);
    }
    return out;
}

std::string trim(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    // A text of blanks only becomes empty, which tolerance_pieces draws as a box without text.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One box: "{\Fgdt;x}" groups become their symbols, the other codes are decoded or dropped.
std::string tolerance_box(const std::string& box) {
    std::string out;
    for (std::size_t i = 0; i < box.size();) {
        if (box[i] == '{' && i + 2 < box.size() && box[i + 1] == '\\' &&
            (box[i + 2] == 'F' || box[i + 2] == 'f')) {
            const std::size_t semi = box.find(';', i);
            const std::size_t close = box.find('}', i);
            // The semicolon has to lie inside this group; otherwise the brace is copied like any
            // other character.
            if (semi != std::string::npos && close != std::string::npos && semi < close) {
                // The name sits between the F and the semicolon. For {\Fgdt;j} that is gdt, and
                // the j after it becomes the symbol U+2295.
                std::string font = box.substr(i + 3, semi - i - 3);
                for (char& c : font) c = static_cast<char>(c | 0x20);
                // Only the beginning is compared, so a name with an ending after gdt matches too.
                if (font.starts_with("gdt")) {
                    for (std::size_t k = semi + 1; k < close; ++k) {
                        const std::string_view sym = gdt_symbol(box[k]);
                        if (sym.empty())
                            out.push_back(box[k]);
                        else
                            out.append(sym);
                    }
                    i = close + 1;
                    continue;
                }
            }
        }
        out.push_back(box[i++]);
    }
    std::string text = plot_text_content(out, true);
    std::string kept;
    for (char c : text) {
        // A box holds a single line, so braces and line breaks left after decoding are removed.
        if (c != '{' && c != '}' && c != '\n') kept.push_back(c);
    }
    return trim(kept);
}

std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    // next_utf8 moves `i` on; the loop itself only counts. A three-byte symbol thus counts as one
    // character when the box width is worked out.
    for (std::size_t i = 0; i < s.size(); ++n) (void)next_utf8(s, i);
    return n;
}

Entity text_piece(const EntityProperties& props, Point3D at, std::string s, double height,
                  double rotation, bool centred) {
    TextEntity t = new_text(at, std::move(s), height);
    t.props = props;
    t.rotation = rotation;
    // The comma puts both assignments under the condition; the caller then gives the middle of the
    // box as the position.
    if (centred) t.alignment_h = 1, t.alignment_v = 2;
    return t;
}

Entity line_piece(const EntityProperties& props, Point3D a, Point3D b) {
    Line l = new_line(a, b);
    l.props = props;
    return l;
}

}  // namespace

// Splits the raw code at ^J into rows and each row at %%v into boxes, and decodes the boxes only
// afterwards, so decoded text cannot be mistaken for a separator. A trailing ^J yields a last row
// with one empty box, which tolerance_pieces skips.
std::vector<std::vector<std::string>> tolerance_rows(const std::string& code) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& row : split(code, "^J", {})) {
        auto& boxes = rows.emplace_back();
        for (const std::string& box : split(row, "%%v", "%%V")) boxes.push_back(tolerance_box(box));
    }
    return rows;
}

// Draws the full grid first and then the cell texts. The table's position is its top left corner;
// rows go down from it, and the table is not rotated.
std::vector<Entity> table_pieces(const TableEntity& t) {
    std::vector<Entity> out;
    const std::size_t rows = t.rows, cols = t.cols;
    if (rows == 0 || cols == 0) return out;
    auto positive = [](double v, double fallback) {
        // Zero, negative, infinite and NaN sizes all fall back, so each row and column has a real
        // extent.
        return v > 0 && std::isfinite(v) ? v : fallback;
    };
    std::vector<double> widths(cols), heights(rows);
    for (std::size_t c = 0; c < cols; ++c)
        widths[c] = positive(c < t.style.column_widths.size() ? t.style.column_widths[c] : 0, 20);
    // Row 0 is the header. Three rows and two columns without usable sizes come to 40 wide and 8 +
    // 6 + 6 = 20 high.
    for (std::size_t r = 0; r < rows; ++r)
        heights[r] =
            r == 0 ? positive(t.style.header_row_height, 8) : positive(t.style.data_row_height, 6);
    double w = 0, h = 0;
    for (double v : widths) w += v;
    for (double v : heights) h += v;
    const double x0 = t.position.x, y0 = t.position.y;
    const EntityProperties& p = t.props;
    double y = y0;
    // One more line than there are rows, to close the bottom; `y` must not move after the last
    // one, as there is no height for it.
    for (std::size_t r = 0; r <= rows; ++r) {
        out.push_back(line_piece(p, {x0, y, 0}, {x0 + w, y, 0}));
        if (r < rows) y -= heights[r];
    }
    double x = x0;
    for (std::size_t c = 0; c <= cols; ++c) {
        out.push_back(line_piece(p, {x, y0, 0}, {x, y0 - h, 0}));
        if (c < cols) x += widths[c];
    }
    double top = y0;
    // The cell lists may be shorter than the stated row and column counts; the missing cells stay
    // blank.
    for (std::size_t r = 0; r < rows && r < t.cells.size(); ++r) {
        double left = x0;
        for (std::size_t c = 0; c < cols; ++c) {
            if (c < t.cells[r].size()) {
                const TableCell& cell = t.cells[r][c];
                std::string text = plot_text_content(cell.text, true);
                // The cell is drawn as a single text piece, so its line breaks become spaces.
                for (char& ch : text)
                    if (ch == '\n') ch = ' ';
                if (!text.empty() && !cell.merged) {
                    out.push_back(
                        text_piece(p, {left + 0.08 * widths[c], top - 0.7 * heights[r], 0},
                                   std::move(text), positive(cell.text_height, 2.5), 0, false));
                }
            }
            // Advances for blank, merged and missing cells too, so that later texts stay in their
            // own columns.
            left += widths[c];
        }
        top -= heights[r];
    }
    return out;
}

std::vector<Entity> tolerance_pieces(const ToleranceEntity& t, double text_height) {
    std::vector<Entity> out;
    // Every size in the frame follows from this height, so an unusable one is replaced before
    // anything is computed.
    const double h = text_height > 0 && std::isfinite(text_height) ? text_height : 2.5;
    const double row_h = 2 * h;
    const double c = std::cos(t.rotation), s = std::sin(t.rotation);
    // Frame coordinates: x along the frame, y up from the first row's middle.
    auto at = [&](double fx, double fy) -> Point3D {
        return {t.insertion.x + fx * c - fy * s, t.insertion.y + fx * s + fy * c, 0};
    };
    const auto rows = tolerance_rows(t.geom_char);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // With h = 2.5 a row is 5 high: the first runs from 2.5 to -2.5, the second from -2.5 to
        // -7.5.
        const double top = row_h / 2 - static_cast<double>(r) * row_h, bottom = top - row_h;
        double left = 0;
        for (const std::string& box : rows[r]) {
            // A row that is one empty box draws nothing but still takes its height, as `top`
            // depends on the row's index. Empty boxes among others are drawn as blank frames.
            if (box.empty() && rows[r].size() == 1) continue;
            // About four fifths of a text height per character, as the screen's font sets it.
            const double width =
                std::max(row_h, static_cast<double>(code_points(box)) * 0.8 * h + h);
            // Each box draws all four of its sides, since the boxes of neighbouring rows may
            // differ in width and cannot share their edges.
            out.push_back(line_piece(t.props, at(left, top), at(left + width, top)));
            out.push_back(line_piece(t.props, at(left + width, top), at(left + width, bottom)));
            out.push_back(line_piece(t.props, at(left + width, bottom), at(left, bottom)));
            out.push_back(line_piece(t.props, at(left, bottom), at(left, top)));
            if (!box.empty()) {
                out.push_back(text_piece(t.props, at(left + width / 2, (top + bottom) / 2), box, h,
                                         t.rotation, true));
            }
            left += width;
        }
    }
    return out;
}

}  // namespace cad::render::plot
