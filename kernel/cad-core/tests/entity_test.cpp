// Identifiers, constructors, copying, equality and the diagnostic text form of entity records.
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>
#include <utility>
#include <variant>

#include "cad/core/entity.h"
#include "cad/core/entity_reflect.h"
#include "cad/core/entity_text.h"

using namespace cad::core;

// Each fresh header is checked at byte level first and then as text, and the text is parsed back,
// so a fault in the random bits, the printer or the parser shows up as a separate expectation.
TEST(EntityId, NewIdsAreUniqueVersion4AndPrintHyphenatedLowerCase) {
    std::set<EntityId> seen;
    for (int i = 0; i < 2000; ++i) {
        EntityId id = new_entity_properties().id;
        // A set's insert reports false in second when an equal element is already there, which
        // makes this the uniqueness check.
        EXPECT_TRUE(seen.insert(id).second);
        // The high half of byte 6 holds the version, so 4 there means a byte from 0x40 to 0x4F.
        // The next check wants the top two bits of byte 8 to be binary 10, which allows 0x80 to
        // 0xBF.
        EXPECT_EQ(id.bytes[6] >> 4, 4);
        EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);
        std::string s = id.to_string();
        // The length is asserted because the next loop indexes into the string. 32 hex digits and
        // 4 hyphens make 36.
        ASSERT_EQ(s.size(), 36u);
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 8+1+4 = 13, 18 and 23, counted
        // from zero.
        for (std::size_t p : {8u, 13u, 18u, 23u}) EXPECT_EQ(s[p], '-');
        for (char c : s) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        EXPECT_EQ(parse_entity_id(s), id);
    }
}

TEST(EntityId, ParsesTheFourTextFormsAlike) {
    const std::string hyphen = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    const auto want = parse_entity_id(hyphen);
    // Without this stop, a parser that refused everything would pass the loop, since two empty
    // results compare equal, and the last line would dereference an empty one.
    ASSERT_TRUE(want);
    for (const char* form :
         {"67e5504410b1426f9247bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
          "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
          "67E55044-10B1-426F-9247-BB680E5FE0C8"}) {
        EXPECT_EQ(parse_entity_id(form), want) << form;
    }
    // Printing gives the hyphenated lower-case form whichever form was read, because only the
    // bytes are compared and kept in the id.
    EXPECT_EQ(want->to_string(), hyphen);
}

TEST(EntityId, RefusesMalformedTextsWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Positions and group numbers in the messages count from 1: the `g` is the last of 36
    // characters and is reported at 36. The group count is checked before the group lengths, so a
    // text with five hyphens is reported as 6 groups even though its fifth group is also too
    // short. A text of bare digits has no groups and is judged by its total length, here 31
    // instead of 32.
    const Case cases[] = {
        {"67e55044-10b1-426f-9247-bb680e5fe0c",
         "invalid group length in group 5: expected 12, found 11"},
        {"67e55044-10b1-426f-9247-bb680e5fe0c8a",
         "invalid group length in group 5: expected 12, found 13"},
        {"67e5504410b1426f9247bb680e5fe0c", "invalid length: found 31"},
        {"", "invalid length: found 0"},
        {"67e55044-10b1-426f-9247bb680e5fe0c8", "invalid group count: expected 5, found 4"},
        {"67e55044-10b1-426f-9247-bb680e5fe0cg", "invalid character: found `g` at 36"},
        {"67e55044-10b1-426f-9247-bb680e5f-0c8", "invalid group count: expected 5, found 6"},
        {"中7e55044-10b1-426f-9247-bb680e5fe0c8", "invalid character: found `中` at 1"},
        {"{67e55044-10b1-426f-9247-bb680e5fe0c8", "invalid character: found `{` at 1"},
    };
    for (const auto& c : cases) {
        // The result holds either an id or an error. The assertion on the error alternative comes
        // first because std::get throws when the other one is held.
        auto parsed = parse_uuid<EntityId>(c.text);
        ASSERT_TRUE(std::holds_alternative<UuidParseError>(parsed)) << c.text;
        EXPECT_EQ(std::get<UuidParseError>(parsed).message(), c.reason) << c.text;
    }
}

