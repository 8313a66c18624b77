#include "core/layout/layout_rules.h"

#include <gtest/gtest.h>

namespace l2h::ui {
namespace {

// The 24 rules written out once more, for any outer size that is at least the minimum.
MainLayout expectedFor(float w, float h) {
    MainLayout l = designLayout();
    l.outerWidth = w;
    l.outerHeight = h;
    l.text1.width = w / 2.0F - 380.0F;
    l.text1.height = h - 2800.0F;
    l.text2.left = l.text1.width + 500.0F;
    l.text2.width = l.text1.width;
    l.text2.height = l.text1.height;
    l.frame1.top = h - 1780.0F;
    l.frame2 = {l.text2.left, l.frame1.top, l.frame2.width, l.frame2.height};
    l.frame3 = {l.text2.left + 1800.0F, l.frame1.top, l.frame3.width, l.frame3.height};
    l.command2.top = l.frame1.top + 100.0F;
    l.command1.left = w - 1430.0F;
    l.command1.top = l.command2.top + 620.0F;
    l.command2.left = l.command1.left;
    l.text5.width = w - 3850.0F;
    l.command3.left = l.command1.left + 700.0F;
    l.image2.left = w - 650.0F;
    l.command4.left = l.image2.left - 2170.0F;
    l.command5.left = l.command4.left - 2640.0F;
    l.command6.top = l.command2.top + 80.0F;
    l.command6.left = l.command2.left - 830.0F;
    l.label2.left = l.command4.left;
    l.combo1.left = l.label2.left + 1000.0F;
    return l;
}

TEST(LayoutRules, AtTheMinimumSizeEveryRuleGivesItsValue) {
    const MainLayout l = layoutMainWindow(kMinimumOuterWidth, kMinimumOuterHeight, designLayout());
    EXPECT_EQ(l.outerWidth, 10815.0F);
    EXPECT_EQ(l.outerHeight, 6780.0F);
    EXPECT_EQ(l.text1, (TwipRect{120, 960, 5027.5F, 3980}));
    EXPECT_EQ(l.text2, (TwipRect{5527.5F, 960, 5027.5F, 3980}));
    EXPECT_EQ(l.frame1, (TwipRect{120, 5000, 5055, 1215}));
    EXPECT_EQ(l.frame2, (TwipRect{5527.5F, 5000, 1575, 1215}));
    EXPECT_EQ(l.frame3, (TwipRect{7327.5F, 5000, 1215, 1215}));
    EXPECT_EQ(l.command2, (TwipRect{9385, 5100, 1095, 375}));
    EXPECT_EQ(l.command1, (TwipRect{9385, 5720, 1095, 375}));
    EXPECT_EQ(l.command3, (TwipRect{10085, 480, 375, 300}));
    EXPECT_EQ(l.command6, (TwipRect{8555, 5180, 735, 855}));
    EXPECT_EQ(l.text5, (TwipRect{810, 480, 6965, 285}));
    EXPECT_EQ(l.image2, (TwipRect{10165, 0, 360, 360}));
    EXPECT_EQ(l.command4, (TwipRect{7995, 50, 2055, 350}));
    EXPECT_EQ(l.command5, (TwipRect{5355, 50, 2415, 350}));
    EXPECT_EQ(l.label2, (TwipRect{7995, 540, 855, 195}));
    EXPECT_EQ(l.combo1, (TwipRect{8995, 480, 975, 315}));
}

TEST(LayoutRules, TooSmallSpringsBackOnlyInTheDimensionThatWasTooSmall) {
    struct Case {
        float w, h, expectedW, expectedH;
    };
    const Case cases[] = {
        {kDesignOuterWidth, kDesignOuterHeight, 10815, 6780}, // the first showing
        {5000, 9000, 10815, 9000},
        {12000, 100, 12000, 6780},
        {0, 0, 10815, 6780},
        {10815, 6780, 10815, 6780},
    };
    for (const Case& c : cases) {
        const MainLayout l = layoutMainWindow(c.w, c.h, designLayout());
        EXPECT_EQ(l.outerWidth, c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ(l.outerHeight, c.expectedH) << c.w << " x " << c.h;
        EXPECT_EQ(l, expectedFor(c.expectedW, c.expectedH)) << c.w << " x " << c.h;
    }
}

TEST(LayoutRules, LargeAndMaximisedSizesKeepTheListsEqualAnd380Apart) {
    // 1920 x 1040 and 1366 x 738 pixels at 96 dpi, an odd size, and a size whose half is
    // not a whole number of twips in single precision.
    const float sizes[][2] = {{28800, 15600}, {20490, 11070}, {12347, 7001}, {16777.5F, 9000}};
    for (const auto& size : sizes) {
        const MainLayout l = layoutMainWindow(size[0], size[1], designLayout());
        EXPECT_EQ(l, expectedFor(size[0], size[1])) << size[0];
        EXPECT_EQ(l.text1.width, l.text2.width);
        EXPECT_EQ(l.text1.height, l.text2.height);
        EXPECT_FLOAT_EQ(l.text2.left - (l.text1.left + l.text1.width), 380.0F);
        EXPECT_GT(l.text5.width, 0.0F);
    }
}

TEST(LayoutRules, ControlsTheRulesDoNotNameKeepTheirPlaces) {
    const MainLayout design = designLayout();
    const MainLayout l = layoutMainWindow(30000, 20000, design);
    EXPECT_EQ(l.text1.left, design.text1.left);
    EXPECT_EQ(l.text1.top, design.text1.top);
    EXPECT_EQ(l.text2.top, design.text2.top);
    EXPECT_EQ(l.text5.left, design.text5.left);
    EXPECT_EQ(l.frame1.left, design.frame1.left);
    EXPECT_EQ(l.combo1.top, design.combo1.top);
    EXPECT_EQ(l.command3.top, design.command3.top);
    EXPECT_EQ(l.command4.top, design.command4.top);
    EXPECT_EQ(l.command5.top, design.command5.top);
    EXPECT_EQ(l.image2.top, design.image2.top);
    EXPECT_EQ(l.label2.top, design.label2.top);
    EXPECT_EQ(l.command1.width, design.command1.width);
    EXPECT_EQ(l.frame3.height, design.frame3.height);
    // Laying out twice for the same size changes nothing.
    EXPECT_EQ(layoutMainWindow(30000, 20000, l), l);
}

TEST(LayoutRules, TwipsAndPixels) {
    EXPECT_EQ(twipsToPixels(1440, 96), 96);
    EXPECT_EQ(twipsToPixels(15, 96), 1);
    EXPECT_EQ(twipsToPixels(10815, 96), 721);
    EXPECT_EQ(twipsToPixels(1440, 144), 144);
    EXPECT_EQ(pixelsToTwips(721, 96), 10815.0F);
    // The minimum in pixels never rounds below the minimum in twips.
    for (const float dpi : {72.0F, 96.0F, 120.0F, 144.0F, 192.0F}) {
        EXPECT_GE(pixelsToTwips(twipsToPixelsAtLeast(kMinimumOuterWidth, dpi), dpi) + 0.01F,
                  kMinimumOuterWidth)
            << dpi;
        EXPECT_GE(pixelsToTwips(twipsToPixelsAtLeast(kMinimumOuterHeight, dpi), dpi) + 0.01F,
                  kMinimumOuterHeight)
            << dpi;
    }
}

} // namespace
} // namespace l2h::ui
