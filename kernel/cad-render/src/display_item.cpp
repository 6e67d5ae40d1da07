// Filling a DisplayItem and writing it as the page's JSON object.
#include "cad/render/display_item.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace cad::render {

// Gathers an item's keyed values in the order they are added and writes them out as one JSON
// object with its keys sorted. Each field is a small record; text and ready-made JSON sit as byte
// ranges in one shared arena, and point coordinates in one shared number array, so a field holds
// only an offset and a length into them. Clearing empties all three stores together, since offsets
// mean nothing without them, and turns the geometry object back on. Writing sorts indices rather
// than the fields, so the item itself stays unchanged.
void DisplayItem::clear() {
    fields_.clear();
    arena_.clear();
    numbers_.clear();
    geometry_object_ = true;
}

ItemField& DisplayItem::push(std::string_view key, FieldKind kind, bool geometry) {
    ItemField& f = fields_.emplace_back();
    f.key = key;
    f.kind = kind;
    f.geometry = geometry;
    return f;
}

void DisplayItem::add_real(std::string_view key, double value, bool geometry) {
    push(key, FieldKind::Real, geometry).real = value;
}

void DisplayItem::add_int(std::string_view key, std::int64_t value, bool geometry) {
    push(key, FieldKind::Int, geometry).integer = value;
}

void DisplayItem::add_bool(std::string_view key, bool value, bool geometry) {
    push(key, FieldKind::Bool, geometry).integer = value ? 1 : 0;
}

void DisplayItem::add_null(std::string_view key, bool geometry) {
    push(key, FieldKind::Null, geometry);
}

void DisplayItem::add_text(std::string_view key, std::string_view value, bool geometry) {
    ItemField& f = push(key, FieldKind::Text, geometry);
    f.offset = static_cast<std::uint32_t>(arena_.size());
    f.length = static_cast<std::uint32_t>(value.size());
    arena_.append(value);
}

// The caller writes the value straight into the shared arena through the returned writer. Until
// end_json no other field may be added: there is a single start mark, and end_json closes
// whichever field is last.
JsonWriter DisplayItem::begin_json(std::string_view key, bool geometry) {
    push(key, FieldKind::Json, geometry);
    json_start_ = static_cast<std::uint32_t>(arena_.size());
    return JsonWriter(arena_);
}

void DisplayItem::end_json() {
    ItemField& f = fields_.back();
    f.offset = json_start_;
    f.length = static_cast<std::uint32_t>(arena_.size()) - json_start_;
}

// The offset counts doubles, not points or bytes. The field's length, by contrast, is read as a
// number of points when the field is written.
void DisplayItem::begin_points(std::string_view key, std::uint8_t stride, bool geometry) {
    ItemField& f = push(key, FieldKind::Points, geometry);
    f.stride = stride;
    f.offset = static_cast<std::uint32_t>(numbers_.size());
}

// Only the first field with this key is replaced, and it keeps its place and its own geometry
// flag; the argument counts only when the key is new. The old bytes stay in the arena until clear,
// so repeated calls make it grow.
void DisplayItem::set_text(std::string_view key, std::string_view value, bool geometry) {
    for (ItemField& f : fields_) {
        if (f.key != key) continue;
        f.kind = FieldKind::Text;
        f.offset = static_cast<std::uint32_t>(arena_.size());
        f.length = static_cast<std::uint32_t>(value.size());
        arena_.append(value);
        return;
    }
    add_text(key, value, geometry);
}

// Takes out every field with the key; the arena and number ranges they used are not reclaimed,
// which keeps the other fields' offsets valid.
void DisplayItem::remove(std::string_view key) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const ItemField& f) { return f.key == key; }),
                  fields_.end());
}

const ItemField* DisplayItem::find(std::string_view key) const {
    for (const ItemField& f : fields_) {
        if (f.key == key) return &f;
    }
    return nullptr;
}

// A missing key, a non-finite real and any kind other than Real or Int all give 0, even a Bool,
// although its value is stored as an integer.
double DisplayItem::number_or_zero(std::string_view key) const {
    const ItemField* f = find(key);
    if (!f) return 0.0;
    if (f->kind == FieldKind::Real) return std::isfinite(f->real) ? f->real : 0.0;
    if (f->kind == FieldKind::Int) return static_cast<double>(f->integer);
    return 0.0;
}

