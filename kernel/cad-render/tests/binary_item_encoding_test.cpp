// The binary list writes the items of the common kinds straight from the entity records. Its bytes
// must be those of the item route it spares (each item built, then encoded by add_item), for every
// kind, every key that varies, block references of every sort and real drawings.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "cad/dxf/reader.h"
#include "cad/render/display_list.h"
#include "render_fixture.h"

using namespace render_test;
using namespace cad::render;

namespace {

// Hands every built item to add_item, the route the list took before it wrote records directly.
class ItemRoute : public ItemSink {
public:
    // Holds the writer by reference, so the writer must outlive the sink and is finished by
    // whoever owns it.
    explicit ItemRoute(BinaryListWriter& w) : w_(w) {}
    void item(const DisplayItem& item) override { w_.add_item(item); }

private:
    BinaryListWriter& w_;
};

// The expected side of the comparison: collect_display_items builds the items and the sink passes
// them on in the order they come.
std::vector<std::uint8_t> item_route_bytes(const Document& doc) {
    const DrawingContext ctx(doc);
    BinaryListWriter w(doc.draw_order.size());
    ItemRoute sink(w);
    collect_display_items(ctx, sink);
    return w.finish().to_bytes();
}

// The JSON block of a list, for a readable failure.
std::string json_block(const std::vector<std::uint8_t>& bytes) {
    // The 32-bit word at byte 8 is the length of the block between the 16-byte header and the
    // JSON. With 40 there, the JSON starts at byte 56. The list must hold at least the header.
    std::uint32_t f = 0;
    std::memcpy(&f, bytes.data() + 8, 4);
    return std::string(bytes.begin() + 16 + f, bytes.end());
}

// Compares the JSON first, because a difference there prints as text. The whole lists are then
// compared inside EXPECT_TRUE, which reports a mismatch without printing two long byte vectors.
// Neither check stops the caller.
void expect_same_bytes(const Document& doc) {
    const auto direct = display_list_binary(doc).to_bytes();
    const auto built = item_route_bytes(doc);
    EXPECT_EQ(json_block(direct), json_block(built));
    EXPECT_TRUE(direct == built);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The common kinds in the variants whose keys or spelling differ.
std::vector<Entity> common_kind_variants(Document& doc) {
    // The name needs care when written as JSON: a letter outside ASCII, quotes, a backslash and a
    // control character.
    Layer odd = new_layer("Wände \"A\"\\\x01");
    odd.lineweight = 0.35;
    odd.linetype = "DASHED";
    odd.color = Color::rgb(1, 2, 254);
    doc.layers.insert(odd);

    std::vector<Entity> out;
    // Variants of one record each get an id of their own.
    auto on = [&](auto record, const LayerId& layer) {
        // The record comes in by value, so a caller can go on changing its own copy and pass it
        // again; what is already in the list stays as it was.
        record.props.id = new_entity_properties().id;
        record.props.layer = layer;
        out.push_back(Entity{std::move(record)});
    };
    const LayerId zero = layer0(doc);

    on(new_line({0, 0, 0}, {10, 5, 0}), zero);
    // Magnitudes far from 1 bring out differences in how the two routes spell exponents.
    on(new_line({0.1, 1e-300, 0}, {1e21, -2.5e-7, 0}), odd.id);
    // JSON has no number for NaN or infinity, so both routes must agree on what stands in their
    // place.
    on(new_line({kNaN, kInf, 0}, {-kInf, 3, 0}), zero);
    // This layer is made but not inserted in the document, so its id leads to no record.
    on(new_line({1, 1, 0}, {2, 2, 0}), new_layer("no such record").id);
    {
        Line l = new_line({0, 0, 0}, {1, 0, 0});
        l.props.lineweight = LineWeight::value(1.0);
        l.props.linetype = LineType::Dotted;
        l.props.linetype_scale = 0.5;
        l.props.color = Color::by_block();
        on(l, zero);
        // Fields set above and not assigned again carry over to the later variants of this line.
        l.props.lineweight = LineWeight::value(0.13);
        l.props.linetype = LineType::Dashed;
        l.props.linetype_scale = kInf;
        l.props.color = Color::aci(0);
        on(l, odd.id);
        l.props.linetype = LineType::Center;
        l.props.linetype_scale = -2;
        on(l, zero);
    }
    on(new_circle({1, 2, 0}, 3), zero);
    {
        Circle tilted = new_circle({1, 2, 0}, 3);
        // A unit normal (0.36 + 0.64 = 1) that leans away from the z axis.
        tilted.extrusion = {0, 0.6, 0.8};
        on(tilted, zero);
    }
    on(new_arc({1, 2, 0}, 3, -0.5, kNaN), odd.id);
    {
        Polyline pl = new_polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, true);
        // One bulge for three vertices: the list is shorter than the vertices it belongs to.
        pl.bulges = {0.5};
        on(pl, zero);
        pl.closed = false;
        pl.linetype_generation = true;
        // Four bulges for three vertices: now the list is longer, and it starts with a NaN.
        pl.bulges = {kNaN, 1, -1, 4};
        on(pl, odd.id);
        // A polyline without vertices must also come out the same by both routes.
        on(new_polyline({}, false), zero);
        Polyline wide = new_polyline({{0, 0, 0}, {5, 0, 0}}, false);
        wide.vertex_widths = {PolylineVertex{{}, 0, 1, 0}, PolylineVertex{{}, 0, 0, 0}};
        on(wide, zero);
    }
    on(new_point({7, kInf, 0}), zero);
    on(new_ellipse({0, 0, 0}, {4, 1, 0}, 0.5), odd.id);
    {
        Spline sp = new_spline({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 2);
        sp.fit_points = {{0, 0, 0}, {kNaN, 1, 0}};
        on(sp, zero);
        on(new_spline({}, 3), zero);
        // Six knots suit three control points of degree 2, as 3 + 2 + 1 = 6; the first spline of
        // this group goes in before knots and weights are set here.
        sp.knots = {0, 0, 0, 1, 1, 1};
        sp.weights = {1, 2, 1};
        sp.closure_flags = 1;
        on(sp, zero);
    }
    on(new_xline({0, 0, 0}, {1, 0, 0}), zero);
    on(new_ray({0, 0, 0}, {0, 1, 0}), odd.id);
    {
        // Mixes characters that JSON must escape with multi-byte ones. The space after \x1f ends
        // the hex escape in the source.
        TextEntity t = new_text({1, 1, 0}, "Hello \"q\" \\ \t\n\r\x1f 文字", 2.5);
        on(t, zero);
        t.width_factor = -0.75;
        t.mirror_y = true;
        t.rotation = kNaN;
        t.alignment_h = 3;
        t.alignment_v = 2;
        // The NaN sits between two finite heights, so the spelling of a missing number is checked
        // inside an array too.
        t.edit_rare().column_heights = {1.5, kNaN, 2};
        t.edit_rare().first_alignment_point = Point3D{kInf, 4, 0};
        t.edit_rare().column_type = 2;
        t.edit_rare().column_count = 3;
        t.edit_rare().column_skip = 1;
        on(t, odd.id);
        // The rare fields set above stay in place, so this variant joins them with a style name
        // that is not in the document.
        t.style_name = "no such style";
        t.edit_rare().oblique_angle = 0.25;
        on(t, zero);
    }
    on(new_hatch("ANSI31", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}), zero);
    on(new_attdef("TAG", "Prompt", "default", {2, 2, 0}, 2.5), zero);
    return out;
}

}  // namespace

