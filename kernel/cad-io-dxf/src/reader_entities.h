// The entity-reading framework shared by the block and entity passes: the layer-name table, the
// reading log, what a per-kind reader sees, the table of readers by DXF name, and the common
// properties every read entity takes from its record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "cad/core/hatch_as_read.h"
#include "cad/core/layer.h"
#include "cad/dxf/reader_pairs.h"
#include "cad/dxf/reader_values.h"
#include "own_app_name.h"

namespace cad::dxf::detail {

// Layer name (exact case) to its id as the LAYER table left it; names no record defines fall
// back to layer "0". Also the layers' DXF handles, which viewports use to name frozen layers.
class LayerNames {
public:
    explicit LayerNames(core::LayerId zero) : zero_(zero) { names_["0"] = zero; }

    void set(std::string name, core::LayerId id) {
        names_.insert_or_assign(std::move(name), id);
        last_name_.clear();
    }
    void set_handle(std::uint64_t handle, core::LayerId id) { handles_[handle] = id; }

    // The layer of that name; a name the LAYER table lacks gets a layer record of its own with
    // the defaults of a new layer (as other programs make it), never layer "0".
    core::LayerId find(std::string_view name) const;
    std::optional<core::LayerId> by_handle(std::uint64_t handle) const;
    // The layer records find() made, handed over once for the document's table.
    std::vector<core::Layer> take_created() { return std::move(created_); }
    core::LayerId zero() const { return zero_; }
    std::size_t size() const { return names_.size(); }

private:
    // Looked up by a view of the value for each entity, so hashed, without a string made.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    mutable tsl::robin_map<std::string, core::LayerId, NameHash, std::equal_to<>> names_;
    std::map<std::uint64_t, core::LayerId> handles_;
    core::LayerId zero_;
    mutable std::vector<core::Layer> created_;
    // Entities come in runs on one layer: the last answer is kept.
    mutable std::string last_name_;
    mutable core::LayerId last_id_;
};

// Names of the records that were not read, and the debug lines (target "cad_io_dxf::reader").
struct ReadLog {
    std::vector<std::string> skipped;
    std::vector<std::string> lines;

    void skipped_entity(std::string_view name, bool in_block);
};

// What a per-kind reader sees: its own record, and the records after it (POLYLINE takes its
// VERTEX records, INSERT its ATTRIB records).
struct EntityInput {
    const Record& record;
    RecordReader& following;
    PairList& scratch;
    const LayerNames* layers = nullptr;
    // A hatch's boundary paths as written, which its reader fills while it walks them once;
    // keep_hatch_as_read files them once the hatch is stored.
    std::optional<core::HatchAsRead> hatch_as_read = std::nullopt;
};

// The LWPOLYLINE reader in parts, so that a polyline of millions of vertices can be read a
// number of pairs at a time: look() at every pair of the record's body, size_lists(), take()
// every pair of it in order, then finish(). The record must outlive the reader.
class LwPolylineReader {
public:
    explicit LwPolylineReader(const Record& record);
    void look(PairSpan pairs);
    void size_lists();
    void take(PairSpan pairs);
    core::Entity finish();

private:
    const Record& record_;
    bool flipped_;
    std::size_t declared_ = 0;
    bool has_bulge_ = false, has_width_ = false;
    std::vector<core::Point3D> vertices_;
    std::vector<double> bulges_, starts_, ends_;
    // The k-th y (20) belongs to the k-th x (10) wherever it stands; a y that comes before its
    // x waits here until the x is read.
    std::vector<std::pair<std::size_t, double>> early_ys_;
    std::size_t ys_ = 0, early_taken_ = 0;
};

// The POLYLINE reader in parts, so that a polyline of millions of VERTEX records can be read a
// number of records at a time: take() until it answers true (its SEQEND passed), then finish().
// The head record must outlive the reader; the lists may be kept from one polyline to the next.
class PolylineReader {
public:
    struct VertexLists {
        std::vector<core::Point3D> vertices;
        std::vector<double> bulges, starts, ends;

        void clear() {
            vertices.clear();
            bulges.clear();
            starts.clear();
            ends.clear();
        }
    };

