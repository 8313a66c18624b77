/*
 * Checks the main window's layout against rectangles worked out by hand, then against relations
 * that must hold at each size tried, and last the pixel arithmetic built on top. Layouts are in
 * twips and follow from an outer size and a base layout; window sizing takes an outer size and a
 * frame in pixels, raises the outer size to the minimum, and returns the client size together with
 * the layout for the corrected outer size. The tests share only constant tables and can run in any
 * order. Within the framing test the order matters, because each pass feeds its result to the
 * next.
 */
#include "core/layout/layout_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace l2h::ui {

// Found by GoogleTest, so that a failure shows the rectangle.
void PrintTo(const TwipRect& r, std::ostream* out) {
    *out << "{" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << "}";
}

// Kept outside the unnamed namespace, because argument-dependent lookup does not search in there
// and GoogleTest would then not find it.
void PrintTo(const PixelSize& s, std::ostream* out) {
    *out << s.width << "x" << s.height;
}

namespace {

// Pointers to members, so that one loop can pick the same rectangle out of two layouts and name it
// on failure. A control missing from this table is skipped by each loop that uses it. The outer
// size is not a rectangle and has to be compared separately.
const std::pair<const char*, TwipRect MainLayout::*> kControls[] = {
    {"Text1", &MainLayout::text1},       {"Text2", &MainLayout::text2},
    {"Text5", &MainLayout::text5},       {"Frame1", &MainLayout::frame1},
    {"Frame2", &MainLayout::frame2},     {"Frame3", &MainLayout::frame3},
    {"Command1", &MainLayout::command1}, {"Command2", &MainLayout::command2},
    {"Command3", &MainLayout::command3}, {"Command4", &MainLayout::command4},
    {"Command5", &MainLayout::command5}, {"Command6", &MainLayout::command6},
    {"Image2", &MainLayout::image2},     {"Label2", &MainLayout::label2},
    {"Combo1", &MainLayout::combo1},
};

// One requested size with the full result expected for it. The requested size may lie below the
// minimum, and then differs from the outer size in the expected layout.
struct SizeCase {
    const char* what;
    float width; // the outer size the window is given
    float height;
    MainLayout expected; // the outer size it takes, and each control's left, top, width, height
};

// Worked out by hand from the design places and the 24 rules, not from the code. Every
// value is a multiple of 0.5 well below 2^23, so single precision holds it exactly.
const SizeCase kSizeCases[] = {
    {"the minimum size",
     10815,
     6780,
     {.outerWidth = 10815,
      .outerHeight = 6780,
      .text1 = {120, 960, 5027.5F, 3980},
      .text2 = {5527.5F, 960, 5027.5F, 3980},
      .text5 = {810, 480, 6965, 285},
      .frame1 = {120, 5000, 5055, 1215},
      .frame2 = {5527.5F, 5000, 1575, 1215},
      .frame3 = {7327.5F, 5000, 1215, 1215},
      .command1 = {9385, 5720, 1095, 375},
      .command2 = {9385, 5100, 1095, 375},
      .command3 = {10085, 480, 375, 300},
      .command4 = {7995, 50, 2055, 350},
      .command5 = {5355, 50, 2415, 350},
      .command6 = {8555, 5180, 735, 855},
      .image2 = {10165, 0, 360, 360},
      .label2 = {7995, 540, 855, 195},
      .combo1 = {8995, 480, 975, 315}}},
    {"too narrow: the width springs back, the height stays",
     5000,
     9000,
     {.outerWidth = 10815,
      .outerHeight = 9000,
      .text1 = {120, 960, 5027.5F, 6200},
      .text2 = {5527.5F, 960, 5027.5F, 6200},
      .text5 = {810, 480, 6965, 285},
      .frame1 = {120, 7220, 5055, 1215},
      .frame2 = {5527.5F, 7220, 1575, 1215},
      .frame3 = {7327.5F, 7220, 1215, 1215},
      .command1 = {9385, 7940, 1095, 375},
      .command2 = {9385, 7320, 1095, 375},
      .command3 = {10085, 480, 375, 300},
      .command4 = {7995, 50, 2055, 350},
      .command5 = {5355, 50, 2415, 350},
      .command6 = {8555, 7400, 735, 855},
      .image2 = {10165, 0, 360, 360},
      .label2 = {7995, 540, 855, 195},
      .combo1 = {8995, 480, 975, 315}}},
    {"too low: the height springs back, the width stays",
     12000,
     100,
     {.outerWidth = 12000,
      .outerHeight = 6780,
      .text1 = {120, 960, 5620, 3980},
      .text2 = {6120, 960, 5620, 3980},
      .text5 = {810, 480, 8150, 285},
      .frame1 = {120, 5000, 5055, 1215},
      .frame2 = {6120, 5000, 1575, 1215},
      .frame3 = {7920, 5000, 1215, 1215},
      .command1 = {10570, 5720, 1095, 375},
      .command2 = {10570, 5100, 1095, 375},
      .command3 = {11270, 480, 375, 300},
      .command4 = {9180, 50, 2055, 350},
      .command5 = {6540, 50, 2415, 350},
      .command6 = {9740, 5180, 735, 855},
      .image2 = {11350, 0, 360, 360},
      .label2 = {9180, 540, 855, 195},
      .combo1 = {10180, 480, 975, 315}}},
    {"an odd size, so that half the width is not whole",
     12347,
     7001,
     {.outerWidth = 12347,
      .outerHeight = 7001,
      .text1 = {120, 960, 5793.5F, 4201},
      .text2 = {6293.5F, 960, 5793.5F, 4201},
      .text5 = {810, 480, 8497, 285},
      .frame1 = {120, 5221, 5055, 1215},
      .frame2 = {6293.5F, 5221, 1575, 1215},
      .frame3 = {8093.5F, 5221, 1215, 1215},
      .command1 = {10917, 5941, 1095, 375},
      .command2 = {10917, 5321, 1095, 375},
      .command3 = {11617, 480, 375, 300},
      .command4 = {9527, 50, 2055, 350},
      .command5 = {6887, 50, 2415, 350},
      .command6 = {10087, 5401, 735, 855},
      .image2 = {11697, 0, 360, 360},
      .label2 = {9527, 540, 855, 195},
      .combo1 = {10527, 480, 975, 315}}},
    {"maximised on a 1920 x 1080 pixel screen at 96 dpi",
     28800,
     16200,
     {.outerWidth = 28800,
      .outerHeight = 16200,
      .text1 = {120, 960, 14020, 13400},
      .text2 = {14520, 960, 14020, 13400},
      .text5 = {810, 480, 24950, 285},
      .frame1 = {120, 14420, 5055, 1215},
      .frame2 = {14520, 14420, 1575, 1215},
      .frame3 = {16320, 14420, 1215, 1215},
      .command1 = {27370, 15140, 1095, 375},
      .command2 = {27370, 14520, 1095, 375},
      .command3 = {28070, 480, 375, 300},
      .command4 = {25980, 50, 2055, 350},
      .command5 = {23340, 50, 2415, 350},
      .command6 = {26540, 14600, 735, 855},
      .image2 = {28150, 0, 360, 360},
      .label2 = {25980, 540, 855, 195},
      .combo1 = {26980, 480, 975, 315}}},
};

// The two lists share what is left of the width after 760 twips of margins and gap. For 12347 that
// is 11587, so each is 5793.5 wide and the second starts at 120 + 5793.5 + 380 = 6293.5. The list
// height is the outer height less 2800: 7001 gives 4201. Controls at the right edge move with the
// full width, and the frames' tops with the height.
TEST(LayoutRules, EachSizeGivesTheRectanglesWorkedOutFromTheRules) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.what);
        const MainLayout l = layoutMainWindow(c.width, c.height, designLayout());
        EXPECT_EQ(l.outerWidth, c.expected.outerWidth);
        EXPECT_EQ(l.outerHeight, c.expected.outerHeight);
        for (const auto& [name, rect] : kControls) {
            // The member pointer selects the same control in both layouts, and the name tells
            // which one is off.
            EXPECT_EQ(l.*rect, c.expected.*rect) << name;
        }
    }
}

