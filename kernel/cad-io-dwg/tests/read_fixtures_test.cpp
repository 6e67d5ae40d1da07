// The R2000 fixtures against their ground truth (as read back by an independent program):
// counts per kind, layers, block contents and base points, handles, and every value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "cad/core/block_operations.h"
#include "cad/core/entity_store.h"
#include "cad/dwg/reader.h"
#include "dwg_test_util.h"

using namespace cad;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Each DWG fixture is read and compared with a JSON file of the same name that lists what the
// drawing holds. check_against_truth drives this: it checks the layers, separates the drawing's
// own entities from those owned by blocks, and hands both groups to a Checker, which finds each
// entity by handle and compares it by kind. The truth gives arc and text angles in degrees while
// the document keeps radians, hence this factor. A last test needs no JSON and checks the dash
// patterns of the linetype table.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

std::vector<fs::path> r2000_fixtures() {
    std::vector<fs::path> files;
    const fs::path dir = dwg_test::fixtures_dir() / "dwg" / "r2000";
    // A missing folder gives an empty list, which the test reports with the path; the directory
    // iterator would throw instead.
    if (!fs::is_directory(dir)) return files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".dwg") files.push_back(e.path());
    }
    // Directory order is unspecified; sorting makes every run go through the files in the same
    // order.
    std::sort(files.begin(), files.end());
    return files;
}

// Used on the document's linetype names before comparing, since their spelling may differ in case.
// The truth's names are not folded, so they must already be in capitals.
std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

using dwg_test::near;
using dwg_test::near_point;

// Compares one document with its truth. Methods take the JSON node for the item and mostly a
// label, `at`, that opens the failure messages. An ASSERT leaves only the method it stands in, so
// one bad entity does not stop the checks on the ones after it.
class Checker {
public:
    Checker(const core::Document& doc, std::string file) : doc_(doc), file_(std::move(file)) {}

    const core::Entity* by_handle(const json& e) {
        // The truth writes handles as hexadecimal text: "3D" is 61.
        const auto handle = std::stoull(e["handle"].get<std::string>(), nullptr, 16);
        auto id = core::entity_id_for_handle(doc_, handle);
        if (!id) return nullptr;
        return core::get_entity(doc_, *id);
    }

    // Checks what every kind of entity has: layer, colour and linetype. The entity stores its
    // layer as an id, so the layer is looked up first and then compared by name.
    void header(const core::Entity& ent, const json& e, const std::string& at) {
        const core::EntityProperties& p = core::entity_props(ent);
        const core::Layer* layer = core::find_layer_by_id(doc_.layers, p.layer);
        ASSERT_NE(layer, nullptr) << at;
        EXPECT_EQ(layer->name, e["layer"].get<std::string>()) << at;
        // In the colour index 256 means by layer and 0 by block. Both are handled before the cast,
        // which would turn 256 into 0; what remains, 1 to 255, fits the byte.
        const int c = e["color"].get<int>();
        const core::Color want = c == 256 ? core::Color::by_layer()
                                 : c == 0 ? core::Color::by_block()
                                          : core::Color::aci(static_cast<std::uint8_t>(c));
        EXPECT_EQ(p.color, want) << at << " colour";
        // The enum value is the index into the name table, so the table has to keep the order of
        // the enum.
        EXPECT_EQ(upper(core::kLineTypeNames[static_cast<int>(p.linetype)]),
                  e["linetype"].get<std::string>())
            << at << " linetype";
    }

