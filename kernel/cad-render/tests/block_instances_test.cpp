// Block references carried as instances in the compact list: read back, they draw the same
// world-space segments, in the same order and with the same ids and looks, as the expanded list;
// references that a transform of their content cannot reproduce are expanded as before.
#include <gtest/gtest.h>

#include <numbers>

#include "render_fixture.h"

using namespace render_test;
using namespace cad::render;
using nlohmann::json;

namespace {

// The common form in which both lists are compared. The ends are compared in order, so a segment
// drawn backwards counts as different.
struct InstSegment {
    double x1, y1, x2, y2;
};

// The chords of an arc from a to b (radians, counter-clockwise) about (cx, cy).
void inst_arc_chords(double cx, double cy, double r, double a, double b,
                     std::vector<InstSegment>& out) {
    while (b <= a) b += 2 * std::numbers::pi;
    // By now b lies above a: a start of 6.0 with an end of 0.5 has become 6.0 to about 6.78, and
    // equal angles a full turn. The fixed count cuts the arcs of both lists at the same fractions,
    // so their chords pair up one to one.
    constexpr int n = 24;
    for (int k = 0; k < n; ++k) {
        const double t0 = a + (b - a) * k / n, t1 = a + (b - a) * (k + 1) / n;
        out.push_back({cx + r * std::cos(t0), cy + r * std::sin(t0), cx + r * std::cos(t1),
                       cy + r * std::sin(t1)});
    }
}

// What a record of the read-back list draws, as world-space segments; a text as the segment
// from its position along its baseline for its height.
std::vector<InstSegment> inst_segments_of(const json& rec, const std::vector<double>& floats) {
    // The record's numbers start at index o of the shared float array. Access goes through at(),
    // so an offset past the end throws instead of reading stray memory.
    const std::size_t o = rec["o"].get<std::size_t>();
    const auto f = [&](std::size_t i) { return floats.at(o + i); };
    std::vector<InstSegment> out;
    switch (rec["k"].get<int>()) {
        case 1:
            out.push_back({f(0), f(1), f(2), f(3)});
            break;
        case 2:
            inst_arc_chords(f(0), f(1), f(2), 0, 2 * std::numbers::pi, out);
            break;
        case 3:
            inst_arc_chords(f(0), f(1), f(2), f(3), f(4), out);
            break;
        case 4: {
            // The floats are a closed flag, the vertex count, then x, y and bulge for each vertex.
            const auto n = static_cast<std::size_t>(f(1));
            // For an empty open polyline n - 1 wraps round to a huge number; the n > 1 test in the
            // loop keeps it from running.
            const std::size_t edges = f(0) != 0 ? n : n - 1;
            for (std::size_t i = 0; i < edges && n > 1; ++i) {
                // The modulo leads the closing edge back to the first vertex: with n = 3 and i =
                // 2, a is 8 and b is 2.
                const std::size_t a = 2 + 3 * i, b = 2 + 3 * ((i + 1) % n);
                const double bulge = f(a + 2);
                if (bulge == 0) {
                    out.push_back({f(a), f(a + 1), f(b), f(b + 1)});
                    continue;
                }
                // The arc through both ends whose sweep is four times the bulge's arctangent.
                const double dx = f(b) - f(a), dy = f(b + 1) - f(a + 1);
                // From (0, 0) to (4, 0) with bulge 0.5 the chord is 4 and the sweep about 1.855
                // radians, so r is 2.5, h is 1.5 and the centre falls at (2, 1.5).
                const double chord = std::hypot(dx, dy), sweep = 4 * std::atan(bulge);
                // Keeps the sign of the bulge: a negative r makes h negative and puts the centre
                // on the other side of the chord.
                const double r = chord / (2 * std::sin(sweep / 2));
                const double h = r * std::cos(sweep / 2);
                const double mx = (f(a) + f(b)) / 2 - h * dy / chord,
                             my = (f(a + 1) + f(b + 1)) / 2 + h * dx / chord;
                const double start = std::atan2(f(a + 1) - my, f(a) - mx);
                const double end = start + sweep;
                // inst_arc_chords runs counter-clockwise, so a clockwise arc is passed from its
                // lower angle. Unsorted, a sweep of -1.855 would be drawn as the remaining 4.43
                // radians of the circle.
                inst_arc_chords(mx, my, std::abs(r), std::min(start, end), std::max(start, end),
                                out);
            }
            break;
        }
        case 7:
            // A point becomes a segment of no length, so it goes through the same comparison as
            // the rest.
            out.push_back({f(0), f(1), f(0), f(1)});
            break;
        case 10:
            // Position, height and rotation all move the far end, so one segment checks the three
            // together.
            out.push_back({f(0), f(1), f(0) + f(2) * std::cos(f(3)), f(1) + f(2) * std::sin(f(3))});
            break;
        default:
            // Fails without stopping; the empty result leaves the remaining records to be checked.
            ADD_FAILURE() << "unexpected kind " << rec["k"];
            break;
    }
    return out;
}

// Compact records of the instance kind in the raw list.
int inst_instance_records(const std::vector<std::uint8_t>& bytes) {
    const std::uint32_t n = word_at(bytes, 4);
    // Records start after a 32-byte header and a block whose length is the word at byte 8, and
    // take 32 bytes each. If that length is 80, the third record starts at 112 + 64 = 176. The
    // kind is the low byte of its first word.
    const std::size_t words = 32 + word_at(bytes, 8);
    int instances = 0;
    for (std::uint32_t r = 0; r < n; ++r)
        instances += (word_at(bytes, words + 32 * r) & 0xff) == 11;
    return instances;
}

// One row of the table: build fills a new document, and being a plain function pointer it takes
// only lambdas without captures.
struct InstCase {
    const char* name;
    int instances;  // instance records the compact list carries; 0: expanded
    void (*build)(Document&);
};

BlockEntity inst_ref(const std::string& block, Point3D at, double rotation, double sx, double sy,
                     LayerId layer) {
    BlockEntity r = new_block_entity(block, at, {});
    r.rotation = rotation;
    r.scale_x = sx;
    r.scale_y = sy;
    r.props.layer = layer;
    return r;
}

// Six members, one for each kind inst_segments_of can draw; EachContentIsCarriedOncePerLook counts
// on that number. The polyline's bulges of 0.5 and 0 take it through both the arc and the straight
// branch.
void inst_plain_block(Document& doc) {
    Polyline pl = new_polyline({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, false);
    pl.bulges = {0.5, 0};
    define_block(doc, "P",
                 {on0(doc, new_line({0, 0, 0}, {2, 1, 0})), on0(doc, new_circle({1, 1, 0}, 0.5)),
                  on0(doc, new_arc({3, 3, 0}, 1, 0.2, 2.0)), on0(doc, pl),
                  on0(doc, new_text({0, -1, 0}, "P", 0.5)), on0(doc, new_point({5, 5, 0}))},
                 {1, 1, 0});
}

const InstCase kInstCases[] = {
    {"plain block, rotated and scaled evenly", 3,
     [](Document& doc) {
         inst_plain_block(doc);
         add_entity(doc, Entity{inst_ref("P", {10, 0, 0}, 0.3, 1, 1, layer0(doc))});
         add_entity(doc, Entity{inst_ref("P", {-5, 7, 0}, 2.1, 2.5, 2.5, layer0(doc))});
         // A reference that neither turns, scales nor moves is still expected as an instance.
         add_entity(doc, Entity{inst_ref("P", {0, 0, 0}, 0, 1, 1, layer0(doc))});
     }},
    {"nested references flatten to the innermost contents", 3,
     [](Document& doc) {
         define_block(doc, "In", {on0(doc, new_line({0, 0, 0}, {1, 0, 0}))});
         define_block(doc, "Out",
                      {on0(doc, new_line({0, 0, 0}, {0, 1, 0})),
                       on0(doc, inst_ref("In", {2, 2, 0}, 0.7, 3, 3, layer0(doc))),
                       on0(doc, new_circle({0, 0, 0}, 1))});
         add_entity(doc, Entity{inst_ref("Out", {5, 5, 0}, 0.4, 2, 2, layer0(doc))});
     }},
    {"array cells", 6,
     [](Document& doc) {
         inst_plain_block(doc);
         BlockEntity grid = inst_ref("P", {1, 2, 0}, 0.5, 1, 1, layer0(doc));
         // Two rows of three columns: one instance per cell makes six.
         grid.edit_rare().row_count = 2, grid.edit_rare().column_count = 3;
         grid.edit_rare().row_spacing = 10, grid.edit_rare().column_spacing = 7;
         add_entity(doc, Entity{grid});
     }},
    {"ByBlock colour and layer 0 take each reference's look", 3,
     [](Document& doc) {
         const LayerId red = add_layer(doc, "Red");
         doc.layers.get("Red")->color = Color::aci(1);
         Line by_block = new_line({0, 0, 0}, {1, 0, 0});
         by_block.props.color = Color::by_block();
         define_block(doc, "C", {on0(doc, by_block), on0(doc, new_line({0, 0, 0}, {0, 1, 0}))});
         BlockEntity a = inst_ref("C", {0, 0, 0}, 0, 1, 1, red);
         BlockEntity b = inst_ref("C", {5, 0, 0}, 0, 1, 1, layer0(doc));
         b.props.color = Color::aci(3);
         // Same layer and colour as the first reference and only placed differently, while the
         // second has a look of its own; all three must still be instances.
         BlockEntity c = inst_ref("C", {9, 0, 0}, 1, 1, 1, red);
         for (auto* r : {&a, &b, &c}) add_entity(doc, Entity{*r});
     }},
    {"a top-level reference's attributes follow its instance", 1,
     [](Document& doc) {
         inst_plain_block(doc);
         BlockEntity r = inst_ref("P", {3, 3, 0}, 0.2, 1, 1, layer0(doc));
         AttributeRef tag;
         tag.tag = "T";
         tag.value = "v";
         tag.position = {3, 4, 0};
         tag.height = 1;
         // The attribute belongs to the reference and not to the block, so the instance count
         // stays at one and its text comes as a record of its own.
         r.attributes.push_back(tag);
         add_entity(doc, Entity{r});
     }},
    {"dashes keep their length at scale 1", 1,
     [](Document& doc) {
         Line dashed = new_line({0, 0, 0}, {5, 0, 0});
         dashed.props.linetype = LineType::Dashed;
         define_block(doc, "D", {on0(doc, dashed)});
         // Turning leaves lengths alone, so the dashes of the shared line stay right.
         add_entity(doc, Entity{inst_ref("D", {0, 0, 0}, 0.5, 1, 1, layer0(doc))});
     }},
    {"dashes under a scale are expanded", 0,
     [](Document& doc) {
         Line dashed = new_line({0, 0, 0}, {5, 0, 0});
         dashed.props.linetype = LineType::Dashed;
         define_block(doc, "D", {on0(doc, dashed)});
         // A scale of 2 applied to the drawn content would stretch the dashes too, which is why no
         // instance is expected.
         add_entity(doc, Entity{inst_ref("D", {0, 0, 0}, 0.5, 2, 2, layer0(doc))});
     }},
    {"uneven scale and mirror are expanded", 0,
     [](Document& doc) {
         inst_plain_block(doc);
         // At 2 by 1 the block's circle is no longer a circle, so one scaled radius cannot
         // describe it; the mirror below reverses the direction of arcs.
         add_entity(doc, Entity{inst_ref("P", {0, 0, 0}, 0.3, 2, 1, layer0(doc))});
         add_entity(doc, Entity{inst_ref("P", {0, 0, 0}, 0.3, -1, 1, layer0(doc))});
     }},
    {"a clipped reference is expanded", 0,
     [](Document& doc) {
         inst_plain_block(doc);
         BlockEntity r = inst_ref("P", {0, 0, 0}, 0, 1, 1, layer0(doc));
         // The clip belongs to this reference, so contents shared with other references could not
         // carry its cut.
         r.edit_rare().clip_boundary = {{0, 0, 0}, {2, 2, 0}};
         r.edit_rare().clip_enabled = true;
         add_entity(doc, Entity{r});
     }},
    {"a nested reference with attributes is expanded", 0,
     [](Document& doc) {
         define_block(doc, "In", {on0(doc, new_line({0, 0, 0}, {1, 0, 0}))});
         BlockEntity nested = inst_ref("In", {0, 0, 0}, 0, 1, 1, layer0(doc));
         AttributeRef tag;
         tag.tag = "N";
         tag.value = "n";
         // These attributes hang on the inner reference and are not among the contents of "In", so
         // sharing those contents would leave them out.
         nested.attributes.push_back(tag);
         define_block(doc, "Out", {on0(doc, nested)});
         add_entity(doc, Entity{inst_ref("Out", {1, 1, 0}, 0, 1, 1, layer0(doc))});
     }},
};

}  // namespace

// Reads both lists back and compares them record by record: kind and look first, then the
// geometry. The instance count is taken from the raw bytes, because reading back turns instances
// into plain records.
TEST(BlockInstances, InstancesDrawWhatTheExpansionDraws) {
    for (const InstCase& c : kInstCases) {
        SCOPED_TRACE(c.name);
        Document doc = new_document();
        c.build(doc);
        const auto raw = display_list_binary_fast(doc).to_bytes();
        EXPECT_EQ(inst_instance_records(raw), c.instances);
        const Binary fast = read_binary(raw);
        const Binary expanded = read_binary(display_list_binary(doc).to_bytes());
        // Must stop the test on a mismatch, as the loop below uses one index for both lists.
        ASSERT_EQ(fast.records.size(), expanded.records.size());
        // Two empty lists would otherwise pass as equal.
        ASSERT_GT(fast.records.size(), 0u);
        for (std::size_t i = 0; i < fast.records.size(); ++i) {
            const json& a = fast.records[i];
            const json& b = expanded.records[i];
            ASSERT_EQ(a["k"], b["k"]) << i;
            // A key absent from a record reads as null, so a key must be absent from both lists or
            // have the same value in both.
            for (const char* k : {"id", "insert_id", "layer", "color", "linetype", "type"})
                EXPECT_EQ(a["m"].value(k, json()), b["m"].value(k, json())) << i << " " << k;
            // Kind 0 is not one that inst_segments_of can draw; for it the check ends with kind
            // and look.
            if (a["k"] == 0) continue;
            const auto sa = inst_segments_of(a, fast.floats);
            const auto sb = inst_segments_of(b, expanded.floats);
            ASSERT_EQ(sa.size(), sb.size()) << i;
            for (std::size_t s = 0; s < sa.size(); ++s) {
                // The two routes do their arithmetic in a different order, so the coordinates may
                // differ by rounding.
                EXPECT_NEAR(sa[s].x1, sb[s].x1, 1e-9) << i;
                EXPECT_NEAR(sa[s].y1, sb[s].y1, 1e-9) << i;
                EXPECT_NEAR(sa[s].x2, sb[s].x2, 1e-9) << i;
                EXPECT_NEAR(sa[s].y2, sb[s].y2, 1e-9) << i;
            }
        }
    }
}

TEST(BlockInstances, EachContentIsCarriedOncePerLook) {
    Document doc = new_document();
    inst_plain_block(doc);
    const LayerId other = add_layer(doc, "Other");
    // Position and angle differ for every reference, but the look only alternates between two
    // layers, 25 references on each.
    for (int i = 0; i < 50; ++i)
        add_entity(doc, Entity{inst_ref("P", {i * 3.0, 0, 0}, 0.1 * i, 1, 1,
                                        i % 2 ? other : layer0(doc))});
    const auto raw = display_list_binary_fast(doc).to_bytes();
    // Six members for each of the two layers the members on layer "0" take, two content
    // markers and fifty instances.
    EXPECT_EQ(word_at(raw, 4), 2u * 6 + 2 + 50);
    // The 64 records of the compact list must read back as 300.
    EXPECT_EQ(inst_instance_records(raw), 50);
    EXPECT_EQ(read_binary(raw).records.size(), 50u * 6);
}

TEST(BlockInstances, InstancesSpendTheExpansionBudget) {
    // An array whose cells fit the budget only as the expansion counts them shows what fits.
    Document doc = new_document();
    // Two points in a grid of 500 by 500 cells come to 500,000 points.
    define_block(doc, "Q", {on0(doc, new_point({0, 0, 0})), on0(doc, new_point({1, 0, 0}))});
    BlockEntity grid = new_block_entity("Q", {0, 0, 0}, {});
    grid.props.layer = layer0(doc);
    grid.edit_rare().row_count = grid.edit_rare().column_count = 500;
    add_entity(doc, Entity{grid});
    // Checks the premise: if the grid fitted the budget, the comparisons below would no longer
    // test the cut-off.
    EXPECT_TRUE(expansion_exceeds_budget(doc));
    // Record counts from the headers: the lists are expanded items, too many to read back cheaply.
    const auto fast = display_list_binary_fast(doc).to_bytes();
    const auto expanded = display_list_binary(doc).to_bytes();
    EXPECT_EQ(inst_instance_records(fast), 0);
    // Equal counts show that the compact list stops at the same place as the expanded one, not
    // merely somewhere below the budget.
    EXPECT_EQ(word_at(fast, 4), word_at(expanded, 4));
    EXPECT_LE(word_at(fast, 4), DrawingContext::kExpansionBudget);
}
