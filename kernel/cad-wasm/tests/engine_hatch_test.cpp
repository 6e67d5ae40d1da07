// HATCH, BOUNDARY and HATCHEDIT driven through the engine as the page drives them: what each
// adds or changes, what each answers, undo and redo, and the pattern lines of a saved hatch
// against those Debian's ezdxf draws from the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../support/test_temp_dir.h"
#include "cad/core/entity_erase.h"
#include "cad/core/entity_store.h"
#include "cad/edit/transform.h"
#include "cad/geom/hatch_pattern.h"
#include "cad/wasm/cad_engine.h"
#include "engine_fixture.h"

using namespace engine_test;

namespace {

Polyline rect(double x0, double y0, double x1, double y1) {
    return new_polyline({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}, true);
}

std::vector<const Hatch*> hatches(const CadEngine& e) {
    std::vector<const Hatch*> out;
    for (const Entity* ent : collect_entities_in_order(e.document())) {
        if (const auto* h = entity_if<Hatch>(ent)) out.push_back(h);
    }
    return out;
}

json run(CadEngine& e, const std::string& command, const std::vector<std::string>& texts) {
    json r = j(e.commands().begin_command(command));
    for (const std::string& t : texts) r = j(e.commands().enter_text(t));
    return r;
}

struct Nested {
    CadEngine e;
    EntityId outer, inner;
    Nested() {
        outer = add(e, rect(0, 0, 10, 10));
        inner = add(e, rect(4, 4, 6, 6));
    }
};

}  // namespace

TEST(EngineHatch, PickedPointFillsAroundIslandsAndUndoRemovesIt) {
    Nested s;
    run(s.e, "HATCH", {});
    const json r = j(s.e.commands().click(1, 1, false));
    EXPECT_EQ(r["action"], "completed") << r.dump();
    ASSERT_EQ(hatches(s.e).size(), 1u);
    const Hatch& h = *hatches(s.e)[0];
    EXPECT_EQ(h.pattern_name, "SOLID");
    EXPECT_EQ(h.boundaries.size(), 2u);
    EXPECT_TRUE(h.associative);
    EXPECT_EQ(h.boundary_refs, (std::vector<EntityId>{s.outer, s.inner}));
    EXPECT_EQ(j(s.e.commands().command_state())["status"], "idle");
    EXPECT_EQ(j(s.e.history().undo())["status"], "ok");
    EXPECT_TRUE(hatches(s.e).empty());
    EXPECT_EQ(j(s.e.history().redo())["status"], "ok");
    EXPECT_EQ(hatches(s.e).size(), 1u);
}

TEST(EngineHatch, OptionsSetPatternScaleAngleDoubleAndIslands) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::size_t loops, families;
        double scale, angle_deg;
    } cases[] = {
        {"defaults", {}, 2, 0, 1, 0},
        {"islands off", {"I"}, 1, 0, 1, 0},
        {"ANSI31 scaled and turned", {"P", "ansi31", "SC", "2", "A", "30"}, 2, 1, 2, 30},
        {"crossed ANSI31", {"P", "ANSI31", "D"}, 2, 2, 1, 0},
        {"outer style only", {"T", "O"}, 2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Nested s;
        run(s.e, "HATCH", c.texts);
        EXPECT_EQ(j(s.e.commands().click(1, 1, false))["action"], "completed");
        ASSERT_EQ(hatches(s.e).size(), 1u);
        const Hatch& h = *hatches(s.e)[0];
        EXPECT_EQ(h.boundaries.size(), c.loops);
        EXPECT_EQ(h.pattern_defs.size(), c.families);
        EXPECT_DOUBLE_EQ(h.pattern_scale, c.scale);
        EXPECT_NEAR(h.pattern_angle * 180 / M_PI, c.angle_deg, 1e-9);
        if (c.families == 1) {
            const auto& d = h.pattern_defs[0];
            EXPECT_NEAR(std::hypot(d.offset_x, d.offset_y), 0.125 * c.scale, 1e-12);
            EXPECT_NEAR(d.angle * 180 / M_PI, 45 + c.angle_deg, 1e-9);
        }
    }
}

TEST(EngineHatch, RefusalsKeepTheCommandWaiting) {
    CadEngine e;
    add(e, new_line({0, 0, 0}, {10, 0, 0}));
    add(e, new_line({10, 0, 0}, {10, 10, 0}));
    add(e, new_line({10, 10, 0}, {0, 10, 0}));
    add(e, new_line({0, 10, 0}, {0, 0.5, 0}));  // a gap at the last corner
    run(e, "HATCH", {});
    json r = j(e.commands().click(5, 5, false));
    EXPECT_EQ(r["status"], "error");
    EXPECT_EQ(r["message"], "未找到闭合边界，请先绘制闭合线段环");
    EXPECT_EQ(j(e.commands().command_state())["status"], "active");
    e.commands().cancel_command();

    // A scale that would need millions of lines is refused before anything is cut.
    CadEngine big;
    add(big, rect(0, 0, 1000, 1000));
    r = run(big, "HATCH", {"P", "ANSI31", "SC", "0.00001"});
    r = j(big.commands().click(1, 1, false));
    EXPECT_EQ(r["status"], "error");
    EXPECT_NE(r["message"].get<std::string>().find("图案比例过小"), std::string::npos);
    EXPECT_TRUE(hatches(big).empty());
    EXPECT_EQ(j(big.commands().command_state())["status"], "active");
    EXPECT_EQ(j(big.commands().enter_text("P"))["status"], "ok");
    EXPECT_EQ(j(big.commands().enter_text("NOPE"))["status"], "error");
}

