// What the entity writer needs to know about the file being written: handles, owners, the
// names of layers and the application names its extended data uses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cad/core/dimension_as_read.h"
#include "cad/core/entity.h"
#include "cad/core/hatch_as_read.h"
#include "cad/dxf/writer_output.h"
#include "own_app_name.h"

namespace cad::dxf::detail {

struct EntityWriteContext {
    EntityWriteContext(DxfOutput& output, std::uint64_t& handles)
        : out(output), next_handle(handles) {}

    DxfOutput& out;
    // Handles for records without a stored handle (vertices, attributes, sequence ends).
    std::uint64_t& next_handle;
    std::uint64_t model_space_record = 0;
    std::uint64_t paper_space_record = 0;
    // Owner of the records being written: a block record, or 0 for the space of each entity.
    std::uint64_t block_owner = 0;
    // The block being written holds a paper layout's entities: each says paper space.
    bool paper_block = false;
    std::function<std::string(const cad::core::LayerId&)> layer_name;
    // Handle of a layer's LAYER record, 0 when the layer is not written.
    std::function<std::uint64_t(const cad::core::LayerId&)> layer_handle;
    // Handle of a block record by block name, 0 when the block is not written.
    std::function<std::uint64_t(const std::string&)> block_record;
    // Name of the block that holds a dimension's picture, empty when none is written.
    std::function<std::string(const cad::core::EntityId&)> dimension_block;
    // The file's own record of a dimension unchanged since it was read, else null.
    std::function<const cad::core::DimensionAsRead*(const cad::core::EntityId&)> dimension_as_read;
    // Handle of the attribute definition of a tag in a block, by block name; 0 when the file
    // names none.
    std::function<std::uint64_t(const std::string&, const std::string&)> attdef_handle;
    // Handle of a multiline style object by name, 0 when absent.
    std::function<std::uint64_t(const std::string&)> mline_style;
    // Element offsets of a multiline style by name (the standard style's when absent).
    std::function<std::vector<double>(const std::string&)> mline_offsets;
    // Handle of an underlay definition object for an underlay entity's path and type.
    std::function<std::uint64_t(const cad::core::UnderlayEntity&)> underlay_definition;
    // The base point of a block definition by name, none when the drawing lacks the block.
    std::function<std::optional<cad::core::Point3D>(const std::string&)> block_base_point;
    // Where the objects that entities own (a clipped reference's filter) are written, in the
    // OBJECTS section; null: such objects are not written.
    DxfOutput* owned_objects = nullptr;

    // Handles of the associative hatches that follow an entity (its reactors), or null.
    std::function<const std::vector<std::uint64_t>*(const cad::core::EntityId&)> reactors;
    // The handles of the boundary objects of each loop of an associative hatch, loop by loop;
    // empty when none of them is written.
    std::function<std::vector<std::vector<std::uint64_t>>(const cad::core::Hatch&)> hatch_sources;
    // The file's own boundary paths of a hatch whose loops are unchanged since it was read, else
    // null.
    std::function<const cad::core::HatchAsRead*(const cad::core::Hatch&)> hatch_as_read;

    std::uint64_t take_handle() { return next_handle++; }
};

// Writes one entity with its common properties; `handle` is its own handle.
void write_entity_record(EntityWriteContext& ctx, const cad::core::Entity& entity,
                         std::uint64_t handle);

// Collects the application names that the extended data of an entity uses.
void collect_xdata_apps(const cad::core::Entity& entity, std::set<std::string>& apps);

}  // namespace cad::dxf::detail

namespace cad::dxf::detail {

// The owner an entity record names: the block being written, else its space.
std::uint64_t entity_owner(const EntityWriteContext& ctx, const cad::core::EntityProperties& p);

// (0, name), handle, the extension dictionary when not 0, owner, AcDbEntity and the common
// properties: space, layer, linetype, colour, lineweight, linetype scale and visibility.
void write_entity_head(EntityWriteContext& ctx, std::string_view name,
                       const cad::core::EntityProperties& p, std::uint64_t handle,
                       std::uint64_t owner, std::uint64_t extension_dictionary = 0);

// The entity's extended data, then the writer's own record data when `own` is not empty.
// Extended data closes an entity record, so this is the last thing written for it.
using OwnPairs = std::vector<std::pair<int, std::string>>;
void write_entity_tail(EntityWriteContext& ctx, const cad::core::EntityProperties& p,
                       const OwnPairs& own = {});

inline void own_real(OwnPairs& own, double v) { own.emplace_back(1040, format_dxf_real(v)); }
inline void own_int(OwnPairs& own, std::int64_t v) { own.emplace_back(1071, std::to_string(v)); }
inline void own_text(OwnPairs& own, std::string_view v) { own.emplace_back(1000, std::string(v)); }
inline void own_point(OwnPairs& own, const cad::core::Point3D& p) {
    own.emplace_back(1010, format_dxf_real(p.x));
    own.emplace_back(1020, format_dxf_real(p.y));
    own.emplace_back(1030, format_dxf_real(p.z));
}
inline void point3(DxfOutput& out, int code, const cad::core::Point3D& p) {
    out.point(code, p.x, p.y, p.z);
}

// Kinds of the annotation file.
void write_text(EntityWriteContext& ctx, const cad::core::TextEntity& e, std::uint64_t handle);
void write_insert(EntityWriteContext& ctx, const cad::core::BlockEntity& e, std::uint64_t handle);
void write_attdef(EntityWriteContext& ctx, const cad::core::AttDefEntity& e, std::uint64_t handle);
void write_dimension(EntityWriteContext& ctx, const cad::core::DimensionEntity& e,
                     std::uint64_t handle);
void write_hatch(EntityWriteContext& ctx, const cad::core::Hatch& e, std::uint64_t handle);
void write_tolerance(EntityWriteContext& ctx, const cad::core::ToleranceEntity& e,
                     std::uint64_t handle);
void write_mleader(EntityWriteContext& ctx, const cad::core::MLeaderEntity& e,
                   std::uint64_t handle);
void write_table(EntityWriteContext& ctx, const cad::core::TableEntity& e, std::uint64_t handle);
void write_viewport(EntityWriteContext& ctx, const cad::core::ViewportEntity& e,
                    std::uint64_t handle);
void write_underlay(EntityWriteContext& ctx, const cad::core::UnderlayEntity& e,
                    std::uint64_t handle);

}  // namespace cad::dxf::detail
