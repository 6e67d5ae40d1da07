// The item encoding of the binary display list and the assembly of the final buffer.
#include "cad/render/binary_display_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "cad/core/assert.h"
#include "cad/render/json_writer.h"

namespace cad::render {

static_assert(std::endian::native == std::endian::little,
              "the float block is copied as it lies in memory");

// These codes choose the float layout in append_kind_floats and are also returned as plain numbers
// by the entity writer in binary_entity_item.cpp, so a change has to be made in all three places.
// An unknown type gives 0, which carries no geometry floats.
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

// Accepts one leading '+' and then digits alone. On failure `value` keeps what it held, since it
// is assigned after the last digit has passed.
bool parse_decimal_u64(std::string_view text, std::uint64_t& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With v at 1844674407370955161 a next digit of 5
        // still fits and gives UINT64_MAX, while a 6 lowers the limit to 1844674407370955160 and
        // the text is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

BinaryListWriter::BinaryListWriter(std::size_t expected_records, std::size_t json_per_record) {
    floats_.reserve(expected_records * 6);
    json_.reserve(expected_records * json_per_record + 2);
    // The bracket that finish() closes. Records put their comma in front of themselves, so the
    // text needs no trimming at the end.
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
    // One growth for a list of millions of points, geometric growth still for many small ones.
    const std::size_t need = out.size() + 1 + (with_bulge ? 3 : 2) * std::size_t{f->length};
    // Takes the larger of the exact need and twice the capacity. Reserving just the need each time
    // would copy the whole block again for each small list.
    if (need > out.capacity()) out.reserve(std::max(need, 2 * out.capacity()));
    out.push_back(static_cast<double>(f->length));
    const double* p = item.points(*f);
    // The step is the field's own stride, not the number of values written: a list with three
    // values per point can be written as pairs, and one with two values gets a bulge of 0.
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
    // The order of the keys is the layout of the floats, because nothing in the record names them.
    // A missing key still has to take its place, or the values after it would move up by one.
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
            // A "closed" field that is absent or not a boolean counts as open, so the flag's float
            // is written in any case and the vertex count stays second.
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

// Consulted for kind 0 alone. "clip_boundary" is listed here, yet it still reaches "g", because
// goes_into_g accepts it before asking this function.
bool is_common_key(std::string_view k) {
    return k == "id" || k == "type" || k == "layer" || k == "color" || k == "handle" ||
           k == "lineweight" || k == "visible" || k == "insert_id" || k == "linetype" ||
           k == "geometry" || k == "clip_boundary";
}

bool is_text_extra(std::string_view k) {
    return k == "text" || k == "styleName" || k == "mirrorX" || k == "isAttrib" || k == "tag" ||
           k == "fontFile" || k == "mirrorY" || k == "columnHeights" || k == "firstX" ||
           k == "firstY" || k == "oblique";
}

// Whether a field goes into "g". The linetype scale rides along for every kind when it is not
// the default, so that the binary list draws dashes like the JSON list does; so does the width
// of a polyline drawn wide.
bool goes_into_g(std::uint8_t kind, const ItemField& f) {
    // What the kind's floats do not carry: the dash pattern, a spline's knots, weights and end
    // tangents and a polyline's segment widths.
    if (f.key == "clip_boundary" || f.key == "ltPattern" || f.key == "knots" ||
        f.key == "weights" || f.key == "widths" || f.key == "startTangent" ||
        f.key == "endTangent") {
        return true;
    }
    // An item of unknown kind has no geometry floats, so its remaining fields are all spelled out
    // in "g". This test stands before the one for the linetype scale, so here a scale of 1.0 is
    // written too.
    if (kind == 0) return !is_common_key(f.key);
    if (f.key == "linetype_scale") return !(f.kind == FieldKind::Real && f.real == 1.0);
    if (kind == 4) return f.key == "width" || f.key == "plinegen";
    // A tilted circle's plane and a closed spline's closure.
    if (kind == 2) return f.key == "normal";
    if (kind == 6) return f.key == "closed";
    return kind == 10 && is_text_extra(f.key);
}

}  // namespace

// Appends one record: an optional id float, the geometry floats, then the JSON object with "m",
// perhaps "g", and the tail that points back at the floats. write_entity_item spells the same
// record without an item, so a change to keys, their order or their conditions belongs in both.
void BinaryListWriter::add_item(const DisplayItem& item) {
    const ItemField* type = item.find("type");
    const std::uint8_t kind =
        type && type->kind == FieldKind::Text ? display_kind_code(item.text(*type)) : 0;
    // Taken before the id is pushed, so "o" points at the id float when there is one. It counts
    // doubles from the start of the float block, not bytes.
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
            // A text id that is not a decimal number goes into "m" instead of the floats; an empty
            // one is left out of both.
            id_in_m = id->length > 0;
        }
    }
    append_kind_floats(kind, item, floats_);
    // The id float is not counted. A line with a numeric id pushes five floats, and its record
    // says n = 4 and u = true, so its geometry starts at o + 1.
    const std::size_t count = floats_.size() - first - (numeric_id ? 1 : 0);