TEST(EngineHatch, SelectedObjectsBoundTheFill) {
    CadEngine e;
    const EntityId circle = add(e, new_circle({0, 0, 0}, 10));
    add(e, new_circle({0, 0, 0}, 4));
    run(e, "HATCH", {"S"});
    j(e.commands().click(10, 0, false));
    j(e.commands().click(4, 0, false));
    const json r = j(e.commands().enter_text(""));
    EXPECT_EQ(r["action"], "completed") << r.dump();
    ASSERT_EQ(hatches(e).size(), 1u);
    EXPECT_EQ(hatches(e)[0]->boundaries.size(), 2u);
    EXPECT_EQ(hatches(e)[0]->boundary_refs.front(), circle);
}

TEST(EngineHatch, BoundaryDrawsClosedPolylinesUntilEnter) {
    Nested s;
    run(s.e, "BOUNDARY", {});
    json r = j(s.e.commands().click(5, 5, false));
    EXPECT_EQ(r["action"], "completed") << r.dump();
    r = j(s.e.commands().click(50, 50, false));
    EXPECT_EQ(r["message"], "未找到边界");
    r = j(s.e.commands().click(1, 1, false));
    j(s.e.commands().enter_text(""));
    EXPECT_EQ(j(s.e.commands().command_state())["status"], "idle");
    std::vector<const Polyline*> polylines;
    for (const Entity* ent : collect_entities_in_order(s.e.document())) {
        if (const auto* p = entity_if<Polyline>(ent)) polylines.push_back(p);
    }
    // Inside the small square: its outline; in the band: the outer square and the island.
    ASSERT_EQ(polylines.size(), 5u);
    EXPECT_TRUE(polylines[2]->closed);
    EXPECT_EQ(polylines[2]->vertices.size(), 4u);
    EXPECT_EQ(polylines[3]->vertices.size(), 4u);
    EXPECT_EQ(polylines[3]->vertices[0].x, 0.0);
    EXPECT_TRUE(polylines[4]->closed);
    for (const auto& v : polylines[4]->vertices) EXPECT_TRUE(v.x == 4 || v.x == 6);

    // With island detection off only the outline around the region is drawn.
    run(s.e, "BOUNDARY", {});
    EXPECT_EQ(j(s.e.commands().enter_text("I"))["message"], "岛检测 = 关");
    j(s.e.commands().click(1, 1, false));
    j(s.e.commands().enter_text(""));
    std::size_t count = 0;
    for (const Entity* ent : collect_entities_in_order(s.e.document()))
        count += entity_is<Polyline>(*ent);
    EXPECT_EQ(count, 6u);
}

TEST(EngineHatch, HatcheditChangesTheHatchAndUndoNeverDeletesIt) {
    Nested s;
    run(s.e, "HATCH", {"P", "ANSI31"});
    j(s.e.commands().click(1, 1, false));
    const Hatch before = *hatches(s.e)[0];
    run(s.e, "HATCHEDIT", {});
    EXPECT_EQ(j(s.e.commands().click(1, 1, false))["status"], "ok");
    j(s.e.commands().enter_text("S"));
    EXPECT_EQ(j(s.e.commands().enter_text("0"))["message"], "比例必须为正");
    j(s.e.commands().enter_text("4"));
    j(s.e.commands().enter_text("G"));
    j(s.e.commands().enter_text("90"));
    j(s.e.commands().enter_text("I"));
    EXPECT_EQ(j(s.e.commands().enter_text("I"))["message"], "无额外岛可删");
    EXPECT_EQ(j(s.e.commands().enter_text("Q"))["message"], "未知选项");
    j(s.e.commands().enter_text(""));
    EXPECT_EQ(j(s.e.commands().command_state())["status"], "idle");
    ASSERT_EQ(hatches(s.e).size(), 1u);
    const Hatch& h = *hatches(s.e)[0];
    EXPECT_DOUBLE_EQ(h.pattern_scale, 4);
    EXPECT_NEAR(h.pattern_angle, M_PI / 2, 1e-12);
    EXPECT_EQ(h.boundaries.size(), 1u);
    EXPECT_NEAR(std::hypot(h.pattern_defs[0].offset_x, h.pattern_defs[0].offset_y), 0.5, 1e-12);
    // Undo steps back through the changes; the hatch stays throughout and ends as it was made.
    for (int i = 0; i < 8 && !(*hatches(s.e)[0] == before); ++i) {
        EXPECT_EQ(j(s.e.history().undo())["status"], "ok");
        ASSERT_EQ(hatches(s.e).size(), 1u);
    }
    EXPECT_EQ(*hatches(s.e)[0], before);
}

