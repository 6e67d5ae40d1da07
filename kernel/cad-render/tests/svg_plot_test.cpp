// The SVG plot read back: elements per kind, paper orientation (drawing y up is paper y down),
// stroke widths in millimetres, dash arrays from linetypes, layout and viewport contents, and an
// outside XML parser accepting what is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "../../support/test_temp_dir.h"
#include "cad/core/change_journal.h"
#include "cad/core/layout.h"
#include "cad/core/new_document.h"
#include "cad/dxf/reader.h"
#include "cad/render/svg_plot.h"
#include "render_fixture.h"

namespace {

using namespace cad::core;
using namespace render_test;
using cad::render::plot_to_svg;

struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
    std::string text;
    double num(const std::string& key) const { return std::stod(attrs.at(key)); }
    bool has(const std::string& key) const { return attrs.count(key) != 0; }
};

std::vector<Element> parse(const std::string& svg) {
    std::vector<Element> out;
    static const std::regex tag(R"(<([a-zA-Z]+)((?:\s+[a-zA-Z0-9:-]+="[^"]*")*)\s*(/?)>)");
    static const std::regex attr(R"re(([a-zA-Z0-9:-]+)="([^"]*)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tag); it != std::sregex_iterator();
         ++it) {
        Element e;
        e.name = (*it)[1];
        const std::string attrs = (*it)[2];
        for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attr);
             a != std::sregex_iterator(); ++a) {
            e.attrs[(*a)[1]] = (*a)[2];
        }
        if (e.name == "text") {
            const auto start = static_cast<std::size_t>(it->position() + it->length());
            e.text = svg.substr(start, svg.find("</text>", start) - start);
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<Element> of_kind(const std::vector<Element>& all, const std::string& name) {
    std::vector<Element> out;
    for (const Element& e : all)
        if (e.name == name) out.push_back(e);
    return out;
}

Document a4_doc() {
    Document doc = new_document();
    PageSetup& p = edit_member<&Document::layouts>(doc).layouts[0].page_setup;
    p.paper_size = PaperSize::of(PaperSize::Kind::A4);
    p.left = p.right = p.top = p.bottom = 10;
    p.plot_centered = true;
    p.plot_to_fit = false;
    p.plot_scale = 1;
    return doc;
}

std::string svg_of(const Document& doc) {
    auto r = plot_to_svg(doc);
    EXPECT_TRUE(r.svg.has_value()) << r.message;
    return r.svg.value_or("");
}

TEST(SvgPlot, PlacesTheDrawingOnThePaperWithYUp) {
    Document doc = a4_doc();
    add(doc, new_line({0, 0, 0}, {100, 50, 0}));
    const std::string svg = svg_of(doc);
    EXPECT_EQ(
        svg.rfind(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\">\n",
            0),
        0u);
    const auto lines = of_kind(parse(svg), "line");
    ASSERT_EQ(lines.size(), 1u) << svg;
    // s = 1, x0 = 10 + (190 - 100) / 2, y0 = 10 + (277 - 50) / 2 from the paper's foot.
    EXPECT_DOUBLE_EQ(lines[0].num("x1"), 55);
    EXPECT_DOUBLE_EQ(lines[0].num("y1"), 297 - 123.5);
    EXPECT_DOUBLE_EQ(lines[0].num("x2"), 155);
    EXPECT_DOUBLE_EQ(lines[0].num("y2"), 297 - 173.5);
    // The higher end in the drawing is the higher one on paper.
    EXPECT_LT(lines[0].num("y2"), lines[0].num("y1"));

    edit_member<&Document::layouts>(doc).layouts[0].page_setup.plot_to_fit = true;
    const auto fit = of_kind(parse(svg_of(doc)), "line");
    EXPECT_NEAR(fit[0].num("x2") - fit[0].num("x1"), 190, 1e-9);  // s = min(277/50, 190/100)

    edit_member<&Document::layouts>(doc).layouts[0].page_setup.orientation = Orientation::Landscape;
    EXPECT_NE(svg_of(doc).find("width=\"297mm\" height=\"210mm\""), std::string::npos);
}

TEST(SvgPlot, RefusesWhatCannotBePlotted) {
    struct Case {
        const char* what;
        std::vector<Entity> entities;
        double margin;
        const char* message;
    };
    Document probe = new_document();
    const std::vector<Case> cases = {
        {"empty drawing", {}, 10, "drawing is empty"},
        {"margins",
         {on0(probe, new_line({0, 0, 0}, {10, 10, 0}))},
         110,
         "page setup error: margins exceed paper size"},
        {"a single point",
         {on0(probe, new_point({3, 3, 0}))},
         10,
         "page setup error: drawing is empty"},
    };
    for (const Case& c : cases) {
        Document doc = a4_doc();
        for (const Entity& e : c.entities) {
            Entity copy = e;
            entity_props(copy).layer = layer0(doc);
            add_entity(doc, copy);
        }
        PageSetup& p = edit_member<&Document::layouts>(doc).layouts[0].page_setup;
        p.left = p.right = c.margin;
        const auto r = plot_to_svg(doc);
        EXPECT_FALSE(r.svg) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
    }
    // One horizontal line has a length to plot even though it has no height.
    Document doc = a4_doc();
    add(doc, new_line({0, 0, 0}, {100, 0, 0}));
    EXPECT_EQ(of_kind(parse(svg_of(doc)), "line").size(), 1u);
}

TEST(SvgPlot, LayersThatDoNotPlotAreLeftOut) {
    Document doc = a4_doc();
    add(doc, new_line({0, 0, 0}, {10, 10, 0}));
    for (const char* name : {"off", "frozen", "noplot"}) {
        Layer l = new_layer(name);
        l.visible = std::string(name) != "off";
        l.frozen = std::string(name) == "frozen";
        l.plottable = std::string(name) != "noplot";
        doc.layers.insert(l);
        Line line = new_line({0, 0, 0}, {5, 5, 0});
        line.props.layer = l.id;
        add_entity(doc, Entity{line});
    }
    Line orphan = new_line({1, 0, 0}, {5, 9, 0});  // a layer id that matches no layer
    add_entity(doc, Entity{orphan});
    EXPECT_EQ(of_kind(parse(svg_of(doc)), "line").size(), 2u);
}

TEST(SvgPlot, StrokeWidthsAreMillimetresAndNeverZero) {
    Document doc = a4_doc();
    const LayerId heavy = add_layer(doc, "heavy");
    doc.layers.get("heavy")->lineweight = 0.3;
    Line own = new_line({0, 0, 0}, {10, 0, 0});
    own.props.layer = layer0(doc);
    own.props.lineweight = LineWeight::value(0.5);
    add_entity(doc, Entity{own});
    Line by_layer = new_line({0, 5, 0}, {10, 5, 0});
    by_layer.props.layer = heavy;
    add_entity(doc, Entity{by_layer});
    add(doc, new_line({0, 10, 0}, {10, 10, 0}));  // layer 0 keeps the default weight

    edit_member<&Document::sys_vars>(doc).set_sysvar_int("LWDISPLAY", 1);
    auto lines = of_kind(parse(svg_of(doc)), "line");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].attrs["stroke-width"], "0.5");
    EXPECT_EQ(lines[1].attrs["stroke-width"], "0.3");
    EXPECT_EQ(lines[2].attrs["stroke-width"], "0.25");

    // With lineweights not shown every stroke takes the default width, never zero.
    edit_member<&Document::sys_vars>(doc).set_sysvar_int("LWDISPLAY", 0);
    for (const Element& l : of_kind(parse(svg_of(doc)), "line")) {
        EXPECT_EQ(l.attrs.at("stroke-width"), "0.25");
    }
}