    void entity(const json& e, const std::string& at) {
        const core::Entity* ent = by_handle(e);
        ASSERT_NE(ent, nullptr) << at << " handle " << e["handle"];
        header(*ent, e, at);
        // The kind from the truth picks the check, because the document's type is not enough:
        // LWPOLYLINE and POLYLINE both become a Polyline, TEXT and MTEXT both a TextEntity.
        const std::string kind = e["kind"];
        if (kind == "LINE") {
            const auto& l = core::entity_get<core::Line>(*ent);
            near_point(l.start, e["start"], at + " start");
            near_point(l.end, e["end"], at + " end");
        } else if (kind == "CIRCLE") {
            const auto& c = core::entity_get<core::Circle>(*ent);
            near_point(c.center, e["center"], at + " center");
            near(c.radius, e["radius"], at + " radius");
        } else if (kind == "ARC") {
            const auto& a = core::entity_get<core::Arc>(*ent);
            near_point(a.center, e["center"], at + " center");
            near(a.radius, e["radius"], at + " radius");
            near(a.start_angle, e["start_angle"].get<double>() * kDeg, at + " start");
            near(a.end_angle, e["end_angle"].get<double>() * kDeg, at + " end");
        } else if (kind == "ELLIPSE") {
            const auto& x = core::entity_get<core::Ellipse>(*ent);
            near_point(x.center, e["center"], at + " center");
            near_point(x.major_axis, e["major_axis"], at + " axis");
            near(x.radius_ratio, e["ratio"], at + " ratio");
            // Ellipse parameters are compared as they stand, without the factor used for arc
            // angles.
            near(x.start_param, e["start_param"], at + " start");
            near(x.end_param, e["end_param"], at + " end");
        } else if (kind == "POINT") {
            near_point(core::entity_get<core::PointEntity>(*ent).location, e["location"], at);
        } else if (kind == "XLINE" || kind == "RAY") {
            const core::Point3D o = kind == "XLINE" ? core::entity_get<core::XLine>(*ent).origin
                                                    : core::entity_get<core::Ray>(*ent).origin;
            const core::Point3D d = kind == "XLINE" ? core::entity_get<core::XLine>(*ent).direction
                                                    : core::entity_get<core::Ray>(*ent).direction;
            near_point(o, e["start"], at + " origin");
            near_point(d, e["unit_vector"], at + " direction");
        } else if (kind == "LWPOLYLINE") {
            lwpolyline(core::entity_get<core::Polyline>(*ent), e, at);
        } else if (kind == "POLYLINE") {
            polyline(core::entity_get<core::Polyline>(*ent), e, at);
        } else if (kind == "TEXT") {
            text(core::entity_get<core::TextEntity>(*ent), e, at);
        } else if (kind == "MTEXT") {
            mtext(core::entity_get<core::TextEntity>(*ent), e, at);
        } else if (kind == "INSERT") {
            insert(core::entity_get<core::BlockEntity>(*ent), e, at);
        } else {
            // A kind without a branch must fail, or its entities would pass with nothing but their
            // header checked.
            ADD_FAILURE() << at << ": the truth holds a kind this test does not know: " << kind;
        }
    }

    void lwpolyline(const core::Polyline& p, const json& e, const std::string& at) {
        ASSERT_EQ(p.vertices.size(), e["points"].size()) << at;
        EXPECT_EQ(p.closed, e["closed"].get<bool>()) << at;
        // The constant width replaces a vertex width of 0, for the start and the end separately.
        // With a constant width of 2, a vertex with widths 0 and 0.5 is expected to have 2 and
        // 0.5.
        const double width = e["const_width"];
        for (std::size_t i = 0; i < p.vertices.size(); ++i) {
            const std::string v = at + " vertex " + std::to_string(i);
            near_point(p.vertices[i], e["points"][i], v);
            // The truth has one elevation for the whole polyline, and every vertex must carry it
            // as its z.
            near(p.vertices[i].z, e["elevation"], v + " elevation");
            // The bulge list may be shorter than the vertex list; a vertex without an entry counts
            // as straight. Widths are treated the same way, as 0.
            near(i < p.bulges.size() ? p.bulges[i] : 0.0, e["bulges"][i], v + " bulge");
            const double start = i < p.vertex_widths.size() ? p.vertex_widths[i].start_width : 0.0;
            const double end = i < p.vertex_widths.size() ? p.vertex_widths[i].end_width : 0.0;
            const double want_start =
                e["widths"][i][0].get<double>() != 0.0 ? e["widths"][i][0].get<double>() : width;
            const double want_end =
                e["widths"][i][1].get<double>() != 0.0 ? e["widths"][i][1].get<double>() : width;
            near(start, want_start, v + " start width");
            near(end, want_end, v + " end width");
        }
    }

