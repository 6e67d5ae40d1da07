// DisplayItem: one drawable thing as the page receives it, held as a flat list of keyed fields
// over two reusable arenas. The display lists fill one item, write it out and reuse it, so an item
// costs no allocation once the arenas have grown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cad/render/json_writer.h"

namespace cad::render {

enum class FieldKind : std::uint8_t { Real, Int, Bool, Null, Text, Json, Points };

struct ItemField {
    std::string_view key;  // always a literal: keys never come from drawing data
    FieldKind kind = FieldKind::Null;
    bool geometry = true;      // repeated under "geometry"
    std::uint8_t stride = 0;   // Points: 2 (x, y) or 3 (x, y, bulge)
    double real = 0.0;         // Real
    std::int64_t integer = 0;  // Int, Bool
    std::uint32_t offset = 0;  // Text, Json: bytes in the text arena; Points: first double
    std::uint32_t length = 0;  // Text, Json: byte count; Points: number of points
};

class DisplayItem {
public:
    // Forgets every field; keeps the arenas' capacity.
    void clear();

    // Common keys are never repeated under "geometry"; everything else is unless told otherwise.
    void add_real(std::string_view key, double value, bool geometry = true);
    void add_int(std::string_view key, std::int64_t value, bool geometry = true);
    void add_bool(std::string_view key, bool value, bool geometry = true);
    void add_null(std::string_view key, bool geometry = true);
    void add_text(std::string_view key, std::string_view value, bool geometry = true);

    // Nested JSON: write exactly one value through the returned writer, then call end_json.
    JsonWriter begin_json(std::string_view key, bool geometry = true);
    void end_json();

    // A list of points written as [{"x","y"}] or, with stride 3, [{"bulge","x","y"}].
    void begin_points(std::string_view key, std::uint8_t stride, bool geometry = true);
    void add_point(double x, double y) {
        numbers_.push_back(x), numbers_.push_back(y);
        ++fields_.back().length;
    }
    void add_point(double x, double y, double bulge) {
        numbers_.push_back(x), numbers_.push_back(y), numbers_.push_back(bulge);
        ++fields_.back().length;
    }

    // Replaces the value of a text field (adds it when missing).
    void set_text(std::string_view key, std::string_view value, bool geometry = true);
    void remove(std::string_view key);

    // Items made by hand (attribute texts) carry no "geometry" object.
    void set_geometry_object(bool on) { geometry_object_ = on; }
    bool geometry_object() const { return geometry_object_; }

    const ItemField* find(std::string_view key) const;
    const std::vector<ItemField>& fields() const { return fields_; }
    std::string_view text(const ItemField& f) const {
        return arena_.view().substr(f.offset, f.length);
    }
    const double* points(const ItemField& f) const { return numbers_.data() + f.offset; }

    // The number a field stands for in the float block: 0 for anything but a number.
    double number_or_zero(std::string_view key) const;

private:
    ItemField& push(std::string_view key, FieldKind kind, bool geometry);

    std::vector<ItemField> fields_;
    TextBuffer arena_;
    std::vector<double> numbers_;
    std::uint32_t json_start_ = 0;
    bool geometry_object_ = true;
};

// Writes the item as one compact JSON object, keys in ascending byte order, "geometry" among them.
void write_item_json(const DisplayItem& item, TextBuffer& out);
std::string item_json(const DisplayItem& item);

// Writes one field's value as JSON.
void write_field_value(const DisplayItem& item, const ItemField& field, TextBuffer& out);

}  // namespace cad::render