TEST(SvgPlot, OnlyDashedLinetypesPlotDashedAtTheirScale) {
    Document doc = a4_doc();
    add(doc, new_line({0, 0, 0}, {100, 0, 0}));
    Line dashed = new_line({0, 10, 0}, {100, 10, 0});
    dashed.props.linetype = LineType::Dashed;
    add(doc, dashed);
    Line dotted = new_line({0, 20, 0}, {100, 20, 0});
    dotted.props.linetype = LineType::Dotted;
    add(doc, dotted);
    Circle hidden = new_circle({50, 30, 0}, 5);
    hidden.props.linetype = LineType::Hidden;
    add(doc, hidden);

    edit_member<&Document::sys_vars>(doc).set_sysvar_real("LTSCALE", 10);
    auto all = parse(svg_of(doc));
    auto lines = of_kind(all, "line");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].has("stroke-dasharray"));
    EXPECT_EQ(lines[1].attrs["stroke-dasharray"], "5,2.5");  // 0.5, -0.25 times LTSCALE 10, s 1
    EXPECT_EQ(lines[2].attrs["stroke-dasharray"], "0,2.5");
    EXPECT_EQ(lines[2].attrs["stroke-linecap"], "round");
    EXPECT_EQ(of_kind(all, "circle").at(0).attrs["stroke-dasharray"], "2.5,1.25");

    edit_member<&Document::sys_vars>(doc).set_sysvar_real("LTSCALE", 20);
    EXPECT_EQ(of_kind(parse(svg_of(doc)), "line")[1].attrs["stroke-dasharray"], "10,5");
}

