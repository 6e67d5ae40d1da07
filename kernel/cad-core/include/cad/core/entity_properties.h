// The header every entity record starts with (identity, layer, display properties, extended data,
// space) and the small value types it is made of.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cad/core/ids.h"

namespace cad::core {

struct Color {
    enum class Kind : std::uint8_t { ByLayer, ByBlock, Rgb, Aci };
    Kind kind = Kind::ByLayer;
    std::uint8_t r = 0, g = 0, b = 0;  // Rgb
    std::uint8_t index = 0;            // Aci, 0-255

    static constexpr Color by_layer() { return {}; }
    static constexpr Color by_block() { return {Kind::ByBlock}; }
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {Kind::Rgb, r, g, b, 0};
    }
    static constexpr Color aci(std::uint8_t index) { return {Kind::Aci, 0, 0, 0, index}; }

    bool operator==(const Color& o) const {
        if (kind != o.kind) return false;
        if (kind == Kind::Rgb) return r == o.r && g == o.g && b == o.b;
        if (kind == Kind::Aci) return index == o.index;
        return true;
    }
};

// The nine dash patterns an entity can carry, in their fixed order.
enum class LineType : std::uint8_t {
    ByLayer,
    ByBlock,
    Continuous,
    Dashed,
    Dotted,
    Center,
    Hidden,
    Dashdot,
    Phantom
};
inline constexpr std::array<const char*, 9> kLineTypeNames = {"ByLayer", "ByBlock", "Continuous",
                                                              "Dashed",  "Dotted",  "Center",
                                                              "Hidden",  "Dashdot", "Phantom"};

// The width comes first so that the record holding it can fill the tail behind the kind.
struct LineWeight {
    enum class Kind : std::uint8_t { ByLayer, Value };
    double mm = 0.0;  // Value: width in millimetres
    Kind kind = Kind::ByLayer;

    static constexpr LineWeight by_layer() { return {}; }
    static constexpr LineWeight value(double mm) { return {mm, Kind::Value}; }

    bool operator==(const LineWeight& o) const {
        return kind == o.kind && (kind == Kind::ByLayer || mm == o.mm);
    }
};

struct XDataHandle {
    std::uint64_t handle = 0;
    bool operator==(const XDataHandle&) const = default;
};
struct XDataPoint {
    std::array<double, 3> xyz{};
    bool operator==(const XDataPoint&) const = default;
};
// String, Real, Int32, Handle, Point3D, in this order.
using XDataValue = std::variant<std::string, double, std::int32_t, XDataHandle, XDataPoint>;
inline constexpr std::array<const char*, 5> kXDataValueNames = {"String", "Real", "Int32", "Handle",
                                                                "Point3D"};

// Extended data by registered application name. Nothing may depend on the order of the
// applications; an ordered map keeps diagnostic texts of equal records equal.
struct EntityXData {
    std::map<std::string, std::vector<XDataValue>> apps;
    bool operator==(const EntityXData&) const = default;
};

// The layout comes first, as the width of LineWeight does.
struct Space {
    enum class Kind : std::uint8_t { Model, Paper };
    LayoutId layout = 0;  // Paper
    Kind kind = Kind::Model;

    static constexpr Space model() { return {}; }
    static constexpr Space paper(LayoutId id) { return {id, Kind::Paper}; }

    bool operator==(const Space& o) const {
        return kind == o.kind && (kind == Kind::Model || layout == o.layout);
    }
};

enum class ObjectRefKind : std::uint8_t { SoftPointer, HardPointer, SoftOwner, HardOwner };
inline constexpr std::array<const char*, 4> kObjectRefKindNames = {"SoftPointer", "HardPointer",
                                                                   "SoftOwner", "HardOwner"};

// A DXF-style reference to another object by handle.
struct ObjectRef {
    ObjectRefKind kind = ObjectRefKind::SoftPointer;
    EntityHandle handle = 0;
    bool operator==(const ObjectRef&) const = default;
};

// A copyable box for a record's rarely set fields that holds nothing until a field is written. An
// empty box reads as the defaults (the member initialisers of R), and equal contents compare
// equal whether boxed or not. Moving never allocates.
template <typename R>
class RareBox {
public:
    RareBox() = default;
    RareBox(const RareBox& o) : p_(o.p_ ? std::make_unique<R>(*o.p_) : nullptr) {}
    RareBox& operator=(const RareBox& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<R>(*o.p_) : nullptr;
        return *this;
    }
    RareBox(RareBox&&) noexcept = default;
    RareBox& operator=(RareBox&&) noexcept = default;

    const R& get() const { return p_ ? *p_ : defaults(); }
    R& edit() {
        if (!p_) p_ = std::make_unique<R>();
        return *p_;
    }
    // The fields for writing when the box is made, else null: for edits that leave the defaults
    // as they are (scaling, mirroring).
    R* edit_if_present() { return p_.get(); }
    // Whether a field was ever written (the box is made).
    bool present() const { return p_ != nullptr; }
    // Lets the box go when it holds only the defaults.
    void trim() {
        if (p_ && *p_ == defaults()) p_.reset();
    }
    bool operator==(const RareBox& o) const { return get() == o.get(); }

private:
    static const R& defaults() {
        static const R none;
        return none;
    }
    std::unique_ptr<R> p_;
};

// The header's fields that few entities set. They live apart from the record so that the
// common record stays small; member initialisers are the values of an entity that sets none.
struct RareEntityProperties {
    EntityXData xdata;
    std::optional<ExtDictId> extension_dict;
    std::optional<std::string> material_name;
    std::string plot_style_name = "ByLayer";
    // A linetype of the drawing's table that `linetype` has no value for (a pattern the file
    // defines): when not empty it is the entity's linetype, drawn and saved in place of
    // `linetype`. Whatever sets `linetype` sets this too.
    std::string linetype_name;
    bool operator==(const RareEntityProperties&) const = default;
};
using RarePropertiesBox = RareBox<RareEntityProperties>;

// Member initialisers are the values a record read without the field gets; `id` and `layer`
// are always given. The fields are ordered for a tight record; the field table of
// entity_reflect.h gives the order of the text and exchange forms.
struct EntityProperties {
    EntityId id;
    LayerId layer;
    // lineweight and space lend the padding behind their kind bytes to the one-byte fields that
    // follow them: a header 8 bytes smaller in every record. The header ends in 6 bytes of
    // padding that the common records fill with small fields of their own.
    [[no_unique_address]] LineWeight lineweight;
    Color color;
    LineType linetype = LineType::ByLayer;
    bool visible = true;
    double linetype_scale = 1.0;
    // xdata, extension_dict, material_name, plot_style_name and linetype_name: read through
    // rare(), written through edit_rare(), which makes the box on first use.
    RarePropertiesBox rare_box;
    [[no_unique_address]] Space space;
    bool locked = false;

    const RareEntityProperties& rare() const { return rare_box.get(); }
    RareEntityProperties& edit_rare() { return rare_box.edit(); }
    // Sets linetype_name; an empty name makes no box.
    void set_linetype_name(std::string name) {
        if (name.empty() && rare().linetype_name.empty()) return;
        edit_rare().linetype_name = std::move(name);
    }

    bool operator==(const EntityProperties&) const = default;
};
static_assert(sizeof(EntityProperties) <= 80, "the common entity header grew");

// A header for a new record: a fresh id, and a fresh layer id that matches no layer until the
// creator sets the real one; ByLayer display, visible, unlocked, model space.
EntityProperties new_entity_properties();

}  // namespace cad::core
