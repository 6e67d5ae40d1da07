// The save table against the document: every member is written and read back, or says why not;
// and header variables the kernel does not model reach the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "cad/core/document_members.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/save_table.h"
#include "cad/dxf/writer.h"
#include "support/fixtures.h"

using namespace cad;

namespace {

std::filesystem::path fs_path_of_case() {
    return std::filesystem::path(VEXLORA_SOURCE_DIR) /
           "kernel/cad-io-dxf/fuzz/cases/text_style_not_defined.dxf";
}

}  // namespace

// dynamic_blocks was journaled but touched by no reader or writer, annotation_scales was set
// by every new drawing and never read: nothing asked what became of a member on saving.
TEST(DxfSaveTable, EveryDocumentMemberIsSavedOrSaysWhyNot) {
    const auto table = dxf::save_table();
    const std::vector<std::string> members = core::document_member_names();
    for (const std::string& name : members) {
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const auto& r) { return r.member == name; });
        ASSERT_NE(row, table.end()) << name << " has no row in the save table";
        const bool saved = !row->writer.empty() && !row->reader.empty();
        EXPECT_NE(saved, !row->not_saved.empty())
            << name << ": a writer and a reader, or why it is not saved";
    }
    for (const auto& row : table) {
        EXPECT_NE(std::find(members.begin(), members.end(), row.member), members.end())
            << row.member << " is no member of the document";
    }
}

// $PDMODE 34 and $DIMSCALE were lost on saving: only the variables the reader modelled were kept.
TEST(DxfSaveHeader, VariablesReadAreWrittenBack) {
    const std::string text =
        dxf::fixtures::read_file(dxf::fixtures::fixtures_dir() / "dxf" / "r2000_polylines.dxf");
    auto read = dxf::read_dxf_document(text);
    ASSERT_TRUE(read.ok());
    core::Document& doc = read.value().document;
    EXPECT_EQ(doc.sys_vars->get_sysvar_int("PDMODE"), 34);
    auto saved = dxf::write_dxf_document(doc);
    ASSERT_TRUE(saved.ok());
    EXPECT_NE(saved.value().find("$PDMODE\n 70\n34\n"), std::string::npos);
    EXPECT_NE(saved.value().find("$DIMSCALE\n 40\n"), std::string::npos);
    // A variable the drawing changed is written with its value now, once.
    core::edit_member<&core::Document::sys_vars>(doc).set_sysvar_int("PDMODE", 3);
    saved = dxf::write_dxf_document(doc);
    ASSERT_TRUE(saved.ok());
    EXPECT_NE(saved.value().find("$PDMODE\n 70\n3\n"), std::string::npos);
    const std::string& out = saved.value();
    std::size_t count = 0;
    for (std::size_t at = out.find("$PDMODE\n"); at != std::string::npos;
         at = out.find("$PDMODE\n", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
    // Read back, the header holds every variable it held.
    auto again = dxf::read_dxf_document(out);
    ASSERT_TRUE(again.ok());
    auto names = [](const core::Document& d) {
        std::set<std::string> out;
        for (const auto& v : d.header_as_read.get()) out.insert(v.name);
        return out;
    };
    const std::set<std::string> before = names(doc), after = names(again.value().document);
    EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
    EXPECT_FALSE(names(doc).empty());
}

// A text naming a style the STYLE table does not define was saved naming it still; read back,
// the reader made the style, so the second save differed from the first. The kept fuzzing case
// holds one in a block and one in the drawing.
TEST(DxfSaveFixedPoint, StylesNamedButNotDefinedAreWrittenDefined) {
    const std::string text = dxf::fixtures::read_file(fs_path_of_case());
    auto first = dxf::read_dxf_document(text);
    ASSERT_TRUE(first.ok());
    auto saved = dxf::write_dxf_document(first.value().document);
    ASSERT_TRUE(saved.ok());
    for (const char* style : {"\n  2\nGHOST\n", "\n  2\nSHADE\n"})
        EXPECT_NE(saved.value().find(style), std::string::npos) << style;
    auto second = dxf::read_dxf_document(saved.value());
    ASSERT_TRUE(second.ok());
    auto again = dxf::write_dxf_document(second.value().document);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), saved.value());
}