// Width and height are corrected independently, each only when it is below its own minimum. Half a
// twip short is enough to spring back, and exactly the minimum stays as it is.
TEST(LayoutRules, TooSmallLaysOutAsTheSizeItSpringsBackTo) {
    struct Case {
        float w, h, expectedW, expectedH;
    };
    const Case cases[] = {
        {kDesignOuterWidth, kDesignOuterHeight, 10815, 6780}, // the first showing
        {5000, 9000, 10815, 9000},
        {12000, 100, 12000, 6780},
        {0, 0, 10815, 6780},
        {10814.5F, 6779.5F, 10815, 6780},
        {10815, 6780, 10815, 6780},
    };
    for (const Case& c : cases) {
        const MainLayout l = layoutMainWindow(c.w, c.h, designLayout());
        EXPECT_EQ(l.outerWidth, c.expectedW) << c.w << " x " << c.h;
        EXPECT_EQ(l.outerHeight, c.expectedH) << c.w << " x " << c.h;
        // Comparing whole layouts catches a rectangle worked out from the requested size instead
        // of the corrected one, which the two checks above would miss.
        EXPECT_EQ(l, layoutMainWindow(c.expectedW, c.expectedH, designLayout()))
            << c.w << " x " << c.h;
    }
}

// Relations instead of fixed numbers, so they also cover sizes without a worked-out table entry.
// For the width 16777.5 each list is (16777.5 - 760) / 2 = 8008.75 wide, still exact in single
// precision, which is why the gap can be compared without a tolerance.
TEST(LayoutRules, AtEverySizeTheListsAreEqual380ApartAndNothingIsEmpty) {
    // The cases above, 1366 x 738 pixels at 96 dpi, and a width whose half ends in .75.
    std::vector<std::pair<float, float>> sizes{{20490, 11070}, {16777.5F, 9000}};
    // These are the requested sizes, two of them below the minimum in one direction, so the
    // corrected layouts are covered as well.
    for (const SizeCase& c : kSizeCases) {
        sizes.emplace_back(c.width, c.height);
    }
    for (const auto& [w, h] : sizes) {
        const MainLayout l = layoutMainWindow(w, h, designLayout());
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        EXPECT_EQ(l.text1.width, l.text2.width);
        EXPECT_EQ(l.text1.height, l.text2.height);
        EXPECT_EQ(l.text2.left - (l.text1.left + l.text1.width), 380.0F);
        for (const auto& [name, rect] : kControls) {
            // Strictly greater than zero: a control squeezed to nothing fails just as a negative
            // size does.
            EXPECT_GT((l.*rect).width, 0.0F) << name;
            EXPECT_GT((l.*rect).height, 0.0F) << name;
        }
    }
}

