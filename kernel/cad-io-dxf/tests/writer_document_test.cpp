#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cad/core/block_definition.h"
#include "cad/core/change_journal.h"
#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "support/ezdxf_check.h"
#include "support/sample_drawings.h"
#include "writer_test_util.h"

using namespace cad::core;
using namespace cad::dxf;
using cad::dxf::testing::write;

namespace {

struct Pair {
    int code;
    std::string value;
};

std::vector<Pair> written_pairs(const std::string& text) {
    std::vector<Pair> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        auto nl2 = text.find('\n', nl + 1);
        if (nl == std::string::npos || nl2 == std::string::npos) break;
        out.push_back({std::stoi(text.substr(pos, nl - pos)), text.substr(nl + 1, nl2 - nl - 1)});
        pos = nl2 + 1;
    }
    return out;
}

}  // namespace

TEST(DxfWriterDocument, NewDrawingIsWellFormedR2013) {
    std::string text = write(new_document());
    ASSERT_TRUE(text.starts_with("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n"));
    EXPECT_TRUE(text.ends_with("  0\nEOF\n"));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find("\n0\nSECTION"), std::string::npos) << "code 0 is right-aligned";
    auto pairs = written_pairs(text);
    std::vector<std::string> sections;
    for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
        if (pairs[i].code == 0 && pairs[i].value == "SECTION")
            sections.push_back(pairs[i + 1].value);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"HEADER", "CLASSES", "TABLES", "BLOCKS",
                                                  "ENTITIES", "OBJECTS"}));
}

TEST(DxfWriterDocument, HandlesAreUniqueAndBelowTheSeed) {
    Document doc = samples::rich_drawing();
    auto pairs = written_pairs(write(doc));
    std::set<std::string> handles;
    std::uint64_t seed = 0, top = 0;
    for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
        if (pairs[i].code == 9 && pairs[i].value == "$HANDSEED")
            seed = std::stoull(pairs[i + 1].value, nullptr, 16);
        if (pairs[i].code == 0 && pairs[i].value != "SECTION" && pairs[i].value != "ENDSEC" &&
            pairs[i].value != "ENDTAB" && pairs[i].value != "EOF" && pairs[i].value != "CLASS" &&
            i > 10) {
            int code = pairs[i + 1].code;
            if (code == 5 || code == 105) {
                EXPECT_TRUE(handles.insert(pairs[i + 1].value).second)
                    << "handle " << pairs[i + 1].value << " of " << pairs[i].value << " repeated";
                top = std::max<std::uint64_t>(top, std::stoull(pairs[i + 1].value, nullptr, 16));
            } else if (pairs[i].value != "TABLE" || code != 2) {
                ADD_FAILURE() << pairs[i].value << " has no handle";
            }
        }
    }
    EXPECT_GT(seed, top);
}

