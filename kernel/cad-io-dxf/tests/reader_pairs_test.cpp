// The tokenizer, section splitter and record lookups: line handling, pairing, errors, sections.
#include <gtest/gtest.h>

#include "cad/dxf/reader_pairs.h"

using namespace cad::dxf;

namespace {

// A failed read is recorded as a non-fatal failure and an empty list is returned. Without the
// EXPECT_TRUE, a caller that expects an empty list would pass on text that did not parse.
PairList pairs_of(std::string_view text) {
    auto r = read_group_pairs(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? r.value() : PairList{};
}

// Text that parses gives "<ok>", so a case that should have failed shows up as a plain string
// mismatch and error() is not asked of a good result.
std::string error_of(std::string_view text) {
    auto r = read_group_pairs(text);
    return r.ok() ? "<ok>" : r.error().display();
}

}  // namespace

TEST(ReadGroupPairs, LineEndsBlanksAndOddLines) {
    const PairList expect{{0, "LAYER"}, {2, "Walls"}, {10, "1.5"}};
    struct Case {
        const char* name;
        std::string text;
    };
    // The expected list is the same for all of these. A blank line where a code is due is passed
    // over on its own, so the lines after it still pair as 0 with LAYER and 2 with Walls. A
    // seventh line without a partner is dropped before it is checked, which is why "abc" is no
    // error there. In the white space case the literal is split before "0" because a hex escape
    // would take that digit in.
    const Case cases[] = {
        {"LF", "0\nLAYER\n2\nWalls\n10\n1.5\n"},
        {"CR LF", "0\r\nLAYER\r\n2\r\nWalls\r\n10\r\n1.5\r\n"},
        {"padded codes and values", "  0\nLAYER\n  2\n  Walls \t\n 10 \n1.5"},
        {"odd last line ignored", "0\nLAYER\n2\nWalls\n10\n1.5\n999"},
        {"odd last line not a code", "0\nLAYER\n2\nWalls\n10\n1.5\nabc\n"},
        {"empty code line shifts pairing", "\n0\nLAYER\n\n2\nWalls\n10\n1.5\n"},
        {"Unicode white space",
         "\xE3\x80\x80"
         "0\xC2\xA0\nLAYER\n2\n\xE2\x80\x83Walls\xE2\x80\xAF\n10\n1.5\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(pairs_of(c.text), expect) << c.name;
}

// Line ends are found several bytes at a time: every line length and every start offset around
// those steps, with and without a final line feed, splits where a byte-by-byte scan would.
TEST(ReadGroupPairs, LinesOfEveryLengthAndOffset) {
    // The value line starts at offset pad + 2, so the pads 0 to 8 give starts 2 to 10: nine in a
    // row, which cover every remainder of a division by eight.
    for (std::size_t pad = 0; pad < 9; ++pad) {
        for (std::size_t length = 0; length < 20; ++length) {
            const std::string value(length, 'v');
            const std::string head = std::string(pad, ' ') + "1\n" + value + "\n";
            EXPECT_EQ(pairs_of(head + "2\nLast\n"), (PairList{{1, value}, {2, "Last"}}))
                << pad << " " << length;
            // The added "z" keeps the last line from being empty. At length 0 the text would
            // otherwise end in "2\n", a code with no value line, and the pair would be dropped.
            const std::string last = value + "z";
            EXPECT_EQ(pairs_of(head + "2\n" + last), (PairList{{1, value}, {2, last}}))
                << "no final line feed: " << pad << " " << length;
        }
    }
}

// Plain right-aligned codes take a quick road; every other shape of code line must read as the
// full rule reads it, and a code line with no value line after it is still ignored.
TEST(ReadGroupPairs, CodeLinesOfEveryShape) {
    struct Case {
        const char* text;
        PairList expect;
    };
    // The last four cases turn on what a final line feed means. In "1\nA\n 20\n" it only ends the
    // code line, so 20 has no value and is dropped; one more line feed makes an empty value line,
    // and the pair {20, ""} appears.
    const Case cases[] = {
        {"  0\nA\n", {{0, "A"}}},
        {"0010\nA\n", {{10, "A"}}},
        {"999999999\nA\n", {{999999999, "A"}}},
        {"1234567890\nA\n", {{1234567890, "A"}}},
        {"  -5\nA\n", {{-5, "A"}}},
        {"+5\r\nA\r\n", {{5, "A"}}},
        {"10 \nA\n", {{10, "A"}}},
        {"\t10\nA\n", {{10, "A"}}},
        {" 10 \r\nA\r\n", {{10, "A"}}},
        {"  \n10\nA\n", {{10, "A"}}},
        {"1\nA\n 20\n", {{1, "A"}}},
        {"1\nA\n 20\r\n", {{1, "A"}}},
        {"1\nA\n 20", {{1, "A"}}},
        {"1\nA\n 20\n\n", {{1, "A"}, {20, ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(pairs_of(c.text), c.expect) << c.text;
    // White space is cut only at the ends of a code line. A space inside is an error and does not
    // join 1 and 0 into 10, and a carriage return counts as part of the line end only right before
    // the line feed.
    EXPECT_EQ(error_of("1\nA\n1 0\nB\n"), "Parse error: Invalid group code: '1 0'");
    EXPECT_EQ(error_of("1\nA\n10\rx\nB\n"), "Parse error: Invalid group code: '10\rx'");
}

TEST(ReadGroupPairs, EmptyValueLinesAreValues) {
    EXPECT_EQ(pairs_of("1\n\n2\nX\n"), (PairList{{1, ""}, {2, "X"}}));
    // Both lines stand where a code is due, so both are passed over. Two lines are enough text, so
    // the result is an empty list and not the "File too short" error.
    EXPECT_EQ(pairs_of("\n\n"), PairList{});
}

TEST(ReadGroupPairs, Errors) {
    struct Case {
        std::string text;
        const char* message;
    };
    // A single line, ended or not, is too short to hold a pair. The message quotes the code after
    // trimming, so "  abc " is reported as 'abc'. 2147483648 is one above the largest 32-bit
    // value, while the smallest, -2147483648, is accepted below.
    const Case cases[] = {
        {"", "Parse error: File too short"},
        {"0", "Parse error: File too short"},
        {"0\n", "Parse error: File too short"},
        {"0\r\n", "Parse error: File too short"},
        {"1.0\nX\n", "Parse error: Invalid group code: '1.0'"},
        {"  abc \nX\n", "Parse error: Invalid group code: 'abc'"},
        {"0\nSECTION\n1e3\nX\n", "Parse error: Invalid group code: '1e3'"},
        {"2147483648\nX\n", "Parse error: Invalid group code: '2147483648'"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
    EXPECT_EQ(pairs_of("-2147483648\nX\n+5\nY"), (PairList{{INT32_MIN, "X"}, {5, "Y"}}));
}

TEST(SplitSections, NamesBodiesAndReplacement) {
    // Besides the repeated HEADER, the text has a pair between sections and a SECTION followed by
    // code 1 instead of 2. Neither yields an entry, so two sections remain.
    auto sections = split_sections(
        "0\nSECTION\n2\nHEADER\n9\n$A\n0\nENDSEC\n"
        "999\nstray\n0\nSECTION\n1\nnot a name\n"
        "0\nSECTION\n2\nHEADER\n9\n$B\n70\n1\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n");
    ASSERT_TRUE(sections.ok());
    ASSERT_EQ(sections.value().size(), 2u);
    auto header = pairs_of(find_section(sections.value(), "HEADER"));
    EXPECT_EQ(header, (PairList{{9, "$B"}, {70, "1"}})) << "the second HEADER replaces the first";
    EXPECT_EQ(pairs_of(find_section(sections.value(), "ENTITIES")),
              (PairList{{0, "LINE"}, {8, "0"}}))
        << "no ENDSEC runs to the end";
    EXPECT_TRUE(find_section(sections.value(), "header").empty()) << "names compare with case";
}

// The entity pass sizes its stores by these counts: records that belong to the entity before
// them are not counted, codes padded or not, and only the last ENTITIES section counts.
TEST(SplitSections, CountsTheEntityRecords) {
    // Seven records count: LINE, POLYLINE, INSERT, HATCH, DIMENSION, ARC_DIMENSION and INSERTED.
    // Both dimension names go into the dimension count, but INSERTED is not a reference, so
    // matching on the start of a name would give 2 references instead of 1.
    const std::string entities =
        "0\nSECTION\n2\nENTITIES\n"
        "  0\nLINE\n0\nPOLYLINE\n0\nVERTEX\n 0\nVERTEX\n0\nSEQEND\n"
        "0\nINSERT\n0\nATTRIB\n0\nSEQEND\n0\nHATCH\n0\nDIMENSION\n0\nARC_DIMENSION\n"
        "0\nINSERTED\n0\nENDSEC\n";
    struct Case {
        const char* name;
        std::string text;
        EntityRecordCounts expect;
    };
    const Case cases[] = {
        {"one section", entities + "0\nEOF\n", {7, 1, 2, 1}},
        {"blocks are not counted",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n0\nINSERT\n0\nENDBLK\n0\nENDSEC\n" + entities,
         {7, 1, 2, 1}},
        {"a later section replaces",
         entities + "0\nSECTION\n2\nENTITIES\n0\nINSERT\n",
         {1, 0, 0, 1}},
        {"none", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EntityRecordCounts counts;
        ASSERT_TRUE(split_sections(c.text, nullptr, &counts).ok()) << c.name;
        EXPECT_EQ(counts.entities, c.expect.entities) << c.name;
        EXPECT_EQ(counts.hatches, c.expect.hatches) << c.name;
        EXPECT_EQ(counts.dimensions, c.expect.dimensions) << c.name;
        EXPECT_EQ(counts.references, c.expect.references) << c.name;
    }
}

TEST(SplitSections, FailsLikeTheTokenizer) {
    // In the third text the bad code X1 stands after ENDSEC, outside any section: the splitter
    // must check codes there too. Messages are compared with the tokenizer's own, so the two
    // cannot drift apart.
    for (std::string text : {"", "0\n", "0\nSECTION\n2\nHEADER\n0\nENDSEC\nX1\nY\n",
                             "0\nSECTION\n2\nENTITIES\n1.5\nLINE\n"}) {
        auto r = split_sections(text);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().display(), error_of(text));
    }
}

TEST(RecordReader, RecordsOfABody) {
    auto sections = split_sections(
        "0\nSECTION\n2\nENTITIES\n5\nstray\n0\nLINE\n8\nA\n0\nPOINT\n0\nCIRCLE\n40\n2\n0\nENDSEC"
        "\n");
    RecordReader records(find_section(sections.value(), "ENTITIES"));
    PairList buffer;
    EXPECT_EQ(records.peek_name(), "LINE") << "pairs before the first record are passed over";
    ASSERT_TRUE(records.next(buffer));
    EXPECT_EQ(buffer, (PairList{{0, "LINE"}, {8, "A"}}));
    // Passes over POINT without filling the buffer, so the next call to next() gives CIRCLE.
    records.skip();
    ASSERT_TRUE(records.next(buffer));
    EXPECT_EQ(Record(buffer).real_or(40, 0), 2.0);
    EXPECT_TRUE(records.at_end());
    EXPECT_FALSE(records.next(buffer));
}

TEST(Record, LookupsStayInsideTheRecord) {
    // The LINE record is its head and four fields, so its size is 5. The third 10 holds "x", which
    // is no number, and reals() leaves it out without failing.
    auto pairs = pairs_of("0\nLINE\n10\n1\n10\n2\n10\nx\n62\n5\n0\nCIRCLE\n40\n3\n");
    Record line(pairs);
    EXPECT_EQ(line.size(), 5u);
    EXPECT_EQ(line.name(), "LINE");
    EXPECT_EQ(line.reals(10), (std::vector<double>{1, 2}));
    EXPECT_EQ(line.int_or(62, 256), 5);
    EXPECT_FALSE(line.has(40)) << "the next record's 40 is not this record's";
    EXPECT_FALSE(line.has(0)) << "the head is not a field";
    EXPECT_DOUBLE_EQ(line.real_or(40, 1.0), 1.0);
    // The size counts the head pair, so it is also the distance to the next record's head.
    Record circle(PairSpan(pairs).subspan(line.size()));
    EXPECT_EQ(circle.size(), 2u);
}