TEST(EntityId, LayerIdsParseAndHashAsBytes) {
    LayerId a = LayerId::random();
    EXPECT_EQ(parse_layer_id(a.to_string()), a);
    // The two ids are separate objects with equal bytes, so a hash that took in anything but the
    // value would differ here and break lookups in hashed containers.
    EXPECT_EQ(std::hash<LayerId>{}(a), std::hash<LayerId>{}(*parse_layer_id(a.to_string())));
    EXPECT_TRUE(LayerId::nil().is_nil());
    EXPECT_EQ(LayerId::nil().to_string(), "00000000-0000-0000-0000-000000000000");
}

// Ids come from a keystream, not one system call each: many in a row must still be distinct,
// carry the version-4 and RFC 4122 variant bits, and show no fixed bits elsewhere.
TEST(EntityId, ManyFreshIdsAreDistinctVersion4Uuids) {
    std::unordered_set<EntityId> seen;
    // Both arrays gather evidence over all ids: any_set has a bit once some id had it at 1,
    // any_clear once some id had it at 0. A bit stuck at 0 stays missing from any_set, and one
    // stuck at 1 stays missing from any_clear.
    std::array<std::uint8_t, 16> any_set{}, any_clear{};
    for (int i = 0; i < 20000; ++i) {
        EntityId id = EntityId::random();
        ASSERT_TRUE(seen.insert(id).second) << "repeated id " << id.to_string();
        EXPECT_EQ(id.bytes[6] >> 4, 4);
        EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);
        for (std::size_t k = 0; k < 16; ++k) {
            any_set[k] |= id.bytes[k];
            // The complement is computed as an int, so it has to be cut back to a byte: 0x4A
            // becomes 0xB5 rather than a value with all the upper bits set.
            any_clear[k] |= static_cast<std::uint8_t>(~id.bytes[k]);
        }
        const std::string text = id.to_string();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(parse_entity_id(text), id);
    }
    for (std::size_t k = 0; k < 16; ++k) {
        // The version and variant bits never change, so they are excused by setting them in the
        // mask. Byte 6 can reach at most 0x4F in any_set, and 0x4F | 0xF0 gives the 0xFF expected.
        // Across 20000 random ids, a free bit that keeps one value is too unlikely to make the
        // test flaky.
        const std::uint8_t fixed = k == 6 ? 0xF0 : k == 8 ? 0xC0 : 0x00;
        EXPECT_EQ(any_set[k] | fixed, 0xFF) << "byte " << k;
        EXPECT_EQ(any_clear[k] | fixed, 0xFF) << "byte " << k;
    }
}

TEST(EntityProperties, NewHeaderDefaults) {
    EntityProperties p = new_entity_properties();
    // The ids are of different types, so their raw bytes are compared.
    EXPECT_NE(p.id.bytes, p.layer.bytes);
    EXPECT_EQ(p.color, Color::by_layer());
    EXPECT_EQ(p.linetype, LineType::ByLayer);
    EXPECT_EQ(p.lineweight, LineWeight::by_layer());
    EXPECT_TRUE(p.visible);
    EXPECT_FALSE(p.locked);
    // The fields behind rare() must read as defaults on a header that has never had them written.
    EXPECT_TRUE(p.rare().xdata.apps.empty());
    EXPECT_FALSE(p.rare().extension_dict);
    EXPECT_EQ(p.linetype_scale, 1.0);
    EXPECT_FALSE(p.rare().material_name);
    EXPECT_EQ(p.rare().plot_style_name, "ByLayer");
    EXPECT_EQ(p.space, Space::model());
    // Aci spans the whole byte; ByLayer and ByBlock are kinds of their own.
    EXPECT_EQ(Color::aci(0).index, 0);
    EXPECT_EQ(Color::aci(255).index, 255);
    // An index of 0 must not be mistaken for ByLayer, so equality has to take in the kind of
    // colour as well as its index.
    EXPECT_NE(Color::aci(0), Color::by_layer());
}

