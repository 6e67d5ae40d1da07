// A text handed over to the reader is given back to the system while its entity section is read:
// the drawing read from it is the one read from a text its caller keeps, and a kept text stays
// whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cad/core/entity_store.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "support/fixtures.h"
#include "support/read_outcome.h"

using namespace cad;

namespace {

using dxf::fixtures::fixtures_dir;
using dxf::fixtures::outcome;
using dxf::fixtures::read_file;
using dxf::fixtures::same_outcome;

// Offset of the first byte of the (2, name) section's body, or npos.
std::size_t section_body_at(const std::string& text, std::string_view name) {
    const std::string head = "SECTION\n  2\n" + std::string(name) + "\n";
    const std::size_t at = text.find(head);
    return at == std::string::npos ? at : at + head.size();
}

// The whole section of that name, from its (0, SECTION) to its ENDSEC line included.
std::pair<std::size_t, std::size_t> section_span(const std::string& text, std::string_view name) {
    const std::size_t body = section_body_at(text, name);
    const std::size_t begin = text.rfind("  0\nSECTION", body);
    const std::size_t end = text.find("ENDSEC\n", body) + 7;
    return {begin, end};
}

// Some 3 MB of entities, many of them texts longer than a page, so that the reader passes whole
// megabytes before it reaches the records after them. No handles: the reader gives each one.
std::string filler_records() {
    std::string out;
    for (int i = 0; i < 300; ++i) {
        std::string words;
        while (words.size() < 9000) words += "row " + std::to_string(i) + " of the filler, ";
        out += "  0\nMTEXT\n  8\nFILL\n 10\n" + std::to_string(i) + "\n 20\n0.0\n 40\n2.5\n";
        std::size_t at = 0;
        for (; words.size() - at > 250; at += 250) out += "  3\n" + words.substr(at, 250) + "\n";
        out += "  1\n" + words.substr(at) + "\n";
        out += "  0\nTEXT\n  8\nFILL\n 10\n" + std::to_string(i) + "\n 20\n1.0\n 40\n2.5\n  1\n" +
               words.substr(0, 5000) + "\n";
        out += "  0\nLINE\n  8\nFILL\n 10\n0\n 20\n" + std::to_string(i) + "\n 11\n1\n 21\n" +
               std::to_string(i) + "\n";
    }
    return out;
}

// The fixture with the filler placed among its own entities, half of them before it.
std::string padded(const std::string& fixture) {
    std::string text = read_file(fixtures_dir() / "dxf" / fixture);
    const std::size_t body = section_body_at(text, "ENTITIES");
    const std::size_t end = text.find("ENDSEC\n", body);
    std::size_t middle = text.find("  0\n", body + (end - body) / 2);
    // A record head is a code line at the start of a line, not the middle of a value.
    while (text.compare(middle - 1, 1, "\n") != 0) middle = text.find("  0\n", middle + 1);
    return text.insert(middle, filler_records());
}

// The OBJECTS section moved before the ENTITIES section.
std::string objects_first(std::string text) {
    const auto [begin, end] = section_span(text, "OBJECTS");
    const std::string objects = text.substr(begin, end - begin);
    text.erase(begin, end - begin);
    return text.insert(section_span(text, "ENTITIES").first, objects);
}

// A bad code line after the filler, where the reader has passed megabytes of entities.
std::string broken_after_filler(std::string text) {
    const std::size_t at = text.rfind("  0\nLINE\n  8\nFILL\n");
    return text.insert(at, "  x\nJUNK\n");
}

struct ReleaseCase {
    const char* name;
    std::string text;
    // Whether the text handed over loses bytes: not where the reader reads a repaired copy of
    // its own, nor where it fails before the entities.
    bool handed_over_shrinks;
};

TEST(ReleasedTextReads, SameDrawingAsFromAKeptText) {
    const ReleaseCase cases[] = {
        {"every kind, objects after entities", padded("r2018_all_entities.dxf"), true},
        {"layouts, objects before entities", objects_first(padded("r2004_layouts_viewports.dxf")),
         true},
        {"associative hatches", padded("r2007_hatches.dxf"), true},
        {"multileaders with blocks", padded("r2013_leaders_mleaders_mlines.dxf"), true},
        {"code page text", padded("r2000_text_gbk.dxf"), false},
        {"bad code line mid-entities", broken_after_filler(padded("r2018_all_entities.dxf")),
         false},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept_copy = c.text;
        const std::string kept = outcome(dxf::read_dxf_document(std::string_view(c.text)));
        EXPECT_TRUE(c.text == kept_copy) << "a kept text is changed by reading it";
        if (c.handed_over_shrinks) {
            EXPECT_EQ(kept.find("error: "), std::string::npos);
        }

        EXPECT_TRUE(same_outcome(outcome(dxf::read_dxf_document_owned(c.text)), kept));

        // A buffer of the caller's that it hands over, as the page's and the host's are.
        std::unique_ptr<char[]> buffer(new char[c.text.size()]);
        std::memcpy(buffer.get(), c.text.data(), c.text.size());
        std::size_t changed = 0;
        const auto read =
            dxf::read_dxf_document(std::string_view(buffer.get(), c.text.size()), [&] {
                for (std::size_t i = 0; i < c.text.size(); ++i) changed += buffer[i] != c.text[i];
                buffer.reset();
            });
        EXPECT_TRUE(same_outcome(outcome(read), kept));
#if defined(__linux__)
        if (c.handed_over_shrinks) {
            EXPECT_GT(changed, std::size_t{1} << 20) << "the entity pages were not given back";
        } else {
            EXPECT_EQ(changed, 0u);
        }
#endif
    }
}

}  // namespace
