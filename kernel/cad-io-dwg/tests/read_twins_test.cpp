// Each R2000 drawing against its DXF twin (written by an independent program from the same
// values): both load to the same entities, kind, layer, properties and geometry, record by record.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "cad/core/entity_text.h"
#include "cad/dwg/reader.h"
#include "cad/dxf/reader.h"
#include "dwg_test_util.h"

using namespace cad;
namespace fs = std::filesystem;

namespace {

fs::path twins_dir() { return dwg_test::fixtures_dir() / "dwg" / "twins"; }

std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The diagnostic text of a record without what differs between two loads of one drawing: its
// fresh id, its layer's id (the layer is compared by name) and the handle of its definition.
std::string comparable(const core::Entity& e) {
    core::Entity copy = e;
    core::entity_props(copy).id = {};
    core::entity_props(copy).layer = {};
    if (auto* b = core::entity_if<core::BlockEntity>(&copy)) {
        if (auto* rare = b->rare_box.edit_if_present()) rare->definition_ref.reset();
    }
    return core::debug_text(copy);
}

// Two diagnostic texts equal but for the last bits of their numbers (a DXF file keeps angles in
// degrees, a DWG file in radians).
bool same_but_rounding(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    const auto number_at = [](const std::string& s, std::size_t& k, double& v) {
        const char* start = s.c_str() + k;
        if (!(std::isdigit(static_cast<unsigned char>(*start)) || *start == '-')) return false;
        char* end = nullptr;
        v = std::strtod(start, &end);
        if (end == start) return false;
        k += static_cast<std::size_t>(end - start);
        return true;
    };
    while (i < a.size() && j < b.size()) {
        double x = 0.0, y = 0.0;
        const std::size_t si = i, sj = j;
        if (number_at(a, i, x) && number_at(b, j, y)) {
            if (std::fabs(x - y) > 1e-9 * std::max(1.0, std::fabs(y))) return false;
            continue;
        }
        i = si;
        j = sj;
        if (a[i] != b[j]) return false;
        ++i;
        ++j;
    }
    return i == a.size() && j == b.size();
}

std::string layer_name(const core::Document& doc, const core::Entity& e) {
    const core::Layer* l = core::find_layer_by_id(doc.layers, core::entity_props(e).layer);
    return l ? l->name : std::string("?");
}

void expect_same(const core::Document& dwg, const core::Entity& from_dwg, const core::Document& dxf,
                 const core::Entity& from_dxf, const std::string& at) {
    EXPECT_STREQ(core::entity_kind_name(from_dwg), core::entity_kind_name(from_dxf)) << at;
    EXPECT_EQ(layer_name(dwg, from_dwg), layer_name(dxf, from_dxf)) << at;
    const std::string a = comparable(from_dwg), b = comparable(from_dxf);
    EXPECT_TRUE(same_but_rounding(a, b)) << at << "\n DWG: " << a << "\n DXF: " << b;
}

// A record kept as its DXF pairs: the kind, the layer and the values of the geometry codes, in
// order (the other pairs say how each reader keeps the record, not what it draws).
std::string comparable(const core::ForeignEntity& f) {
    std::string out = f.kind;
    for (const auto& [code, value] : f.pairs) {
        if (code == 8 || (code >= 10 && code <= 39) || (code >= 210 && code <= 230))
            out += " " + std::to_string(code) + "=" + value;
    }
    return out;
}

const core::ForeignEntity* foreign_with_handle(const core::Document& doc, std::uint64_t handle) {
    for (const core::ForeignEntity& f : doc.foreign_entities) {
        if (f.handle == handle) return &f;
    }
    return nullptr;
}

// The values of a dimension style, to show where two differ.
std::string style_text(const core::DimStyle& d) {
    std::ostringstream o;
    o << "txt " << d.dimtxt << " asz " << d.dimasz << " scale " << d.dimscale << " lfac "
      << d.dimlfac << " exo " << d.dimexo << " exe " << d.dimexe << " dle " << d.dimdle << " gap "
      << d.dimgap << " dli " << d.dimdli << " cen " << d.dimcen << " tp " << d.dimtp << " tm "
      << d.dimtm << " tfac " << d.dimtfac << " tsz " << d.dimtsz << " clr " << d.dimclrd << "/"
      << d.dimclre << "/" << d.dimclrt << " tad " << d.dimtad << " zin " << d.dimzin << " azin "
      << d.dimazin << " tvp " << d.dimtvp << " lw " << d.dimlwd << "/" << d.dimlwe << " tix "
      << d.dimtix << " dec " << d.dimdec << "/" << d.dimtdec << "/" << d.dimadec << " lunit "
      << d.dimlunit << " dsep " << d.dimdsep << " tol " << d.dimtol << " post '" << d.dimpost
      << "' style " << d.text_style << " blk " << d.dimldrblk.value_or("-") << "/"
      << d.dimblk.value_or("-") << "/" << d.dimblk1.value_or("-");
    return o.str();
}

std::vector<fs::path> twins() {
    std::vector<fs::path> out;
    if (!fs::is_directory(twins_dir())) return out;
    for (const auto& e : fs::directory_iterator(twins_dir())) {
        if (e.path().extension() == ".dxf") out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

fs::path dwg_of(const fs::path& twin) {
    const fs::path dir = dwg_test::fixtures_dir() / "dwg";
    const fs::path name = twin.stem().string() + ".dwg";
    return fs::exists(dir / "r2000" / name) ? dir / "r2000" / name : dir / "r2000-kinds" / name;
}

TEST(DwgTwins, EachDrawingLoadsAsItsDxfTwin) {
    const auto files = twins();
    ASSERT_GE(files.size(), 12u);
    for (const fs::path& twin : files) {
        SCOPED_TRACE(twin.filename().string());
        const auto bytes = dwg_test::read_bytes(dwg_of(twin));
        auto dwg_read = dwg::read_dwg(bytes);
        ASSERT_TRUE(std::holds_alternative<dwg::DwgRead>(dwg_read));
        const core::Document& dwg = std::get<dwg::DwgRead>(dwg_read).document;
        auto dxf_read = dxf::read_dxf_document(read_text(twin));
        ASSERT_TRUE(dxf_read.ok());
        const core::Document& dxf = dxf_read.value().document;

        std::set<core::EntityId> members;
        for (const auto& [name, entry] : dxf.block_definitions.entries)
            members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
        std::vector<const core::Entity*> twin_model;
        for (core::EntityId id : dxf.draw_order) {
            const core::Entity* e = core::get_entity(dxf, id);
            if (e && core::entity_props(*e).space.kind == core::Space::Kind::Model &&
                !members.contains(id))
                twin_model.push_back(e);
        }
        std::istringstream handles(
            read_text(twin.parent_path() / (twin.stem().string() + ".handles")));
        std::size_t k = 0, foreign = 0;
        for (std::string h; handles >> h;) {
            const std::string at = "entity " + h;
            // Kinds the model does not hold are kept as their records, by both readers alike.
            if (const auto* f = foreign_with_handle(dwg, std::stoull(h, nullptr, 16))) {
                ASSERT_LT(foreign, dxf.foreign_entities.size()) << at;
                const std::string a = comparable(*f), b = comparable(dxf.foreign_entities[foreign]);
                EXPECT_TRUE(same_but_rounding(a, b)) << at << "\n DWG: " << a << "\n DXF: " << b;
                ++foreign;
                continue;
            }
            ASSERT_LT(k, twin_model.size()) << at;
            auto id = core::entity_id_for_handle(dwg, std::stoull(h, nullptr, 16));
            const core::Entity* e = id ? core::get_entity(dwg, *id) : nullptr;
            ASSERT_NE(e, nullptr) << at;
            expect_same(dwg, *e, dxf, *twin_model[k], at);
            ++k;
        }
        EXPECT_EQ(k, twin_model.size());
        EXPECT_EQ(foreign, dxf.foreign_entities.size());

        // Block definitions: the same members in the same order, the same base point.
        for (const auto& [name, entry] : dxf.block_definitions.entries) {
            const core::BlockDefinition& def = entry.record;
            if (name.empty() || name[0] == '*') continue;
            const core::BlockDefinition* mine = dwg.block_definitions.get(name);
            ASSERT_NE(mine, nullptr) << name;
            EXPECT_EQ(mine->base_point, def.base_point) << name;
            ASSERT_EQ(mine->entity_ids.size(), def.entity_ids.size()) << name;
            for (std::size_t i = 0; i < def.entity_ids.size(); ++i) {
                const core::Entity* a = core::get_entity(dwg, mine->entity_ids[i]);
                const core::Entity* b = core::get_entity(dxf, def.entity_ids[i]);
                ASSERT_TRUE(a && b) << name;
                expect_same(dwg, *a, dxf, *b, name + " member " + std::to_string(i));
            }
        }

        // Dimension styles: the values their records hold, not a new drawing's.
        for (const auto& [name, entry] : dxf.dim_styles.entries) {
            const core::DimStyle& want = entry.record;
            const core::DimStyle* got = dwg.dim_styles.get(name);
            ASSERT_NE(got, nullptr) << name;
            EXPECT_EQ(style_text(*got), style_text(want)) << name;
            EXPECT_TRUE(*got == want) << name << ": a value outside the listed ones differs";
        }
    }
}

}  // namespace