void write_field_value(const DisplayItem& item, const ItemField& f, TextBuffer& out) {
    switch (f.kind) {
        case FieldKind::Real:
            append_json_number(out, f.real, NumberStyle::Item);
            break;
        case FieldKind::Int:
            append_json_int(out, f.integer);
            break;
        case FieldKind::Bool:
            if (f.integer)
                out.lit("true");
            else
                out.lit("false");
            break;
        case FieldKind::Null:
            out.lit("null");
            break;
        case FieldKind::Text:
            append_json_string(out, item.text(f));
            break;
        case FieldKind::Json:
            // Already JSON, so it goes out as it stands; escaping it as text would turn it into a
            // string.
            out.append(item.text(f));
            break;
        case FieldKind::Points: {
            const double* p = item.points(f);
            out.push_back('[');
            for (std::uint32_t i = 0; i < f.length; ++i, p += f.stride) {
                if (i) out.push_back(',');
                // The bulge is stored third but written first to keep the keys in byte order:
                // stored 1, 2, 0.5 gives bulge 0.5, x 1, y 2.
                if (f.stride == 3) {
                    out.lit("{\"bulge\":");
                    append_json_number(out, p[2], NumberStyle::Item);
                    out.lit(",\"x\":");
                } else {
                    out.lit("{\"x\":");
                }
                append_json_number(out, p[0], NumberStyle::Item);
                out.lit(",\"y\":");
                append_json_number(out, p[1], NumberStyle::Item);
                out.push_back('}');
            }
            out.push_back(']');
            break;
        }
    }
}

namespace {

constexpr std::size_t kMaxFields = 96;

// Field indices in ascending byte order of their keys. Builders mostly add keys in order, so the
// insertion sort is close to one pass.
std::size_t sorted_order(const DisplayItem& item, std::array<std::uint8_t, kMaxFields>& order) {
    const auto& fields = item.fields();
    assert(fields.size() <= kMaxFields);
    std::size_t n = std::min(fields.size(), kMaxFields);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t v = static_cast<std::uint8_t>(i);
        std::size_t j = i;
        // The strict comparison leaves equal keys in the order they were added. Keys b, a, c give
        // the order 1, 0, 2: a moves ahead of b, and c stays put.
        while (j > 0 && fields[order[j - 1]].key > fields[v].key) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = v;
    }
    return n;
}

}  // namespace

std::string item_json(const DisplayItem& item) {
    TextBuffer out;
    write_item_json(item, out);
    return out.str();
}

void write_item_json(const DisplayItem& item, TextBuffer& out) {
    std::array<std::uint8_t, kMaxFields> order;
    const std::size_t n = sorted_order(item, order);
    const auto& fields = item.fields();
    constexpr std::string_view kGeometry = "geometry";
    bool geometry_pending = item.geometry_object();
    bool first = true;

    auto write_geometry = [&] {
        if (!first) out.push_back(',');
        first = false;
        out.key(kGeometry);
        out.push_back('{');
        bool inner_first = true;
        // Geometry fields are written here in addition to the top level, whose loop does not skip
        // them. With none, the object is written empty.
        for (std::size_t i = 0; i < n; ++i) {
            const ItemField& f = fields[order[i]];
            if (!f.geometry) continue;
            if (!inner_first) out.push_back(',');
            inner_first = false;
            out.key(f.key);
            write_field_value(item, f, out);
        }
        out.push_back('}');
        geometry_pending = false;
    };

    out.push_back('{');
    for (std::size_t i = 0; i < n; ++i) {
        const ItemField& f = fields[order[i]];
        // Puts the geometry object at its own sorted place, before the first greater key: between
        // "color" and "height", for example.
        if (geometry_pending && kGeometry < f.key) write_geometry();
        if (!first) out.push_back(',');
        first = false;
        out.key(f.key);
        write_field_value(item, f, out);
    }
    // No key sorted after "geometry", or there were no fields at all, so the object comes last.
    if (geometry_pending) write_geometry();
    out.push_back('}');
}

}  // namespace cad::render
