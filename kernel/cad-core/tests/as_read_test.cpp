// The records a drawing keeps of hatches and dimensions as their file wrote them: whether a
// record still matches after an edit, and that the points and values kept come back as set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "cad/core/as_read_table.h"
#include "cad/core/dimension_as_read.h"
#include "cad/core/hatch_as_read.h"

namespace {

using namespace cad::core;

// The dimension both reading tests start from. Its rotation is not set, and the negative zero case
// below counts on the default being zero.
DimensionEntity sample_dimension() {
    DimensionEntity d;
    d.dimension_type = DimLinear{{0, 0, 0}, {10, 0, 0}};
    d.definition_point = {0, 5, 0};
    d.text_position = {5, 6, 0};
    d.style_name = "ISO-25";
    return d;
}

TEST(AsRead, ADimensionReadsUnchangedUntilItsGeometryOrTextChanges) {
    const DimensionEntity original = sample_dimension();
    DimensionAsRead kept;
    // The reading is taken once, from the original. Each case then edits a fresh copy, so no edit
    // carries over into the next case.
    kept.reading = original;
    struct Case {
        const char* what;
        std::function<void(DimensionEntity&)> edit;
        bool unchanged;
    };
    const Case cases[] = {
        {"nothing", [](DimensionEntity&) {}, true},
        {"its colour (a common property)",
         [](DimensionEntity& d) { d.props.color = Color::aci(1); }, true},
        {"a zero turned negative zero", [](DimensionEntity& d) { d.rotation = -0.0; }, true},
        {"a definition point", [](DimensionEntity& d) { d.definition_point.y = 5.5; }, false},
        {"the kind, same points",
         [](DimensionEntity& d) {
             // The points equal those of the sample, so a reading made from coordinates alone
             // would miss this change.
             d.dimension_type = DimAligned{{0, 0, 0}, {10, 0, 0}};
         },
         false},
        {"two points swapped",
         [](DimensionEntity& d) {
             // The same two points in the other order: the reading has to depend on position, not
             // just on which values occur.
             d.dimension_type = DimLinear{{10, 0, 0}, {0, 0, 0}};
         },
         false},
        {"the text", [](DimensionEntity& d) { d.text_override = "<> mm"; }, false},
        {"the style", [](DimensionEntity& d) { d.style_name = "Standard"; }, false},
        {"an override added", [](DimensionEntity& d) { d.overrides = DimensionOverrides{}; },
         false},
        {"an association added", [](DimensionEntity& d) { d.association = DimensionAssociation{}; },
         false},
    };
    for (const Case& c : cases) {
        DimensionEntity d = original;
        c.edit(d);
        EXPECT_EQ(unchanged_since_read(d, kept), c.unchanged) << c.what;
    }
}

TEST(AsRead, ADimensionWithAValueThatIsNotANumberNeverReadsUnchanged) {
    DimensionEntity d = sample_dimension();
    d.actual_measurement = std::numeric_limits<double>::quiet_NaN();
    DimensionAsRead kept;
    kept.reading = d;
    // A NaN leaves the reading at 0, and the very dimension it was taken from then fails to match
    // it. NaN differs from itself, so "unchanged" could not be relied on.
    EXPECT_EQ(kept.reading.value, 0u);
    EXPECT_FALSE(unchanged_since_read(d, kept));
    // Nor does anything against a record that kept no reading.
    EXPECT_FALSE(unchanged_since_read(sample_dimension(), DimensionAsRead{}));
}

TEST(AsRead, ADimensionsPointsAndValuesComeBackAsSetInAnyOrder) {
    DimensionAsRead kept;
    kept.set_real(50, 30);
    kept.set_point(14, {4, 4, 4});
    kept.set_point(10, {1, 2, 3});
    kept.set_real(40, 2.5);
    kept.set_point(17, {7, 7, 7});
    // Code 10 was already set, after 14, so this tests a replacement among entries that did not
    // arrive in code order.
    kept.set_point(10, {1, 2, -3});  // set again: replaced, not added
    EXPECT_EQ(kept.point(10), (Point3D{1, 2, -3}));
    EXPECT_EQ(kept.point(14), (Point3D{4, 4, 4}));
    EXPECT_EQ(kept.point(17), (Point3D{7, 7, 7}));
    EXPECT_EQ(kept.real(40), 2.5);
    EXPECT_EQ(kept.real(50), 30.0);
    // The codes between those set must stay empty, and so must 9 and 18, just outside the lowest
    // and highest point set.
    for (int absent : {11, 12, 13, 15, 16, 9, 18}) EXPECT_FALSE(kept.point(absent)) << absent;
    for (int absent : {41, 52, 53, 42}) EXPECT_FALSE(kept.real(absent)) << absent;
}

TEST(AsRead, HatchLoopsMatchTheirFingerprintUntilAPointMoves) {
    const std::vector<std::vector<Point3D>> loops = {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}},
                                                     {{2, 2, 0}, {3, 2, 0}, {3, 3, 0}}};
    const std::uint64_t kept = loops_fingerprint(loops);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::vector<Point3D>>&)> edit;
        bool same;
    };
    const Case cases[] = {
        {"nothing", [](auto&) {}, true},
        {"a zero turned negative zero", [](auto& l) { l[0][0].x = -0.0; }, true},
        {"a point moved", [](auto& l) { l[1][2].y = 3.0000001; }, false},
        {"a point moved to the next loop",
         [](auto& l) {
             // Read straight through, the six points keep their order; just the split changes,
             // from 3 and 3 to 2 and 4. The fingerprint must therefore take in where each loop
             // ends.
             l[1].insert(l[1].begin(), l[0].back());
             l[0].pop_back();
         },
         false},
        {"two loops swapped", [](auto& l) { std::swap(l[0], l[1]); }, false},
        {"a loop dropped", [](auto& l) { l.pop_back(); }, false},
    };
    for (const Case& c : cases) {
        auto edited = loops;
        c.edit(edited);
        EXPECT_EQ(loops_fingerprint(edited) == kept, c.same) << c.what;
    }
    // The flag is an optional argument, left out in the calls above. The fingerprint itself is not
    // looked at here, just that a NaN was reported.
    bool has_nan = false;
    auto bad = loops;
    bad[0][1].y = std::nan("");
    loops_fingerprint(bad, &has_nan);
    EXPECT_TRUE(has_nan);
}