    if (count_ > 0) json_.push_back(',');
    json_.append("{\"m\":{");
    bool first_key = true;
    // The list fixes the order of the keys in "m", whatever the order of the item's fields. The
    // id, when it belongs here, follows them.
    for (std::string_view k :
         {"type", "layer", "color", "handle", "linetype", "lineweight", "visible", "insert_id"}) {
        const ItemField* f = item.find(k);
        if (!f) continue;
        if (!first_key) json_.push_back(',');
        first_key = false;
        json_.key(k);
        write_field_value(item, *f, json_);
    }
    if (id_in_m) {
        if (!first_key) json_.push_back(',');
        json_.key("id");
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
        // Compares the keys as bytes, so capitals come before small letters. The entity writer has
        // no sort and reaches this same order by the sequence of its statements.
        std::sort(g.begin(), g.begin() + gn,
                  [](const ItemField* a, const ItemField* b) { return a->key < b->key; });
        json_.append(",\"g\":{");
        for (std::size_t i = 0; i < gn; ++i) {
            if (i) json_.push_back(',');
            json_.key(g[i]->key);
            write_field_value(item, *g[i], json_);
        }
        json_.push_back('}');
    }
    write_tail(kind, first, count, numeric_id);
}

// Closes the record's object with its kind, first float, float count and id flag, and counts the
// record. The count also decides whether the next record starts with a comma, so it must go up
// once per record.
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

// Hands the float block and the JSON text over to the result and leaves the writer as its
// constructor did, with an opening bracket and no records, so that a new list can begin.
BinaryDisplayList BinaryListWriter::finish() {
    json_.push_back(']');
    BinaryDisplayList out;
    out.header[1] = count_;
    // The sizes are read here because the moves below empty the buffers. The header gives this one
    // in bytes, while a record's "o" and "n" count doubles.
    out.header[2] = static_cast<std::uint32_t>(floats_.size() * sizeof(double));
    out.header[3] = static_cast<std::uint32_t>(json_.size());
    out.floats = std::move(floats_);
    out.json = std::move(json_);
    floats_.clear();
    json_ = TextBuffer("[");
    count_ = 0;
    return out;
}

// The one place that sets the order of the blocks in the buffer; size() and write_to() both walk
// this list. The pointers refer to the object's own storage and hold until it is changed or
// destroyed.
std::array<BinaryDisplayList::Part, 6> BinaryDisplayList::parts() const {
    const auto bytes = [](const void* p) { return static_cast<const std::uint8_t*>(p); };
    return {{{bytes(header), header_size},
             {bytes(floats.data()), floats.size() * sizeof(double)},
             {bytes(records.data()), records.size() * sizeof(std::uint32_t)},
             {bytes(ids.data()), ids.size()},
             {bytes(strings.data()), strings.size()},
             {bytes(json.data()), json.size()}}};
}

std::size_t BinaryDisplayList::size() const {
    std::size_t n = 0;
    for (const Part& p : parts()) n += p.size;
    return n;
}

// The caller provides at least size() bytes at `out`.
void BinaryDisplayList::write_to(std::uint8_t* out) const {
    for (const Part& p : parts()) {
        // An empty vector may give a null pointer, which std::memcpy must not be given even for a
        // length of zero.
        if (p.size) std::memcpy(out, p.data, p.size);
        out += p.size;
    }
}

std::vector<std::uint8_t> BinaryDisplayList::to_bytes() const {
    std::vector<std::uint8_t> out(size());
    write_to(out.data());
    return out;
}

CompactListWriter::CompactListWriter(std::size_t expected_records, std::size_t items_json)
    : items_(expected_records / 16 + 1) {
    items_.reserve_json(items_json);
    items_.floats().reserve(expected_records * 8);
    records_.reserve(expected_records * compact::kRecordWords);
    ids_.reserve(expected_records * compact::kIdChars);
}

