// Readers of the curve kinds: LINE, CIRCLE, ARC, POINT, XLINE, RAY, ELLIPSE, LWPOLYLINE,
// POLYLINE (with its VERTEX records) and SPLINE. Curves drawn in an object coordinate system
// with the extrusion (0, 0, -1) (mirrored in other programs) are turned into world coordinates;
// a circle standing in any other plane keeps its extrusion and its centre in that plane.
#include <algorithm>
#include <cmath>
#include <limits>

#include "entity_fields.h"
#include "reader_entities.h"

namespace cad::dxf::detail {

using core::Point3D;

namespace {

// World angle of an angle measured in a flipped object coordinate system.
double mirrored_angle(double a) { return normalize_angle(M_PI - a); }

}  // namespace

// A record of a plain kind: its schema's prototype with the fields the file gives.
template <typename R>
R read_plain(const Record& r) {
    R record = core::entity_schema<R>().prototype();
    read_schema_fields(r, record);
    return record;
}

std::optional<core::Entity> read_line(EntityInput& in) { return read_plain<core::Line>(in.record); }

std::optional<core::Entity> read_circle(EntityInput& in) {
    core::Circle c = read_plain<core::Circle>(in.record);
    if (is_flipped_extrusion(in.record)) {
        c.center.x = -c.center.x;
        c.extrusion = {0.0, 0.0, 1.0};
    }
    return c;
}

std::optional<core::Entity> read_arc(EntityInput& in) {
    core::Arc a = read_plain<core::Arc>(in.record);
    if (is_flipped_extrusion(in.record)) {
        // Counter-clockwise in the mirrored system is clockwise in the world.
        a.center.x = -a.center.x;
        const double start = mirrored_angle(a.end_angle);
        a.end_angle = mirrored_angle(a.start_angle);
        a.start_angle = start;
    }
    return a;
}

std::optional<core::Entity> read_point(EntityInput& in) {
    return read_plain<core::PointEntity>(in.record);
}

std::optional<core::Entity> read_xline(EntityInput& in) {
    return read_plain<core::XLine>(in.record);
}

std::optional<core::Entity> read_ray(EntityInput& in) { return read_plain<core::Ray>(in.record); }

std::optional<core::Entity> read_ellipse(EntityInput& in) {
    return read_plain<core::Ellipse>(in.record);
}

LwPolylineReader::LwPolylineReader(const Record& record)
    : record_(record), flipped_(is_flipped_extrusion(record)) {}

void LwPolylineReader::look(PairSpan pairs) {
    for (const GroupPair& p : pairs) {
        declared_ += p.code == 10;
        has_bulge_ = has_bulge_ || p.code == 42;
        has_width_ = has_width_ || p.code == 40 || p.code == 41;
    }
}

void LwPolylineReader::size_lists() {
    vertices_.reserve(declared_);
    if (has_bulge_) bulges_.reserve(declared_);
    if (has_width_) {
        starts_.reserve(declared_);
        ends_.reserve(declared_);
    }
}

void LwPolylineReader::take(PairSpan pairs) {
    // 42, 40 and 41 belong to the vertex whose 10 came last.
    for (const GroupPair& p : pairs) {
        switch (p.code) {
            case 10:
                if (auto v = to_real(p.value)) {
                    Point3D vertex{flipped_ ? -*v : *v, 0.0, 0.0};
                    if (early_taken_ < early_ys_.size() &&
                        early_ys_[early_taken_].first == vertices_.size()) {
                        vertex.y = early_ys_[early_taken_++].second;
                    }
                    vertices_.push_back(vertex);
                    if (has_bulge_) bulges_.push_back(0.0);
                    if (has_width_) {
                        starts_.push_back(0.0);
                        ends_.push_back(0.0);
                    }
                }
                break;
            case 20:
                if (auto v = to_real(p.value)) {
                    if (ys_ < vertices_.size())
                        vertices_[ys_].y = *v;
                    else
                        early_ys_.emplace_back(ys_, *v);
                    ++ys_;
                }
                break;
            case 42:
                if (!vertices_.empty())
                    bulges_.back() = real_value_or(p.value, 0.0) * (flipped_ ? -1 : 1);
                break;
            case 40:
                if (!vertices_.empty()) starts_.back() = real_value_or(p.value, 0.0);
                break;
            case 41:
                if (!vertices_.empty()) ends_.back() = real_value_or(p.value, 0.0);
                break;
            default:
                break;
        }
    }
}

core::Entity LwPolylineReader::finish() {
    const Record& r = record_;
    bool has_width = has_width_;
    const std::size_t n = std::min(vertices_.size(), ys_);
    vertices_.resize(n);
    // A constant width (43) stands for every segment's start and end width when none is given.
    double constant_width = 0.0;
    if (const double constant = r.real_or(43, 0.0); !has_width && constant > 0) {
        has_width = true;
        constant_width = constant;
    }
    core::Polyline pl = core::entity_schema<core::Polyline>().prototype();
    pl.vertices = std::move(vertices_);
    // The flags and the elevation.
    read_schema_fields(r, pl);
    if (has_bulge_) bulges_.resize(n);
    if (has_width) {
        const bool given = !starts_.empty() || !ends_.empty();
        pl.vertex_widths.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            pl.vertex_widths[k] = core::PolylineVertex{{},
                                                       has_bulge_ ? bulges_[k] : 0.0,
                                                       given ? starts_[k] : constant_width,
                                                       given ? ends_[k] : constant_width};
        }
    }
    if (has_bulge_) pl.bulges = std::move(bulges_);
    return pl;
}