TEST(AsRead, AHatchsKeptPairsComeBackPathByPath) {
    HatchAsRead kept;
    kept.paths = {{1, 0, 2}, {16, -1, 0}, {3, 1, 1}};
    kept.codes = {72, 10, 42};
    // One line per code, in the same order. The blank before 12.5 must survive, as the values are
    // handed back as text and not as numbers.
    kept.values = "1\n 12.5\n0.41421356\n";
    std::vector<std::pair<int, std::string>> seen;
    // The cursor is shared by all the calls and carries the position from path to path: the first
    // takes two pairs, the second none, the third goes on with the last pair. A new cursor for
    // each path would start again at the first pair.
    HatchAsRead::Cursor next;
    std::vector<std::size_t> counts;
    for (const auto& path : kept.paths) {
        const std::size_t before = seen.size();
        kept.for_each_pair(path, next,
                           [&](int code, std::string_view v) { seen.emplace_back(code, v); });
        // The growth of the list is what this path gave; it should equal the third number of the
        // path, here 2, 0 and 1.
        counts.push_back(seen.size() - before);
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 0, 1}));
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                        {72, "1"}, {10, " 12.5"}, {42, "0.41421356"}}));
}

TEST(AsRead, TheTableFindsEachRecordByIdThroughReplacesAndRemovals) {
    const EntityId a = EntityId::random(), b = EntityId::random(), c = EntityId::random();
    AsReadTable<DimensionAsRead> table;
    table.reserve(2);  // outgrown below: records and index move together
    table[a].type_code = 1;
    table[b].type_code = 2;
    table[c].type_code = 3;
    table[b].type_code = 20;  // a second record for an id replaces the first
    EXPECT_EQ(table.size(), 3u);
    // Removing the first record moves the last into its place, which must still be found.
    EXPECT_TRUE(table.erase(a));
    // The second removal of the same id must report that nothing was there, and must not disturb
    // the record moved into its place.
    EXPECT_FALSE(table.erase(a));
    struct Case {
        EntityId id;
        int type_code;  // 0: none kept
    };
    // No record above has type code 0, so it can stand for "none kept". The last id was never put
    // in, unlike a, which was removed.
    for (const Case& k : {Case{a, 0}, Case{b, 20}, Case{c, 3}, Case{EntityId::random(), 0}}) {
        const auto it = table.find(k.id);
        EXPECT_EQ(it == table.end() ? 0 : it->second.type_code, k.type_code);
        EXPECT_EQ(table.count(k.id), k.type_code == 0 ? 0u : 1u);
        if (it != table.end()) EXPECT_EQ(it->first, k.id);
    }
    // Equal whatever order the records were put in, as maps are; unequal on any record.
    AsReadTable<DimensionAsRead> other;
    other[c].type_code = 3;
    other[b].type_code = 20;
    EXPECT_EQ(table, other);
    other[b].type_code = 2;
    EXPECT_FALSE(table == other);
    // Put back to the matching value, so that the next inequality comes from the extra record
    // alone.
    other[b].type_code = 20;
    // Naming an id is enough to create a record for it: other now has three and table two, while
    // the shared ones still agree.
    other[a];
    EXPECT_FALSE(table == other);
}

}  // namespace