TEST(SvgPlot, EveryDrawableKindPlots) {
    Document doc = a4_doc();
    define_block(doc, "B",
                 {on0(doc, new_line({0, 0, 0}, {10, 0, 0})), on0(doc, new_circle({0, 0, 0}, 2))});
    BlockEntity ref = new_block_entity("B", {50, 50, 0}, {});
    ref.scale_x = ref.scale_y = 2;
    add(doc, ref);
    add(doc, new_ellipse({0, 0, 0}, {20, 0, 0}, 0.5));
    add(doc, new_spline({{0, 0, 0}, {10, 20, 0}, {20, -10, 0}, {30, 0, 0}}, 3));
    add(doc, new_arc({80, 0, 0}, 5, 0, 2 * std::numbers::pi));  // a whole turn: a circle
    add(doc, new_arc({80, 20, 0}, 5, 6.1, 0.2));
    add(doc, new_hatch("SOLID", {{{0, 60, 0}, {10, 60, 0}, {10, 70, 0}, {0, 70, 0}}}));
    Hatch lines = new_hatch("USER", {{{20, 60, 0}, {30, 60, 0}, {30, 70, 0}, {20, 70, 0}}});
    PatternLineDef f;
    f.angle = 0;
    f.spacing = 2.5;
    f.base_y = 1.25;
    lines.pattern_defs = {f};
    add(doc, lines);
    add(doc, new_text({0, 90, 0}, "%%c10 A&B <script>", 2.5));

    const auto all = parse(svg_of(doc));
    EXPECT_EQ(of_kind(all, "circle").size(), 2u);  // the block's circle and the whole-turn arc
    const auto paths = of_kind(all, "path");
    int arcs = 0, fills = 0, open_paths = 0;
    for (const Element& p : paths) {
        const std::string& d = p.attrs.at("d");
        if (p.attrs.at("fill") != "none")
            ++fills;
        else if (d.find(" A ") != std::string::npos)
            ++arcs;
        else if (d.find('Z') == std::string::npos)
            ++open_paths;
    }
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(arcs, 1);
    EXPECT_EQ(open_paths, 1);  // the spline; the ellipse is closed
    // The block's line (scaled by 2) and the hatch's pattern lines at 61.25 ... 68.75.
    const auto line_elems = of_kind(all, "line");
    ASSERT_EQ(line_elems.size(), 5u);
    EXPECT_NEAR(line_elems[0].num("x2") - line_elems[0].num("x1"), 20, 1e-9);
    const auto texts = of_kind(all, "text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "\u230010 A&amp;B &lt;script&gt;");

    // The arc from 6.1 to 0.2 turns counter-clockwise through 0: on paper (y down) that is the
    // negative-angle sweep, and it stays short.
    for (const Element& p : paths) {
        const std::string& d = p.attrs.at("d");
        if (d.find(" A ") != std::string::npos) {
            EXPECT_NE(d.find(" 0 0 0 "), std::string::npos) << d;
        }
    }
}

// A circle standing in a plane of its own plots as seen from above: edge-on a closed path that
// stays on one line, tilted the ellipse of its outline; never a round circle.
TEST(SvgPlot, TiltedCirclesPlotAsSeenFromAbove) {
    Document doc = a4_doc();
    Circle upright = new_circle({0, 300, 0}, 10);
    upright.extrusion = {0, 1, 0};
    add(doc, upright);
    Circle tilted = new_circle({40, 0, 0}, 10);
    tilted.extrusion = {0, std::sin(std::numbers::pi / 3), 0.5};
    add(doc, tilted);
    const auto all = parse(svg_of(doc));
    EXPECT_TRUE(of_kind(all, "circle").empty());
    const auto paths = of_kind(all, "path");
    ASSERT_EQ(paths.size(), 2u);
    // Both are as wide as the circle; the upright one has no height, the tilted one (60 degrees
    // from the drawing plane) half its width.
    std::vector<std::pair<double, double>> sizes;
    for (const Element& path : paths) {
        static const std::regex number(R"(-?\d+(\.\d+)?(e-?\d+)?)");
        const std::string& d = path.attrs.at("d");
        std::vector<double> v;
        for (auto it = std::sregex_iterator(d.begin(), d.end(), number);
             it != std::sregex_iterator(); ++it)
            v.push_back(std::stod(it->str()));
        ASSERT_GE(v.size(), 4u) << d;
        double x0 = v[0], x1 = v[0], y0 = v[1], y1 = v[1];
        for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
            x0 = std::min(x0, v[k]), x1 = std::max(x1, v[k]);
            y0 = std::min(y0, v[k + 1]), y1 = std::max(y1, v[k + 1]);
        }
        sizes.emplace_back(x1 - x0, y1 - y0);
    }
    EXPECT_GT(sizes[0].first, 0);
    EXPECT_NEAR(sizes[1].first, sizes[0].first, 1e-3 * sizes[0].first);
    EXPECT_NEAR(sizes[0].second, 0, 1e-3 * sizes[0].first);
    EXPECT_NEAR(sizes[1].second, sizes[1].first / 2, 1e-3 * sizes[0].first);
}

