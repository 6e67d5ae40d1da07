// Reading in steps gives the drawing, warnings and errors that reading in one call gives, however
// short the steps, and tells its progress as it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "cad/dxf/reader.h"
#include "support/fixtures.h"
#include "support/read_outcome.h"

using namespace cad;

namespace {

// Runs each sample text through the one-call reader and through a stepped reader given a zero time
// budget, then compares the two outcomes as strings, with the error's line added on failure. The
// samples come from fixture files, from damaged copies of them, and from generated texts that put
// megabytes into one polyline. While stepping, the fraction read must never fall and must stay
// below 1 until the reader finishes; only then is the result taken. A second test destroys a
// reader partway and checks that its source text is unchanged.
std::string fixture_text(const char* name) {
    return dxf::fixtures::read_file(dxf::fixtures::fixtures_dir() / "dxf" / name);
}

// The body must end with a newline, because the ENDSEC pair is appended directly after it.
std::string entities_only(const std::string& body) {
    return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}

// One polyline whose record alone is megabytes long, between two small records.
std::string long_polyline_text(int vertices) {
    std::string body = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n";
    body += "0\nLWPOLYLINE\n8\nP\n90\n" + std::to_string(vertices) + "\n70\n0\n";
    // x grows by 0.5 a vertex and y cycles through 0 to 6, so neighbouring vertices differ and a
    // lost or doubled one changes the geometry.
    for (int i = 0; i < vertices; ++i)
        body += "10\n" + std::to_string(i * 0.5) + "\n20\n" + std::to_string(i % 7) + "\n";
    body += "0\nCIRCLE\n8\n0\n10\n3\n20\n4\n40\n2\n";
    return entities_only(body);
}

// An old-style POLYLINE of many VERTEX records (some with bulges and widths) and its SEQEND,
// then a small polyface mesh, between two small records.
std::string vertex_polyline_text(int vertices) {
    std::string body = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n";
    body += "0\nPOLYLINE\n8\nP\n66\n1\n70\n0\n";
    for (int i = 0; i < vertices; ++i) {
        body += "0\nVERTEX\n8\nP\n10\n" + std::to_string(i * 0.5) + "\n20\n" +
                std::to_string(i % 7) + "\n";
        // Vertices 3, 1003, 2003 and so on carry a bulge and two widths; with 300,000 vertices
        // that makes 300 of them.
        if (i % 1000 == 3) body += "42\n0.5\n40\n0.25\n41\n0.75\n";
    }
    body += "0\nSEQEND\n8\nP\n";
    // Flag 64 marks a polyface mesh of three vertices and one face. The 192 records are its
    // corners, and the 128 record is the face, naming corners 1, 2 and 3 by position.
    body += "0\nPOLYLINE\n8\n0\n66\n1\n70\n64\n71\n3\n72\n1\n";
    for (const char* v :
         {"10\n0\n20\n0\n70\n192\n", "10\n1\n20\n0\n70\n192\n", "10\n0\n20\n1\n70\n192\n",
          "10\n0\n20\n0\n70\n128\n71\n1\n72\n2\n73\n3\n"})
        body += std::string("0\nVERTEX\n8\n0\n") + v;
    body += "0\nSEQEND\n8\n0\n";
    body += "0\nCIRCLE\n8\n0\n10\n3\n20\n4\n40\n2\n";
    return entities_only(body);
}

std::string with_line(const dxf::DxfResult<dxf::DxfReadResult>& read) {
    std::string out = dxf::fixtures::outcome(read);
    // Two failures with the same text but at different lines must not compare equal.
    if (!read.ok() && read.error().line) out += " at line " + std::to_string(*read.error().line);
    return out;
}

struct StepCase {
    const char* name;
    std::string text;
};

TEST(ReadInSteps, SameAnswerAsOneCall) {
    std::string cut = fixture_text("r2018_all_entities.dxf");
    cut.resize(cut.size() / 2);
    std::string bad_code = fixture_text("r2010_floor_plan.dxf");
    // The 10 is the length of the searched text, both newlines included, so the record lands right
    // after the section name. Its "xx" stands where a group code is due.
    bad_code.insert(bad_code.find("\nENTITIES\n") + 10, "  0\nLINE\nxx\n1\n");
    std::string cr_only = fixture_text("r12_entities.dxf");
    // Dropping the LF leaves CR as the line end only because the fixture ends its lines with CR
    // LF.
    std::erase(cr_only, '\n');
    // The binary sample gives its length, 32, because it holds a NUL byte at which a plain C
    // string would end.
    const StepCase cases[] = {
        {"every kind", fixture_text("r2018_all_entities.dxf")},
        {"thirty thousand entities", fixture_text("r2018_large_30k.dxf")},
        {"layouts and viewports", fixture_text("r2004_layouts_viewports.dxf")},
        {"blocks with attributes", fixture_text("r2004_blocks_attributes.dxf")},
        {"hatches", fixture_text("r2007_hatches.dxf")},
        {"code page text", fixture_text("r2000_text_gbk.dxf")},
        {"R12 polylines", fixture_text("r12_mechanical_part.dxf")},
        {"one record of megabytes", long_polyline_text(200'000)},
        {"a POLYLINE of megabytes of VERTEX records", vertex_polyline_text(300'000)},
        {"cut off mid-file", cut},
        {"bad code line in the entities", bad_code},
        {"lines ended by CR alone", cr_only},
        {"too short", "0\n"},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0rest of it", 32)},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = with_line(dxf::read_dxf_document(std::string_view(c.text)));
        dxf::DxfReadInSteps read(c.text);
        double last = read.fraction();
        EXPECT_EQ(last, 0.0);
        int steps = 0;
        double longest = 0;
        // No time at all: every step does the least it can.
        while (!read.step(std::chrono::nanoseconds(0))) {
            // The step that returns true ends the loop, so neither it nor its advance is counted
            // here.
            ++steps;
            const double now = read.fraction();
            EXPECT_GE(now, last);
            EXPECT_LT(now, 1.0);
            longest = std::max(longest, now - last);
            last = now;
        }
        EXPECT_EQ(read.fraction(), 1.0);
        EXPECT_TRUE(dxf::fixtures::same_outcome(with_line(read.take()), whole));
        // Short texts may finish in a handful of steps, so the step count and the largest advance
        // are judged only above two million bytes.
        if (c.text.size() > 2'000'000) {
            EXPECT_GT(steps, 50) << "a long text read in few steps";
            // No one step reads a large share of it, however the records are laid out.
            EXPECT_LT(longest, 0.05) << "one step read a large share of a long text";
        }
    }
}

TEST(ReadInSteps, DroppedHalfwayLeavesTheTextAsItWas) {
    const std::string text = fixture_text("r2018_large_30k.dxf");
    const std::string copy = text;
    {
        dxf::DxfReadInSteps read(text);
        for (int i = 0; i < 20; ++i) read.step(std::chrono::nanoseconds(0));
        // Guards the test itself: the reader must still be at work when the scope destroys it.
        EXPECT_FALSE(read.done());
    }
    // Compared as a bool so that a failure does not print two whole drawings.
    EXPECT_TRUE(text == copy);
}

}  // namespace