TEST(EngineHatch, PatternLinesMatchEzdxfAfterARoundTrip) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
    } cases[] = {
        {"ANSI31", {"P", "ANSI31", "SC", "4"}},
        {"ANSI31 turned", {"P", "ANSI31", "SC", "3", "A", "20"}},
        {"ANSI37", {"P", "ANSI37", "SC", "5"}},
        {"NET", {"P", "NET", "SC", "6"}},
        {"NET turned", {"P", "NET", "SC", "7", "A", "30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CadEngine e;
        add(e, rect(0.3, 0.2, 10.3, 8.2));
        add(e, new_circle({5, 4, 0}, 2));
        run(e, "HATCH", c.texts);
        ASSERT_EQ(j(e.commands().click(1, 1, false))["action"], "completed");
        const std::string path = vexlora_test::temp_path("vexlora_hatch_lines.dxf");
        std::ofstream(path, std::ios::binary) << e.files().save_dxf_to_string();
        const std::string cmd = "/usr/bin/python3 " VEXLORA_SOURCE_DIR
                                "/kernel/cad-wasm/tests/ezdxf_hatch_lines.py '" +
                                path + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        std::string out;
        std::array<char, 4096> buf{};
        while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe.get()))
            out.append(buf.data(), n);
        const json theirs = json::parse(out);
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(theirs[0]["paths"], 2);
        // Ours: the hatch read back from the same text.
        CadEngine back;
        ASSERT_EQ(j(back.files().load_dxf(e.files().save_dxf_to_string()))["status"], "ok");
        ASSERT_EQ(hatches(back).size(), 1u);
        const auto ours = cad::geom::hatch_fill_segments(*hatches(back)[0]);
        ASSERT_FALSE(ours.too_dense);
        // Compared as undirected segments, sorted, ends within a small tolerance.
        using Seg = std::array<double, 4>;
        // Ends are ordered by their rounded coordinates, so that a vertical piece whose x
        // differs in the last bits between the two cutters is not turned round.
        auto norm = [](Seg s) {
            auto r = [](double v) { return std::round(v * 1e6); };
            if (std::make_pair(r(s[0]), r(s[1])) > std::make_pair(r(s[2]), r(s[3])))
                s = {s[2], s[3], s[0], s[1]};
            return s;
        };
        // Pieces of a line grazing the circle are left out on both sides: ezdxf cuts the true
        // arcs the file holds, ours the steps it reads them in, and the two settle such touching
        // lines differently.
        auto keep = [](const Seg& s) {
            const double len = std::hypot(s[2] - s[0], s[3] - s[1]);
            if (len <= 0.05) return false;
            const double centre =
                std::fabs((s[2] - s[0]) * (4 - s[1]) - (s[3] - s[1]) * (5 - s[0])) / len;
            return std::fabs(centre - 2) > 0.05;
        };
        std::vector<Seg> a, b;
        for (const auto& s : ours.pieces) a.push_back(norm({s.a.x, s.a.y, s.b.x, s.b.y}));
        for (const auto& l : theirs[0]["lines"])
            b.push_back(norm(
                {l[0].get<double>(), l[1].get<double>(), l[2].get<double>(), l[3].get<double>()}));
        std::erase_if(a, [&](const Seg& s) { return !keep(s); });
        std::erase_if(b, [&](const Seg& s) { return !keep(s); });
        auto key = [](const Seg& s) {
            return std::make_tuple(std::round(s[1] * 1e4), std::round(s[0] * 1e4));
        };
        std::sort(a.begin(), a.end(), [&](const Seg& x, const Seg& y) { return key(x) < key(y); });
        std::sort(b.begin(), b.end(), [&](const Seg& x, const Seg& y) { return key(x) < key(y); });
        ASSERT_GT(a.size(), 10u);
        ASSERT_EQ(a.size(), b.size());
        // The island is saved as its circle's arcs, which each reader flattens in its own
        // steps: a line meeting the circle at a slant ends further along itself the flatter it
        // meets it. So an end on the circle is checked to lie on the circle (within the steps'
        // sag) and on the same pattern line; ends on the straight outline match exactly.
        auto on_circle = [](double x, double y) {
            return std::fabs(std::hypot(x - 5, y - 4) - 2) < 0.01;
        };
        for (std::size_t i = 0; i < a.size(); ++i) {
            const Seg& p = a[i];
            const double len = std::hypot(p[2] - p[0], p[3] - p[1]);
            for (int end = 0; end < 4; end += 2) {
                if (!on_circle(p[end], p[end + 1])) {
                    EXPECT_NEAR(p[end], b[i][end], 1e-6) << "segment " << i;
                    EXPECT_NEAR(p[end + 1], b[i][end + 1], 1e-6) << "segment " << i;
                    continue;
                }
                EXPECT_TRUE(on_circle(b[i][end], b[i][end + 1])) << "segment " << i;
                const double off =
                    ((p[2] - p[0]) * (b[i][end + 1] - p[1]) - (p[3] - p[1]) * (b[i][end] - p[0])) /
                    len;
                EXPECT_NEAR(off, 0.0, 1e-6) << "segment " << i << " is on another line";
            }
        }
    }
}