// An underlay plots as the screen shows it: its clipped outline placed by its insertion point,
// scale and rotation, a cross at the insertion point and the file's name.
TEST(SvgPlot, UnderlaysPlotTheirOutlineMarkAndName) {
    Document doc = a4_doc();
    UnderlayEntity u = new_underlay("plans/site.pdf", UnderlayType::Pdf, {10, 20, 0});
    u.scale = 2;
    u.clip_boundary = {{0, 0, 0}, {30, 15, 0}};  // two corners: a rectangle
    add(doc, u);
    add(doc, new_line({0, 0, 0}, {100, 100, 0}));  // fixes the plotted area

    const auto all = parse(svg_of(doc));
    const auto texts = of_kind(all, "text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "plans/site.pdf");
    EXPECT_EQ(of_kind(all, "line").size(), 3u);  // the cross and the drawing's line
    const auto paths = of_kind(all, "path");
    ASSERT_EQ(paths.size(), 1u);
    // s = 1, x0 = 10 + (190 - 100) / 2 = 55, y0 = 10 + (277 - 100) / 2 = 98.5: the outline runs
    // from (10, 20) to (70, 50) in the drawing.
    const std::string& d = paths[0].attrs.at("d");
    EXPECT_EQ(d.rfind("M 65 178.5 L 125 178.5 L 125 148.5 L 65 148.5", 0), 0u) << d;
    EXPECT_NE(d.find('Z'), std::string::npos);
}

TEST(SvgPlot, PatternLinesFollowTheReferenceThatPlacesTheirHatch) {
    Document doc = a4_doc();
    Hatch h = new_hatch("USER", {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}});
    PatternLineDef f;
    f.spacing = 2.5;
    f.base_y = 1.25;
    h.pattern_defs = {f};
    define_block(doc, "H", {on0(doc, h)});
    BlockEntity ref = new_block_entity("H", {100, 100, 0}, {});
    ref.scale_x = ref.scale_y = 2;
    add(doc, ref);
    // Twice the size and twice the spacing: still four lines, 5 apart on paper at scale 1.
    const auto lines = of_kind(parse(svg_of(doc)), "line");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(std::abs(lines[1].num("y1") - lines[0].num("y1")), 5, 1e-9);
}

