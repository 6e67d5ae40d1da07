// The table of entity readers by DXF name, the common properties of every read entity, and the
// layer-name table and log they use.
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "reader_entities.h"

namespace cad::dxf::detail {

namespace {

// Maps a DXF record name to the function that reads it, and fills in the properties that entities
// of different kinds share. apply_common_properties gathers the raw values in one walk, converts
// them, and asks LayerNames for the layer id. LayerNames adds a layer when it meets an unknown
// name, so reading entities can grow the layer list. Extended data splits by application name:
// OwnData steps through the section under kOwnAppName, and read_xdata stores the others on the
// entity.
constexpr EntityReaderRow kReaders[] = {
    {"LINE", read_line},
    {"CIRCLE", read_circle},
    {"ARC", read_arc},
    {"POINT", read_point},
    {"XLINE", read_xline},
    {"RAY", read_ray},
    {"LWPOLYLINE", read_lwpolyline},
    {"POLYLINE", read_polyline},
    {"ELLIPSE", read_ellipse},
    {"SPLINE", read_spline},
    {"MLINE", read_mline},
    {"REGION", read_region},
    {"TEXT", read_text},
    {"MTEXT", read_text},
    {"INSERT", read_insert},
    {"MINSERT", read_insert},
    {"DIMENSION", read_dimension},
    {"ARC_DIMENSION", read_dimension},
    {"LARGE_RADIAL_DIMENSION", read_dimension},
    {"MULTILEADER", read_mleader},
    {"SOLID", read_solid},
    {"3DFACE", read_3dface},
    {"PFACE", read_pface},
    {"WIPEOUT", read_wipeout},
    {"HATCH", read_hatch},
    {"TABLE", read_table},
    {"ACAD_TABLE", read_table},
    {"TOLERANCE", read_tolerance},
    {"VIEWPORT", read_viewport},
    {"PDFUNDERLAY", read_underlay},
    {"DWFUNDERLAY", read_underlay},
    {"DGNUNDERLAY", read_underlay},
    {"ATTDEF", read_attdef},
};

}  // namespace

// The match is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid for the whole run; null means that no reader handles the name.
const EntityReaderRow* find_entity_reader(std::string_view name) {
    for (const auto& row : kReaders) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Although const, this updates the one-name cache and may extend names_ and created_, so calls on
// one object from several threads need a lock outside. An empty name gives zero_ and creates
// nothing.
core::LayerId LayerNames::find(std::string_view name) const {
    // Runs of entities on one layer skip the table look-up. An empty last_name_ counts as nothing
    // cached.
    if (!last_name_.empty() && name == last_name_) return last_id_;
    auto it = names_.find(name);
    core::LayerId id = zero_;
    if (it != names_.end()) {
        id = it->second;
    } else if (!name.empty()) {
        created_.push_back(core::new_layer(std::string(name)));
        id = created_.back().id;
        // Registering the new layer makes the next use of the name find this id instead of
        // creating a second layer.
        names_.emplace(std::string(name), id);
    }
    last_name_.assign(name);
    last_id_ = id;
    return id;
}

// Unlike find, an unknown handle creates nothing and does not fall back to layer zero; the caller
// decides.
std::optional<core::LayerId> LayerNames::by_handle(std::uint64_t handle) const {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return std::nullopt;
    return it->second;
}

void ReadLog::skipped_entity(std::string_view name, bool in_block) {
    skipped.emplace_back(name);
    lines.push_back(in_block ? fmt::format("skipped unknown entity in block: {}", name)
                             : fmt::format("skipped unknown entity: {}", name));
}

// Takes only the first section under our name, without its 1001 pair. With that pair at index 5
// and the next 1001 at 9, the span starts at 6 and holds 3 pairs.
std::optional<OwnData> OwnData::of(const Record& r) {
    PairSpan body = r.body();
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i].code != 1001 || body[i].value != kOwnAppName) continue;
        std::size_t end = i + 1;
        while (end < body.size() && body[end].code != 1001) ++end;
        return OwnData(body.subspan(i + 1, end - i - 1));
    }
    return std::nullopt;
}

// Fields are read by position, and the pair's code is not checked, so calls must follow the order
// in which the fields were written. An unreadable value still uses up its pair, which keeps later
// fields aligned.
std::int64_t OwnData::integer(std::int64_t fallback) {
    if (done()) return fallback;
    auto v = to_int(pairs_[i_++].value);
    return v ? *v : fallback;
}

double OwnData::real(double fallback) {
    if (done()) return fallback;
    return real_value_or(pairs_[i_++].value, fallback);
}

std::string OwnData::text() {
    if (done()) return {};
    return std::string(pairs_[i_++].value);
}

core::Point3D OwnData::point() {
    core::Point3D p;
    p.x = real();
    p.y = real();
    p.z = real();
    return p;
}