TEST(EngineHatch, AssociativeHatchFollowsItsBoundaryInTheSameUndoStep) {
    CadEngine e;
    const EntityId outer = add(e, rect(0, 0, 10, 10));
    run(e, "HATCH", {});
    j(e.commands().click(1, 1, false));
    ASSERT_EQ(hatches(e).size(), 1u);
    const Hatch before = *hatches(e)[0];

    // The outline grows: the hatch grows with it, and one undo takes both back.
    e.history().edit(
        [&](Document& doc) { return replace_entity(doc, outer, Entity{rect(0, 0, 20, 10)}); });
    double maxx = 0;
    for (const auto& p : hatches(e)[0]->boundaries[0]) maxx = std::max(maxx, p.x);
    EXPECT_DOUBLE_EQ(maxx, 20);
    EXPECT_TRUE(hatches(e)[0]->associative);
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(*hatches(e)[0], before);

    // A boundary made of lines is searched again around a point inside the old region.
    CadEngine lines;
    add(lines, new_line({0, 0, 0}, {10, 0, 0}));
    const EntityId right = add(lines, new_line({10, 0, 0}, {10, 10, 0}));
    add(lines, new_line({10, 10, 0}, {0, 10, 0}));
    add(lines, new_line({0, 10, 0}, {0, 0, 0}));
    const EntityId cut = add(lines, new_line({-5, 5, 0}, {30, 5, 0}));  // halves the square
    run(lines, "HATCH", {});
    j(lines.commands().click(5, 2, false));
    ASSERT_EQ(hatches(lines).size(), 1u);
    auto area = [](const Hatch& h) {
        double s = 0;
        const auto& l = h.boundaries[0];
        for (std::size_t i = 0; i < l.size(); ++i) {
            const auto& a = l[i];
            const auto& b = l[(i + 1) % l.size()];
            s += a.x * b.y - b.x * a.y;
        }
        return std::abs(s) / 2;
    };
    EXPECT_NEAR(area(*hatches(lines)[0]), 50, 1e-9);
    lines.history().edit([&](Document& doc) {
        return replace_entity(doc, cut, Entity{new_line({-5, 7, 0}, {30, 7, 0})});
    });
    EXPECT_TRUE(hatches(lines)[0]->associative);
    EXPECT_NEAR(area(*hatches(lines)[0]), 70, 1e-9);
    lines.history().edit([&](Document& doc) {
        return replace_entity(doc, right, Entity{new_line({20, 0, 0}, {20, 10, 0})});
    });
    // The old right side is gone: the region no longer closes and the hatch lets go.
    EXPECT_FALSE(hatches(lines)[0]->associative);

    // Erasing the boundary keeps the hatch, no longer associative.
    lines.history().edit([&](Document& doc) { return erase_entity(doc, right).index() == 0; });
    ASSERT_EQ(hatches(lines).size(), 1u);
}

// The check for hatches to follow looks only at the hatches the store lists: a hatch made,
// undone, redone, turned into another kind and back after that list was first made must follow
// its boundary exactly when it is an associative hatch at the time of the edit.
TEST(EngineHatch, HatchesMadeOrChangedAfterEarlierEditsStillFollow) {
    CadEngine e;
    const EntityId outer = add(e, rect(0, 0, 10, 10));
    int width = 10;
    auto grow = [&] {
        width += 2;
        e.history().edit([&](Document& doc) {
            return replace_entity(doc, outer, Entity{rect(0, 0, width, 10)}).has_value();
        });
    };
    auto hatch_width = [&] {
        double maxx = 0;
        for (const auto& p : hatches(e).at(0)->boundaries.at(0)) maxx = std::max(maxx, p.x);
        return maxx;
    };
    grow();  // an edit before any hatch exists
    run(e, "HATCH", {});
    j(e.commands().click(1, 1, false));
    ASSERT_EQ(hatches(e).size(), 1u);
    grow();
    EXPECT_DOUBLE_EQ(hatch_width(), width);

    // Taken back and brought back by undo and redo.
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_TRUE(hatches(e).empty());
    grow();  // drops the redo history: make the hatch again
    run(e, "HATCH", {});
    j(e.commands().click(1, 1, false));
    EXPECT_EQ(j(e.history().undo())["status"], "ok");
    EXPECT_EQ(j(e.history().redo())["status"], "ok");
    ASSERT_EQ(hatches(e).size(), 1u);
    grow();
    EXPECT_DOUBLE_EQ(hatch_width(), width);

    // Replaced by a line, the record follows nothing; made a hatch again, it follows once more.
    const EntityId id = hatches(e)[0]->props.id;
    const Hatch kept = *hatches(e)[0];
    e.history().edit([&](Document& doc) {
        return replace_entity(doc, id, Entity{new_line({0, 0, 0}, {1, 1, 0})}).has_value();
    });
    grow();
    EXPECT_TRUE(hatches(e).empty());
    e.history().edit(
        [&](Document& doc) { return replace_entity(doc, id, Entity{kept}).has_value(); });
    grow();
    ASSERT_EQ(hatches(e).size(), 1u);
    EXPECT_DOUBLE_EQ(hatch_width(), width);
    EXPECT_EQ(j(e.history().undo())["status"], "ok");  // the follow is one step with the edit
    EXPECT_EQ(*hatches(e).at(0), kept);
}

namespace {

// The boundary paths of the first HATCH of a saved text: each path's pairs from its flags (92)
// up to its source count (97).
std::vector<std::vector<std::pair<int, std::string>>> hatch_paths(const std::string& dxf) {
    std::vector<std::pair<int, std::string>> pairs;
    std::size_t at = 0;
    auto line = [&]() {
        const std::size_t end = dxf.find('\n', at);
        std::string s = dxf.substr(at, end - at);
        at = end == std::string::npos ? dxf.size() : end + 1;
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
        return s;
    };
    while (at < dxf.size()) {
        const int code = std::stoi(line());
        pairs.emplace_back(code, line());
    }
    std::vector<std::vector<std::pair<int, std::string>>> paths;
    bool in_hatch = false, in_path = false;
    for (const auto& [code, value] : pairs) {
        if (code == 0) {
            if (in_hatch) break;
            in_hatch = value == "HATCH";
        }
        if (!in_hatch) continue;
        if (code == 92) {
            paths.emplace_back();
            in_path = true;
        } else if (code == 97) {
            in_path = false;
        } else if (in_path) {
            paths.back().emplace_back(code, value);
        }
    }
    return paths;
}

std::vector<double> bulges_of(const std::vector<std::pair<int, std::string>>& path) {
    std::vector<double> out;
    for (const auto& [code, value] : path)
        if (code == 42) out.push_back(std::stod(value));
    return out;
}

}  // namespace