TEST(DxfWriterDocument, EntitiesKeepLayerColourLinetypeAndLineweight) {
    Document doc = new_document();
    Layer walls = new_layer("Walls");
    LayerId walls_id = walls.id;
    doc.layers.insert(walls);
    Line line = new_line({0, 0, 0}, {1, 1, 0});
    line.props.layer = walls_id;
    line.props.color = Color::aci(5);
    line.props.linetype = LineType::Dashed;
    line.props.lineweight = LineWeight::value(0.5);
    add_entity(doc, line);
    std::string text = write(doc);
    auto at = text.find("  0\nLINE\n");
    ASSERT_NE(at, std::string::npos);
    std::string rec = text.substr(at, text.find("  0\n", at + 4) - at);
    EXPECT_NE(rec.find("  8\nWalls\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find(" 62\n5\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("  6\nDashed\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("370\n50\n"), std::string::npos) << rec;
}

TEST(DxfWriterDocument, SameDrawingWritesSameText) {
    Document doc = samples::rich_drawing();
    EXPECT_EQ(write(doc), write(doc));
}

// Strict load, clean audit, the same entities with the same layers, colours and coordinates,
// and every entity kept in recover mode; the rich drawing holds all 25 kinds.
TEST(DxfWriterDocument, OtherProgramsReadNewAndRichDrawings) {
    const Document fresh = new_document();
    EXPECT_EQ(ezdxf::run_ezdxf_check(write(fresh), fresh, "new"), 0);
    const Document rich = samples::rich_drawing();
    EXPECT_EQ(ezdxf::run_ezdxf_check(write(rich), rich, "rich"), 0);
}

// A circle standing in a plane of its own stays a circle with its extrusion and its centre in
// that plane, and a spline keeps the closed and periodic flags of its file: ezdxf finds them,
// and reading the file back gives the same records.
TEST(DxfWriterDocument, TiltedCirclesAndSplineFlagsAreWrittenAsRead) {
    Document doc = new_document();
    std::vector<Entity> records;
    for (const Point3D& normal : {Point3D{0, 1, 0}, Point3D{0, 0.6, 0.8}, Point3D{0, 0, 1}}) {
        Circle c = new_circle({3, 4, -2}, 5);
        c.extrusion = normal;
        records.push_back(c);
    }
    for (std::uint32_t flags : {0u, 1u, 3u}) {
        Spline s = new_spline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, 3);
        s.knots = {0, 1, 2, 3, 4, 5, 6, 7};
        s.closure_flags = flags;
        records.push_back(s);
    }
    for (const Entity& e : records) add_entity(doc, e);
    const std::string text = write(doc);
    EXPECT_EQ(ezdxf::run_ezdxf_check(text, doc, "tilted_circles"), 0);

    auto back = read_dxf_document(text);
    ASSERT_TRUE(back.ok());
    const Document& got = back.value().document;
    ASSERT_EQ(got.draw_order.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        Entity e = *get_entity(got, got.draw_order[i]);
        entity_props(e) = entity_props(records[i]);
        EXPECT_EQ(e, records[i]) << debug_text(records[i]);
    }
}

// Splines made from control points alone, as the SPLINE command makes them, carry no knots.
// Other programs drop a spline without knots, so each goes with the clamped uniform vector it
// is drawn with: ezdxf keeps every one, and reading the file back gives those knots.
TEST(DxfWriterDocument, SplinesWithoutKnotsGetClampedUniformKnots) {
    struct Case {
        std::vector<Point3D> points;
        std::uint32_t degree;
        std::vector<double> knots;
    };
    const std::vector<Case> cases = {
        {{{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}}, 3, {0, 0, 0, 0, 1, 1, 1, 1}},
        {{{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {6, 1, 0}}, 2, {0, 0, 0, 1, 2, 3, 3, 3}},
        {{{0, 0, 0}, {5, 0, 0}}, 1, {0, 0, 1, 1}},
        // Ends on one point: written closed, still with its knots.
        {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}, 3, {0, 0, 0, 0, 1, 2, 2, 2, 2}},
    };
    Document doc = new_document();
    for (const Case& c : cases) add_entity(doc, new_spline(c.points, c.degree));
    const std::string text = write(doc);
    EXPECT_EQ(ezdxf::run_ezdxf_check(text, doc, "knotless_splines"), 0);

    auto back = read_dxf_document(text);
    ASSERT_TRUE(back.ok());
    std::vector<std::vector<double>> knots;
    for (const EntityId& id : back.value().document.draw_order) {
        if (const auto* s = entity_if<Spline>(get_entity(back.value().document, id)))
            knots.push_back(s->knots);
    }
    ASSERT_EQ(knots.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(knots[i], cases[i].knots) << i;
    // The record itself is left as it was.
    for (const EntityId& id : doc.draw_order)
        EXPECT_TRUE(entity_get<Spline>(*get_entity(doc, id)).knots.empty());
}

TEST(DxfWriterDocument, SummaryIsWrittenOnlyWhenItHoldsSomething) {
    struct Case {
        const char* title;
        std::uint32_t revision;
        const char* expected;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"", 3, "  9\n$REVISIONNUMBER\n 70\n3\n"},
        {"Plan", 0, "  9\n$TITLE\n  1\nPlan\n  9\n$REVISIONNUMBER\n 70\n0\n"},
    };
    for (const auto& c : cases) {
        Document doc = new_document();
        edit_member<&Document::summary>(doc).title = c.title;
        edit_member<&Document::summary>(doc).revision_number = c.revision;
        std::string text = write(doc);
        std::string header = text.substr(0, text.find("ENDSEC"));
        auto at = header.find("  9\n$TITLE");
        if (at == std::string::npos) at = header.find("  9\n$REVISIONNUMBER");
        std::string summary =
            at == std::string::npos ? "" : header.substr(at, header.rfind("  0\n") - at);
        EXPECT_EQ(summary, c.expected) << c.title << " " << c.revision;
    }
}

// Regression: a drawing read from another program keeps that program's "*D1" block; the picture
// of a dimension must not take its name.
TEST(DxfWriterDocument, DimensionPictureNamesAvoidTheDrawingsBlocks) {
    Document doc = new_document();
    EntityId member = add_entity(doc, new_line({0, 0, 0}, {1, 0, 0}));
    insert_block_definition(doc.block_definitions, make_block_definition("*D1", {member}, {}));
    add_entity(doc, new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0}));
    auto pairs = written_pairs(write(doc));
    int blocks_d1 = 0;
    std::string referenced;
    for (std::size_t i = 0; i + 2 < pairs.size(); ++i) {
        if (pairs[i].value == "AcDbBlockBegin" && pairs[i + 1].value == "*D1") ++blocks_d1;
        if (pairs[i].code == 100 && pairs[i].value == "AcDbDimension")
            referenced = pairs[i + 2].value;
    }
    EXPECT_EQ(blocks_d1, 1);
    EXPECT_EQ(referenced, "*D2");
}

