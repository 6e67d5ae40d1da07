// Block references in the compact list as instances: each block content written once, each
// reference (and each array cell, each nested reference) one record with its transform.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/core/entity.h"
#include "cad/render/binary_display_list.h"
#include "cad/render/drawing_context.h"
#include "cad/render/entity_json.h"

namespace cad::render {

// References nested deeper than this show nothing.
inline constexpr int kMaxReferenceDepth = 16;

// The layer a member drawn through a reference is on: a member on layer "0" takes the
// reference's.
core::LayerId reference_member_layer(const DrawingContext& ctx, core::LayerId member,
                                     const core::EntityProperties& reference);

// A member of a block shown through `reference`: on layer "0" it takes the reference's layer,
// with a ByBlock colour or linetype the reference's.
void take_reference_look(const DrawingContext& ctx, core::EntityProperties& member,
                         const core::EntityProperties& reference);

// The offset of one array cell, along the reference's rotated row and column directions.
core::Point3D array_cell_offset(const core::BlockEntity& insert, int row, int col);

// The items of the visible attributes of one cell of a top-level reference.
void emit_reference_attributes(const DrawingContext& ctx, const core::BlockEntity& insert, int row,
                               int col, ItemSink& sink);

// The compact record of an entity of the ten common kinds (display_list.cpp).
bool has_compact_record(const core::Entity& e);
void write_compact_record(const DrawingContext& ctx, const core::Entity& e, CompactListWriter& w);

class ReferenceInstancer {
public:
    ReferenceInstancer(const DrawingContext& ctx, CompactListWriter& w, ItemSink& items)
        : ctx_(ctx), w_(w), items_(items) {}

    // Writes a top-level reference as instances and answers true, or answers false having
    // written nothing when it cannot be drawn faithfully that way (a clip, attributes on a nested
    // reference, a mirrored or unevenly scaled placement, dashes under a scale, a member without
    // a compact record, too little budget left), so that the caller expands it.
    bool write(const core::BlockEntity& ref);

private:
    // Members in block coordinates with the reference's look already taken.
    struct Content {
        std::uint32_t index = 0;
        bool written = false;
        bool dashed = false;
        std::vector<core::Entity> members;
    };
    // A block as seen through references of one look: runs of members (contents) and nested
    // references in block order, so that the instances keep the expansion's drawing order.
    struct Layout {
        bool ok = true;
        std::vector<std::uint32_t> runs;  // content index, or kNestedEntry + nested index
        std::vector<core::BlockEntity> nested;
    };
    struct Placement {
        std::uint32_t content = 0;  // kAttributesOf: the reference's attributes of a cell
        std::array<double, 6> m;    // a, b, c, d, e, f
        std::string path;
        core::EntityId insert;
        std::string suffix;
        int row = 0, col = 0;
    };
    static constexpr std::uint32_t kNestedEntry = 0x80000000u;
    static constexpr std::uint32_t kAttributesOf = 0xffffffffu;

    const Layout& layout_for(const core::BlockDefinition& def, const core::EntityProperties& look);
    bool plan(const core::BlockEntity& ref, int depth, const core::Matrix4& parent,
              const std::string& path);
    void write_instance(const core::BlockEntity& top, const Placement& p);

    const DrawingContext& ctx_;
    CompactListWriter& w_;
    ItemSink& items_;
    std::unordered_map<std::string, Layout> layouts_;
    std::deque<Content> contents_;
    std::vector<Placement> placements_;
    std::uint64_t cost_ = 0;
    std::string key_;
};

}  // namespace cad::render
