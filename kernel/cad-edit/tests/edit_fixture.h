// Small drawings for the editing tests: records added through the store, look-ups by kind, and
// a check that a result curve runs along a reference curve.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "cad/core/entity_store.h"
#include "cad/core/layer.h"
#include "cad/core/new_document.h"
#include "cad/geom/curve.h"

namespace cad::edit::testing {

using core::Entity;
using core::EntityId;
using core::Point3D;

inline constexpr double kPi = 3.14159265358979323846;
inline Point3D P(double x, double y) { return {x, y, 0.0}; }

struct Drawing {
    core::Document doc = core::new_document();
    core::LayerId red_layer;

    Drawing() {
        core::Layer layer = core::new_layer("Parts");
        red_layer = layer.id;
        doc.layers.insert(layer);
    }
    EntityId add(Entity e) {
        // Results must keep these: a layer, a colour, a linetype scale.
        auto& p = core::entity_props(e);
        p.layer = red_layer;
        p.color = core::Color::aci(1);
        p.linetype_scale = 2.5;
        return core::add_entity(doc, std::move(e));
    }
    EntityId line(double x1, double y1, double x2, double y2) {
        return add(core::new_line(P(x1, y1), P(x2, y2)));
    }
    const Entity& get(const EntityId& id) const { return *core::get_entity(doc, id); }
    template <typename T>
    const T& as(const EntityId& id) const {
        return entity_get<T>(get(id));
    }
    bool has(const EntityId& id) const { return core::get_entity(doc, id) != nullptr; }
    void expect_header_kept(const EntityId& id, const EntityId& source) const {
        const auto& p = core::entity_props(get(id));
        EXPECT_EQ(p.layer, red_layer);
        EXPECT_EQ(p.color, core::Color::aci(1));
        EXPECT_EQ(p.linetype_scale, 2.5);
        EXPECT_NE(p.id, source);
    }
    // Pieces of an edited source: the first is the source itself, changed in place (same id and
    // handle), the others are new entities with its header; no pieces, no source.
    void expect_pieces_of(const std::vector<EntityId>& pieces, const EntityId& source,
                          std::optional<core::EntityHandle> handle) const {
        if (pieces.empty()) {
            EXPECT_FALSE(has(source));  // edited away whole
            return;
        }
        EXPECT_EQ(pieces.front(), source);
        EXPECT_EQ(core::entity_handle(doc, source), handle);
        const auto& p = core::entity_props(get(source));
        EXPECT_EQ(p.layer, red_layer);
        EXPECT_EQ(p.color, core::Color::aci(1));
        EXPECT_EQ(p.linetype_scale, 2.5);
        for (std::size_t i = 1; i < pieces.size(); ++i) expect_header_kept(pieces[i], source);
    }
};

// Every sampled point of `part` lies on `whole` (within tol).
inline void expect_on(const Entity& part, const Entity& whole, double tol = 1e-7) {
    const auto a = geom::Curve::of(part), b = geom::Curve::of(whole);
    ASSERT_TRUE(a && b);
    const double lo = std::isfinite(a->lo()) ? a->lo() : a->hi() - 10.0;
    const double hi = std::isfinite(a->hi()) ? a->hi() : lo + 10.0;
    for (int i = 0; i <= 32; ++i) {
        EXPECT_LT(b->distance(a->point(lo + (hi - lo) * i / 32.0)), tol) << "sample " << i;
    }
}

inline void expect_point(const core::Point2D& got, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(got.x, x, tol);
    EXPECT_NEAR(got.y, y, tol);
}
inline void expect_point(const Point3D& got, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(got.x, x, tol);
    EXPECT_NEAR(got.y, y, tol);
}

}  // namespace cad::edit::testing