TEST(SvgPlot, PaperLayoutPlotsItsOwnEntitiesAndTheModelThroughViewports) {
    Document doc = new_document();
    const LayoutId id =
        std::get<LayoutId>(add_layout(edit_member<&Document::layouts>(doc), "Sheet"));
    (void)set_current_layout(edit_member<&Document::layouts>(doc), id);
    PageSetup& p = find_layout(edit_member<&Document::layouts>(doc), id)->page_setup;
    p.paper_size = PaperSize::of(PaperSize::Kind::A3);
    p.orientation = Orientation::Landscape;
    p.left = p.right = p.top = p.bottom = 0;

    add(doc, new_line({0, 0, 0}, {1000, 500, 0}));  // model
    Line border = new_line({0, 0, 0}, {400, 0, 0});
    border.props.space = Space::paper(id);
    add(doc, border);
    ViewportEntity vp;
    vp.props = new_entity_properties();
    vp.props.space = Space::paper(id);
    vp.id = 2;
    vp.center = {200, 150, 0};
    vp.width = 200;
    vp.height = 100;
    vp.view_center = {500, 250, 0};
    vp.view_height = 1000;  // 1:10
    add(doc, vp);

    const std::string svg = svg_of(doc);
    const auto all = parse(svg);
    EXPECT_EQ(of_kind(all, "clipPath").size(), 1u);
    EXPECT_EQ(of_kind(all, "g").size(), 1u);
    const auto lines = of_kind(all, "line");
    ASSERT_EQ(lines.size(), 2u);  // the paper line and the model line seen at 1:10
    EXPECT_NEAR(std::hypot(lines[1].num("x2") - lines[1].num("x1"),
                           lines[1].num("y2") - lines[1].num("y1")),
                std::hypot(100, 50), 1e-6);
    EXPECT_EQ(of_kind(all, "path").size(), 1u);  // the viewport's frame

    // The Model layout plots neither the viewport nor the paper line.
    (void)set_current_layout(edit_member<&Document::layouts>(doc), 0);
    const auto model = parse(svg_of(doc));
    EXPECT_EQ(of_kind(model, "line").size(), 1u);
    EXPECT_TRUE(of_kind(model, "path").empty());
    EXPECT_TRUE(of_kind(model, "clipPath").empty());
}

TEST(SvgPlot, AnOutsideXmlParserReadsThePlot) {
    if (std::system("/usr/bin/python3 -c 'import xml.dom.minidom' 2>/dev/null") != 0) {
        GTEST_SKIP() << "Debian's python3 is not installed";
    }
    Document doc = a4_doc();
    add_every_kind(doc);
    add(doc, new_text({0, 0, 0}, "\"quoted\" <b>&amp;</b> \x01", 2.5));
    const std::string path = vexlora_test::temp_path("plot_parse.svg");
    std::ofstream(path) << svg_of(doc);
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, xml.dom.minidom as m; "
        "d = m.parse(sys.argv[1]); "
        "assert d.documentElement.tagName == 'svg'; "
        "assert not d.getElementsByTagName('b')\" " +
        path;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::remove(path.c_str());
}

TEST(SvgPlot, TextContentDecodesCodes) {
    struct Case {
        const char* in;
        bool multiline;
        const char* out;
    };
    const Case cases[] = {
        {"%%c10 %%d %%p 100%%%", false, "\u230010 \u00B0 \u00B1 100%"},
        {"\\U+4E2D\\u+6587", false, "\u4E2D\u6587"},
        {"%%o%%uover%%065", false, "overA"},
        {"\\U+ZZZZ 50%", false, "\\U+ZZZZ 50%"},
        {"{\\fArial|b1;Bold}\\Pnext \\S1^2;", true, "Bold\nnext 1/2"},
        {"a\\\\b \\{x\\}", true, "a\\b {x}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cad::render::plot_text_content(c.in, c.multiline), c.out) << c.in;
    }
}

}  // namespace

namespace {

struct Span {
    double w = 0, h = 0;
};

// Width and height of the points of a path's data.
Span span_of(const std::string& d) {
    static const std::regex num(R"(-?\d+(?:\.\d+)?(?:e-?\d+)?)");
    std::vector<double> v;
    for (auto it = std::sregex_iterator(d.begin(), d.end(), num); it != std::sregex_iterator();
         ++it)
        v.push_back(std::stod(it->str()));
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        x0 = std::min(x0, v[i]), x1 = std::max(x1, v[i]);
        y0 = std::min(y0, v[i + 1]), y1 = std::max(y1, v[i + 1]);
    }
    return {x1 - x0, y1 - y0};
}

std::vector<Element> fills_of(const std::vector<Element>& all) {
    std::vector<Element> out;
    for (const Element& p : of_kind(all, "path"))
        if (p.attrs.at("fill") != "none") out.push_back(p);
    return out;
}

}  // namespace