    void polyline(const core::Polyline& p, const json& e, const std::string& at) {
        const json& vs = e["vertices"];
        ASSERT_EQ(p.vertices.size(), vs.size()) << at;
        EXPECT_EQ(p.closed, e["closed"].get<bool>()) << at;
        for (std::size_t i = 0; i < vs.size(); ++i) {
            const std::string v = at + " vertex " + std::to_string(i);
            near_point(p.vertices[i], vs[i]["location"], v);
            near(i < p.bulges.size() ? p.bulges[i] : 0.0, vs[i]["bulge"], v + " bulge");
            // A vertex without widths of its own takes the polyline's default widths.
            double ws = vs[i]["start_width"], we = vs[i]["end_width"];
            // Unlike in lwpolyline, the defaults apply only when both widths are 0. A vertex with
            // widths 0 and 0.5 keeps them, whatever the defaults are.
            if (ws == 0.0 && we == 0.0) {
                ws = e["default_start_width"];
                we = e["default_end_width"];
            }
            near(i < p.vertex_widths.size() ? p.vertex_widths[i].start_width : 0.0, ws,
                 v + " start width");
            near(i < p.vertex_widths.size() ? p.vertex_widths[i].end_width : 0.0, we,
                 v + " end width");
        }
    }

    void text(const core::TextEntity& t, const json& e, const std::string& at) {
        EXPECT_EQ(t.text, e["text"].get<std::string>()) << at;
        // With both alignments 0 the text stands at its insertion point. As soon as either is set,
        // the alignment point is the one that places it, and the document must hold that one as
        // position.
        const bool aligned = e["halign"].get<int>() != 0 || e["valign"].get<int>() != 0;
        near_point(t.position, aligned ? e["align_point"] : e["insert"], at + " position");
        near(t.height, e["height"], at + " height");
        near(t.rotation, e["rotation"].get<double>() * kDeg, at + " rotation");
        near(t.rare().oblique_angle, e["oblique"].get<double>() * kDeg, at + " oblique");
        near(t.width_factor, e["width_factor"], at + " width");
        EXPECT_EQ(t.alignment_h, e["halign"].get<int>()) << at;
        EXPECT_EQ(t.alignment_v, e["valign"].get<int>()) << at;
        EXPECT_EQ(t.style_name, e["style"].get<std::string>()) << at;
    }

    void mtext(const core::TextEntity& t, const json& e, const std::string& at) {
        EXPECT_EQ(t.text, e["text"].get<std::string>()) << at;
        near_point(t.position, e["insert"], at + " position");
        near(t.height, e["char_height"], at + " height");
        near(t.reference_width, e["width"], at + " width");
        near(t.rotation, e["rotation"].get<double>() * kDeg, at + " rotation");
        // Attachment points run from 1 to 9 in rows of three, from top left to bottom right. Less
        // one, the remainder by 3 is the column and the quotient is the row, and rows top, middle
        // and bottom map to 3, 2 and 0. So 6 gives k = 5: column 2, row 1, that is right and
        // middle, 2 and 2.
        const int k = e["attachment_point"].get<int>() - 1;
        EXPECT_EQ(t.alignment_h, k % 3) << at;
        EXPECT_EQ(t.alignment_v, k / 3 == 0 ? 3 : k / 3 == 1 ? 2 : 0) << at;
        EXPECT_EQ(t.style_name, e["style"].get<std::string>()) << at;
    }

    void insert(const core::BlockEntity& b, const json& e, const std::string& at) {
        EXPECT_EQ(b.name, e["name"].get<std::string>()) << at;
        near_point(b.insert_point, e["insert"], at + " insert");
        near(b.scale_x, e["scale"][0], at + " scale x");
        near(b.scale_y, e["scale"][1], at + " scale y");
        near(b.rare().scale_z, e["scale"][2], at + " scale z");
        near(b.rotation, e["rotation"].get<double>() * kDeg, at + " rotation");
        const auto* entry = doc_.block_definitions.entry(b.name);
        ASSERT_NE(entry, nullptr) << at;
        ASSERT_TRUE(b.rare().definition_ref.has_value()) << at;
        // An insert refers to its block twice, by name and by the definition's id; both must lead
        // to the same definition.
        EXPECT_EQ(b.rare().definition_ref->handle, entry->id) << at;
        const json& attribs = e["attribs"];
        ASSERT_EQ(b.attributes.size(), attribs.size()) << at;
        for (std::size_t i = 0; i < attribs.size(); ++i) {
            const core::AttributeRef& a = b.attributes[i];
            const std::string w = at + " attribute " + std::to_string(i);
            EXPECT_EQ(a.tag, attribs[i]["tag"].get<std::string>()) << w;
            EXPECT_EQ(a.value, attribs[i]["text"].get<std::string>()) << w;
            near_point(a.position, attribs[i]["insert"], w);
            near(a.height, attribs[i]["height"], w + " height");
            // The lowest bit of the flags marks an attribute as invisible.
            EXPECT_EQ((a.flags & 1) != 0, attribs[i]["invisible"].get<bool>()) << w;
        }
    }