// A hatch picked inside a shape with round edges is saved with those edges as arcs (polyline
// paths with bulges), not as the straight steps it is filled by; BOUNDARY draws them the same.
TEST(EngineHatch, PickedBoundaryKeepsItsArcsInTheFile) {
    CadEngine e;
    // A square whose right side bulges out into a half circle, round a circle island.
    Polyline d = rect(0, 0, 10, 10);
    d.bulges = {0.0, 1.0, 0.0, 0.0};
    add(e, d);
    add(e, new_circle({4, 5, 0}, 2));
    run(e, "HATCH", {});
    ASSERT_EQ(j(e.commands().click(1, 1, false))["action"], "completed");
    const std::string saved = e.files().save_dxf_to_string();
    const auto paths = hatch_paths(saved);
    ASSERT_EQ(paths.size(), 2u);
    // The outline: four vertices, one half-circle bulge; the island: two half circles, running
    // the other way round.
    std::vector<double> outline = bulges_of(paths[0]);
    ASSERT_EQ(outline.size(), 4u);
    std::sort(outline.begin(), outline.end());
    EXPECT_NEAR(outline[3], 1.0, 1e-9);
    EXPECT_EQ(outline[0], 0.0);
    const std::vector<double> island = bulges_of(paths[1]);
    ASSERT_EQ(island.size(), 2u);
    for (double b : island) EXPECT_NEAR(std::fabs(b), 1.0, 1e-9);
    EXPECT_LT(island[0] * outline[3], 0.0) << "the island runs the other way";

    // Read back, its paths are saved as they were read.
    CadEngine back;
    ASSERT_EQ(j(back.files().load_dxf(saved))["status"], "ok");
    EXPECT_EQ(hatch_paths(back.files().save_dxf_to_string()), paths);
    // Moved, its arcs move with it (the moves, turns and mirrors are checked by ezdxf below).
    const EntityId hatch = entity_props(*hatches(e)[0]).id;
    ASSERT_EQ(
        j(e.modify().modify_move(json::array({hatch.to_string()}).dump(), 0, 0, 1, 0))["count"], 1);
    const auto moved = hatch_paths(e.files().save_dxf_to_string());
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(bulges_of(moved[0]), bulges_of(paths[0]));

    // BOUNDARY: the band between the outline and the island.
    CadEngine b;
    add(b, d);
    add(b, new_circle({4, 5, 0}, 2));
    run(b, "BOUNDARY", {});
    ASSERT_EQ(j(b.commands().click(1, 1, false))["action"], "completed");
    std::vector<const Polyline*> drawn;
    for (const Entity* ent : collect_entities_in_order(b.document())) {
        if (const auto* p = entity_if<Polyline>(ent)) drawn.push_back(p);
    }
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1]->vertices.size(), 4u);
    EXPECT_EQ(drawn[2]->vertices.size(), 2u);
    ASSERT_EQ(drawn[2]->bulges.size(), 2u);
    EXPECT_NEAR(std::fabs(drawn[2]->bulges[0]), 1.0, 1e-9);
}

// The hatch picked inside the bulged square round a circle, then moved, turned, scaled or
// mirrored (in place or as a copy): the save still writes its round edges as arcs where the edit
// took them, as ezdxf reads them: the island's vertices on the mapped circle, the outline's
// half circle bulging out through the mapped point (15, 5), not into the square.
TEST(EngineHatch, ArcsOfAPickedBoundarySurviveMovesTurnsScalesAndMirrors) {
    struct Map {
        double a, b, c, d, tx, ty;  // p -> (a·x + b·y + tx, c·x + d·y + ty)
        Point3D operator()(double x, double y) const {
            return {a * x + b * y + tx, c * x + d * y + ty, 0.0};
        }
    };
    struct Case {
        const char* what;
        std::function<json(CadEngine&, const std::string&)> edit;
        Map map;
        // Where the outline's half circle bulges out to, when not at the mapped (15, 5).
        std::optional<Point3D> tip = std::nullopt;
    };
    // A drag of the hatch's one grip, its centre (7.5, 5), in the mode cycled to `mode` times.
    const auto grip = [](int mode, double x, double y) {
        return [=](CadEngine& e, const std::string& ids) {
            e.selection().grips_for(json::parse(ids)[0].get<std::string>());
            e.selection().grip_select(0);
            for (int k = 0; k < mode; ++k) e.selection().grip_cycle_mode();
            return j(e.selection().grip_edit_drag(x, y));
        };
    };
    const std::vector<Case> cases = {
        {"grip stretch", grip(0, 10.5, 3), {1, 0, 0, 1, 3, -2}},
        {"grip move", grip(1, 4.5, 5), {1, 0, 0, 1, -3, 0}},
        {"grip rotate", grip(2, 7.5, 6), {0, -1, 1, 0, 12.5, -2.5}},
        {"grip scale", grip(3, 9.5, 5), {2, 0, 0, 2, -7.5, -5}},
        {"grip mirror", grip(4, 7.5, 9), {-1, 0, 0, 1, 15, 0}},
        // The window takes the outline's right side whole: both ends of its half circle move,
        // and it stays a half circle; the island lies outside and stays.
        {"stretch",
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_stretch(ids, 9, -1, 16, 11, 3, 0));
         },
         {1, 0, 0, 1, 0, 0},
         Point3D{18, 5, 0}},
        {"move",
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_move(ids, 0, 0, 3, -2));
         },
         {1, 0, 0, 1, 3, -2}},
        {"copy",
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_copy(ids, 0, 0, 20, 0));
         },
         {1, 0, 0, 1, 20, 0}},
        {"rotate",
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_rotate(ids, 0, 0, 90));
         },
         {0, -1, 1, 0, 0, 0}},
        {"scale",
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_scale(ids, 1, 1, 2));
         },
         {2, 0, 0, 2, -1, -1}},
        {"mirror",
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_mirror(ids, 0, 0, 0, 1, false));
         },
         {-1, 0, 0, 1, 0, 0}},
        {"mirrored copy",
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_mirror(ids, 0, -1, 1, -1, true));
         },
         {1, 0, 0, -1, 0, -2}},
        // The hatch follows its boundary objects, found again from them after they were turned
        // in one edit.
        {"boundary turned",
         [](CadEngine& e, const std::string&) {
             const std::vector<EntityId> refs = hatches(e)[0]->boundary_refs;
             e.history().edit([&](Document& doc) {
                 for (const EntityId& id : refs) {
                     Entity turned = *get_entity(doc, id);
                     cad::edit::transform_record(
                         turned, cad::edit::PlaneMap::rotation({0, 0}, std::numbers::pi / 2));
                     replace_entity(doc, id, std::move(turned));
                 }
                 return true;
             });
             return json{{"status", "ok"}};
         },
         {0, -1, 1, 0, 0, 0}},
    };
    const std::string script = R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = []
