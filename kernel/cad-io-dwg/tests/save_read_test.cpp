// DWG drawings saved as DXF: what was read reaches the file as the same kinds, and another
// program reads the file with every reference resolved.
#include <gtest/gtest.h>

#include "../../support/ezdxf_resolved.h"
#include "cad/core/entity_store.h"
#include "cad/dwg/reader.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "dwg_test_util.h"

using namespace cad;

namespace {

std::size_t dimensions_in(const core::Document& doc) {
    std::size_t n = 0;
    for (const core::Entity* e : core::collect_entities_in_order(doc)) {
        if (core::entity_is<core::DimensionEntity>(*e)) ++n;
    }
    return n;
}

}  // namespace

// Dimensions of a DWG came in as references to their picture blocks and were saved as such.
TEST(DwgSave, DimensionsStayDimensions) {
    const auto dir = dwg_test::fixtures_dir() / "dwg" / "r2000-kinds";
    auto r = dwg::read_dwg(dwg_test::read_bytes(dir / "dimensions.dwg"));
    ASSERT_TRUE(std::holds_alternative<dwg::DwgRead>(r));
    const core::Document& doc = std::get<dwg::DwgRead>(r).document;
    EXPECT_EQ(dimensions_in(doc), 3u);

    auto written = dxf::write_dxf_document(doc);
    ASSERT_TRUE(written.ok());
    auto back = dxf::read_dxf_document(written.value());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(dimensions_in(back.value().document), 3u);
    // Unchanged, each keeps the file's own picture block.
    for (const char* block : {"*D1", "*D2", "*D3"})
        EXPECT_NE(written.value().find(std::string("\n  2\n") + block + "\n"), std::string::npos)
            << block;

    const auto seen = vexlora_test::ezdxf_resolved(written.value(), "dwg_dimensions");
    ASSERT_FALSE(seen.contains("failed")) << seen;
    EXPECT_EQ(seen["types"].value("DIMENSION", 0), 3) << seen;
    EXPECT_EQ(seen["types"].value("INSERT", 0), 0) << seen;
    EXPECT_TRUE(seen["errors"].empty()) << seen;
    EXPECT_TRUE(seen["fixes"].empty()) << seen;
    EXPECT_TRUE(seen["unresolved"].empty()) << seen;
}
