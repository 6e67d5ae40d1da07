// Readers of the text kinds: TEXT and MTEXT (with multi-column layouts), ATTDEF in the entity
// section, and TOLERANCE.
#include <cmath>

#include "entity_fields.h"
#include "reader_entities.h"

namespace cad::dxf::detail {

using core::Point3D;

namespace {

// Columns from the embedded object that follows 101 (newer files).
void read_columns_embedded(const Record& r, std::size_t from, core::RareTextFields& t) {
    PairSpan after = r.pairs().subspan(from);
    auto first = [&](std::int32_t code) -> std::optional<std::string_view> {
        for (const GroupPair& p : after) {
            if (p.code == code) return p.value;
        }
        return std::nullopt;
    };
    auto int_of = [&](std::int32_t code) {
        auto v = first(code);
        return v ? to_int(*v).value_or(0) : 0;
    };
    auto real_of = [&](std::int32_t code) {
        auto v = first(code);
        return v ? real_value_or(*v, 0.0) : 0.0;
    };
    t.column_type = int_of(71);
    t.column_count = int_of(72);
    t.column_width = real_of(44);
    t.column_gutter = real_of(45);
    t.column_height = real_of(41);
    if (t.column_type == 2 && int_of(73) == 0) {
        t.column_heights.clear();
        for (const GroupPair& p : after) {
            if (p.code == 46) {
                if (auto v = to_real(p.value)) t.column_heights.push_back(*v);
            }
        }
        const auto n = static_cast<std::int32_t>(t.column_heights.size());
        t.column_count = n;
        t.column_height = 0.0;
        for (double h : t.column_heights) {
            if (h > 0) {
                t.column_height = h;
                break;
            }
        }
        if (n > 1) {
            std::int32_t skip = 0;
            while (skip < n && !(t.column_heights[skip] > 1e-9)) ++skip;
            t.column_skip = std::min(skip, n - 1);
        }
    }
    if (t.column_count <= 0) {
        auto total = r.real_value(42);
        if (total && *total > 0 && t.column_width > 0) {
            double k = std::round((t.column_gutter + *total) / (t.column_gutter + t.column_width));
            t.column_count = std::max(1, static_cast<std::int32_t>(k));
        } else {
            t.column_count = 3;
        }
    }
}

// Columns from the extended data of older files.
void read_columns_xdata(const Record& r, core::RareTextFields& t) {
    PairSpan body = r.body();
    std::size_t i = 0;
    while (i < body.size() &&
           !(body[i].code == 1000 && body[i].value == "ACAD_MTEXT_COLUMN_INFO_BEGIN"))
        ++i;
    if (i < body.size()) {
        std::vector<double> heights;
        for (++i; i < body.size(); ++i) {
            const GroupPair& p = body[i];
            if (p.code == 1000 && p.value == "ACAD_MTEXT_COLUMN_INFO_END") break;
            if (p.code == 1040) {
                if (auto v = to_real(p.value)) heights.push_back(*v);
                continue;
            }
            if (p.code != 1070 || i + 1 >= body.size()) continue;
            const GroupPair& value = body[i + 1];
            if (value.code != 1070 && value.code != 1040) continue;
            ++i;
            switch (to_int(p.value).value_or(-1)) {
                case 75:
                    t.column_type = to_int(value.value).value_or(t.column_type);
                    break;
                case 76:
                    t.column_count = to_int(value.value).value_or(t.column_count);
                    break;
                case 48:
                    t.column_width = to_real(value.value).value_or(t.column_width);
                    break;
                case 49:
                    t.column_gutter = to_real(value.value).value_or(t.column_gutter);
                    break;
                default:
                    break;  // 50, the number of heights, and keys not known
            }
        }
        t.column_heights = heights;
        for (double h : heights) {
            if (h > 0) {
                t.column_height = h;
                break;
            }
        }
        if (t.column_count <= 0) t.column_count = static_cast<std::int32_t>(heights.size());
    }
    if (t.column_height == 0.0) {
        std::size_t k = 0;
        while (k < body.size() &&
               !(body[k].code == 1000 && body[k].value == "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN")) {
            ++k;
        }
        for (++k; k < body.size(); ++k) {
            if (body[k].code == 1000 && body[k].value == "ACAD_MTEXT_DEFINED_HEIGHT_END") break;
            if (body[k].code == 1040) {
                if (auto v = to_real(body[k].value)) t.column_height = *v;
                break;
            }
        }
    }
}

}  // namespace

std::optional<core::Entity> read_text(EntityInput& in) {
    const Record& r = in.record;
    const bool mtext = r.name() == "MTEXT";
    const Point3D insertion = point_at(r, 10);
    core::TextEntity t = core::entity_schema<core::TextEntity>().prototype();
    // The record's name decides its form, whatever its text holds; a paragraph text without
    // an attachment point hangs from its top left corner.
    t.paragraph = mtext;
    if (mtext) t.alignment_v = 3;
    read_schema_fields(r, t);
    const bool flipped = is_flipped_extrusion(r);
    if (!mtext) {
        // A missing coordinate of the alignment point is the insertion point's.
        t.position = insertion;
        if (t.alignment_h != 0 || t.alignment_v != 0) t.position = point_at(r, 11, insertion);
        if (t.alignment_h == 3 || t.alignment_h == 5)
            t.edit_rare().first_alignment_point = insertion;
        if (flipped) {
            t.position.x = -t.position.x;
            if (auto* rare = t.rare_box.edit_if_present(); rare && rare->first_alignment_point)
                rare->first_alignment_point->x = -rare->first_alignment_point->x;
            t.rotation = -t.rotation;
            t.width_factor = -t.width_factor;
        }
        return t;
    }
    // A long text comes in pieces: 3 pairs and a last 1.
    // Sized first: a text of megabytes grown piece by piece is copied again at every doubling.
    std::size_t length = 0;
    for (const GroupPair& p : r.body()) {
        if (p.code == 1 || p.code == 3) length += p.value.size();
    }
    std::string joined;
    joined.reserve(length);
    for (const GroupPair& p : r.body()) {
        if (p.code == 1 || p.code == 3) joined.append(p.value);
    }
    t.text = decode_owned_text(std::move(joined));
    if (!(t.reference_width >= 0)) t.reference_width = 0.0;
    // Said only where nothing else makes it a paragraph text (a one-line MTEXT).
    t.paragraph = false;
    t.paragraph = !core::is_multiline_text(t);
    auto dx = r.real_value(11), dy = r.real_value(21);
    if (dx && dy && (std::fabs(*dx) > 1e-12 || std::fabs(*dy) > 1e-12)) {
        t.rotation = std::atan2(*dy, *dx);
    }
    t.mirror_y = flipped;
    std::size_t embedded = 0;
    for (std::size_t i = 1; i < r.size(); ++i) {
        if (r.pairs()[i].code == 101) {
            embedded = i + 1;
            break;
        }
    }
    // Most paragraph texts have no columns: their record keeps no box for them.
    core::RareTextFields columns = t.rare();
    if (embedded != 0) {
        read_columns_embedded(r, embedded, columns);
    } else {
        read_columns_xdata(r, columns);
    }
    if (columns != t.rare()) t.edit_rare() = std::move(columns);
    return t;
}

std::optional<core::Entity> read_attdef(EntityInput& in) {
    const Record& r = in.record;
    core::AttDefEntity a = core::entity_schema<core::AttDefEntity>().prototype();
    read_schema_fields(r, a);
    a.mirror_x = is_flipped_extrusion(r);
    return a;
}

std::optional<core::Entity> read_tolerance(EntityInput& in) {
    const Record& r = in.record;
    core::ToleranceEntity t = core::entity_schema<core::ToleranceEntity>().prototype();
    // A direction (11) given turns the frame in place of the angle.
    const double angle = r.angle_or(50, 0.0);
    t.rotation = angle;
    read_schema_fields(r, t);
    if (auto own = OwnData::of(r)) {
        t.rotation = own->real();
        t.geom_char = own->text();
        const std::int64_t values = own->integer();
        for (std::int64_t k = 0; k < values && !own->done(); ++k)
            t.tolerance_values.push_back(own->text());
        const std::int64_t datums = own->integer();
        for (std::int64_t k = 0; k < datums && !own->done(); ++k)
            t.datum_refs.push_back(own->text());
        return t;
    }
    // The standard record: 3 is its dimension style, the whole frame is the text of 1.
    if (has_subclass_markers(r)) return t;
    // Records without markers keep the values in codes 2 to 6 and turn by 50 alone.
    t.rotation = angle;
    for (std::int32_t code : {2, 3}) {
        if (auto v = r.first(code); v && !v->empty()) t.tolerance_values.push_back(decode_text(*v));
    }
    for (std::int32_t code : {4, 5, 6}) {
        if (auto v = r.first(code); v && !v->empty()) t.datum_refs.push_back(decode_text(*v));
    }
    return t;
}

}  // namespace cad::dxf::detail