    // `keep_lists`: the lists serve the next polyline too, so finish() copies what they hold
    // instead of taking it.
    PolylineReader(const Record& head, VertexLists& lists, bool keep_lists = true);
    // Reads at most `most` VERTEX records from `following`; true once none follows.
    bool take(RecordReader& following, PairList& scratch, std::size_t most);
    core::Entity finish();

private:
    const Record& head_;
    VertexLists& lists_;
    bool keep_lists_;
    std::int32_t flags_;
    bool mesh_, polyface_, plane_, flipped_;
    double default_start_, default_end_;
    std::vector<std::vector<std::int32_t>> faces_;
};

// A reader builds the entity, or answers none (a degenerate DIMENSION).
using ReadEntityFn = std::optional<core::Entity> (*)(EntityInput&);

// Every kind is read alike in the entity section and inside block definitions.
struct EntityReaderRow {
    std::string_view name;
    ReadEntityFn read;
};

// The row for a DXF entity name, or none.
const EntityReaderRow* find_entity_reader(std::string_view name);

// Layer (8), colour (62) and lineweight (370) from the entity's own record.
void apply_common_properties(core::Entity& entity, const Record& record, const LayerNames& layers);

// Limits on counts read from a file, so that a corrupt count cannot exhaust memory.
inline constexpr std::uint32_t kMaxTableRows = 10000;
inline constexpr std::uint32_t kMaxTableCols = 1000;
inline constexpr std::uint32_t kMaxTableCells = 250000;
inline constexpr std::int32_t kMaxArrayCount = 32767;
inline constexpr std::int64_t kMaxArrayCells = 1000000;

using core::kTwoPi;

// ---- Small helpers of the per-kind readers ----

inline core::Point3D point_at(const Record& r, std::int32_t code, core::Point3D fallback = {}) {
    return {r.real_or(code, fallback.x), r.real_or(code + 10, fallback.y),
            r.real_or(code + 20, fallback.z)};
}

// Subclass markers (100) are written by other programs, never by ours: where our own records
// use a code differently from the standard, their presence selects the standard reading.
inline bool has_subclass_markers(const Record& r) { return r.has(100); }

inline double real_value_or(std::string_view v, double fallback) {
    return to_real(v).value_or(fallback);
}

// An angle in [0, 2π).
double normalize_angle(double a);

// That record data: the pairs after (1001, "VEXLORA") up to the next 1001, taken in order.
// A value that does not convert gives the fallback; the walk still moves on.
class OwnData {
public:
    static std::optional<OwnData> of(const Record& r);

    bool done() const { return i_ >= pairs_.size(); }
    std::int64_t integer(std::int64_t fallback = 0);
    double real(double fallback = 0.0);
    std::string text();
    core::Point3D point();

private:
    explicit OwnData(PairSpan pairs) : pairs_(pairs) {}
    PairSpan pairs_;
    std::size_t i_ = 0;
};

// ---- Per-kind readers ----

std::optional<core::Entity> read_line(EntityInput& in);
std::optional<core::Entity> read_circle(EntityInput& in);
std::optional<core::Entity> read_arc(EntityInput& in);
std::optional<core::Entity> read_point(EntityInput& in);
std::optional<core::Entity> read_xline(EntityInput& in);
std::optional<core::Entity> read_ray(EntityInput& in);
std::optional<core::Entity> read_ellipse(EntityInput& in);
std::optional<core::Entity> read_lwpolyline(EntityInput& in);
std::optional<core::Entity> read_polyline(EntityInput& in);
std::optional<core::Entity> read_spline(EntityInput& in);

std::optional<core::Entity> read_solid(EntityInput& in);
std::optional<core::Entity> read_3dface(EntityInput& in);
std::optional<core::Entity> read_pface(EntityInput& in);
std::optional<core::Entity> read_region(EntityInput& in);
std::optional<core::Entity> read_mline(EntityInput& in);
std::optional<core::Entity> read_wipeout(EntityInput& in);
std::optional<core::Entity> read_hatch(EntityInput& in);
// The handles of the objects an associative hatch's boundary paths follow, in path order.
std::vector<std::uint64_t> hatch_source_handles(const Record& r);

std::optional<core::Entity> read_text(EntityInput& in);
std::optional<core::Entity> read_attdef(EntityInput& in);
std::optional<core::Entity> read_tolerance(EntityInput& in);
std::optional<core::Entity> read_insert(EntityInput& in);
std::optional<core::Entity> read_dimension(EntityInput& in);
// A DIMENSION record's own kind, points and picture block, to be kept beside the dimension read
// from it; none when the kernel's kind does not match the record's.
std::optional<core::DimensionAsRead> dimension_as_read(const core::Entity& entity, const Record& r);
// A HATCH record's boundary paths as written (taken from `kept`, which read_hatch filled when
// every path read whole), to be kept beside the hatch read from it; none when they do not make
// the hatch's loops.
std::optional<core::HatchAsRead> hatch_as_read(const core::Entity& entity,
                                               std::optional<core::HatchAsRead>& kept);
std::optional<core::Entity> read_mleader(EntityInput& in);
// What a standard MULTILEADER with block content names by handle: its block's record and, in
// order, the attribute definitions it gives values, each with its value.
struct MLeaderBlockRefs {
    std::optional<std::uint64_t> block_record;
    std::vector<std::pair<std::uint64_t, std::string>> attributes;
};
MLeaderBlockRefs mleader_block_refs(const Record& r);
std::optional<core::Entity> read_table(EntityInput& in);
std::optional<core::Entity> read_viewport(EntityInput& in);
std::optional<core::Entity> read_underlay(EntityInput& in);

}  // namespace cad::dxf::detail