// The kind, the display name and the list name are looked up separately, so this catches a table
// whose rows have slipped out of step with the variant's alternatives.
TEST(Entity, KindTableFollowsTheVariant) {
    EXPECT_EQ(entity_kind(Entity{new_point({})}), EntityKind::Point);
    EXPECT_STREQ(entity_kind_name(Entity{new_point({})}), "Point");
    EXPECT_STREQ(entity_kind_name(Entity{new_table(0, 0, 1, 1)}), "Table");
    EXPECT_STREQ(kind_info(EntityKind::Table).list_name, "TABLE");
    EXPECT_STREQ(kind_info(EntityKind::PolyFace).name, "PolyFace");
    // A line's three fields are its header, start and end. Adding or removing a field of one of
    // these records changes its count, and the number here has to follow.
    EXPECT_EQ(field_count<Line>(), 3u);
    EXPECT_EQ(field_count<TextEntity>(), 22u);
    EXPECT_EQ(field_count<BlockEntity>(), 17u);
    EXPECT_EQ(field_count<ViewportEntity>(), 17u);
}

TEST(Entity, ConstructorDefaults) {
    Ellipse e = new_ellipse({1, 2, 0}, {3, 0, 0}, 0.5);
    EXPECT_EQ(e.start_param, 0.0);
    // The end parameter is a full turn in radians, 2π, so an ellipse made without parameters is
    // closed.
    EXPECT_EQ(e.end_param, 6.283185307179586);
    // Multiline styles default to the upper-case name while text and dimensions use "Standard".
    // Names compare by exact case, so the two are not interchangeable.
    EXPECT_EQ(new_mline({}).style_name, "STANDARD");
    EXPECT_EQ(new_mline({}).scale, 1.0);
    Polyline pl = new_polyline({{0, 0, 0}, {1, 0, 0}}, true);
    EXPECT_TRUE(pl.bulges.empty() && pl.vertex_widths.empty() && !pl.is_3d && pl.closed);
    Spline sp = new_spline({{0, 0, 0}}, 3);
    EXPECT_TRUE(sp.fit_points.empty() && sp.knots.empty() && sp.weights.empty());
    // A triangle leaves the fourth corner empty instead of repeating the third, so code that reads
    // pt4 must test it first.
    EXPECT_FALSE(new_solid_triangle({}, {}, {}).pt4);
    EXPECT_TRUE(new_solid({}, {}, {}, {1, 1, 0}).pt4);
    EXPECT_FALSE(new_solid({}, {}, {}, {}).is_3dface);

    TextEntity t = new_text({}, "x", 2.5);
    EXPECT_EQ(t.width_factor, 1.0);
    EXPECT_EQ(t.style_name, "Standard");
    EXPECT_EQ(t.rotation, 0.0);

    BlockEntity b = new_block_entity("B", {1, 2, 3}, {});
    EXPECT_EQ(b.scale_x, 1.0);
    // The z scale lives among the rarely set fields, away from the x scale. Like the row and
    // column counts below, it must read as 1 without being written; a plain zero-initialised
    // default would be wrong.
    EXPECT_EQ(b.rare().scale_z, 1.0);
    EXPECT_EQ(b.rare().row_count, 1);
    EXPECT_EQ(b.rare().column_count, 1);
    EXPECT_FALSE(b.rare().definition_ref);

    DimensionEntity d = new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {5, 5, 0});
    // The dimension text starts out at the definition point, here {5, 5, 0}, until it is moved.
    EXPECT_EQ(d.text_position, d.definition_point);
    EXPECT_EQ(d.style_name, "Standard");
    EXPECT_FALSE(d.association);
    EXPECT_FALSE(d.overrides);

    Hatch h = new_hatch("SOLID", {});
    EXPECT_TRUE(h.associative);
    EXPECT_FALSE(h.dirty);
    EXPECT_EQ(h.pattern_scale, 1.0);

    MLeaderEntity ml = new_mleader(new_text({}, "note", 2.5));
    EXPECT_EQ(ml.style.name, "Standard");
    EXPECT_EQ(ml.style.text_height, 2.5);
    EXPECT_EQ(ml.style.landing_gap, 1.0);
    EXPECT_EQ(ml.style.dogleg_length, 5.0);
    EXPECT_EQ(ml.style.content_type, MLeaderContentType::MText);
    EXPECT_TRUE(ml.leaders.empty());
    // Text content is a whole record with a header of its own.
    EXPECT_NE(std::get<Boxed<TextEntity>>(ml.content)->props.id, ml.props.id);

    TableEntity tb = new_table(1, 2, 3, 4);
    // Of the four numbers, the third gives the rows and the fourth the columns. The row count is
    // asserted because cells[2][3], the last cell of the 3 by 4 grid, is indexed below.
    ASSERT_EQ(tb.cells.size(), 3u);
    for (const auto& row : tb.cells) EXPECT_EQ(row.size(), 4u);
    EXPECT_EQ(tb.cells[2][3].text_height, 2.5);
    EXPECT_EQ(tb.cells[0][0].text_style, "Standard");
    // A single width is stored although the table has four columns, so the list of widths may be
    // shorter than a row.
    EXPECT_EQ(tb.style.column_widths, std::vector<double>{20.0});
    EXPECT_EQ(tb.style.header_row_height, 8.0);
    EXPECT_EQ(tb.style.data_row_height, 6.0);
    EXPECT_EQ(tb.style.border_lineweight, 0.25);

    // This record is default-constructed, so the values come from the type's own member
    // initialisers and not from a constructor function.
    ViewportEntity vp;
    EXPECT_TRUE(vp.viewport_on);
    EXPECT_FALSE(vp.locked);
    EXPECT_EQ(vp.scale_factor, 1.0);
}