// The size is far above the minimum, so whatever follows the window has clearly moved or grown,
// and what still equals the design was left alone. The last check passes a finished layout back in
// as the base. It holds only if positions come from the outer size; adding a difference to the
// base would make controls drift with each resize.
TEST(LayoutRules, ControlsTheRulesDoNotNameKeepTheirPlaces) {
    const MainLayout design = designLayout();
    const MainLayout l = layoutMainWindow(30000, 20000, design);
    EXPECT_EQ(l.text1.left, design.text1.left);
    EXPECT_EQ(l.text1.top, design.text1.top);
    EXPECT_EQ(l.text2.top, design.text2.top);
    EXPECT_EQ(l.text5.left, design.text5.left);
    EXPECT_EQ(l.text5.top, design.text5.top);
    EXPECT_EQ(l.frame1.left, design.frame1.left);
    EXPECT_EQ(l.combo1.top, design.combo1.top);
    EXPECT_EQ(l.command3.top, design.command3.top);
    EXPECT_EQ(l.command4.top, design.command4.top);
    EXPECT_EQ(l.command5.top, design.command5.top);
    EXPECT_EQ(l.image2.top, design.image2.top);
    EXPECT_EQ(l.label2.top, design.label2.top);
    // Sizes no rule names.
    for (const auto& [name, rect] : kControls) {
        // The two lists are the only controls whose height follows the window.
        if (rect != &MainLayout::text1 && rect != &MainLayout::text2) {
            EXPECT_EQ((l.*rect).height, (design.*rect).height) << name;
        }
        // Text5 joins the exceptions here, since it stretches in width but keeps its height.
        if (rect != &MainLayout::text1 && rect != &MainLayout::text2 &&
            rect != &MainLayout::text5) {
            EXPECT_EQ((l.*rect).width, (design.*rect).width) << name;
        }
    }
    // Laying out twice for the same size changes nothing.
    EXPECT_EQ(layoutMainWindow(30000, 20000, l), l);
}