for h in doc.modelspace().query("HATCH"):
    paths = []
    for p in h.paths:
        if p.type != ezdxf.entities.boundary_paths.BoundaryPathType.POLYLINE:
            paths.append(None)
            continue
        paths.append([[v[0], v[1], v[2]] for v in p.vertices])
    out.append(paths)
print(json.dumps({"hatches": out, "errors": len(doc.audit().errors)}))
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CadEngine e;
        Polyline d = rect(0, 0, 10, 10);
        d.bulges = {0.0, 1.0, 0.0, 0.0};
        add(e, d);
        add(e, new_circle({4, 5, 0}, 2));
        run(e, "HATCH", {});
        ASSERT_EQ(j(e.commands().click(1, 1, false))["action"], "completed");
        const EntityId hatch = entity_props(*hatches(e)[0]).id;
        EXPECT_EQ(c.edit(e, json::array({hatch.to_string()}).dump())["status"], "ok");

        const std::string path = vexlora_test::temp_path("vexlora_hatch_arcs.dxf");
        std::ofstream(path, std::ios::binary) << e.files().save_dxf_to_string();
        const std::string cmd = "/usr/bin/python3 -c '" + script + "' '" + path + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        std::string out;
        std::array<char, 4096> buf{};
        while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe.get()))
            out.append(buf.data(), n);
        const json theirs = json::parse(out);
        EXPECT_EQ(theirs["errors"], 0);
        // The edited hatch is the last one (a copy follows its source).
        const json& paths = theirs["hatches"].back();
        ASSERT_EQ(paths.size(), 2u);
        ASSERT_FALSE(paths[0].is_null());
        ASSERT_FALSE(paths[1].is_null());
        const Point3D centre = c.map(4, 5), bulge_tip = c.tip.value_or(c.map(15, 5));
        const double k = std::hypot(c.map.a, c.map.c);
        ASSERT_EQ(paths[1].size(), 2u) << "the island: two half circles";
        for (const json& v : paths[1]) {
            EXPECT_NEAR(std::hypot(v[0].get<double>() - centre.x, v[1].get<double>() - centre.y),
                        2 * k, 1e-9);
            EXPECT_NEAR(std::fabs(v[2].get<double>()), 1.0, 1e-9);
        }
        // The outline's bulged side: its arc's middle point, found from the bulge.
        const json& outline = paths[0];
        ASSERT_EQ(outline.size(), 4u);
        int arcs = 0;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const double bulge = outline[i][2].get<double>();
            if (bulge == 0.0) continue;
            ++arcs;
            const json& a = outline[i];
            const json& b = outline[(i + 1) % outline.size()];
            const double ax = a[0].get<double>(), ay = a[1].get<double>();
            const double bx = b[0].get<double>(), by = b[1].get<double>();
            const double chord = std::hypot(bx - ax, by - ay);
            // Middle of the chord, moved by the sagitta to the right of a -> b for a positive
            // bulge.
            const double mx = (ax + bx) / 2 + bulge * chord / 2 * (by - ay) / chord;
            const double my = (ay + by) / 2 - bulge * chord / 2 * (bx - ax) / chord;
            EXPECT_NEAR(mx, bulge_tip.x, 1e-9);
            EXPECT_NEAR(my, bulge_tip.y, 1e-9);
        }
        EXPECT_EQ(arcs, 1);
    }
}