TEST(BinaryItemEncoding, EntitiesOfEveryKindGiveTheBytesOfTheirItems) {
    Document doc = new_document();
    add_every_kind(doc);
    // common_kind_variants also inserts a layer, so it must be given the same document its
    // entities are added to.
    for (Entity& e : common_kind_variants(doc)) add_entity(doc, std::move(e));
    // Handles beyond what a signed 64-bit integer holds are spelled as reals.
    add_entity_with_handle(doc, on0(doc, new_line({0, 0, 0}, {1, 1, 0})),
                           std::numeric_limits<EntityHandle>::max() - 5);
    expect_same_bytes(doc);
}

// The same variants are reached through references here, so their looks and positions also depend
// on the reference that holds them.
TEST(BinaryItemEncoding, MembersOfReferencesGiveTheBytesOfTheirItems) {
    Document doc = new_document();
    define_block(doc, "Every", common_kind_variants(doc));
    // One level of nesting, so that the array below repeats a reference inside a reference.
    define_block(doc, "Outer", {on0(doc, new_block_entity("Every", {5, 5, 0}, {}))});

    BlockEntity plain = new_block_entity("Every", {50, 50, 0}, {});
    // Members with a ByBlock colour take this one, which differs from what they would have outside
    // a block.
    plain.props.color = Color::aci(3);
    plain.props.linetype = LineType::Dashed;
    add(doc, plain);

    BlockEntity clipped = new_block_entity("Every", {0, 0, 0}, {});
    clipped.edit_rare().clip_boundary = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}};
    clipped.edit_rare().clip_inverted = true;
    clipped.rotation = 0.3;
    // Negative, and of a different size from an unscaled y: the members are mirrored and stretched
    // as well as turned.
    clipped.scale_x = -2;
    AttributeRef a;
    a.tag = "T";
    a.value = "v \"w\"";
    a.height = 1;
    clipped.attributes.push_back(a);
    add(doc, clipped);

    BlockEntity array = new_block_entity("Outer", {0, 0, 0}, {});
    // Two rows of three columns place Outer six times, and Every within each of them.
    array.edit_rare().row_count = 2;
    array.edit_rare().column_count = 3;
    array.edit_rare().row_spacing = 10;
    array.edit_rare().column_spacing = 20;
    add(doc, array);
    expect_same_bytes(doc);
}

TEST(BinaryItemEncoding, RealDrawingsGiveTheBytesOfTheirItems) {
    for (const char* name :
         {"r12_entities.dxf", "r2000_polylines.dxf", "r2004_blocks_attributes.dxf",
          "r2004_text_escaped.dxf", "r2007_text_mtext.dxf", "r2010_floor_plan.dxf",
          "r2013_linetypes_colors.dxf", "r2018_all_entities.dxf", "r2018_curves.dxf"}) {
        SCOPED_TRACE(name);
        // Binary mode hands the reader the bytes as stored, with line endings and encoding
        // untouched.
        std::ifstream in(std::string(VEXLORA_FIXTURES_DIR) + "/dxf/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto result = cad::dxf::read_dxf_document(text.str());
        // A drawing that cannot be read ends the test here, since there is no document to compare;
        // a byte difference lets the next drawing run.
        ASSERT_TRUE(result.ok());
        expect_same_bytes(result.value().document);
    }
}