// An inch is 1440 twips, so a pixel is 1440 / dpi twips: 15 at 96 dpi and 10 at 144. Hence 10815
// twips are 721 pixels at 96 dpi, and the way back gives the same number.
TEST(LayoutRules, TwipsAndPixels) {
    EXPECT_EQ(twipsToPixels(1440, 96), 96);
    EXPECT_EQ(twipsToPixels(15, 96), 1);
    EXPECT_EQ(twipsToPixels(10815, 96), 721);
    EXPECT_EQ(twipsToPixels(1440, 144), 144);
    EXPECT_EQ(pixelsToTwips(721, 96), 10815.0F);
    // The minimum in pixels never rounds below the minimum in twips.
    for (const float dpi : {72.0F, 96.0F, 120.0F, 144.0F, 192.0F}) {
        // Rounding up matters where the minimum is not a whole number of pixels. At 120 dpi a
        // pixel is 12 twips and 10815 / 12 = 901.25, so 902 pixels are needed; 901 would be only
        // 10812 twips. The 0.01 allows for float rounding and is far too small to hide a lost
        // pixel.
        EXPECT_GE(pixelsToTwips(twipsToPixelsAtLeast(kMinimumOuterWidth, dpi), dpi) + 0.01F,
                  kMinimumOuterWidth)
            << dpi;
        EXPECT_GE(pixelsToTwips(twipsToPixelsAtLeast(kMinimumOuterHeight, dpi), dpi) + 0.01F,
                  kMinimumOuterHeight)
            << dpi;
    }
}

// The minimum applies to the window with its frame, so the client area shrinks by the frame. With
// a frame of 8 x 29 the smallest client area is 721 - 8 = 713 by 452 - 29 = 423. Above the minimum
// the requested outer size is kept to the pixel: 1000 x 700 leaves 992 x 671.
TEST(WindowSizing, TheMinimumIsOfTheOuterSizeWhateverTheFrame) {
    // At 96 dpi a pixel is 15 twips: the minimum outer size is 721 x 452 pixels, the design's
    // 709 x 419.
    const PixelSize noFrame{0, 0};
    // What the frame adds in total, both sides together, not the thickness of one edge.
    const PixelSize frame{8, 29};
    const struct {
        const char* what;
        PixelSize outer;
        PixelSize frame;
        PixelSize client;
    } cases[] = {
        {"the design size, not framed yet", {709, 419}, noFrame, {721, 452}},
        {"the design size, framed", {709, 419}, frame, {713, 423}},
        {"the minimum, framed", {721, 452}, frame, {713, 423}},
        {"too small in both", {100, 100}, frame, {713, 423}},
        {"too narrow only: the height keeps its pixels", {300, 700}, frame, {713, 671}},
        {"larger: every pixel kept", {1000, 700}, frame, {992, 671}},
    };
    for (const auto& c : cases) {
        const WindowSizing sizing = sizeMainWindow(c.outer, c.frame, 96, 96, designLayout());
        EXPECT_EQ(sizing.client, c.client) << c.what;
        // The smallest client area depends on the frame and the resolution alone, so it is the
        // same whichever outer size was requested.
        EXPECT_EQ(sizing.minimumClient, (PixelSize{721 - c.frame.width, 452 - c.frame.height}))
            << c.what;
        // The outer size is rebuilt from the returned client area, because the layout must fit the
        // size taken, not the one requested. For 300 x 700 it is 721 x 700, which is 10815 x 10500
        // twips.
        const PixelSize outer{sizing.client.width + c.frame.width,
                              sizing.client.height + c.frame.height};
        EXPECT_EQ(sizing.layout, layoutMainWindow(pixelsToTwips(outer.width, 96),
                                                  pixelsToTwips(outer.height, 96), designLayout()))
            << c.what;
    }
}