// Either of two things makes text multiline: a \P break in the content (the source doubles the
// backslash), or a reference width. The second is tried with the break already gone, so each is
// shown to be enough alone.
TEST(Entity, MultilineTextRule) {
    TextEntity t = new_text({}, "one\\Ptwo", 2.5);
    EXPECT_TRUE(is_multiline_text(t));
    t.text = "one";
    EXPECT_FALSE(is_multiline_text(t));
    t.reference_width = 2.0;
    EXPECT_TRUE(is_multiline_text(t));
}

TEST(Entity, CopiesAreDeepAndCompareFieldByField) {
    Entity a = new_polyline({{0, 0, 0}, {1, 1, 0}}, false);
    Entity b = a;
    EXPECT_EQ(a, b);
    // The edit goes through a reference into b's own record. If the vertices were shared, a would
    // change too, and the inequality and the old value of 1 checked below would both fail.
    entity_get<Polyline>(b).vertices[1].x = 2;
    EXPECT_NE(a, b);
    EXPECT_EQ(entity_get<Polyline>(a).vertices[1].x, 1);

    Entity ml = new_mleader(new_text({}, "n", 1));
    Entity ml2 = ml;
    // Leader content sits in a box, so copying must duplicate what the box holds. A copied pointer
    // would leave both leaders reading "m" and comparing equal.
    std::get<Boxed<TextEntity>>(entity_get<MLeaderEntity>(ml2).content)->text = "m";
    EXPECT_NE(ml, ml2);

    // entity_props gives a reference into the record, not a copy of the header, so the change is
    // visible through the typed record.
    entity_props(b).visible = false;
    EXPECT_FALSE(entity_get<Polyline>(b).props.visible);
    EXPECT_EQ(entity_id(a), entity_get<Polyline>(a).props.id);
}

