// The value check of edited records: what it refuses, with which field named, and that faults a
// record already had when read do not block an edit of something else.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "cad/core/entity_check.h"
#include "cad/core/new_document.h"

using namespace cad::core;

namespace {

// Takes a sound entity per case, changes at most one field and compares the returned message, or
// its absence, with the one expected. Entities are first put on the new document's layer "0",
// because a layer the table lacks is itself refused and could answer in place of the fault under
// test. The second test also passes the record as it was before the edit, and expects only the
// newly made fault to be reported.
Entity on_layer_zero(const Document& doc, Entity e) {
    entity_props(e).layer = doc.layers.get("0")->id;
    return e;
}

}  // namespace

TEST(EntityValueCheck, RefusesValuesNoDrawingHolds) {
    const Document doc = new_document();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // `want` is the entire message: the path of the field, a colon and the reason. Header values
    // such as colour carry a `props.` prefix, a list element its index, as in `vertices[1].x`,
    // while linetype and layer stand bare. The limits differ by field: a text height of 0 passes
    // and -1 does not, whereas a line pattern scale of 0 is already refused.
    struct Case {
        const char* name;
        Entity entity;
        std::function<void(Entity&)> edit;
        const char* want;  // nullptr: accepted
    } cases[] = {
        {"sound circle", Entity{new_circle({1, 2, 0}, 3)}, [](Entity&) {}, nullptr},
        {"NaN coordinate", Entity{new_line({0, 0, 0}, {1, 1, 0})},
         [&](Entity& e) { entity_get<Line>(e).end.y = nan; }, "end.y: not a finite number"},
        {"infinite radius", Entity{new_circle({0, 0, 0}, 1)},
         [&](Entity& e) { entity_get<Circle>(e).radius = inf; }, "radius: not a finite number"},
        {"negative radius", Entity{new_arc({0, 0, 0}, 1, 0, 1)},
         [](Entity& e) { entity_get<Arc>(e).radius = -2; }, "radius: must be greater than 0"},
        {"negative text height", Entity{new_text({0, 0, 0}, "a", 2.5)},
         [](Entity& e) { entity_get<TextEntity>(e).height = -1; }, "height: must not be negative"},
        {"text height 0 (the style's)", Entity{new_text({0, 0, 0}, "a", 2.5)},
         [](Entity& e) { entity_get<TextEntity>(e).height = 0; }, nullptr},
        {"ellipse ratio above 1", Entity{new_ellipse({0, 0, 0}, {4, 0, 0}, 0.5)},
         [](Entity& e) { entity_get<Ellipse>(e).radius_ratio = 1.5; },
         "radius_ratio: must lie in (0, 1]"},
        {"colour index 0", Entity{new_circle({0, 0, 0}, 1)},
         [](Entity& e) { entity_props(e).color = Color::aci(0); },
         "props.color: colour index must lie in 1..255"},
        {"line weight 5 mm", Entity{new_circle({0, 0, 0}, 1)},
         [](Entity& e) { entity_props(e).lineweight = LineWeight::value(5); },
         "props.lineweight: line weight must lie in 0..2.11 mm"},
        {"line pattern scale 0", Entity{new_circle({0, 0, 0}, 1)},
         [](Entity& e) { entity_props(e).linetype_scale = 0; },
         "props.linetype_scale: must be greater than 0"},
        {"vertex of a polyline", Entity{new_polyline({{0, 0, 0}, {1, 1, 0}}, false)},
         [&](Entity& e) { entity_get<Polyline>(e).vertices[1].x = nan; },
         "vertices[1].x: not a finite number"},
        {"linetype the table lacks", Entity{new_circle({0, 0, 0}, 1)},
         [](Entity& e) { entity_props(e).set_linetype_name("NO_SUCH"); },
         "linetype: not in the drawing"},
        {"unknown layer", Entity{new_circle({0, 0, 0}, 1)},
         [](Entity& e) { entity_props(e).layer = LayerId::random(); }, "layer: not in the drawing"},
    };
    for (Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The layer is set before the edit runs; the other way round, the unknown-layer case would
        // have its random id overwritten and pass as sound.
        Entity e = on_layer_zero(doc, t.entity);
        t.edit(e);
        const auto error = entity_value_error(doc, e);
        if (t.want) {
            // Wrapping the expected text in an optional compares it by content and makes a missing
            // error a plain mismatch.
            EXPECT_EQ(error, std::optional<std::string>(t.want));
        } else {
            EXPECT_EQ(error, std::nullopt);
        }
    }
}

TEST(EntityValueCheck, FaultsTheRecordAlreadyHadAreNotTheEdits) {
    const Document doc = new_document();
    Entity read = on_layer_zero(doc, Entity{new_circle({0, 0, 0}, 1)});
    entity_get<Circle>(read).radius = 0;  // as a file may hold it
    Entity recoloured = read;
    entity_props(recoloured).color = Color::aci(3);
    // A radius of 0 is a fault, but `read` has it too. The only difference is the colour, and
    // index 3 lies within 1..255, so nothing is left to report.
    EXPECT_EQ(entity_value_error(doc, recoloured, &read), std::nullopt);
    // Made from the recoloured record, so the radius is still 0. The answer must pass over that
    // older fault and name the centre.
    Entity broken = recoloured;
    entity_get<Circle>(broken).center.x = std::numeric_limits<double>::infinity();
    EXPECT_EQ(entity_value_error(doc, broken, &read),
              std::optional<std::string>("center.x: not a finite number"));
}