TEST(SvgPlot, WidePolylinesPlotAsInkBetweenTheirEdges) {
    Document doc = a4_doc();
    const auto widths = [](std::size_t n, double w0, double w1) {
        std::vector<PolylineVertex> out(n);
        for (auto& v : out) v.start_width = w0, v.end_width = w1;
        return out;
    };
    Polyline corner = new_polyline({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}}, false);
    corner.vertex_widths = widths(3, 4, 4);
    add(doc, corner);
    const auto one = fills_of(parse(svg_of(doc)));
    // Two bands and the filled corner between them; no thin stroke.
    ASSERT_EQ(one.size(), 3u);
    EXPECT_NEAR(span_of(one[0].attrs.at("d")).w, 40, 1e-6);
    EXPECT_NEAR(span_of(one[0].attrs.at("d")).h, 4, 1e-6);
    EXPECT_NEAR(span_of(one[1].attrs.at("d")).w, 4, 1e-6);
    EXPECT_NEAR(span_of(one[1].attrs.at("d")).h, 30, 1e-6);

    // A half circle of radius 10, 2 wide: its band reaches 1 past the radius on every side.
    Document arc_doc = a4_doc();
    Polyline half = new_polyline({{60, 0, 0}, {80, 0, 0}}, false);
    half.bulges = {1, 0};
    half.vertex_widths = widths(2, 2, 2);
    add(arc_doc, half);
    // A tapering segment from nothing to 6, and a polyline with no width, which stays a line.
    Polyline taper = new_polyline({{0, 50, 0}, {30, 50, 0}}, false);
    taper.vertex_widths = widths(2, 0, 6);
    add(arc_doc, taper);
    add(arc_doc, new_polyline({{0, 80, 0}, {30, 80, 0}}, false));
    const auto all = parse(svg_of(arc_doc));
    const auto fills = fills_of(all);
    ASSERT_EQ(fills.size(), 2u);
    const Span band = span_of(fills[0].attrs.at("d"));
    EXPECT_NEAR(band.w, 22, 1e-3);
    EXPECT_NEAR(band.h, 11, 1e-3);
    EXPECT_NEAR(span_of(fills[1].attrs.at("d")).h, 6, 1e-6);
    EXPECT_EQ(of_kind(all, "line").size(), 1u);
}

TEST(SvgPlot, TablesAndToleranceFramesPlotTheirGridsAndTexts) {
    Document doc = a4_doc();
    TableEntity table;
    table.props = new_entity_properties();
    table.position = {0, 0};
    table.rows = 2;
    table.cols = 2;
    table.style.column_widths = {30, 20};
    table.style.header_row_height = 8;
    table.style.data_row_height = 6;
    table.cells = {{{"名称"}, {"数量"}}, {{"A"}, {"2"}}};
    for (auto& row : table.cells)
        for (auto& c : row) c.text_height = 2.5;
    ToleranceEntity tol;
    tol.props = new_entity_properties();
    tol.insertion = {0, -40, 0};
    tol.geom_char = "{\\Fgdt;j}%%v0.1%%vA";
    // Both inside a block placed at twice its size: the grid and frames scale with it.
    define_block(doc, "T", {on0(doc, table), on0(doc, tol)});
    BlockEntity ref = new_block_entity("T", {0, 0, 0}, {});
    ref.scale_x = ref.scale_y = 2;
    add(doc, ref);

    const auto all = parse(svg_of(doc));
    const auto lines = of_kind(all, "line");
    ASSERT_EQ(lines.size(), 6u + 12u);  // 3 + 3 grid lines, 4 sides of 3 boxes
    EXPECT_NEAR(std::abs(lines[0].num("x2") - lines[0].num("x1")), 100, 1e-6);
    std::vector<std::string> texts;
    for (const Element& t : of_kind(all, "text")) {
        texts.push_back(t.text);
        EXPECT_TRUE(t.attrs.at("font-family").starts_with("'Liberation Sans'")) << t.text;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"名称", "数量", "A", "2", "\u2295", "0.1", "A"}));
}