// Other programs draw a multileader's line through its LEADER_LINE points to the landing point
// and then along the dogleg. A leader as the MLEADER command makes it lists the arrowhead first
// and ends with the dogleg's end; one read from our older records has neither.
TEST(DxfWriterDocument, MultileaderLinesEndAtTheLandingBeforeTheDogleg) {
    struct Case {
        std::vector<Point3D> vertices;
        std::string dogleg;                // 291
        std::vector<std::string> landing;  // 10, 20
        std::vector<std::string> line;     // the LEADER_LINE's 10 values
    };
    const std::vector<Case> cases = {
        {{{0, 0, 0}, {10, 10, 0}, {15, 10, 0}}, "1", {"10", "10"}, {"0"}},
        {{{10, 10, 0}}, "0", {"10", "10"}, {"0"}},
        {{{4, 0, 0}, {10, 10, 0}}, "0", {"10", "10"}, {"0", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertices.size());
        Document doc = new_document();
        MLeaderEntity m = new_mleader(new_text({20, 10, 0}, "Note", 2.5));
        m.style.dogleg_length = 5;
        MLeader l;
        l.arrow_head_position = {0, 0, 0};
        l.vertices = c.vertices;
        l.has_dogleg = true;
        l.dogleg_vector = {1, 0};
        m.leaders = {l};
        add_entity(doc, m);
        const std::string text = write(doc);
        const std::vector<Pair> pairs = written_pairs(text);
        auto leader = std::find_if(pairs.begin(), pairs.end(),
                                   [](const Pair& p) { return p.value == "LEADER{"; });
        ASSERT_NE(leader, pairs.end());
        std::string dogleg;
        std::vector<std::string> landing, line;
        bool in_line = false;
        for (auto it = leader; it != pairs.end() && it->value != "}"; ++it) {
            if (it->value == "LEADER_LINE{") in_line = true;
            if (it->code == 291) dogleg = it->value;
            if (!in_line && (it->code == 10 || it->code == 20)) landing.push_back(it->value);
            if (in_line && it->code == 10) line.push_back(it->value);
        }
        EXPECT_EQ(dogleg, c.dogleg);
        EXPECT_EQ(landing, c.landing);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(ezdxf::run_ezdxf_check(text, doc, "mleader_landing"), 0);
    }
}

// A viewport made here is on without a place in the stack (status 0), which other programs read
// as off; the written record says on, off and locked in its standard fields, ezdxf reads them so,
// and this reader gets back what was written, from the standard fields alone as well.
TEST(DxfWriterDocument, ViewportsKeepTheirOnOffAndLockStates) {
    Document doc = new_document();
    const LayoutId sheet =
        std::get<LayoutId>(add_layout(edit_member<&Document::layouts>(doc), "Sheet"));
    struct Case {
        bool on, locked;
        std::int32_t status;
    };
    const std::vector<Case> cases = {
        {true, false, 0}, {false, true, 0}, {true, true, 3}, {false, false, 4}};
    for (const Case& c : cases) {
        ViewportEntity vp = new_viewport({100, 100, 0}, 80, 60);
        vp.props.space = Space::paper(sheet);
        vp.id = 2;
        vp.viewport_on = c.on;
        vp.locked = c.locked;
        vp.status = c.status;
        add_entity(doc, vp);
    }
    const std::string text = write(doc);
    EXPECT_EQ(ezdxf::run_ezdxf_check(text, doc, "viewport_states"), 0);

    auto back = read_dxf_document(text);
    ASSERT_TRUE(back.ok());
    // Without the program's own data the standard fields alone decide.
    std::string standard = text;
    for (std::size_t at; (at = standard.find("1001\nVEXLORA")) != std::string::npos;) {
        const std::size_t end = standard.find("\n  0\n", at);
        standard.erase(at, end - at + 1);
    }
    ASSERT_NE(standard, text);
    auto plain = read_dxf_document(standard);
    ASSERT_TRUE(plain.ok());
    for (const auto* got : {&back.value().document, &plain.value().document}) {
        std::vector<const ViewportEntity*> read;
        for (const EntityId& id : got->draw_order) {
            if (const auto* vp = entity_if<ViewportEntity>(get_entity(*got, id)))
                read.push_back(vp);
        }
        ASSERT_EQ(read.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(read[i]->viewport_on, cases[i].on);
            EXPECT_EQ(read[i]->locked, cases[i].locked);
            if (got == &back.value().document) EXPECT_EQ(read[i]->status, cases[i].status);
        }
    }
}