    void blocks(const json& truth) {
        for (const auto& [name, base] : truth["block_base_points"].items()) {
            auto p = core::block_base_point(doc_, name);
            ASSERT_TRUE(p.has_value()) << file_ << " block " << name;
            near_point(*p, base, file_ + " block " + name + " base");
        }
        for (const auto& [name, members] : truth["blocks"].items()) {
            const core::BlockDefinition* def = core::find_block_definition(doc_, name);
            ASSERT_NE(def, nullptr) << file_ << " block " << name;
            std::vector<json> shapes, attdefs;
            // The truth lists attribute definitions among the block's members, while the document
            // keeps them in a table of their own. They are split here, so that the remaining
            // shapes line up one to one with entity_ids.
            for (const json& m : members) (m["kind"] == "ATTDEF" ? attdefs : shapes).push_back(m);
            ASSERT_EQ(def->entity_ids.size(), shapes.size()) << file_ << " block " << name;
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                const std::string at = file_ + " block " + name + " #" + std::to_string(i);
                // Handles are compared position by position, so the members must also be in the
                // right order. The check by value that follows would not notice a swap, as it
                // finds its entity by handle.
                EXPECT_EQ(core::entity_handle(doc_, def->entity_ids[i]),
                          std::stoull(shapes[i]["handle"].get<std::string>(), nullptr, 16))
                    << at;
                entity(shapes[i], at);
            }
            auto defs = doc_.block_attribute_definitions.find(name);
            // A block without attribute definitions may have no entry at all, which counts as 0.
            // The size check then also makes the loop below safe to enter: it runs only when the
            // entry exists.
            const std::size_t have =
                defs == doc_.block_attribute_definitions.end() ? 0 : defs->second.size();
            ASSERT_EQ(have, attdefs.size())
                << file_ << " block " << name << " attribute definitions";
            for (std::size_t i = 0; i < attdefs.size(); ++i) {
                const core::BlockAttributeDefinition& a = defs->second[i];
                EXPECT_EQ(a.tag, attdefs[i]["tag"].get<std::string>());
                EXPECT_EQ(a.prompt, attdefs[i]["prompt"].get<std::string>());
                EXPECT_EQ(a.default_value, attdefs[i]["default"].get<std::string>());
                near_point(a.position, attdefs[i]["insert"], "attdef");
                near(a.height, attdefs[i]["height"], "attdef height");
                EXPECT_EQ((a.flags & 1) != 0, attdefs[i]["invisible"].get<bool>());
            }
        }
    }

private:
    // A reference, so the document must outlive the Checker.
    const core::Document& doc_;
    std::string file_;
};

// Reads a fixture and compares the whole drawing with its ground truth.
void check_against_truth(const fs::path& path, const std::string& version) {
    const std::string file = path.filename().string();
    SCOPED_TRACE(file);
    // replace_extension changes the path it is called on, so it works on a copy.
    std::ifstream jf(fs::path(path).replace_extension(".json"));
    const json truth = json::parse(jf);
    const auto bytes = dwg_test::read_bytes(path);
    auto result = dwg::read_dwg(bytes);
    ASSERT_TRUE(std::holds_alternative<dwg::DwgRead>(result))
        << file << ": " << std::get<dwg::DwgError>(result).text();
    // Both names refer into `result`, which has to stay alive to the end of the function.
    const auto& [doc, summary] = std::get<dwg::DwgRead>(result);
    EXPECT_EQ(summary.version, version);
    EXPECT_EQ(summary.skipped, 0u) << file;

    // Layers: names, colours, flags and linetypes.
    EXPECT_EQ(summary.layers_ok, truth["layers"].size());
    // Together with the lookup by name below, the equal count rules out extra layers that the
    // truth does not list.
    EXPECT_EQ(doc.layers.size(), truth["layers"].size()) << file;
    for (const json& l : truth["layers"]) {
        const core::Layer* layer = doc.layers.get(l["name"].get<std::string>());
        ASSERT_NE(layer, nullptr) << file << " layer " << l["name"];
        EXPECT_EQ(layer->color, core::Color::aci(l["color"].get<std::uint8_t>())) << l["name"];
        EXPECT_EQ(layer->visible, l["on"].get<bool>()) << l["name"];
        EXPECT_EQ(layer->frozen, l["frozen"].get<bool>()) << l["name"];
        EXPECT_EQ(layer->locked, l["locked"].get<bool>()) << l["name"];
        EXPECT_EQ(upper(layer->linetype), l["linetype"].get<std::string>()) << l["name"];
    }

    // The drawing's own entities, in drawing order, and nothing more.
    std::set<core::EntityId> members;
    // draw_order also holds the entities inside blocks. Collecting the ids owned by definitions
    // lets the loop below leave them out, and what remains keeps its order.
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
    }
    std::vector<core::EntityId> model;
    for (const core::EntityId& id : doc.draw_order) {
        if (!members.contains(id)) model.push_back(id);
    }
    const json& ms = truth["modelspace"];
    ASSERT_EQ(model.size(), ms.size()) << file;
    Checker check(doc, file);
    for (std::size_t i = 0; i < ms.size(); ++i) {
        // Checks the order, which check.entity cannot do because it looks its entity up by handle.
        EXPECT_EQ(core::entity_handle(doc, model[i]),
                  std::stoull(ms[i]["handle"].get<std::string>(), nullptr, 16))
            << file << " #" << i;
        check.entity(ms[i],
                     file + " #" + std::to_string(i) + " " + ms[i]["kind"].get<std::string>());
    }
    check.blocks(truth);
    // The count of entities read includes block members, so it is compared with the whole store
    // and not with the model list.
    EXPECT_EQ(summary.entities_ok, doc.entities.size());
    EXPECT_EQ(summary.handles_mapped, summary.entities_ok + summary.layers_ok);
}

