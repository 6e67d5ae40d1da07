// The table of entity readers by DXF name, the common properties of every read entity, and the
// layer-name table and log they use.
#include <cmath>

#include <fmt/format.h>

#include "reader_entities.h"

namespace cad::dxf::detail {

namespace {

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

const EntityReaderRow* find_entity_reader(std::string_view name) {
    for (const auto& row : kReaders) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

core::LayerId LayerNames::find(std::string_view name) const {
    if (!last_name_.empty() && name == last_name_) return last_id_;
    auto it = names_.find(name);
    core::LayerId id = it == names_.end() ? zero_ : it->second;
    last_name_.assign(name);
    last_id_ = id;
    return id;
}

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

void apply_common_properties(core::Entity& entity, const Record& record, const LayerNames& layers) {
    core::EntityProperties& props = core::entity_props(entity);
    auto layer = record.first(8);
    if (!layer) {
        props.layer = layers.zero();
    } else if (layer->find('\\') == std::string_view::npos) {
        props.layer = layers.find(*layer);
    } else {
        props.layer = layers.find(trim_white(decode_text(*layer)));
    }
    if (auto c = record.int_value(62)) {
        if (*c == 0) {
            props.color = core::Color::by_block();
        } else if (*c == 256) {
            props.color = core::Color::by_layer();
        } else if (*c >= 1 && *c <= 255) {
            props.color = core::Color::aci(static_cast<std::uint8_t>(*c));
        }
    }
    if (auto w = record.int_value(370)) {
        props.lineweight = *w < 0 ? core::LineWeight::by_layer()
                                  : core::LineWeight::value(static_cast<double>(*w) / 100.0);
    }
}

double normalize_angle(double a) {
    if (!std::isfinite(a)) return a;
    double r = std::fmod(a, kTwoPi);
    if (r < 0) r += kTwoPi;
    if (r >= kTwoPi) r = 0.0;
    return r;
}

}  // namespace cad::dxf::detail
