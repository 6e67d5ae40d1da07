// The table of entity readers by DXF name, the common properties of every read entity, and the
// layer-name table and log they use.
#include <cmath>

#include <fmt/format.h>

#include "reader_entities.h"

namespace cad::dxf::detail {

namespace {

constexpr EntityReaderRow kReaders[] = {
    {"LINE", read_line, true},
    {"CIRCLE", read_circle, true},
    {"ARC", read_arc, true},
    {"POINT", read_point, true},
    {"XLINE", read_xline, true},
    {"RAY", read_ray, true},
    {"LWPOLYLINE", read_lwpolyline, true},
    {"POLYLINE", read_polyline, true},
    {"ELLIPSE", read_ellipse, true},
    {"SPLINE", read_spline, true},
    {"MLINE", read_mline, true},
    {"REGION", read_region, true},
    {"TEXT", read_text, true},
    {"MTEXT", read_text, true},
    {"INSERT", read_insert, true},
    {"MINSERT", read_insert, true},
    {"DIMENSION", read_dimension, true},
    {"MULTILEADER", read_mleader, true},
    {"SOLID", read_solid, false},
    {"3DFACE", read_3dface, false},
    {"PFACE", read_pface, false},
    {"WIPEOUT", read_wipeout, false},
    {"HATCH", read_hatch, false},
    {"TABLE", read_table, false},
    {"ACAD_TABLE", read_table, false},
    {"TOLERANCE", read_tolerance, false},
    {"VIEWPORT", read_viewport, false},
    {"PDFUNDERLAY", read_underlay, false},
    {"DWFUNDERLAY", read_underlay, false},
    {"DGNUNDERLAY", read_underlay, false},
    {"ATTDEF", read_attdef, false},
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
