// Objects drawn in a plane seen from below (mirrored copies carry the extrusion 0,0,-1) land
// where the world sees them: x values and turning senses mirrored, as a DXF file reads.
#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/entity_store.h"
#include "cad/dwg/reader.h"
#include "dwg_patch_util.h"
#include "dwg_test_util.h"
#include "file_layout.h"

using namespace cad;

namespace {

constexpr double kMirroredDeg = 3.14159265358979323846 / 180.0;

// The file with the circle or arc of `handle` given the extrusion (0, 0, -1) in place of the
// default one, everything else of its record unchanged.
dwg_test::Bytes seen_from_below(const dwg_test::Bytes& file, std::uint64_t handle) {
    const auto layout = std::get<dwg::detail::FileLayout>(
        dwg::detail::read_file_layout(std::span<const std::uint8_t>(file)));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> map;
    std::uint64_t offset = 0;
    for (const auto& e : layout.object_map) {
        map.emplace_back(e.handle, e.offset);
        if (e.handle == handle) offset = e.offset;
    }
    EXPECT_NE(offset, 0u);
    const auto [data, at] = dwg_test::record_data(file, offset);
    dwg::detail::BitReader r(data);
    r.bs();
    const std::size_t type_bits = r.bit_pos();
    const std::uint32_t bitsize = r.rl();
    r.h();
    for (std::uint16_t eed = r.bs(); eed != 0; eed = r.bs()) {
        r.h();
        r.seek_bit(r.bit_pos() + std::size_t{eed} * 8);
    }
    if (r.b()) r.seek_bit(r.bit_pos() + std::size_t{r.rl()} * 8);
    r.bb();
    r.bl();
    r.b();
    r.cmc();
    r.bd();
    r.bb();
    r.bb();
    r.bs();
    r.rc();
    r.bd3();  // centre
    r.bd();   // radius
    r.bt();
    const std::size_t at_extrusion = r.bit_pos();
    EXPECT_TRUE(r.b()) << "the fixture's extrusion is the default one";
    dwg_test::BitWriter w;
    w.copy(data, 0, at_extrusion);
    w.bit(false);
    w.bd(0.0);
    w.bd(0.0);
    w.bd(-1.0);
    const std::size_t grown = w.bit_count() - at_extrusion - 1;
    w.copy(data, at_extrusion + 1, data.size() * 8);
    const auto record =
        dwg_test::sealed_record(w, bitsize + static_cast<std::uint32_t>(grown), type_bits);
    return dwg_test::with_record(file, map, handle, record);
}

const core::Entity* entity_at(const dwg::DwgRead& read, std::uint64_t handle) {
    auto id = core::entity_id_for_handle(read.document, handle);
    return id ? core::get_entity(read.document, *id) : nullptr;
}

TEST(DwgMirrored, CirclesAndArcsSeenFromBelowAreMirroredIntoTheWorld) {
    const auto circles = dwg_test::read_bytes(dwg_test::fixtures_dir() / "dwg/r2000/circle.dwg");
    const auto arcs = dwg_test::read_bytes(dwg_test::fixtures_dir() / "dwg/r2000/arc.dwg");
    const auto plain_circle = std::get<dwg::DwgRead>(dwg::read_dwg(circles));
    const auto* c0 = core::entity_if<core::Circle>(entity_at(plain_circle, 0x37));
    ASSERT_NE(c0, nullptr);

    auto circle_read = dwg::read_dwg(seen_from_below(circles, 0x37));
    auto* circle_ok = std::get_if<dwg::DwgRead>(&circle_read);
    ASSERT_NE(circle_ok, nullptr);
    EXPECT_TRUE(circle_ok->summary.dropped.empty());
    const auto* c = core::entity_if<core::Circle>(entity_at(*circle_ok, 0x37));
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->center.x, -c0->center.x);
    EXPECT_DOUBLE_EQ(c->center.y, c0->center.y);
    EXPECT_DOUBLE_EQ(c->radius, c0->radius);

    // The left half of a circle round (30, 0), 90° to 270°, seen from below is the right half
    // of one round (-30, 0): 270° to 90°.
    auto arc_read = dwg::read_dwg(seen_from_below(arcs, 0x38));
    auto* arc_ok = std::get_if<dwg::DwgRead>(&arc_read);
    ASSERT_NE(arc_ok, nullptr);
    const auto* a = core::entity_if<core::Arc>(entity_at(*arc_ok, 0x38));
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->center.x, -30.0, 1e-9);
    EXPECT_NEAR(a->center.y, 0.0, 1e-9);
    EXPECT_NEAR(a->start_angle, 270.0 * kMirroredDeg, 1e-9);
    EXPECT_NEAR(a->end_angle, 90.0 * kMirroredDeg, 1e-9);
    // Its neighbours keep their places.
    const auto* next = core::entity_if<core::Arc>(entity_at(*arc_ok, 0x39));
    ASSERT_NE(next, nullptr);
    EXPECT_NEAR(next->center.x, 60.0, 1e-9);
}

}  // namespace