// A dimension made in the drawing plotted as three lines through its defining points, with no
// text or arrowheads, and a radius dimension lost its "R6"; a leader plotted without its
// arrowhead. Both now plot the picture the screen shows, in the entity's own lineweight.
TEST(SvgPlot, DimensionsAndLeadersPlotTheirPicturesWithTextAndArrowheads) {
    Document doc = a4_doc();
    DimensionEntity linear = new_dimension(DimLinear{{0, 60, 0}, {100, 60, 0}}, {50, 67, 0});
    linear.props.lineweight = LineWeight::value(0.5);
    add(doc, linear);
    add(doc, new_dimension(DimRadial{{150, 60, 0}, 6},
                           {150 + 6 * std::cos(0.7854), 60 + 6 * std::sin(0.7854), 0}));
    MLeaderEntity leader = new_mleader(new_text({40, 20, 0}, "note", 2.5));
    leader.style.arrow_size = 3;
    leader.leaders.push_back(MLeader{{20, 10, 0}, {{35, 20, 0}}, false, {}});
    add(doc, leader);

    const auto all = parse(svg_of(doc));
    std::vector<std::string> texts;
    for (const Element& t : of_kind(all, "text")) {
        texts.push_back(t.text);
        EXPECT_TRUE(t.attrs.at("font-family").starts_with("'Liberation Sans'")) << t.text;
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "100"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "R6"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "note"), texts.end());

    // Two extension lines and the dimension line at least, all in the dimension's weight.
    int heavy = 0;
    for (const Element& l : of_kind(all, "line")) heavy += l.attrs.at("stroke-width") == "0.5";
    EXPECT_GE(heavy, 3);
    // Arrowheads: two for the linear dimension, one for the radius, one for the leader.
    int fills = 0;
    for (const Element& p : of_kind(all, "path")) fills += p.attrs.at("fill") != "none";
    EXPECT_EQ(fills, 4);
    // The leader's arrowhead has its tip where the leader line starts.
    std::string head;
    for (const Element& l : of_kind(all, "line")) {
        if (std::abs(std::hypot(l.num("x2") - l.num("x1"), l.num("y2") - l.num("y1")) -
                     std::hypot(15, 10)) < 1e-3) {
            head = "M " + l.attrs.at("x1") + " " + l.attrs.at("y1") + " L";
        }
    }
    ASSERT_FALSE(head.empty());
    bool tip = false;
    for (const Element& p : of_kind(all, "path")) tip = tip || p.attrs.at("d").starts_with(head);
    EXPECT_TRUE(tip);
}

// The sheet written by ezdxf: each viewport plots the gear's hub (radius 20) at radius times its
// scale, the 4:1 detail inside the paper circle that clips it, and nothing of the layer it freezes.
TEST(SvgPlot, TheSheetPlotsTheGearThroughEachViewportAtItsScale) {
    std::ifstream in(std::string(VEXLORA_FIXTURES_DIR) + "/dxf/r2010_sheet_viewports.dxf");
    std::stringstream text;
    text << in.rdbuf();
    auto read = cad::dxf::read_dxf_document(text.str());
    ASSERT_TRUE(read.ok());
    Document doc = std::move(read.value().document);
    auto& layouts = edit_member<&Document::layouts>(doc);
    for (const Layout& l : layouts.layouts)
        if (l.name == "Sheet") ASSERT_FALSE(set_current_layout(layouts, l.id));
    PageSetup& p = find_layout(layouts, layouts.current_id)->page_setup;
    p.plot_to_fit = false;
    p.plot_scale = 1;

    const std::string svg = svg_of(doc);
    const auto all = parse(svg);
    std::map<double, int> radii;
    for (const Element& c : of_kind(all, "circle")) ++radii[std::round(c.num("r") * 1000) / 1000];
    // Hubs at 1:1, 4:1 and 1:2, bores at 5 times the same scales, and the clip circle itself.
    for (double r : {20.0, 80.0, 10.0, 5.0, 2.5}) EXPECT_GE(radii[r], 1) << r;
    EXPECT_EQ(radii[20.0], 2) << "the 4:1 bore and the 1:1 hub";
    EXPECT_EQ(radii[50.0], 1) << "the paper circle that clips the detail";
    // Three viewports, the detail's window the polygon of its clip circle.
    const auto clips = of_kind(all, "clipPath");
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_NE(svg.find("<clipPath id=\"vp1\"><path d=\"M "), std::string::npos);
}