namespace {

// A file's HATCH of one edge path, its pairs after the path's flags given as text.
std::string edge_hatch_dxf(const std::string& edges) {
    return "0\nSECTION\n2\nENTITIES\n0\nHATCH\n8\n0\n10\n0\n20\n0\n30\n0\n210\n0\n220\n0\n230\n1\n"
           "2\nSOLID\n70\n1\n71\n0\n91\n1\n92\n1\n" +
           edges + "97\n0\n75\n0\n76\n1\n98\n0\n0\nENDSEC\n0\nEOF\n";
}

// The edges of the first hatch's first path as ezdxf reads the file: per edge its type, and for
// arcs the centre, radius or major axis and ratio, and the points at its start, middle and end.
json ezdxf_edges(const std::string& dxf) {
    const std::string script = R"(
import sys, json, math, ezdxf
doc = ezdxf.readfile(sys.argv[1])
h = doc.modelspace().query("HATCH")[0]
out = []
p = h.paths[0]
for e in getattr(p, "edges", []):
    kind = type(e).__name__
    if kind == "LineEdge":
        out.append({"type": kind})
        continue
    if kind == "ArcEdge":
        m, ratio = (e.radius, 0.0), 1.0
    elif kind == "EllipseEdge":
        m, ratio = (e.major_axis[0], e.major_axis[1]), e.ratio
    else:
        out.append({"type": kind})
        continue
    s, t = math.radians(e.start_angle), math.radians(e.end_angle)
    while t <= s:
        t += 2 * math.pi
    n = (-m[1] * ratio, m[0] * ratio)
    sign = 1 if e.ccw else -1
    def at(a):
        a = sign * a
        return [e.center[0] + m[0] * math.cos(a) + n[0] * math.sin(a), e.center[1] + m[1] * math.cos(a) + n[1] * math.sin(a)]
    out.append({"type": kind, "center": [e.center[0], e.center[1]], "m": list(m), "ratio": ratio,
                "points": [at(s), at((s + t) / 2), at(t)]})
print(json.dumps({"type": type(p).__name__, "edges": out, "errors": len(doc.audit().errors)}))
)";
    const std::string path = vexlora_test::temp_path("vexlora_hatch_edges.dxf");
    std::ofstream(path, std::ios::binary) << dxf;
    const std::string cmd = "/usr/bin/python3 -c '" + script + "' '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buf{};
    while (pipe && fread(buf.data(), 1, 1, pipe.get()) == 1) out.push_back(buf[0]);
    return json::parse(out, nullptr, false);
}

}  // namespace

// A hatch read with arc edges keeps them through STRETCH where the stretch keeps them (both ends
// moved: the arc moves; one end moved: an arc through the other end with the same turn) and
// through a mirror of an elliptic edge that has no sense flag, as ezdxf reads the save.
TEST(EngineHatch, ArcEdgesSurviveStretchAndMirror) {
    // A square's right side bulged into a half circle round (10, 5), counter-clockwise.
    const std::string rounded = edge_hatch_dxf(
        "93\n4\n72\n1\n10\n0\n20\n0\n11\n10\n21\n0\n"
        "72\n2\n10\n10\n20\n5\n40\n5\n50\n-90\n51\n90\n73\n1\n"
        "72\n1\n10\n10\n20\n10\n11\n0\n21\n10\n72\n1\n10\n0\n20\n10\n11\n0\n21\n0\n");
    // A quarter ellipse, 4 by 2 round the origin, written without a sense flag, closed by lines.
    const std::string quarter = edge_hatch_dxf(
        "93\n3\n72\n3\n10\n0\n20\n0\n11\n4\n21\n0\n40\n0.5\n50\n0\n51\n90\n"
        "72\n1\n10\n0\n20\n2\n11\n0\n21\n0\n72\n1\n10\n0\n20\n0\n11\n4\n21\n0\n");
    struct Case {
        const char* what;
        const std::string* dxf;
        std::function<json(CadEngine&, const std::string&)> edit;
        const char* arc_type;
        std::vector<double> start_middle_end;  // x, y of the arc's three points, either way round
    };
    const double s2 = std::sqrt(2.0);
    const std::vector<Case> cases = {
        {"both ends stretched",
         &rounded,
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_stretch(ids, 9, -1, 16, 11, 3, 0));
         },
         "ArcEdge",
         {13, 0, 18, 5, 13, 10}},
        // (10, 0) moves to (12, 0): the half circle now runs from there to (10, 10).
        {"one end stretched",
         &rounded,
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_stretch(ids, 9, -1, 11, 1, 2, 0));
         },
         "ArcEdge",
         {12, 0, 11 + 5, 5 + 1, 10, 10}},
        {"elliptic edge mirrored",
         &quarter,
         [](CadEngine& e, const std::string& ids) {
             return j(e.modify().modify_mirror(ids, 0, 0, 0, 1, false));
         },
         "EllipseEdge",
         {-4, 0, -2 * s2, s2, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CadEngine e;
        ASSERT_EQ(j(e.files().load_dxf(*c.dxf))["status"], "ok");
        ASSERT_EQ(hatches(e).size(), 1u);
        const EntityId hatch = entity_props(*hatches(e)[0]).id;
        EXPECT_EQ(c.edit(e, json::array({hatch.to_string()}).dump())["status"], "ok");
        const json theirs = ezdxf_edges(e.files().save_dxf_to_string());
        ASSERT_TRUE(theirs.is_object());
        EXPECT_EQ(theirs["errors"], 0);
        EXPECT_EQ(theirs["type"], "EdgePath") << "saved as a polygon";
        const json* arc = nullptr;
        for (const json& edge : theirs["edges"])
            if (edge["type"] == c.arc_type) arc = &edge;
        ASSERT_NE(arc, nullptr);
        std::vector<double> got;
        for (const json& p : (*arc)["points"]) got.insert(got.end(), {p[0], p[1]});
        // Run either way round: the edges join head to tail whichever way each runs.
        if (std::hypot(got[0] - c.start_middle_end[0], got[1] - c.start_middle_end[1]) > 1e-6)
            std::swap_ranges(got.begin(), got.begin() + 2, got.begin() + 4);
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.start_middle_end[k], 1e-6) << k;
    }
}