TEST(DwgFixtures, EveryR2000FileMatchesItsGroundTruth) {
    const auto files = r2000_fixtures();
    // Without this the loop below would run zero times and the test would pass with nothing
    // checked.
    ASSERT_FALSE(files.empty()) << "no DWG fixtures under " << dwg_test::fixtures_dir();
    for (const fs::path& path : files) check_against_truth(path, "AC1015");
}

TEST(DwgFixtures, R13AndR14FilesMatchTheirGroundTruth) {
    const fs::path dir = dwg_test::fixtures_dir() / "dwg" / "other-versions";
    // These older versions go through the same comparison as R2000; only the version string
    // expected in the summary differs.
    for (const auto& [name, version] : {std::pair{"libredwg_r13_basic.dwg", "AC1012"},
                                        std::pair{"libredwg_r14_basic.dwg", "AC1014"}}) {
        ASSERT_TRUE(fs::exists(dir / name)) << name;
        check_against_truth(dir / name, version);
    }
}

}  // namespace

// The file's linetype table comes with its dash patterns: each pattern's dashes and gaps add up
// to the length the file gives it, and a layer's linetype names one of them.
TEST(DwgFixtures, LinetypeTableKeepsTheFilesPatterns) {
    const auto bytes = dwg_test::read_bytes(fs::path(VEXLORA_FIXTURES_DIR) / "dwg" / "r2000" /
                                            "layers_colors.dwg");
    auto result = dwg::read_dwg(bytes);
    ASSERT_TRUE(std::holds_alternative<dwg::DwgRead>(result));
    const core::Document& doc = std::get<dwg::DwgRead>(result).document;
    for (const char* name : {"DASHED", "CENTER"}) {
        SCOPED_TRACE(name);
        const core::Linetype* lt = doc.linetypes.get(name);
        ASSERT_NE(lt, nullptr);
        ASSERT_GE(lt->elements.size(), 2u);
        EXPECT_GT(lt->elements[0], 0.0) << "a dash first";
        double total = 0;
        // Gaps are stored as negative lengths, so the absolute values are added: a dash of 0.5 and
        // a gap of -0.25 make a pattern length of 0.75.
        for (double e : lt->elements) total += std::abs(e);
        EXPECT_NEAR(total, lt->pattern_length, 1e-9);
        EXPECT_GT(total, 0.0);
    }
    // A centre line repeats a long dash, a gap, a short dash and a gap.
    EXPECT_EQ(doc.linetypes.get("CENTER")->elements.size(), 4u);
    // Continuous is there once, whatever the file's spelling.
    std::size_t continuous = 0;
    // Names are folded to capitals before counting, so two entries that differ only in case would
    // give 2 and fail.
    for (const auto& [name, entry] : doc.linetypes.entries)
        continuous += upper(name) == "CONTINUOUS" ? 1 : 0;
    EXPECT_EQ(continuous, 1u);
}