// Adds an item that has no compact form: a record of zero words and a blank id hold its place
// among the records, while its content goes to the inner item list. The n-th such record thus
// belongs to the n-th item there.
void CompactListWriter::add_item(const DisplayItem& item) {
    records_.insert(records_.end(), compact::kRecordWords, 0u);
    // Items keep their ids in their own records; the id block stays aligned with the records.
    std::memset(ids_.tail(compact::kIdChars), ' ', compact::kIdChars);
    ids_.commit(compact::kIdChars);
    items_.add_item(item);
}

void CompactListWriter::add_record(const std::array<std::uint32_t, compact::kRecordWords>& words,
                                   std::string_view id) {
    // Ids are stored end to end without separators, so record n's id is found at n * kIdChars. One
    // id of another length would shift those behind it.
    CAD_ASSERT(id.size() == compact::kIdChars, "a compact record's id is not an id text");
    records_.insert(records_.end(), words.begin(), words.end());
    ids_.append(id);
}

// Content markers stand for no entity; the id block stays aligned with the records.
constexpr char kBlankCompactId[] = "                                    ";
// The extra one is the terminating null that sizeof counts in a character array.
static_assert(sizeof(kBlankCompactId) == compact::kIdChars + 1);

void CompactListWriter::add_content(std::uint32_t index, std::uint32_t members) {
    add_record({compact::kContentKind, 0, 0, index, members, 0, 0, 0},
               std::string_view(kBlankCompactId, compact::kIdChars));
}

// For a text that may not outlive the call: the index is keyed on the copy kept in owned_, not on
// the caller's characters. Looking it up first avoids a copy for a text already listed.
std::uint32_t CompactListWriter::owned_string(std::string_view text) {
    if (auto it = string_index_.find(text); it != string_index_.end()) return it->second;
    const std::string& kept = owned_.emplace_back(text);
    // Enters the count before append_string raises it, so the stored number is the place the text
    // is about to take.
    string_index_.emplace(kept, string_count_);
    return append_string(kept);
}

// Returns the text's place in the string list, counted from zero, and does not look for an equal
// text already there.
std::uint32_t CompactListWriter::append_string(std::string_view text) {
    if (string_count_ > 0) strings_.push_back(',');
    append_json_string(strings_, text);
    return string_count_++;
}

// Gives equal short texts one shared place. Two equal texts longer than kLongString get two
// places, so different numbers do not prove different texts.
std::uint32_t CompactListWriter::string(std::string_view text) {
    // Names and short texts repeat; a text this long hardly ever does, and hashing it costs as
    // much as writing it.
    if (text.size() > kLongString) return append_string(text);
    auto [it, added] = string_index_.try_emplace(text, string_count_);
    if (added) append_string(text);
    return it->second;
}

std::uint32_t CompactListWriter::color(std::array<char, 7> hex) {
    std::uint32_t key = 0;
    for (int i = 1; i < 7; ++i) key = key * 16 + static_cast<std::uint32_t>(hex[i]);
    auto [it, added] = color_index_.try_emplace(key, string_count_);
    if (added) append_string(std::string_view(hex.data(), hex.size()));
    return it->second;
}

BinaryDisplayList CompactListWriter::finish() {
    const std::uint32_t records =
        static_cast<std::uint32_t>(records_.size() / compact::kRecordWords);
    // Must be read before items_.finish(), which sets the inner writer's count back to zero.
    const std::uint32_t item_count = items_.record_count();
    // The inner list fills in its own header, which gives words 1 to 3 another meaning; they are
    // overwritten below, while its floats and JSON are kept as they are.
    BinaryDisplayList out = items_.finish();
    strings_.push_back(']');
    out.header_size = 32;
    out.header[0] = kCompactDisplayListMagic;
    out.header[1] = records;
    // Words 2 to 6 hold the byte sizes of the floats, records, ids, strings and JSON, in the order
    // in which parts() lays them out. A reader can add them up to find where each block begins, so
    // the two orders must stay the same.
    out.header[2] = static_cast<std::uint32_t>(out.floats.size() * sizeof(double));
    out.header[3] = static_cast<std::uint32_t>(records_.size() * sizeof(std::uint32_t));
    out.header[4] = static_cast<std::uint32_t>(ids_.size());
    out.header[5] = static_cast<std::uint32_t>(strings_.size());
    out.header[6] = static_cast<std::uint32_t>(out.json.size());
    out.header[7] = item_count;
    // Moved after the header is filled, since the sizes above are read from these buffers.
    out.records = std::move(records_);
    out.ids = std::move(ids_);
    out.strings = std::move(strings_);
    return out;
}

}  // namespace cad::render
