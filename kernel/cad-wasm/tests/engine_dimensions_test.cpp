// Dimensions through the engine as the page makes them: the dimension commands driven by clicks
// and typed text, the direct dimension methods, undo of each (an edit undoes to the dimension as
// it was, never deleting it), and the saved file read by Debian's ezdxf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "../../support/test_temp_dir.h"
#include "engine_fixture.h"
#include "engine_inputs.h"

using namespace engine_test;

namespace {

// Both dereferences are unchecked, so the reply must carry the id of an entity that is still in
// the active drawing. A caller that needs the dimension as it was before an edit copies the
// result, as the undo test below does.
const DimensionEntity& dim(const CadEngine& e, const json& reply) {
    return entity_get<DimensionEntity>(
        *get_entity(e.document(), *parse_entity_id(reply["entityId"].get<std::string>())));
}

}  // namespace

// Each case runs one command to its end on an empty drawing, then checks the measured value and
// that a single undo and redo take the dimension away and bring it back.
TEST(EngineDimensions, EveryCommandAddsOneUndoableDimension) {
    struct Case {
        const char* command;
        std::vector<ClickOrText> inputs;
        double measurement;
    };
    // The measurements follow from the clicks. From (0,0) to (30,40) the linear one, placed above
    // at (10,50), gives the horizontal 30, while the aligned one gives sqrt(900 + 1600) = 50. The
    // ordinate one, told Y, gives the point's y of 40. Angles are in radians, so a right angle is
    // pi/2. A quarter arc of radius 20 is 20 * pi/2 = 10 * pi long.
    const Case cases[] = {
        {"DIMLINEAR", {{0, 0}, {30, 40}, {10, 50}}, 30},
        {"DIMALIGNED", {{0, 0}, {30, 40}, {-4, 3}}, 50},
        {"DIMORDINATE", {{30, 40}, {ClickOrText{0, 0, "Y"}}, {45, 40}}, 40},
        {"DIMANGULAR", {{0, 0}, {10, 0}, {0, 10}, {8, 8}}, M_PI / 2},
        {"DIMRADIUS", {{50, 0}, {56, 0}, {60, 6}}, 6},
        {"DIMDIAMETER", {{50, 0}, {56, 0}, {40, -6}}, 12},
        {"DIMARC", {{0, 0}, {20, 0}, {20, 0}, {0, 20}, {16, 16}}, 10 * M_PI},
        {"DIMJOGGED", {{80, 0}, {120, 0}, {90, 10}, {85, 0}, {100, 10}}, 40},
        {"DIMCONTINUE", {{30, 0}, {60, 0}}, 30},
        {"DIMBASELINE", {{0, 0}, {60, 0}}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A fresh engine for each case keeps the entity count and the undo history those of one
        // command alone.
        CadEngine e;
        const json r = drive_inputs(e, c.command, c.inputs);
        ASSERT_EQ(r["action"], "completed") << r.dump();
        EXPECT_NEAR(dim(e, r).actual_measurement, c.measurement, 1e-9);
        EXPECT_EQ(e.drawing().entity_count(), 1u);
        EXPECT_EQ(j(e.history().undo())["status"], "ok");
        EXPECT_EQ(e.drawing().entity_count(), 0u);
        // Nothing left to undo proves that the command filed exactly one step, however many clicks
        // it took.
        EXPECT_FALSE(e.history().can_undo());
        e.history().redo();
        EXPECT_EQ(e.drawing().entity_count(), 1u);
    }
}

// QDIM's whole chain is one step, and the words known to the factory alone start.
TEST(EngineDimensions, QdimChainIsOneStepAndUnlistedWordsStart) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    add(e, new_line({10, 0, 0}, {10, 5, 0}));
    // The first two clicks pick the two lines, RIGHT ends the picking and the last click places
    // the chain.
    const json r = drive_inputs(e, "QDIM", {{5, 1}, {10, 3}, {0, 0, "RIGHT"}, {3, 4}});
    EXPECT_EQ(r["action"], "completed") << r.dump();
    // Two lines plus one dimension for each of them make four; one undo has to take both
    // dimensions back and leave the lines.
    EXPECT_EQ(e.drawing().entity_count(), 4u);
    e.history().undo();
    EXPECT_EQ(e.drawing().entity_count(), 2u);
    for (const char* word : {"DIMOVERRIDE", "3DFACE", "3DMESH"}) {
        EXPECT_EQ(j(e.commands().begin_command(word))["status"], "ok") << word;
        // Cancelled so that the next word starts with no command running.
        e.commands().cancel_command();
    }
}

