// Readers of TABLE (and ACAD_TABLE), VIEWPORT and the PDF, DWF and DGN underlays.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "cad/core/utf8.h"
#include "entity_fields.h"
#include "reader_entities.h"

namespace cad::dxf::detail {

using core::Point3D;

namespace {

// Answers 0 to 15 for a hex digit of either case and -1 for any other character; binary_cell_texts
// takes -1 as the end of a chunk.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

using core::append_utf8;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which the
// bytes of UTF-8 text above 127 are where char is signed.
std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Cell texts hidden in the binary data (310) of a table from other programs: entries of a
// 32-bit little-endian length (1 to 64) and that many UTF-16 code units.
std::vector<std::string> binary_cell_texts(const Record& r) {
    // All 310 chunks are joined before anything is decoded, so an entry may begin in one chunk and
    // end in the next.
    std::vector<std::uint8_t> bytes;
    for (const GroupPair& p : r.body()) {
        if (p.code != 310) continue;
        for (std::size_t k = 0; k + 1 < p.value.size(); k += 2) {
            int hi = hex_value(p.value[k]), lo = hex_value(p.value[k + 1]);
            // A bad digit ends only this chunk: the bytes already taken from it stay, and the next
            // 310 is still read.
            if (hi < 0 || lo < 0) break;
            bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
    }
    std::vector<std::string> texts;
    std::size_t i = 0;
    // Entries can start at any offset, so the scan tries each byte and moves on by one when the
    // length there does not fit. The bytes 02 00 00 00 41 00 42 00 give a length of 2 and the text
    // "AB", and the scan then moves on by 8.
    while (i + 4 <= bytes.size()) {
        const std::uint32_t len = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) |
                                  (static_cast<std::uint32_t>(bytes[i + 3]) << 24);
        // The limit of 64 is tested before the length is multiplied, so a huge length cannot
        // overflow the end test.
        if (len < 1 || len > 64 || i + 4 + 2 * len > bytes.size()) {
            ++i;
            continue;
        }
        std::string text;
        bool meaningful = false;
        for (std::uint32_t u = 0; u < len; ++u) {
            std::uint32_t cp = bytes[i + 4 + 2 * u] | (bytes[i + 5 + 2 * u] << 8);
            // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The test on u + 1 keeps the second unit inside the entry.
            if (cp >= 0xD800 && cp <= 0xDBFF && u + 1 < len) {
                std::uint32_t low = bytes[i + 6 + 2 * u] | (bytes[i + 7 + 2 * u] << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    ++u;
                }
            }
            // One ASCII letter or digit, or one character above 0xFF, is enough to count as text.
            // Entries of punctuation, control characters or 0x80 to 0xFF alone are taken as chance
            // matches and dropped.
            if (cp < 0x80 ? std::isalnum(static_cast<int>(cp)) != 0 : cp > 0xFF) meaningful = true;
            append_utf8(text, cp);
        }
        const std::string lower = lower_ascii(text);
        const bool style_name = lower.find("arial") != std::string::npos ||
                                lower.find(".ttf") != std::string::npos ||
                                lower.find(".shx") != std::string::npos || lower == "standard";
        // Texts keep the order in which they are first met, and a text repeated in several cells
        // is listed once.
        if (meaningful && !style_name &&
            std::find(texts.begin(), texts.end(), text) == texts.end()) {
            texts.push_back(std::move(text));
        }
        // The whole entry is skipped even if its text was rejected, so that its characters are not
        // tried as lengths.
        i += 4 + 2 * len;
    }
    return texts;
}

// Our own record: the whole grid, exactly.
core::TableEntity read_own_table(OwnData& own) {
    // Values are taken from the record one after another, so the order of these reads is the
    // format; a read added or moved shifts the meaning of those after it.
    const double x = own.real(), y = own.real();
    const auto rows =
        static_cast<core::Count>(std::clamp<std::int64_t>(own.integer(), 0, kMaxTableRows));
    auto cols = static_cast<core::Count>(std::clamp<std::int64_t>(own.integer(), 0, kMaxTableCols));
    // Too large a grid loses columns, not rows. The product is formed in 64 bits, and rows cannot
    // be zero here because the product is above the limit.
    if (static_cast<std::uint64_t>(rows) * cols > kMaxTableCells) cols = kMaxTableCells / rows;
    core::TableEntity t = core::new_table(x, y, 0, 0);
    t.rows = rows;
    t.cols = cols;
    t.style.name = own.text();
    t.style.header_row_height = own.real();
    t.style.data_row_height = own.real();
    t.style.border_lineweight = own.real();
    t.style.text_style = own.text();
    const std::int64_t widths = std::clamp<std::int64_t>(own.integer(), 0, kMaxTableCols);
    t.style.column_widths.clear();
    // The done() tests in these loops end the reading when the data runs out before the stated
    // count.
    for (std::int64_t k = 0; k < widths && !own.done(); ++k)
        t.style.column_widths.push_back(own.real());
    const std::int64_t stored_rows = std::clamp<std::int64_t>(own.integer(), 0, rows);
    for (std::int64_t i = 0; i < stored_rows && !own.done(); ++i) {
        const std::int64_t n = std::clamp<std::int64_t>(own.integer(), 0, cols);
        std::vector<core::TableCell> row;
        for (std::int64_t k = 0; k < n && !own.done(); ++k) {
            core::TableCell cell;
            cell.text = own.text();
            cell.merged = own.integer() != 0;
            const std::int64_t src_row = own.integer(-1), src_col = own.integer(-1);
            // The merge source is set only when both indexes are present and not negative; a
            // missing one reads as -1.
            if (src_row >= 0 && src_col >= 0) {
                cell.merge_src = {static_cast<core::Count>(src_row),
                                  static_cast<core::Count>(src_col)};
            }
            cell.text_style = own.text();
            cell.text_height = own.real();
            row.push_back(std::move(cell));
        }
        t.cells.push_back(std::move(row));
    }
    return t;
}

}  // namespace

// Our own record, if there is one, answers alone. Otherwise the table is built from the group
// codes, and the binary data is searched only when these give no rows or no columns.
std::optional<core::Entity> read_table(EntityInput& in) {
    const Record& r = in.record;
    if (auto own = OwnData::of(r)) return read_own_table(*own);
    // The schema bounds the rows and columns so that a corrupt count cannot exhaust memory.
    core::TableEntity t = core::entity_schema<core::TableEntity>().prototype();
    read_schema_fields(r, t);
    const std::uint32_t rows = t.rows, cols = t.cols;
    if (auto h = r.real_value(140)) t.style.header_row_height = *h;
    if (auto h = r.real_value(141)) t.style.data_row_height = *h;
    std::vector<double> widths = r.reals(142);
    if (!widths.empty() && cols > 0) {
        t.style.column_widths.resize(cols);
        // Fewer widths than columns are repeated in turn: 20 and 30 over five columns give 20, 30,
        // 20, 30, 20.
        for (std::uint32_t c = 0; c < cols; ++c)
            t.style.column_widths[c] = widths[c % widths.size()];
    }
    // Cells in row-major order: each 176 starts one; its text is the next 1 and a 281 of "1"
    // merges it.
    std::size_t cell = 0;
    const std::size_t cells = static_cast<std::size_t>(rows) * cols;
    bool open = false, has_text = false;
    for (const GroupPair& p : r.body()) {
        if (p.code == 176) {
            // The first 176 opens cell 0, so only later ones advance the index.
            if (open) ++cell;
            open = true;
            has_text = false;
            if (cell >= cells) break;
            continue;
        }
        if (!open || cell >= cells) continue;
        // With three columns, cell 7 is row 2, column 1. The test above also keeps cols from being
        // zero here, and t.cells must already be sized rows by cols.
        core::TableCell& target = t.cells[cell / cols][cell % cols];
        if (p.code == 1 && !has_text) {
            target.text = decode_text(p.value);
            has_text = true;
        } else if (p.code == 281 && p.value == "1") {
            target.merged = true;
        }
    }
    if (rows == 0 || cols == 0) {
        std::vector<std::string> texts = binary_cell_texts(r);
        if (!texts.empty()) {
            const auto n = static_cast<core::Count>(texts.size());
            // The texts carry no positions, so they fill three columns row by row. Five texts give
            // (5 + 1) / 3 + 1 = 3 rows, always enough for the last index.
            core::TableEntity g = core::new_table(t.position.x, t.position.y, (n + 1) / 3 + 1, 3);
            g.props = t.props;
            g.style.header_row_height = 8.0;
            g.style.data_row_height = 6.0;
            g.style.column_widths = {30.0, 30.0, 30.0};
            for (core::Count k = 0; k < n; ++k) g.cells[k / 3][k % 3].text = std::move(texts[k]);
            return g;
        }
    }
    return t;
}

// Later sources override earlier ones: schema fields first, then group codes read by the form of
// the record, and our own data last.
std::optional<core::Entity> read_viewport(EntityInput& in) {
    const Record& r = in.record;
    const bool standard = has_subclass_markers(r);
    core::ViewportEntity v = core::entity_schema<core::ViewportEntity>().prototype();
    read_schema_fields(r, v);
    // Without a view height the view is as tall as the viewport.
    if (!r.real_value(45)) v.view_height = v.height;
    // Circle sides are 72 in the standard record (where 71 is a UCS flag), 71 in ours.
    if (auto sides = r.int_value(standard && r.has(72) ? 72 : 71); sides && *sides >= 0) {
        v.circle_sides = static_cast<std::uint32_t>(*sides);
    }
    const std::int32_t flags = r.int_or(90, 0);
    if (standard) {
        // The standard record says off twice over: status 0, or the off bit among the flags
        // (status -1 is a viewport that is on but lies off the screen).
        v.locked = (flags & 16384) != 0;
        v.viewport_on = v.status != 0 && (flags & 131072) == 0;
    } else {
        // Without subclass markers 90 is the lock itself rather than a set of bits, and 91 says
        // whether the viewport is on; a missing one reads as false.
        v.locked = flags != 0;
        v.viewport_on = r.int_or(91, 0) != 0;
    }
    // A stored scale wins. Otherwise a standard viewport 200 high showing a view 100 high gets
    // 2.0, and a view height of zero leaves the prototype's scale.
    if (auto s = r.real_value(46)) {
        v.scale_factor = *s;
    } else if (standard && v.view_height > 0) {
        v.scale_factor = v.height / v.view_height;
    }
    // A 70 other than zero only switches the scan on; its value does not limit how many layers are
    // taken.
    if (auto n = r.int_value(70); n && *n != 0) {
        for (const GroupPair& p : r.body()) {
            if (p.code != 341) continue;
            if (auto id = core::parse_layer_id(p.value)) v.frozen_layers.push_back(*id);
        }
    }
    if (standard && in.layers) {
        // Frozen layers by the handles of their LAYER records.
        for (const GroupPair& p : r.body()) {
            if (p.code != 331 && p.code != 341) continue;
            if (auto h = to_handle(p.value)) {
                // A handle that matches no layer is passed over.
                if (auto id = in.layers->by_handle(*h)) v.frozen_layers.push_back(*id);
            }
        }
    }
    if (auto clip = standard ? r.first(340) : r.first(1)) {
        if (auto h = to_handle(*clip)) v.clip_boundary = *h;
    }
    if (auto own = OwnData::of(r)) {
        v.view_center = own->point();
        v.locked = own->integer() != 0;
        v.viewport_on = own->integer() != 0;
        const std::int64_t sides = own->integer(-1);
        v.circle_sides = sides >= 0
                             ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(sides))
                             : std::nullopt;
        v.scale_factor = own->real(1.0);
        const bool has_scale = own->integer() != 0;
        // The text is read even when has_scale is false, so that the reads after it stay in step.
        std::string scale = own->text();
        v.standard_scale = has_scale ? std::optional<std::string>(std::move(scale)) : std::nullopt;
        // Files written before the frozen layers went out as handles list them here by id.
        const std::int64_t frozen = own->integer();
        // A list here replaces the layers gathered above; a count of zero leaves them alone.
        if (frozen > 0) v.frozen_layers.clear();
        for (std::int64_t k = 0; k < frozen && !own->done(); ++k) {
            if (auto id = core::parse_layer_id(own->text())) v.frozen_layers.push_back(*id);
        }
        // Data that ends before the status leaves the value set earlier.
        if (!own->done()) v.status = static_cast<std::int32_t>(own->integer());
    }
    return v;
}

// The record's name goes to the schema before the fields are read, since one entity type serves
// several record names.
std::optional<core::Entity> read_underlay(EntityInput& in) {
    const Record& r = in.record;
    const core::EntitySchema<core::UnderlayEntity>& schema =
        core::entity_schema<core::UnderlayEntity>();
    core::UnderlayEntity u = schema.prototype();
    schema.take_name(u, r.name());
    read_schema_fields(r, u);
    u.path = r.text_or(1, "");
    std::vector<double> xs = r.reals(11), ys = r.reals(21);
    // Corners are paired by position, the first 11 with the first 21, and a coordinate without a
    // partner is dropped.
    const std::size_t n = std::min(xs.size(), ys.size());
    for (std::size_t k = 0; k < n; ++k) u.clip_boundary.push_back({xs[k], ys[k], 0.0});
    // The path in our own data replaces the one from group 1.
    if (auto own = OwnData::of(r)) u.path = own->text();
    return u;
}

}  // namespace cad::dxf::detail
