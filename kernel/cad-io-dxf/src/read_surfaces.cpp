// Readers of the filled and compound kinds: SOLID, 3DFACE, PFACE, REGION, MLINE and WIPEOUT.
#include <algorithm>
#include <array>
#include <cmath>

#include "entity_fields.h"
#include "reader_entities.h"

namespace cad::dxf::detail {

using core::Point3D;

namespace {

// SOLID and 3DFACE: the last value of each corner code wins.
core::SolidEntity read_corners(const Record& r, bool with_thickness) {
    // Corners start at the origin, so a coordinate that is missing or not a number stays 0.
    std::array<Point3D, 4> corners{};
    double thickness = 0.0;
    for (const GroupPair& p : r.body()) {
        const std::int32_t c = p.code;
        // Without with_thickness a 39 falls through to the range check below, which drops it, so a
        // 3DFACE keeps thickness 0.
        if (c == 39 && with_thickness) {
            if (auto v = to_real(p.value)) thickness = *v;
            continue;
        }
        if (c < 10 || c > 33) continue;
        // The tens digit picks the axis and the units digit the corner: 21 gives axis 1 and corner
        // 1, the y of the second point. Codes such as 14 or 25 give a corner above 3 and are
        // skipped.
        const std::int32_t axis = c / 10 - 1;  // 0 x, 1 y, 2 z
        const std::int32_t corner = c % 10;
        if (axis < 0 || axis > 2 || corner > 3) continue;
        if (auto v = to_real(p.value)) {
            double& slot = axis == 0   ? corners[corner].x
                           : axis == 1 ? corners[corner].y
                                       : corners[corner].z;
            slot = *v;
        }
    }
    // Without any fourth-corner code the record is a triangle.
    core::SolidEntity s = r.has(13) || r.has(23) || r.has(33)
                              ? core::new_solid(corners[0], corners[1], corners[2], corners[3])
                              : core::new_solid_triangle(corners[0], corners[1], corners[2]);
    s.thickness = thickness;
    return s;
}

}  // namespace

// The schema gives the fields of the record's form; the corners are read again by the hook,
// where the last value of each code wins and a record without a fourth corner is a triangle.
core::SolidEntity read_solid_record(const Record& r, std::string_view name) {
    core::SolidEntity s = core::entity_schema<core::SolidEntity>().prototype();
    core::entity_schema<core::SolidEntity>().take_name(s, name);
    read_schema_fields(r, s);
    // The name has to be taken before this, because is_3dface decides whether 39 counts. Only the
    // corners and the thickness are copied from this second reading; the other fields stay as the
    // schema read them.
    core::SolidEntity corners = read_corners(r, !s.is_3dface);
    s.pt1 = corners.pt1;
    s.pt2 = corners.pt2;
    s.pt3 = corners.pt3;
    s.pt4 = corners.pt4;
    s.thickness = corners.thickness;
    return s;
}

std::optional<core::Entity> read_solid(EntityInput& in) {
    core::SolidEntity s = read_solid_record(in.record, "SOLID");
    // With the extrusion pointing down, the x axis of the entity's own plane runs backwards, so a
    // corner at (3, 2) lies at (-3, 2) in the drawing. The fourth corner is empty for a triangle
    // and must be tested first.
    if (is_flipped_extrusion(in.record)) {
        s.pt1.x = -s.pt1.x;
        s.pt2.x = -s.pt2.x;
        s.pt3.x = -s.pt3.x;
        if (s.pt4) s.pt4->x = -s.pt4->x;
    }
    return s;
}

// No mirroring here: the corners of a 3DFACE are already in world coordinates.
std::optional<core::Entity> read_3dface(EntityInput& in) {
    return read_solid_record(in.record, "3DFACE");
}

std::optional<core::Entity> read_pface(EntityInput& in) {
    PairSpan body = in.record.body();
    std::size_t i = 0;
    std::uint32_t vertex_count = 0, face_count = 0;
    // Only the leading run of 71 and 72 holds the counts. It must be consumed first, because the
    // same codes carry face indexes further down.
    for (; i < body.size() && (body[i].code == 71 || body[i].code == 72); ++i) {
        (body[i].code == 71 ? vertex_count : face_count) = to_shape_number(body[i].value);
    }
    std::vector<Point3D> vertices;
    std::vector<std::vector<std::int32_t>> faces;
    std::vector<std::int32_t> face;
    double x = 0.0, y = 0.0;
    std::uint32_t faces_started = 0;
    bool in_face = false;
    for (; i < body.size(); ++i) {
        const GroupPair& p = body[i];
        // Until vertex_count points are stored, each pair belongs to the vertex list. The 30
        // completes a point, so it has to come after its 10 and 20.
        if (vertices.size() < vertex_count) {
            if (p.code == 10) x = real_value_or(p.value, 0.0);
            if (p.code == 20) y = real_value_or(p.value, 0.0);
            if (p.code == 30) vertices.push_back({x, y, real_value_or(p.value, 0.0)});
            continue;
        }
        // Face indexes follow under 71, 72, 73 ... (one code per position in the face).
        if (p.code < 71) continue;
        // A 71 both closes the face before it and opens the next one. With face_count 2, the pairs
        // 71=1, 72=2, 73=3, 71=1, 72=3, 73=4 give {1,2,3} at the second 71 and {1,3,4} after the
        // loop. Faces with fewer than three indexes are dropped.
        if (p.code == 71) {
            if (in_face && face.size() >= 3) faces.push_back(face);
            face.clear();
            if (faces_started == face_count) {
                // The last face was stored just above; clearing the flag keeps the check after the
                // loop from storing another.
                in_face = false;
                break;
            }
            ++faces_started;
            in_face = true;
        }
        // The 71 that opened the face also lands here, since its value is the first index.
        if (in_face) face.push_back(to_int(p.value).value_or(0));
    }
    if (in_face && face.size() >= 3) faces.push_back(std::move(face));
    return core::new_polyface(std::move(vertices), std::move(faces));
}

std::optional<core::Entity> read_region(EntityInput& in) {
    if (auto own = OwnData::of(in.record)) {
        // Our own record: the number of loops, then each loop's count and points.
        const std::int64_t loops = own->integer();
        std::vector<std::vector<Point3D>> all;
        // The counts come from the file, so both loops also stop when the data runs out.
        for (std::int64_t k = 0; k < loops && !own->done(); ++k) {
            const std::int64_t n = own->integer();
            std::vector<Point3D> loop;
            for (std::int64_t i = 0; i < n && !own->done(); ++i) loop.push_back(own->point());
            all.push_back(std::move(loop));
        }
        // The first loop is the outer boundary and the rest are holes. A record without loops
        // gives a region with an empty boundary.
        core::RegionEntity region = core::new_region(all.empty() ? std::vector<Point3D>{} : all[0]);
        if (all.size() > 1) region.inner_loops.assign(all.begin() + 1, all.end());
        return region;
    }
    std::vector<Point3D> outer;
    std::vector<std::vector<Point3D>> inner;
    double x = 0.0;
    bool pending = false;
    // Points before the first 92 form the outer loop, and each 92 opens a further inner one. A 20
    // counts only after a 10, so 10, 20, 20 yields one point.
    for (const GroupPair& p : in.record.body()) {
        if (p.code == 10) {
            x = real_value_or(p.value, 0.0);
            pending = true;
        } else if (p.code == 20 && pending) {
            (inner.empty() ? outer : inner.back()).push_back({x, real_value_or(p.value, 0.0), 0.0});
            pending = false;
        } else if (p.code == 92) {
            inner.emplace_back();
        }
    }
    core::RegionEntity region = core::new_region(std::move(outer));
    region.inner_loops = std::move(inner);
    return region;
}

std::optional<core::Entity> read_mline(EntityInput& in) {
    const Record& r = in.record;
    std::vector<Point3D> vertices;
    // A record with neither 11 nor 72 takes the older form too, because an empty optional compares
    // unequal to 0.
    if (r.has(11)) {
        // The standard record: 10 is the start point, 11/21/31 the vertices.
        std::vector<double> xs = r.reals(11), ys = r.reals(21), zs = r.reals(31);
        // Coordinates are paired by position and a surplus is ignored: three x and two y values
        // give two vertices. A missing z becomes 0.
        const std::size_t n = std::min(xs.size(), ys.size());
        for (std::size_t k = 0; k < n; ++k) {
            vertices.push_back({xs[k], ys[k], k < zs.size() ? zs[k] : 0.0});
        }
    } else if (r.int_value(72) != 0) {
        // Older records list their vertices as 10/20 pairs; a standard record with a vertex
        // count of 0 has none, and its 10 is only the start point.
        double x = 0.0;
        bool pending = false;
        for (const GroupPair& p : r.body()) {
            if (p.code == 10) {
                if (auto v = to_real(p.value)) {
                    x = *v;
                    pending = true;
                }
            } else if (p.code == 20 && pending) {
                vertices.push_back({x, real_value_or(p.value, 0.0), 0.0});
                pending = false;
            }
        }
    }
    core::MlineEntity m = core::entity_schema<core::MlineEntity>().prototype();
    read_schema_fields(r, m);
    // Set after the schema has run, so the vertices gathered above are the ones that remain.
    m.vertices = std::move(vertices);
    return m;
}

std::optional<core::Entity> read_wipeout(EntityInput& in) {
    const Record& r = in.record;
    if (auto own = OwnData::of(r)) {
        // OwnData is read in sequence: the frame flag comes first and everything after it is
        // points.
        const bool frame = own->integer() != 0;
        std::vector<Point3D> boundary;
        while (!own->done()) boundary.push_back(own->point());
        core::WipeoutEntity w = core::new_wipeout(std::move(boundary));
        w.draw_frame = frame;
        return w;
    }
    const Point3D ins{r.real_or(10, 0.0), r.real_or(20, 0.0), 0.0};
    const double ux = r.real_or(11, 1.0), uy = r.real_or(21, 0.0);
    const double vx = r.real_or(12, 0.0), vy = r.real_or(22, 1.0);
    const double h = r.real_or(23, 1.0);
    std::vector<double> us = r.reals(14), vs = r.reals(24);
    const std::size_t n = std::min(us.size(), vs.size());
    // Turns a clip point in pixels into drawing coordinates. Pixel centres lie on whole numbers,
    // hence the 0.5, and v runs downwards, hence h - v. With insertion (0, 0), ux = vy = 10, ux
    // and vy being the only non-zero steps, and h = 1, (-0.5, -0.5) maps to (0, 10) and (0.5, 0.5)
    // to (10, 0).
    auto map = [&](double u, double v) {
        return Point3D{ins.x + ux * (u + 0.5) + vx * (h - v - 0.5),
                       ins.y + uy * (u + 0.5) + vy * (h - v - 0.5), 0.0};
    };
    std::vector<Point3D> boundary;
    // A rectangular clip stores just two opposite corners; they are expanded to four in order
    // around the outline.
    if (r.int_value(71) == 1 && n >= 2) {
        boundary = {map(us[0], vs[0]), map(us[1], vs[0]), map(us[1], vs[1]), map(us[0], vs[1])};
    } else if (n >= 3) {
        for (std::size_t k = 0; k < n; ++k) boundary.push_back(map(us[k], vs[k]));
        // A polygon that repeats its first point at the end loses the repeat, so a square given as
        // five points is kept as four.
        if (std::fabs(boundary.back().x - boundary.front().x) <= 1e-9 &&
            std::fabs(boundary.back().y - boundary.front().y) <= 1e-9) {
            boundary.pop_back();
        }
    } else {
        // Without usable clip points the 10/20 pairs themselves are taken as the boundary.
        std::vector<double> xs = r.reals(10), ys = r.reals(20);
        const std::size_t m = std::min(xs.size(), ys.size());
        for (std::size_t k = 0; k < m; ++k) boundary.push_back({xs[k], ys[k], 0.0});
    }
    core::WipeoutEntity w = core::new_wipeout(std::move(boundary));
    // Without a readable 290 the flag stays as new_wipeout left it.
    if (auto f = r.int_value(290)) w.draw_frame = *f != 0;
    return w;
}

}  // namespace cad::dxf::detail
