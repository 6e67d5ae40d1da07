// The item encoding of the binary display list and the assembly of the final buffer.
#include "cad/render/binary_display_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace cad::render {

static_assert(std::endian::native == std::endian::little,
              "the float block is copied as it lies in memory");

std::uint8_t display_kind_code(std::string_view type) {
    struct Row {
        std::string_view type;
        std::uint8_t code;
    };
    static constexpr Row kRows[] = {{"Line", 1},    {"Circle", 2}, {"Arc", 3},   {"Polyline", 4},
                                    {"Ellipse", 5}, {"Spline", 6}, {"Point", 7}, {"XLine", 8},
                                    {"Ray", 9},     {"Text", 10}};
    for (const Row& r : kRows) {
        if (r.type == type) return r.code;
    }
    return 0;
}

bool parse_decimal_u64(std::string_view text, std::uint64_t& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

void RecordText::string(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
            append_json_string(out_, s);
            return;
        }
    }
    lit("\"");
    put(s);
    lit("\"");
}

void RecordText::uint(std::uint64_t v) {
    char* p = out_.tail(24);
    out_.commit(static_cast<std::size_t>(fmt::format_to(p, FMT_COMPILE("{}"), v) - p));
}

void RecordText::number(double v) {
    if (!std::isfinite(v)) return lit("null");
    char* p = out_.tail(40);
    out_.commit(static_cast<std::size_t>(fmt::format_to(p, FMT_COMPILE("{}"), v) - p));
}

BinaryListWriter::BinaryListWriter(std::size_t expected_records, std::size_t json_per_record) {
    floats_.reserve(expected_records * 6);
    json_.reserve(expected_records * json_per_record + 2);
    json_.push_back('[');
}