// Moving, turning, scaling or mirroring the boundary object through the page's methods or the
// commands takes the hatch along; a hatch in the same selection as its boundary is transformed
// once, with it. Undo puts the hatch back as it was and redo brings the edited one again.
TEST(EngineHatch, HatchFollowsItsBoundaryThroughTransformMethodsAndCommands) {
    using cad::edit::PlaneMap;
    struct Case {
        const char* what;
        std::function<void(CadEngine&, const std::string& ids)> edit;
        PlaneMap map;
        bool keeps_source = false;  // makes mirrored copies, the source staying where it is
    };
    auto command = [](const char* word, std::vector<std::string> inputs) {
        return [word, inputs](CadEngine& e, const std::string& ids) {
            ASSERT_FALSE(j(e.selection().select_by_ids(ids)).empty());
            e.commands().begin_command(word);
            for (const std::string& in : inputs) {
                if (j(e.commands().command_state())["status"] == "idle") break;
                e.commands().enter_text(in);
            }
            EXPECT_EQ(j(e.commands().command_state())["status"], "idle") << word;
        };
    };
    auto method = [](std::function<std::string(CadEngine&, const std::string&)> call) {
        return [call](CadEngine& e, const std::string& ids) {
            const json r = j(call(e, ids));
            EXPECT_EQ(r["status"], "ok") << r.dump();
        };
    };
    const std::vector<Case> cases = {
        {"MOVE", command("MOVE", {"0,0", "3,-2"}), PlaneMap::translation({3, -2})},
        {"ROTATE", command("ROTATE", {"0,0", "90"}),
         PlaneMap::rotation({0, 0}, std::numbers::pi / 2)},
        {"SCALE", command("SCALE", {"1,1", "2"}), *PlaneMap::scaling({1, 1}, 2)},
        {"modify_move", method([](CadEngine& e, const std::string& ids) {
             return e.modify().modify_move(ids, 0, 0, 3, -2);
         }),
         PlaneMap::translation({3, -2})},
        {"modify_rotate", method([](CadEngine& e, const std::string& ids) {
             return e.modify().modify_rotate(ids, 0, 0, 90);
         }),
         PlaneMap::rotation({0, 0}, std::numbers::pi / 2)},
        {"modify_scale", method([](CadEngine& e, const std::string& ids) {
             return e.modify().modify_scale(ids, 1, 1, 2);
         }),
         *PlaneMap::scaling({1, 1}, 2)},
        {"modify_mirror", method([](CadEngine& e, const std::string& ids) {
             return e.modify().modify_mirror(ids, 0, 0, 0, 1, false);
         }),
         *PlaneMap::mirroring({0, 0}, {0, 1})},
        {"MIRROR", command("MIRROR", {"0,0", "0,1"}), *PlaneMap::mirroring({0, 0}, {0, 1}), true},
    };
    // The loops as sets of points: a hatch found again may start its loops elsewhere or run them
    // the other way round.
    auto points = [](const std::vector<std::vector<Point3D>>& loops) {
        std::vector<std::pair<double, double>> out;
        for (const auto& loop : loops) {
            for (const Point3D& p : loop)
                out.push_back({std::round(p.x * 1e6) / 1e6, std::round(p.y * 1e6) / 1e6});
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    for (const Case& c : cases) {
        for (const bool with_hatch : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (with_hatch ? " boundary and hatch" : " boundary"));
            CadEngine e;
            const EntityId outer = add(e, rect(0, 0, 10, 10));
            const EntityId inner = add(e, rect(4, 4, 6, 6));
            run(e, "HATCH", {});
            ASSERT_EQ(j(e.commands().click(1, 1, false))["action"], "completed");
            ASSERT_EQ(hatches(e).size(), 1u);
            const Hatch before = *hatches(e)[0];
            ASSERT_EQ(before.boundaries.size(), 2u);
            json ids = json::array({outer.to_string(), inner.to_string()});
            if (with_hatch) ids.push_back(before.props.id.to_string());

            c.edit(e, ids.dump());
            // Copies leave the source hatch as it was; a copied hatch is the mirrored one.
            const bool copied = c.keeps_source && with_hatch;
            ASSERT_EQ(hatches(e).size(), copied ? 2u : 1u);
            auto want = before.boundaries;
            if (!c.keeps_source || with_hatch) {
                for (auto& loop : want) {
                    for (Point3D& p : loop) {
                        const Point2D q = c.map.apply({p.x, p.y});
                        p = {q.x, q.y, p.z};
                    }
                }
            }
            const Hatch edited = *hatches(e).back();
            EXPECT_TRUE(edited.associative);
            if (!copied) EXPECT_EQ(edited.boundary_refs, before.boundary_refs);
            EXPECT_EQ(edited.boundaries.size(), 2u);
            EXPECT_EQ(points(edited.boundaries), points(want));
            if (copied) EXPECT_EQ(*hatches(e)[0], before);

            EXPECT_EQ(j(e.history().undo())["status"], "ok");
            ASSERT_EQ(hatches(e).size(), 1u);
            EXPECT_EQ(*hatches(e)[0], before);
            EXPECT_EQ(j(e.history().redo())["status"], "ok");
            ASSERT_EQ(hatches(e).size(), copied ? 2u : 1u);
            EXPECT_EQ(hatches(e).back()->boundaries, edited.boundaries);
        }
    }
}
