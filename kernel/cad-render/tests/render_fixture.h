// Small drawings for the display-list tests, and a reader of the binary list.
#pragma once

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"

namespace render_test {

using namespace cad::core;

inline LayerId add_layer(Document& doc, const std::string& name) {
    Layer l = new_layer(name);
    doc.layers.insert(l);
    return l.id;
}

inline LayerId layer0(const Document& doc) { return doc.layers.get("0")->id; }

// Adds the record on layer "0".
template <typename T>
EntityId add(Document& doc, T record) {
    record.props.layer = layer0(doc);
    return add_entity(doc, Entity{std::move(record)});
}

template <typename T>
Entity on0(const Document& doc, T record) {
    record.props.layer = layer0(doc);
    return Entity{std::move(record)};
}

// A block of the given members, placed nowhere yet; answers the member ids.
inline std::vector<EntityId> define_block(Document& doc, const std::string& name,
                                          std::vector<Entity> members, Point3D base = {}) {
    std::vector<EntityId> ids;
    for (auto& m : members) ids.push_back(add_entity(doc, std::move(m)));
    store_block_definition(doc.block_definitions, name, ids, base);
    return ids;
}

struct Binary {
    std::uint32_t magic = 0, n = 0, f = 0, j = 0;
    std::vector<double> floats;
    nlohmann::json records;
    std::size_t size = 0;
};

inline Binary read_binary(const std::vector<std::uint8_t>& bytes) {
    Binary b;
    b.size = bytes.size();
    std::memcpy(&b.magic, bytes.data(), 4);
    std::memcpy(&b.n, bytes.data() + 4, 4);
    std::memcpy(&b.f, bytes.data() + 8, 4);
    std::memcpy(&b.j, bytes.data() + 12, 4);
    b.floats.resize(b.f / 8);
    if (b.f) std::memcpy(b.floats.data(), bytes.data() + 16, b.f);
    b.records = nlohmann::json::parse(
        std::string(reinterpret_cast<const char*>(bytes.data()) + 16 + b.f, b.j));
    return b;
}

}  // namespace render_test

namespace render_test {

// One entity of every kind, plus an insert of a block holding a line and a text.
inline void add_every_kind(Document& doc) {
    add(doc, new_line({0, 0, 0}, {10, 5, 0}));
    add(doc, new_circle({1, 2, 0}, 3));
    add(doc, new_arc({1, 2, 0}, 3, 0.5, 2.5));
    Polyline pl = new_polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, true);
    pl.bulges = {0.5};
    add(doc, pl);
    add(doc, new_point({7, 8, 0}));
    TextEntity t = new_text({1, 1, 0}, "Hello \"q\"", 2.5);
    t.edit_rare().column_heights = {1.5, 2};
    t.mirror_y = true;
    add(doc, t);
    add(doc, new_ellipse({0, 0, 0}, {4, 0, 0}, 0.5));
    Spline sp = new_spline({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 2);
    sp.fit_points = {{0, 0, 0}};
    add(doc, sp);
    add(doc, new_xline({0, 0, 0}, {1, 0, 0}));
    add(doc, new_hatch("ANSI31", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}));
    add(doc, new_ray({0, 0, 0}, {0, 1, 0}));
    add(doc, new_dimension(DimLinear{{0, 0, 0}, {10, 0, 0}}, {0, 5, 0}));
    add(doc, new_mline({{0, 0, 0}, {3, 3, 0}}));
    add(doc, new_region({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}));
    add(doc, new_wipeout({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}));
    add(doc, new_tolerance({1, 1, 0}, "{\\Fgdt;j}"));
    add(doc, new_underlay("plan.pdf", UnderlayType::Pdf, {3, 3, 0}));
    add(doc, new_viewport({5, 5, 0}, 10, 8));
    add(doc, new_attdef("TAG", "Prompt", "default", {2, 2, 0}, 2.5));
    add(doc, new_polyface({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, -3}}));
    add(doc, new_polymesh(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, false, false));
    add(doc, new_solid({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}));
    add(doc, new_mleader(MLeaderContentNone{}));
    add(doc, new_table(0, 10, 2, 2));
    define_block(
        doc, "Blk",
        {on0(doc, new_line({0, 0, 0}, {1, 1, 0})), on0(doc, new_text({0, 0, 0}, "in block", 1))});
    BlockEntity ref = new_block_entity("Blk", {50, 50, 0}, {});
    AttributeRef a;
    a.tag = "T";
    a.value = "v";
    a.height = 1;
    ref.attributes.push_back(a);
    add(doc, ref);
}

}  // namespace render_test