// Three passes, as when a window is shown first and framed later. At 120 dpi the first gives a
// client area of 902 x 565. With the frame of 10 x 25 the second makes it 892 x 540, so the outer
// size is still 902 x 565, and the third changes nothing.
TEST(WindowSizing, AFrameAddedAfterTheFirstShowingKeepsTheOuterSize) {
    for (const float dpi : {96.0F, 120.0F, 144.0F}) {
        SCOPED_TRACE(dpi);
        // The first pass sees no frame: the client area is made the minimum outer size.
        const int designWidth = twipsToPixels(kDesignOuterWidth, dpi);
        const int designHeight = twipsToPixels(kDesignOuterHeight, dpi);
        const WindowSizing first =
            sizeMainWindow({designWidth, designHeight}, {0, 0}, dpi, dpi, designLayout());
        const PixelSize minimum{twipsToPixelsAtLeast(kMinimumOuterWidth, dpi),
                                twipsToPixelsAtLeast(kMinimumOuterHeight, dpi)};
        // The later passes start from this size, so there is no point in going on if it is wrong.
        ASSERT_EQ(first.client, minimum);
        // The window manager adds its frame; the pass again for the outer size the first gave.
        const PixelSize frame{10, 25};
        // Without a frame the client area and the outer size are the same, so the first client
        // size serves as the outer size here. The first layout is the base, as it would be in a
        // running window.
        const WindowSizing framed = sizeMainWindow(first.client, frame, dpi, dpi, first.layout);
        EXPECT_EQ(framed.client,
                  (PixelSize{minimum.width - frame.width, minimum.height - frame.height}));
        // Laid out for that outer size: the minimum as whole pixels.
        EXPECT_EQ(framed.layout.outerWidth, pixelsToTwips(minimum.width, dpi));
        EXPECT_EQ(framed.layout.outerHeight, pixelsToTwips(minimum.height, dpi));
        // The resize that follows finds everything in place.
        const WindowSizing settled =
            sizeMainWindow({framed.client.width + frame.width, framed.client.height + frame.height},
                           frame, dpi, dpi, framed.layout);
        // A pass that changed the size again would bring on another resize, and the window could
        // creep or never come to rest.
        EXPECT_EQ(settled.client, framed.client);
        EXPECT_EQ(settled.layout, framed.layout);
    }
}

// The frame is the outer size less the client size, as long as that is plausible: 723 x 477 around
// 721 x 452 gives 2 x 25, and one direction may be zero. If the client area is larger than the
// window, or the difference is huge, the two sizes were read at different moments and the answer
// is no frame. In the last case 722 x 476 taken as a frame would make the smallest client width at
// 96 dpi 721 - 722 = -1.
TEST(WindowSizing, AFrameReadInTheMiddleOfTheFramingIsNone) {
    const struct {
        PixelSize outer;
        PixelSize client;
        PixelSize frame;
    } cases[] = {
        {{723, 477}, {721, 452}, {2, 25}},
        {{721, 452}, {721, 452}, {0, 0}},
        {{1280, 800}, {1280, 781}, {0, 19}},
        // The frame window not sized yet, or the client area's new size not yet read.
        {{1, 1}, {709, 419}, {0, 0}},
        {{721, 452}, {1429, 870}, {0, 0}},
        {{1431, 895}, {709, 419}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frameOf(c.outer, c.client), c.frame)
            << c.outer.width << "x" << c.outer.height << " around " << c.client.width << "x"
            << c.client.height;
    }
}

// The caption width is already in pixels and is added unscaled; only the allowance of 160 pixels
// at 96 dpi grows with the resolution. At 192 dpi it is 320, so a caption of 140 gives 460, and at
// 120 dpi it is 200, giving 340. An empty caption still leaves the allowance.
TEST(WindowSizing, AMessageBoxIsWideEnoughForItsCaptionAndTheCaptionButtons) {
    EXPECT_EQ(messageBoxWidthForTitle(0, 96), 160);
    EXPECT_EQ(messageBoxWidthForTitle(140, 96), 300);
    EXPECT_EQ(messageBoxWidthForTitle(140, 192), 460);
    EXPECT_EQ(messageBoxWidthForTitle(140, 120), 340);
}

} // namespace
} // namespace l2h::ui