TEST(EntityProperties, RarelySetFieldsCopyCompareAndReadAsDefaultsUntilWritten) {
    Entity a = new_line({0, 0, 0}, {1, 0, 0});
    EntityProperties& p = entity_props(a);
    // Reading leaves the header as it was; a box holding only defaults equals no box.
    EXPECT_EQ(p.rare().plot_style_name, "ByLayer");
    Entity touched = a;
    (void)entity_props(touched).edit_rare();
    // Equality looks at the values behind the box and not at whether one exists, so asking for
    // write access without changing anything keeps the records equal.
    EXPECT_EQ(a, touched);

    p.edit_rare().xdata.apps["APP"] = {std::string("v")};
    p.edit_rare().material_name = "Steel";
    Entity copy = a;
    EXPECT_EQ(copy, a);
    // Here both entities already have rare fields, and p still refers to the header inside a.
    // Writing through the copy must leave what p reads unchanged, while fields that were not
    // overwritten, such as the material, stay with the copy.
    entity_props(copy).edit_rare().xdata.apps["APP"] = {2.0};
    entity_props(copy).edit_rare().plot_style_name = "Style 1";
    EXPECT_NE(copy, a);
    EXPECT_EQ(std::get<std::string>(p.rare().xdata.apps.at("APP")[0]), "v");
    EXPECT_EQ(p.rare().plot_style_name, "ByLayer");
    EXPECT_EQ(entity_props(copy).rare().material_name, "Steel");

    Entity moved = std::move(copy);
    EXPECT_EQ(entity_props(moved).rare().plot_style_name, "Style 1");
    // The text form walks the boxed fields like the others.
    EXPECT_NE(debug_text(a).find("material_name: Some(\"Steel\")"), std::string::npos)
        << debug_text(a);
}

TEST(Entity, BoxedKindsReadLikeInlineOnesCopyDeeplyAndMoveWithoutCopying) {
    Entity dim = new_dimension(DimLinear{{0, 0, 0}, {4, 0, 0}}, {0, 1, 0});
    ASSERT_TRUE(entity_is<DimensionEntity>(dim));
    EXPECT_EQ(entity_kind(dim), EntityKind::Dimension);
    EXPECT_EQ(entity_if<Line>(&dim), nullptr);
    DimensionEntity* record = entity_if<DimensionEntity>(&dim);
    ASSERT_NE(record, nullptr);
    // The header belongs to the boxed record, so generic access must arrive at the same address as
    // typed access.
    EXPECT_EQ(&entity_props(dim), &record->props);
    // The const path is tried separately. The visitor returns the same pointer type for every kind
    // of record, as a visit over a variant requires.
    EXPECT_EQ(visit_entity([](const auto& r) { return &r.props; }, std::as_const(dim)),
              &record->props);
    // Asking for the wrong kind by reference throws, whereas entity_if above answers with null.
    EXPECT_THROW((void)entity_get<Hatch>(dim), std::bad_variant_access);

    Entity copy = dim;
    EXPECT_EQ(copy, dim);
    entity_get<DimensionEntity>(copy).text_override = "<> mm";
    EXPECT_NE(copy, dim);
    EXPECT_EQ(record->text_override, "");

    // The record itself changes hands: the same address, no copy.
    Entity moved = std::move(dim);
    // Moving hands over the box, so a pointer taken earlier stays good but now points into the new
    // owner. Code that holds such pointers relies on this.
    EXPECT_EQ(entity_if<DimensionEntity>(&moved), record);
    dim = moved;  // a moved-from entity takes a new value
    EXPECT_EQ(dim, moved);
}