namespace {

// The index found is cast straight to the enum, so kLineTypeNames must stay in the order of
// LineType's values.
std::optional<core::LineType> line_type_named(std::string_view name) {
    for (std::size_t i = 0; i < core::kLineTypeNames.size(); ++i) {
        std::string_view known = core::kLineTypeNames[i];
        if (known.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) {
            // The casts matter: tolower is undefined for the negative values that bytes above 127
            // take where char is signed.
            same = std::tolower(static_cast<unsigned char>(known[k])) ==
                   std::tolower(static_cast<unsigned char>(name[k]));
        }
        if (same) return static_cast<core::LineType>(i);
    }
    return std::nullopt;
}

// Extended data of other applications, kept on the entity by application name.
void read_xdata(core::EntityProperties& props, const Record& record) {
    PairSpan body = record.body();
    std::size_t i = 0;
    while (i < body.size() && body[i].code != 1001) ++i;
    while (i < body.size()) {
        const std::string app(body[i].value);
        const bool own = app == kOwnAppName;
        std::vector<core::XDataValue> values;
        // Stops on the next 1001, where the outer loop expects to start. Our own section is walked
        // too, without keeping anything, so that i gets there.
        for (++i; i < body.size() && body[i].code != 1001; ++i) {
            const GroupPair& p = body[i];
            if (own) continue;
            if (p.code == 1000 || p.code == 1002 || p.code == 1003 || p.code == 1004) {
                values.emplace_back(std::string(p.value));
            } else if (p.code >= 1040 && p.code <= 1042) {
                values.emplace_back(real_value_or(p.value, 0.0));
            } else if (p.code == 1070 || p.code == 1071) {
                values.emplace_back(to_int(p.value).value_or(0));
            } else if (p.code == 1005) {
                values.emplace_back(core::XDataHandle{to_handle(p.value).value_or(0)});
            } else if (p.code >= 1010 && p.code <= 1013) {
                core::XDataPoint point{{real_value_or(p.value, 0.0), 0.0, 0.0}};
                // p still refers to the x pair while i moves on. After a 1010, a 1020 gives y and
                // a 1030 gives z; a missing one leaves 0.
                if (i + 1 < body.size() && body[i + 1].code == p.code + 10) {
                    point.xyz[1] = real_value_or(body[++i].value, 0.0);
                }
                if (i + 1 < body.size() && body[i + 1].code == p.code + 20) {
                    point.xyz[2] = real_value_or(body[++i].value, 0.0);
                }
                values.emplace_back(point);
            }
        }
        // A second section with the same application name replaces the first.
        if (!own) props.edit_rare().xdata.apps[app] = std::move(values);
    }
}

}  // namespace

// The layer is set in every case. The other properties change only when the record gives a usable
// value, and otherwise keep what the entity already holds.
void apply_common_properties(core::Entity& entity, const Record& record, const LayerNames& layers) {
    // One walk over the record finds the first value of every code read here, where a look-up
    // per code would walk it once each.
    std::optional<std::string_view> layer, color, weight, true_color, linetype, scale, hidden;
    bool has_xdata = false;
    auto take = [](std::optional<std::string_view>& slot, std::string_view value) {
        if (!slot) slot = value;
    };
    for (const GroupPair& p : record.body()) {
        switch (p.code) {
            case 8:
                take(layer, p.value);
                break;
            case 62:
                take(color, p.value);
                break;
            case 370:
                take(weight, p.value);
                break;
            case 420:
                take(true_color, p.value);
                break;
            case 6:
                take(linetype, p.value);
                break;
            case 48:
                take(scale, p.value);
                break;
            case 60:
                take(hidden, p.value);
                break;
            case 1001:
                has_xdata = true;
                break;
            default:
                break;
        }
    }
    auto integer = [](const std::optional<std::string_view>& v) {
        return v ? to_int(*v) : std::nullopt;
    };
    core::EntityProperties& props = core::entity_props(entity);
    if (!layer) {
        props.layer = layers.zero();
    } else if (layer->find('\\') == std::string_view::npos) {
        // Without a backslash the name skips decoding and trimming and is looked up as it stands.
        props.layer = layers.find(*layer);
    } else {
        props.layer = layers.find(trim_white(decode_text(*layer)));
    }
    if (auto c = integer(color)) {
        // Values outside 0 to 256 leave the colour as it was.
        if (*c == 0) {
            props.color = core::Color::by_block();
        } else if (*c == 256) {
            props.color = core::Color::by_layer();
        } else if (*c >= 1 && *c <= 255) {
            props.color = core::Color::aci(static_cast<std::uint8_t>(*c));
        }
    }
    if (auto w = integer(weight)) {
        // The file counts in hundredths, so 25 becomes 0.25; any negative value means by layer.
        props.lineweight = *w < 0 ? core::LineWeight::by_layer()
                                  : core::LineWeight::value(static_cast<double>(*w) / 100.0);
    }
    // Further properties that files carry, ours among them: a true colour wins over the index.
    if (auto rgb = integer(true_color)) {
        // Red sits in the highest of the three bytes: 16711680 is 0xFF0000, giving 255, 0, 0. This
        // must run after the index colour to override it.
        const auto v = static_cast<std::uint32_t>(*rgb);
        props.color =
            core::Color::rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v));
    }
    if (linetype) {
        // Names outside the built-in list are kept as text, decoded and trimmed.
        if (auto kind = line_type_named(*linetype))
            props.linetype = *kind;
        else
            props.set_linetype_name(std::string(trim_white(decode_text(*linetype))));
    }
    // Infinite and not-a-number scales are refused as if the code were absent, as every real of
    // a record is.
    if (scale) {
        if (auto v = to_real(*scale); v && std::isfinite(*v)) props.linetype_scale = *v;
    }
    if (auto h = integer(hidden)) props.visible = *h == 0;
    if (has_xdata) read_xdata(props, record);
}

// Brings a finite angle into the range from 0 up to, but not including, kTwoPi; infinities and NaN
// come back unchanged.
double normalize_angle(double a) {
    if (!std::isfinite(a)) return a;
    double r = std::fmod(a, kTwoPi);
    // fmod keeps the sign of its input, so -π/2 stays negative until a full turn makes it 3π/2.
    if (r < 0) r += kTwoPi;
    // A tiny negative such as -1e-20 rounds to exactly kTwoPi in the addition above, which would
    // break the upper bound.
    if (r >= kTwoPi) r = 0.0;
    return r;
}

}  // namespace cad::dxf::detail