// Editing a dimension is a change of it: undo brings the old one back instead of erasing it.
TEST(EngineDimensions, EditsUndoToTheDimensionAsItWas) {
    struct Case {
        const char* command;
        std::vector<ClickOrText> inputs;
    };
    // Every edit picks the dimension at (5, 5), the point its line was placed through when it was
    // made below.
    const Case cases[] = {
        {"DIMEDIT", {{0, 0, "M"}, {5, 5}, {20, 20}}},
        {"DIMEDIT", {{0, 0, "N"}, {5, 5}, {0, 0, "<> max"}}},
        {"DIMOVERRIDE", {{5, 5}, {0, 0, "DIMASZ=4"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        CadEngine e;
        const json made = drive_inputs(e, "DIMLINEAR", {{0, 0}, {10, 0}, {5, 5}});
        // A copy, not a reference: the edit changes the stored dimension, and the old value is
        // needed for comparing afterwards.
        const DimensionEntity before = dim(e, made);
        const json r = drive_inputs(e, c.command, c.inputs);
        EXPECT_EQ(r["action"], "completed") << r.dump();
        // The id from the making reply is used again, so the edit must keep the entity's id and
        // not replace it with a new entity.
        EXPECT_NE(dim(e, made), before);
        e.history().undo();
        // This has to stop the test on failure, because dim() would dereference a null pointer if
        // the undo had erased the dimension.
        ASSERT_EQ(e.drawing().entity_count(), 1u);
        EXPECT_EQ(dim(e, made), before);
        e.history().redo();
        EXPECT_NE(dim(e, made), before);
    }
}

TEST(EngineDimensions, DirectMethods) {
    CadEngine e;
    // The last pair, (1, 7), is where the dimension line goes. It lies above both points, so the
    // horizontal distance is measured.
    json r = j(e.dimensions().dim_linear(0, 0, 3, 4, 1, 7));
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(r["message"], "");
    EXPECT_EQ(dim(e, r).actual_measurement, 3);  // along the horizontal line, not 5
    r = j(e.dimensions().dim_aligned(0, 0, 3, 4, 1, 7));
    EXPECT_EQ(dim(e, r).actual_measurement, 5);
    r = j(e.dimensions().dim_radius(1, 2, 4));
    EXPECT_EQ(dim(e, r).dimension_type, (DimensionType{DimRadial{{1, 2, 0}, 4}}));
    // The circle reaches x = 1 + 4 = 5, so the text at x = 7 stands outside it, level with the
    // centre.
    EXPECT_EQ(dim(e, r).text_position, (Point3D{7, 2, 0}));
    // This method takes a diameter but the dimension keeps a radius: 8 is stored as 4 and measured
    // as 8 again.
    r = j(e.dimensions().dim_diameter(1, 2, 8));
    EXPECT_EQ(dim(e, r).dimension_type, (DimensionType{DimDiametric{{1, 2, 0}, 4}}));
    EXPECT_EQ(dim(e, r).actual_measurement, 8);
    EXPECT_EQ(e.drawing().entity_count(), 4u);
    // Each lies on the current layer (they were made on no layer at all).
    EXPECT_EQ(dim(e, r).props.layer, e.document().layers.get("0")->id);
    // Each direct call is its own undo step, so only the last of the four goes.
    e.history().undo();
    EXPECT_EQ(e.drawing().entity_count(), 3u);

    // A zero radius, a negative diameter and coordinates that are not finite are refused in the
    // reply, not by throwing. All four calls have run before the first reply is looked at.
    for (const std::string& refused :
         {e.dimensions().dim_radius(0, 0, 0), e.dimensions().dim_diameter(0, 0, -1),
          e.dimensions().dim_linear(0, NAN, 1, 1, 2, 2),
          e.dimensions().dim_aligned(0, 0, INFINITY, 1, 2, 2)}) {
        EXPECT_EQ(j(refused)["status"], "error") << refused;
    }
    // The count is still the three left after the undo, so no refused call added anything.
    EXPECT_EQ(e.drawing().entity_count(), 3u);
    (void)e.layers().create_layer("DIMS");
    e.sysvars().set_sysvar("CLAYER", "DIMS");
    r = j(e.dimensions().dim_linear(0, 0, 3, 4, 1, 7));
    EXPECT_EQ(j(e.drawing().entity_json(r["entityId"]))["layer"], "DIMS");
}

// A drawing with every kind made by the commands saves to a file that ezdxf reads strictly,
// audits clean, and in which each dimension keeps its picture block.
TEST(EngineDimensions, SavedDimensionsReadInOtherPrograms) {
    CadEngine e;
    e.sysvars().set_sysvar("DIMSTYLE", "ISO-25");
    drive_inputs(e, "DIMLINEAR", {{0, 0}, {30, 40}, {10, 50}});
    drive_inputs(e, "DIMALIGNED", {{0, 0}, {30, 40}, {-4, 3}});
    drive_inputs(e, "DIMORDINATE", {{30, 40}, {45, 40}});
    drive_inputs(e, "DIMANGULAR", {{0, 0}, {10, 0}, {0, 10}, {8, 8}});
    drive_inputs(e, "DIMRADIUS", {{50, 0}, {56, 0}, {60, 6}});
    drive_inputs(e, "DIMDIAMETER", {{50, 0}, {56, 0}, {40, -6}});
    drive_inputs(e, "DIMARC", {{0, 0}, {20, 0}, {20, 0}, {0, 20}, {16, 16}});
    drive_inputs(e, "DIMJOGGED", {{80, 0}, {120, 0}, {90, 10}, {85, 0}, {100, 10}});
    drive_inputs(e, "DIMCONTINUE", {{30, 0}, {60, 0}});
    drive_inputs(e, "DIMBASELINE", {{0, 0}, {60, 0}});
    drive_inputs(e, "TOLERANCE", {{0, 0, "⊥;0.05;A"}, {70, 70}});
    drive_inputs(e, "MLEADER", {{70, 0}, {80, 10}, {0, 0, "RIGHT"}, {0, 0, "note"}});
    // Ten dimensions, one tolerance and one leader; a command that failed to finish would show
    // here before the file is written.
    ASSERT_EQ(e.drawing().entity_count(), 12u);

    const std::string path = vexlora_test::temp_path("vexlora_engine_dimensions.dxf");
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // Python opens it.
    std::ofstream(path, std::ios::binary) << e.files().save_dxf_to_string();
    // The script exits with 0 only if the audit finds no errors and all ten dimensions have a
    // geometry block holding at least two entities. A file ezdxf cannot read raises an exception,
    // which also ends in a nonzero exit. The leader and tolerance count is only printed.
    const std::string script =
        "import sys, ezdxf\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "errors = doc.audit().errors\n"
        "dims = doc.modelspace().query('DIMENSION ARC_DIMENSION LARGE_RADIAL_DIMENSION')\n"
        "drawn = [d for d in dims if d.get_geometry_block() is not None and "
        "len(d.get_geometry_block()) >= 2]\n"
        "print(len(errors), len(dims), len(drawn), len(doc.modelspace().query('MULTILEADER "
        "TOLERANCE')))\n"
        "sys.exit(0 if not errors and len(dims) == len(drawn) == 10 else 1)\n";
    const std::string script_path = vexlora_test::temp_path("vexlora_engine_dimensions.py");
    std::ofstream(script_path) << script;
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + script_path + "' '" + path + "'").c_str()), 0);
}
