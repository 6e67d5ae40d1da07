// A block reference's clip in DXF: the reference's extension dictionary, its ACAD_FILTER
// dictionary and the SPATIAL_FILTER object, written from and read back into the reference.
#include "reference_clip.h"

#include <algorithm>
#include <cmath>

#include "cad/core/entity_geometry.h"
#include "cad/dxf/reader_values.h"
#include "own_app_name.h"

namespace cad::dxf::detail {

using core::Matrix4;
using core::Point3D;

namespace {

// The inverse of an affine map (no projective row), or none when it flattens space.
std::optional<Matrix4> clip_affine_inverse(const Matrix4& a) {
    const auto& m = a.m;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!std::isfinite(det) || std::fabs(det) < 1e-300) return std::nullopt;
    Matrix4 r = Matrix4::identity();
    auto& o = r.m;
    o[0][0] = c00 / det;
    o[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    o[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    o[1][0] = c01 / det;
    o[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    o[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    o[2][0] = c02 / det;
    o[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    o[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    for (int i = 0; i < 3; ++i) {
        o[i][3] = -(o[i][0] * m[0][3] + o[i][1] * m[1][3] + o[i][2] * m[2][3]);
        for (int j = 0; j < 4; ++j) {
            if (!std::isfinite(o[i][j])) return std::nullopt;
        }
    }
    return r;
}

// The map from the block's coordinates to the drawing's as the reference stands.
Matrix4 clip_reference_map(const core::BlockEntity& e, const std::optional<Point3D>& base) {
    return core::block_reference_matrix(e, base);
}

// The filter's matrices are 4x3, column by column: the three axes, then the translation.
void write_clip_matrix(DxfOutput& out, const Matrix4& a) {
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 3; ++row) out.real(40, a.m[row][col]);
    }
}

Matrix4 clip_matrix_of(const std::array<double, 12>& v) {
    Matrix4 a = Matrix4::identity();
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 3; ++row) a.m[row][col] = v[col * 3 + row];
    }
    return a;
}

void write_clip_dictionary_head(DxfOutput& out, std::uint64_t handle, std::uint64_t owner) {
    out.text(0, "DICTIONARY");
    out.handle(5, handle);
    out.text(102, "{ACAD_REACTORS");
    out.handle(330, owner);
    out.text(102, "}");
    out.handle(330, owner);
    out.text(100, "AcDbDictionary");
    out.integer(280, 1);
    out.integer(281, 1);
}

}  // namespace

bool writes_reference_clip(const core::BlockEntity& e, const std::optional<Point3D>& base) {
    return e.rare().clip_boundary.size() >= 2 &&
           clip_affine_inverse(clip_reference_map(e, base)).has_value();
}

void write_reference_clip(DxfOutput& out, const core::BlockEntity& e,
                          const std::optional<Point3D>& base, std::uint64_t reference,
                          const ReferenceClipHandles& h) {
    const std::optional<Matrix4> inverse = clip_affine_inverse(clip_reference_map(e, base));
    if (!inverse) return;
    write_clip_dictionary_head(out, h.extension_dictionary, reference);
    out.text(3, kClipFilterDictionary);
    out.handle(360, h.filter_dictionary);
    write_clip_dictionary_head(out, h.filter_dictionary, h.extension_dictionary);
    out.text(3, kClipFilterEntry);
    out.handle(360, h.filter);

    // The boundary is kept in drawing coordinates; the inverse of the reference's transform
    // takes it into the block, so that a reader moving the reference moves the clip with it.
    const core::RareBlockFields& clip = e.rare();
    out.text(0, "SPATIAL_FILTER");
    out.handle(5, h.filter);
    out.text(102, "{ACAD_REACTORS");
    out.handle(330, h.filter_dictionary);
    out.text(102, "}");
    out.handle(330, h.filter_dictionary);
    out.text(100, "AcDbFilter");
    out.text(100, "AcDbSpatialFilter");
    out.integer(70, static_cast<std::int64_t>(clip.clip_boundary.size()));
    for (const Point3D& p : clip.clip_boundary) out.point(10, p.x, p.y);
    out.point(210, 0, 0, 1);
    out.point(11, 0, 0, 0);
    out.integer(71, clip.clip_enabled ? 1 : 0);
    out.integer(72, 0);
    out.integer(73, 0);
    write_clip_matrix(out, *inverse);
    write_clip_matrix(out, Matrix4::identity());
    // Keeping the outside has no standard field: it travels as our own data on the filter.
    if (clip.clip_inverted) {
        out.text(1001, kOwnAppName);
        out.integer(1070, 1);
    }
}

SpatialFilterRecord read_spatial_filter(const Record& r) {
    SpatialFilterRecord f;
    std::vector<double> matrices;
    bool front_pending = false, own = false, xdata = false;
    for (const GroupPair& p : r.body()) {
        if (p.code == 1001) {
            xdata = true;
            own = p.value == kOwnAppName;
            continue;
        }
        if (xdata) {
            if (own && p.code == 1070) f.inverted = to_int(p.value).value_or(0) != 0;
            own = false;  // only the first value is the flag
            continue;
        }
        switch (p.code) {
            case 10:
                f.boundary.push_back({to_real(p.value).value_or(0.0), 0.0, 0.0});
                break;
            case 20:
                if (!f.boundary.empty()) f.boundary.back().y = to_real(p.value).value_or(0.0);
                break;
            case 71:
                f.enabled = to_int(p.value).value_or(1) != 0;
                break;
            case 72:
                front_pending = to_int(p.value).value_or(0) == 1;
                break;
            case 40:
                // With a front clipping plane its distance comes first under the same code.
                if (front_pending) {
                    front_pending = false;
                } else {
                    matrices.push_back(to_real(p.value).value_or(0.0));
                }
                break;
            default:
                break;
        }
    }
    auto take = [&](std::size_t from) {
        std::array<double, 12> m{};
        std::copy_n(matrices.begin() + static_cast<std::ptrdiff_t>(from), 12, m.begin());
        return m;
    };
    if (matrices.size() >= 12) f.inverse_insert = take(0);
    if (matrices.size() >= 24) f.boundary_transform = take(12);
    return f;
}

void apply_spatial_filter(core::BlockEntity& e, const std::optional<Point3D>& base,
                          const SpatialFilterRecord& f) {
    if (f.boundary.size() < 2) return;
    // Boundary coordinates → drawing at clip time → block → drawing as the reference stands.
    Matrix4 map = clip_reference_map(e, base);
    if (f.inverse_insert) map = core::mat4_multiply(map, clip_matrix_of(*f.inverse_insert));
    if (f.boundary_transform) {
        if (auto back = clip_affine_inverse(clip_matrix_of(*f.boundary_transform)))
            map = core::mat4_multiply(map, *back);
    }
    // A reference that has not moved since its clip was written maps the boundary onto
    // itself up to rounding: the points are then kept exactly as written.
    const double reach = 1.0 + std::max(std::fabs(e.insert_point.x), std::fabs(e.insert_point.y));
    std::vector<Point3D> boundary;
    boundary.reserve(f.boundary.size());
    for (const Point3D& p : f.boundary) {
        const Point3D q = map.apply_point(p);
        // A boundary that does not map to finite points clips nothing that can be drawn.
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return;
        const double tolerance = 1e-9 * (reach + std::max(std::fabs(p.x), std::fabs(p.y)));
        const bool same = std::fabs(q.x - p.x) <= tolerance && std::fabs(q.y - p.y) <= tolerance &&
                          std::fabs(q.z - p.z) <= tolerance;
        boundary.push_back(same ? p : q);
    }
    core::RareBlockFields& clip = e.edit_rare();
    clip.clip_boundary = std::move(boundary);
    clip.clip_enabled = f.enabled;
    clip.clip_inverted = f.inverted;
}

}  // namespace cad::dxf::detail
