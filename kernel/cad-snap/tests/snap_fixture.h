// Small drawings for the snap tests: a document with entities added through the store, and the
// query helpers every test repeats.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cad/core/entity_store.h"
#include "cad/snap/engine.h"

namespace cad::snap::testing {

inline constexpr double kPi = 3.14159265358979323846;
inline double deg(double d) { return d * kPi / 180.0; }

// Drawings here are flat: z is 0 throughout.
inline core::Point3D pt(double x, double y) { return {x, y, 0.0}; }

// Owns the document. The shape helpers all go through add and return the id of the new entity,
// which tests compare with a candidate's entity_id.
struct Drawing {
    core::Document doc;
    core::EntityId add(core::Entity e) { return core::add_entity(doc, std::move(e)); }
    core::EntityId line(double x1, double y1, double x2, double y2) {
        return add(core::new_line(pt(x1, y1), pt(x2, y2)));
    }
    core::EntityId circle(double cx, double cy, double r) {
        return add(core::new_circle(pt(cx, cy), r));
    }
    // Angles in degrees here for readability; the record holds radians.
    core::EntityId arc(double cx, double cy, double r, double start_deg, double end_deg) {
        return add(core::new_arc(pt(cx, cy), r, deg(start_deg), deg(end_deg)));
    }
};

// A candidate as the tables state it.
struct Expect {
    SnapKind kind;
    double x;
    double y;
};

// Text for failure messages, such as "kind(x,y) " for each candidate in order. std::to_string
// prints six decimals, so a mismatch near the 1e-9 tolerance looks equal here.
inline std::string describe(const std::vector<SnapCandidate>& got) {
    std::string s;
    for (const auto& c : got) {
        s += std::string(snap_kind_name(c.kind)) + "(" + std::to_string(c.x) + "," +
             std::to_string(c.y) + ") ";
    }
    return s;
}

// Order matters: the candidate at i is checked against row i. Only kind and position are compared,
// not entity or distance.
inline void expect_candidates(const std::vector<SnapCandidate>& got,
                              const std::vector<Expect>& want) {
    // Stops before the loop could index past the end of a shorter list. ASSERT leaves this helper
    // only; the calling test runs on.
    ASSERT_EQ(got.size(), want.size()) << describe(got);
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << "at " << i << ": " << describe(got);
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << "at " << i << ": " << describe(got);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << "at " << i << ": " << describe(got);
    }
}

inline std::vector<SnapCandidate> candidates_at(const core::Document& doc, double x, double y,
                                                const SnapModes& modes) {
    SnapState state;
    // Must come before the query, since it fills the fresh state with the drawing's settings, the
    // aperture among them.
    read_snap_settings(state, x, y, doc);
    return snap_candidates(state, {x, y}, modes);
}

inline SnapModes only(std::initializer_list<SnapKind> kinds) {
    SnapModes m;
    for (SnapKind k : kinds) m.set(k);
    return m;
}

}  // namespace cad::snap::testing