std::optional<core::Entity> read_lwpolyline(EntityInput& in) {
    // A first look at the codes sizes the vertices once and says which of the per-vertex lists
    // the record needs at all: most polylines carry neither bulges nor widths.
    LwPolylineReader reader(in.record);
    reader.look(in.record.body());
    reader.size_lists();
    reader.take(in.record.body());
    return reader.finish();
}

PolylineReader::PolylineReader(const Record& head, VertexLists& lists, bool keep_lists)
    : head_(head),
      lists_(lists),
      keep_lists_(keep_lists),
      flags_(head.int_or(70, 0)),
      mesh_((flags_ & 16) != 0),
      polyface_(!mesh_ && (flags_ & 64) != 0),
      plane_(!mesh_ && !polyface_ && (flags_ & 8) == 0),
      flipped_(plane_ && is_flipped_extrusion(head)),
      // Widths a vertex does not give are the polyline's defaults.
      default_start_(head.real_or(40, 0.0)),
      default_end_(head.real_or(41, 0.0)) {
    lists_.clear();
}

bool PolylineReader::take(RecordReader& following, PairList& scratch, std::size_t most) {
    auto& [read_vertices, read_bulges, starts, ends] = lists_;
    for (std::size_t n = 0; n < most; ++n) {
        if (following.peek_name() != "VERTEX") {
            if (following.peek_name() == "SEQEND") following.skip();
            return true;
        }
        following.next(scratch);
        Record v(scratch);
        const std::int32_t vflags = v.int_or(70, 0);
        // A polyface mesh lists its faces as vertex records of their own (flag 128 without 64).
        if (polyface_ && (vflags & 128) != 0 && (vflags & 64) == 0) {
            std::vector<std::int32_t> face;
            for (std::int32_t code : {71, 72, 73, 74}) {
                if (auto i = v.int_value(code); i && *i != 0) face.push_back(*i);
            }
            if (face.size() >= 3) faces_.push_back(std::move(face));
            continue;
        }
        Point3D p = point_at(v, 10);
        double bulge = v.real_or(42, 0.0);
        if (flipped_) {
            p.x = -p.x;
            bulge = -bulge;
        }
        read_vertices.push_back(p);
        read_bulges.push_back(bulge);
        starts.push_back(v.real_or(40, default_start_));
        ends.push_back(v.real_or(41, default_end_));
    }
    return false;
}

core::Entity PolylineReader::finish() {
    auto& [read_vertices, read_bulges, starts, ends] = lists_;
    std::vector<Point3D> vertices =
        keep_lists_ ? std::vector<Point3D>(read_vertices.begin(), read_vertices.end())
                    : std::move(read_vertices);
    const Record& head = head_;
    if (mesh_) {
        auto count = [&](std::int32_t code) {
            return static_cast<core::Count>(std::max(0, head.int_or(code, 0)));
        };
        // Closed directions are flags 1 and 32; our own records carry them in 73 and 74.
        const bool own = !has_subclass_markers(head);
        auto closed_by = [&](std::int32_t code) {
            auto v = head.int_value(code);
            return own && v && *v != 0;
        };
        return core::new_polymesh(count(71), count(72), std::move(vertices),
                                  (flags_ & 1) != 0 || closed_by(73),
                                  (flags_ & 32) != 0 || closed_by(74));
    }
    if (polyface_) return core::new_polyface(std::move(vertices), std::move(faces_));
    core::Polyline pl = core::new_polyline(std::move(vertices), (flags_ & 1) != 0);
    if (keep_lists_)
        pl.bulges.assign(read_bulges.begin(), read_bulges.end());
    else
        pl.bulges = std::move(read_bulges);
    pl.is_3d = (flags_ & 8) != 0;
    pl.linetype_generation = (flags_ & 128) != 0;
    pl.vertex_records = plane_;
    const auto nonzero = [](double w) { return w != 0.0; };
    if (plane_ && (std::any_of(starts.begin(), starts.end(), nonzero) ||
                   std::any_of(ends.begin(), ends.end(), nonzero))) {
        pl.vertex_widths.resize(pl.vertices.size());
        for (std::size_t k = 0; k < pl.vertices.size(); ++k)
            pl.vertex_widths[k] = core::PolylineVertex{{}, pl.bulges[k], starts[k], ends[k]};
    }
    return pl;
}

std::optional<core::Entity> read_polyline(EntityInput& in) {
    // The vertex loop fills lists kept from one polyline to the next, so that a polyline costs
    // one allocation a list of its own, not one each time a list doubles.
    thread_local PolylineReader::VertexLists lists;
    PolylineReader reader(in.record, lists);
    reader.take(in.following, in.scratch, std::numeric_limits<std::size_t>::max());
    return reader.finish();
}

std::optional<core::Entity> read_spline(EntityInput& in) {
    return read_plain<core::Spline>(in.record);
}

}  // namespace cad::dxf::detail
