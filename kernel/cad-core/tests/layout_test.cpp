/*
 * Exercises layouts through free functions that take a LayoutList, checking what each call returns
 * and the state it leaves behind. The editing calls report failure in their return value:
 * add_layout yields either an id or a LayoutError, while the others return an optional that is
 * empty on success. The first test is one long sequence on a single list, so each step depends on
 * the ids and names left by earlier ones. The other two are table driven, covering the margin
 * arithmetic and the parsing of page setup words.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/core/layout.h"

using namespace cad::core;

TEST(Layouts, NewListAddRemoveAndTabOrder) {
    LayoutList list = new_layout_list();
    ASSERT_EQ(list.layouts.size(), 1u);
    EXPECT_EQ(current_layout(list).name, "Model");
    EXPECT_TRUE(current_layout(list).is_model);
    EXPECT_EQ(current_layout(list).page_setup, PageSetup{});

    // Model already holds id 0, so the first two added layouts get 1 and 2. std::get throws if
    // add_layout returned an error, which fails the test at this point.
    LayoutId a = std::get<LayoutId>(add_layout(list, "A"));
    LayoutId b = std::get<LayoutId>(add_layout(list, "B"));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(find_layout(list, b)->tab_order, 2u);
    EXPECT_FALSE(find_layout(list, b)->is_model);
    EXPECT_EQ(std::get<LayoutError>(add_layout(list, "A")).message(), "duplicate layout name: A");
    EXPECT_EQ(std::get<LayoutError>(add_layout(list, "Model")).kind,
              LayoutError::Kind::DuplicateName);

    EXPECT_FALSE(set_current_layout(list, a).has_value());
    // Layout a was made current just above, so this removal also has to move current_id; otherwise
    // it would name a layout that is gone.
    EXPECT_FALSE(remove_layout(list, a).has_value());
    EXPECT_EQ(list.current_id, 0u) << "removing the current layout makes Model current";
    EXPECT_EQ(remove_layout(list, 0)->message(), "cannot remove Model layout");
    EXPECT_EQ(remove_layout(list, 99)->message(), "layout not found");
    EXPECT_EQ(set_current_layout(list, 99)->message(), "layout not found");

    // Only Model and B are left, so an id taken from the list size would be 2 and clash with B.
    // The same holds for a tab order taken from the size.
    LayoutId c = std::get<LayoutId>(add_layout(list, "C"));
    EXPECT_EQ(c, 3u) << "ids are never reused";
    EXPECT_NE(find_layout(list, c)->tab_order, find_layout(list, b)->tab_order)
        << "tab orders stay unique after a removal";

    EXPECT_EQ(rename_layout(list, c, "B")->message(), "duplicate layout name: B");
    EXPECT_FALSE(rename_layout(list, c, "D").has_value());
    EXPECT_EQ(find_layout(list, c)->name, "D");
    EXPECT_EQ(rename_layout(list, 0, "Sheet")->message(), "cannot rename Model layout");
    EXPECT_EQ(find_layout(list, 0)->name, "Model");
}

TEST(Layouts, PrintableArea) {
    struct Case {
        PaperSize paper;
        Orientation orientation;
        double left, right, top, bottom;
        double width, height;  // 0: refused
    };
    const double m = 6.35;
    // The printable area is the oriented sheet less its margins: A4 landscape gives 297 - 2 * 6.35
    // = 284.3 by 210 - 2 * 6.35 = 197.3. The custom 500 by 300 sheet keeps its width in portrait,
    // giving 500 - 20 = 480. Margins of 105 + 105 use up all 210 mm of A4 width, and a remainder
    // of exactly zero is already refused. A NaN margin gets the same refusal.
    const Case cases[] = {
        {PaperSize::of(PaperSize::Kind::A4), Orientation::Landscape, m, m, m, m, 284.3, 197.3},
        {PaperSize::of(PaperSize::Kind::A4), Orientation::Portrait, m, m, m, m, 197.3, 284.3},
        {PaperSize::of(PaperSize::Kind::AnsiE), Orientation::Portrait, 0, 0, 0, 0, 863.6, 1117.6},
        {PaperSize::custom(500, 300), Orientation::Portrait, 10, 10, 0, 0, 480, 300},
        {PaperSize::of(PaperSize::Kind::A4), Orientation::Portrait, 105, 105, m, m, 0, 0},
        {PaperSize::of(PaperSize::Kind::A4), Orientation::Portrait, NAN, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PageSetup setup;
        setup.paper_size = c.paper;
        setup.orientation = c.orientation;
        setup.left = c.left;
        setup.right = c.right;
        setup.top = c.top;
        setup.bottom = c.bottom;
        auto got = paper_size_mm(setup);
        if (c.width == 0) {
            EXPECT_EQ(std::get<std::string>(got), "margins exceed paper size");
            continue;
        }
        EXPECT_NEAR(std::get<PaperArea>(got).width_mm, c.width, 1e-9);
        EXPECT_NEAR(std::get<PaperArea>(got).height_mm, c.height, 1e-9);
    }
}

TEST(Layouts, PageSetupFromEngineWords) {
    LayoutList list = new_layout_list();
    // This offset is not among the arguments of the call below, so a setup rebuilt from defaults
    // would lose it.
    list.layouts[0].page_setup.plot_offset_x = 4.0;
    EXPECT_FALSE(set_layout_page_setup(list, 0, "tabloid", "landscape", 2, 1, 2, 3, 4));
    const PageSetup& s = list.layouts[0].page_setup;
    EXPECT_EQ(s.paper_size, PaperSize::of(PaperSize::Kind::AnsiB));
    EXPECT_EQ(s.orientation, Orientation::Landscape);
    EXPECT_EQ(s.left, 1);
    EXPECT_EQ(s.right, 2);
    EXPECT_EQ(s.top, 3);
    EXPECT_EQ(s.bottom, 4);
    EXPECT_EQ(s.plot_offset_x, 4.0) << "offsets and flags are kept";

    struct Case {
        const char* paper;
        const char* orientation;
        double scale;
        double margin;
        LayoutId id;
        const char* error;
    };
    // Each row has one bad argument, so its message can come from that check alone. The
    // orientation is accepted both as "landscape" above and as "Portrait" here.
    const Case cases[] = {
        {"B5", "PORTRAIT", 1, 0, 0, "unknown paper size"},
        {"A3", "upright", 1, 0, 0, "unknown orientation"},
        {"A3", "Portrait", NAN, 0, 0, "plot scale must be a finite number"},
        {"A3", "Portrait", 1, INFINITY, 0, "margins must be finite numbers"},
        {"A3", "Portrait", 1, 0, 7, "layout not found"},
    };
    for (const auto& c : cases) {
        // A refused call must leave the setup untouched, so arguments have to be checked before
        // any field is written. For the row with id 7 this shows that layout 0 is not changed
        // instead.
        PageSetup before = list.layouts[0].page_setup;
        EXPECT_EQ(
            set_layout_page_setup(list, c.id, c.paper, c.orientation, c.scale, c.margin, 0, 0, 0),
            c.error);
        EXPECT_EQ(list.layouts[0].page_setup, before);
    }
    EXPECT_STREQ(PaperSize::of(PaperSize::Kind::Legal).name(), "Legal");
    EXPECT_STREQ(orientation_name(Orientation::Portrait), "Portrait");
}