namespace {

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// A point list of the item: its count, then x, y (and the bulge when `with_bulge`) per point.
// Anything that is not a point list gives the single value 0.
void append_point_list(const DisplayItem& item, std::string_view key, bool with_bulge,
                       std::vector<double>& out) {
    const ItemField* f = item.find(key);
    if (!f || f->kind != FieldKind::Points) {
        out.push_back(0.0);
        return;
    }
    out.push_back(static_cast<double>(f->length));
    const double* p = item.points(*f);
    for (std::uint32_t i = 0; i < f->length; ++i, p += f->stride) {
        out.push_back(finite_or_zero(p[0]));
        out.push_back(finite_or_zero(p[1]));
        if (with_bulge) out.push_back(f->stride == 3 ? finite_or_zero(p[2]) : 0.0);
    }
}

void append_named(const DisplayItem& item, std::initializer_list<std::string_view> keys,
                  std::vector<double>& out) {
    for (std::string_view k : keys) out.push_back(item.number_or_zero(k));
}

// Geometry floats of the item's kind, looked up by key.
void append_kind_floats(std::uint8_t kind, const DisplayItem& item, std::vector<double>& out) {
    switch (kind) {
        case 1:
            append_named(item, {"x1", "y1", "x2", "y2"}, out);
            break;
        case 2:
            append_named(item, {"cx", "cy", "r"}, out);
            break;
        case 3:
            append_named(item, {"cx", "cy", "r", "startAngle", "endAngle"}, out);
            break;
        case 4: {
            const ItemField* closed = item.find("closed");
            out.push_back(closed && closed->kind == FieldKind::Bool && closed->integer ? 1.0 : 0.0);
            append_point_list(item, "vertices", true, out);
            break;
        }
        case 5:
            append_named(item, {"cx", "cy", "mx", "my", "ratio", "startParam", "endParam"}, out);
            break;
        case 6:
            append_named(item, {"degree"}, out);
            append_point_list(item, "controlPoints", false, out);
            append_point_list(item, "fitPoints", false, out);
            break;
        case 7:
            append_named(item, {"x", "y"}, out);
            break;
        case 8:
        case 9:
            append_named(item, {"ox", "oy", "dx", "dy"}, out);
            break;
        case 10:
            append_named(item,
                         {"x", "y", "height", "rotation", "widthFactor", "alignmentH", "alignmentV",
                          "referenceWidth", "columnType", "columnCount", "columnWidth",
                          "columnGutter", "columnHeight", "columnSkip"},
                         out);
            break;
        default:
            break;
    }
}

bool is_common_key(std::string_view k) {
    return k == "id" || k == "type" || k == "layer" || k == "color" || k == "handle" ||
           k == "lineweight" || k == "visible" || k == "insert_id" || k == "linetype" ||
           k == "geometry" || k == "clip_boundary";
}

bool is_text_extra(std::string_view k) {
    return k == "text" || k == "styleName" || k == "mirrorX" || k == "isAttrib" || k == "tag" ||
           k == "fontFile" || k == "mirrorY" || k == "columnHeights" || k == "firstX" ||
           k == "firstY";
}

// Whether a field goes into "g". The linetype scale rides along for every kind when it is not
// the default, so that the binary list draws dashes like the JSON list does; so does the width
// of a polyline drawn wide.
bool goes_into_g(std::uint8_t kind, const ItemField& f) {
    // What the kind's floats do not carry: the dash pattern, a spline's knots and weights and a
    // polyline's segment widths.
    if (f.key == "clip_boundary" || f.key == "ltPattern" || f.key == "knots" ||
        f.key == "weights" || f.key == "widths") {
        return true;
    }
    if (kind == 0) return !is_common_key(f.key);
    if (f.key == "linetype_scale") return !(f.kind == FieldKind::Real && f.real == 1.0);
    if (kind == 4) return f.key == "width" || f.key == "plinegen";
    return kind == 10 && is_text_extra(f.key);
}

void write_key(TextBuffer& out, std::string_view key) {
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

}  // namespace

void BinaryListWriter::add_item(const DisplayItem& item) {
    const ItemField* type = item.find("type");
    const std::uint8_t kind =
        type && type->kind == FieldKind::Text ? display_kind_code(item.text(*type)) : 0;
    const std::size_t first = floats_.size();

    const ItemField* id = item.find("id");
    bool numeric_id = false;
    bool id_in_m = false;
    if (id && id->kind == FieldKind::Text) {
        std::uint64_t v = 0;
        if (parse_decimal_u64(item.text(*id), v)) {
            floats_.push_back(static_cast<double>(v));
            numeric_id = true;
        } else {
            id_in_m = id->length > 0;
        }
    }
    append_kind_floats(kind, item, floats_);
    const std::size_t count = floats_.size() - first - (numeric_id ? 1 : 0);

    if (count_ > 0) json_.push_back(',');
    json_.append("{\"m\":{");
    bool first_key = true;
    for (std::string_view k :
         {"type", "layer", "color", "handle", "linetype", "lineweight", "visible", "insert_id"}) {
        const ItemField* f = item.find(k);
        if (!f) continue;
        if (!first_key) json_.push_back(',');
        first_key = false;
        write_key(json_, k);
        write_field_value(item, *f, json_);
    }
    if (id_in_m) {
        if (!first_key) json_.push_back(',');
        write_key(json_, "id");
        write_field_value(item, *id, json_);
    }
    json_.push_back('}');

    // "g" in ascending key order.
    std::array<const ItemField*, 96> g{};
    std::size_t gn = 0;
    for (const ItemField& f : item.fields()) {
        if (gn < g.size() && goes_into_g(kind, f)) g[gn++] = &f;
    }
    if (gn > 0) {
        std::sort(g.begin(), g.begin() + gn,
                  [](const ItemField* a, const ItemField* b) { return a->key < b->key; });
        json_.append(",\"g\":{");
        for (std::size_t i = 0; i < gn; ++i) {
            if (i) json_.push_back(',');
            write_key(json_, g[i]->key);
            write_field_value(item, *g[i], json_);
        }
        json_.push_back('}');
    }
    write_tail(kind, first, count, numeric_id);
}

void BinaryListWriter::begin_direct_record() {
    if (count_ > 0) text_.lit(",");
    text_.lit("{\"m\":");
}

void BinaryListWriter::end_direct_record(std::uint8_t kind, std::size_t first_float,
                                         std::size_t float_count) {
    text_.lit(",\"k\":");
    text_.uint(kind);
    text_.lit(",\"o\":");
    text_.uint(first_float);
    text_.lit(",\"n\":");
    text_.uint(float_count);
    text_.lit(",\"u\":false}");
    ++count_;
}

void BinaryListWriter::write_tail(std::uint8_t kind, std::size_t first_float,
                                  std::size_t float_count, bool numeric_id) {
    json_.append(",\"k\":");
    append_json_uint(json_, kind);
    json_.append(",\"o\":");
    append_json_uint(json_, first_float);
    json_.append(",\"n\":");
    append_json_uint(json_, float_count);
    json_.append(numeric_id ? ",\"u\":true}" : ",\"u\":false}");
    ++count_;
}

BinaryDisplayList BinaryListWriter::finish() {
    json_.push_back(']');
    BinaryDisplayList out;
    out.header[1] = count_;
    out.header[2] = static_cast<std::uint32_t>(floats_.size() * sizeof(double));
    out.header[3] = static_cast<std::uint32_t>(json_.size());
    out.floats = std::move(floats_);
    out.json = std::move(json_);
    floats_.clear();
    json_ = TextBuffer("[");
    count_ = 0;
    return out;
}

void BinaryDisplayList::write_to(std::uint8_t* out) const {
    std::memcpy(out, header, 16);
    const std::size_t float_bytes = floats.size() * sizeof(double);
    if (float_bytes) std::memcpy(out + 16, floats.data(), float_bytes);
    std::memcpy(out + 16 + float_bytes, json.data(), json.size());
}

std::vector<std::uint8_t> BinaryDisplayList::to_bytes() const {
    std::vector<std::uint8_t> out(size());
    write_to(out.data());
    return out;
}

}  // namespace cad::render
