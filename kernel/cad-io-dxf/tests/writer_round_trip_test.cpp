#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/dxf/writer.h"
#include "support/sample_drawings.h"
#include "writer_test_util.h"

using namespace cad::core;
using namespace cad::dxf;
using cad::dxf::testing::write;

namespace {

Document read(const std::string& text) {
    auto r = read_dxf_document(text);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? std::move(r.value().document) : Document{};
}

// The first line where two texts differ, with a little context, for readable failures.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    std::size_t from = a.rfind("  0\n", i);
    from = from == std::string::npos ? 0 : from;
    return "written:\n" + a.substr(from, std::min<std::size_t>(400, a.size() - from)) +
           "\nre-written:\n" + b.substr(from, std::min<std::size_t>(400, b.size() - from));
}

// Entities outside block definitions, in drawing order.
std::vector<const Entity*> top_level(const Document& doc) {
    std::set<EntityId> members;
    for (const auto& [name, entry] : doc.block_definitions.entries) {
        members.insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
    }
    std::vector<const Entity*> out;
    for (const Entity* e : collect_entities_in_order(doc)) {
        if (!members.count(entity_id(*e))) out.push_back(e);
    }
    return out;
}

}  // namespace

TEST(DxfRoundTrip, WriteReadWriteGivesTheSameText) {
    for (const Document& doc : {new_document(), samples::rich_drawing()}) {
        std::string first = write(doc);
        std::string second = write(read(first));
        EXPECT_EQ(first, second) << first_difference(first, second);
        if (first != second && std::getenv("VEXLORA_DUMP_ROUND_TRIP")) {
            std::ofstream(std::string(std::getenv("VEXLORA_DUMP_ROUND_TRIP")) + "/a.dxf") << first;
            std::ofstream(std::string(std::getenv("VEXLORA_DUMP_ROUND_TRIP")) + "/b.dxf") << second;
        }
    }
}

TEST(DxfRoundTrip, EveryKindComesBackWithItsProperties) {
    Document doc = samples::rich_drawing();
    Document back = read(write(doc));
    ASSERT_EQ(entity_count(back), entity_count(doc));
    // Entities come back in drawing order with new ids: compare them without their ids and
    // with layers by name.
    auto ordered = top_level(doc);
    auto ordered_back = top_level(back);
    ASSERT_EQ(ordered.size(), ordered_back.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        Entity a = *ordered[i];
        Entity b = *ordered_back[i];
        EXPECT_EQ(entity_kind(a), entity_kind(b)) << i;
        const Layer* la = find_layer_by_id(doc.layers, entity_props(a).layer);
        const Layer* lb = find_layer_by_id(back.layers, entity_props(b).layer);
        EXPECT_EQ(la ? la->name : "0", lb ? lb->name : "0") << entity_kind_name(a);
        EXPECT_EQ(entity_props(a).color, entity_props(b).color) << entity_kind_name(a);
        EXPECT_EQ(entity_props(a).linetype, entity_props(b).linetype) << entity_kind_name(a);
        EXPECT_EQ(entity_props(a).lineweight, entity_props(b).lineweight) << entity_kind_name(a);
    }
}