TEST(Entity, RarelySetTextAndReferenceFieldsReadAsDefaultsUntilWritten) {
    TextEntity t = new_text({}, "a", 1);
    EXPECT_EQ(t.rare().column_count, 0);
    EXPECT_FALSE(t.rare().first_alignment_point);
    // edit_if_present tells whether a box was made, which rare() hides by answering with defaults.
    EXPECT_EQ(t.rare_box.edit_if_present(), nullptr) << "reading makes no box";
    TextEntity columns = t;
    columns.edit_rare().column_heights = {1, 2};
    EXPECT_NE(columns, t);
    TextEntity copy = columns;
    EXPECT_EQ(copy, columns);
    // Clearing the list leaves the box in place, so the comparison below pits an existing box
    // against none.
    copy.edit_rare().column_heights.clear();
    EXPECT_EQ(copy, t) << "a box back at its defaults equals no box";

    BlockEntity b = new_block_entity("B", {}, {});
    EXPECT_EQ(b.rare().row_count, 1);
    EXPECT_EQ(b.rare().column_count, 1);
    EXPECT_EQ(b.rare_box.edit_if_present(), nullptr);
    b.edit_rare().clip_boundary = {{0, 0, 0}, {1, 1, 0}};
    EXPECT_NE(debug_text(Entity{b}).find("clip_boundary"), std::string::npos);

    EntityProperties p = new_entity_properties();
    p.set_linetype_name({});
    EXPECT_EQ(p.rare_box.edit_if_present(), nullptr) << "an empty linetype name makes no box";
    p.set_linetype_name("FENCE");
    EXPECT_EQ(p.rare().linetype_name, "FENCE");
}

TEST(Entity, DiagnosticTextNamesTypesFieldsAndVariants) {
    Line l = new_line({0, 0, 0}, {1.5, 2, 0});
    l.props.color = Color::rgb(1, 2, 3);
    l.props.lineweight = LineWeight::value(0.25);
    l.props.space = Space::paper(7);
    // One value of each of five extended data types is stored, and the string contains a quote, so
    // the expected text also covers escaping.
    l.props.edit_rare().xdata.apps["APP"] = {std::string("a\"b"), 2.0, std::int32_t{3},
                                             XDataHandle{255}, XDataPoint{{1, 2, 3}}};
    const std::string s = debug_text(Entity{l});
    const std::string head = "Line(Line { props: EntityProperties { id: " + l.props.id.to_string();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(s.rfind(head, 0), 0u) << s;
    // Whole reals keep a ".0", which tells Real(2.0) apart from Int32(3), and empty optionals
    // print as None.
    for (const char* part :
         {"color: Rgb { r: 1, g: 2, b: 3 }", "linetype: ByLayer", "lineweight: Value(0.25)",
          "visible: true", "extension_dict: None", "linetype_scale: 1.0",
          "plot_style_name: \"ByLayer\"", "space: Paper(7)",
          "apps: {\"APP\": [String(\"a\\\"b\"), Real(2.0), Int32(3), Handle(255), "
          "Point3D([1.0, 2.0, 3.0])]}",
          "start: Point3D { x: 0.0, y: 0.0, z: 0.0 }, end: Point3D { x: 1.5, y: 2.0, z: 0.0 } "
          "})"}) {
        EXPECT_NE(s.find(part), std::string::npos) << part << "\n" << s;
    }
    EXPECT_EQ(debug_text(Color::aci(7)), "Aci(7)");
    EXPECT_EQ(debug_text(LineType::Dashdot), "Dashdot");

    DimensionEntity d = new_dimension(DimRadial{{1, 1, 0}, 2}, {0, 0, 0});
    EXPECT_NE(debug_text(Entity{d}).find("dimension_type: Radial { center: Point3D"),
              std::string::npos);
    MLeaderEntity m = new_mleader(MLeaderContentNone{});
    EXPECT_NE(debug_text(Entity{m}).find("content: None"), std::string::npos);
    m.content = MLeaderContentBlock{"B", {}, 1, 0};
    EXPECT_NE(debug_text(Entity{m}).find("content: Block(MLeaderContentBlock { block_name: \"B\""),
              std::string::npos);

    // Equal records give equal texts; a changed field changes the text.
    Entity a = l, b = l;
    EXPECT_EQ(debug_text(a), debug_text(b));
    // The two copies share an id, so this tiny value is the only difference. Printing with a fixed
    // number of decimals would turn it into zero and hide the change.
    entity_get<Line>(b).end.z = 1e-300;
    EXPECT_NE(debug_text(a), debug_text(b));
}
