#include "core/layout/layout_rules.h"

namespace l2h::ui {

MainLayout designLayout() {
    MainLayout l;
    l.text1 = {120, 960, 5055, 3855};
    l.text2 = {5520, 960, 5055, 3855};
    l.text5 = {810, 480, 6930, 285};
    l.frame1 = {120, 4920, 5055, 1215};
    l.frame2 = {5520, 4920, 1575, 1215};
    l.frame3 = {7320, 4920, 1215, 1215};
    l.command1 = {9480, 5520, 1095, 375};
    l.command2 = {9480, 5040, 1095, 375};
    l.command3 = {10200, 480, 375, 300};
    l.command4 = {7920, 50, 2055, 350};
    l.command5 = {5280, 50, 2415, 350};
    l.command6 = {8640, 5040, 735, 855};
    l.image2 = {10200, 0, 360, 360};
    l.label2 = {8040, 540, 855, 195};
    l.combo1 = {9000, 480, 975, 315};
    return l;
}

MainLayout layoutMainWindow(float outerWidth, float outerHeight, const MainLayout& in) {
    MainLayout l = in;
    // Rule 1: the window springs back to the minimum in each dimension that is too small;
    // the resize that causes lays out again for the new size, so the rules below see it.
    l.outerWidth = outerWidth < kMinimumOuterWidth ? kMinimumOuterWidth : outerWidth;
    l.outerHeight = outerHeight < kMinimumOuterHeight ? kMinimumOuterHeight : outerHeight;
    const float w = l.outerWidth;
    const float h = l.outerHeight;

    l.text1.width = w / 2.0F - 380.0F;           // 2
    l.text2.left = l.text1.width + 500.0F;       // 3
    l.text2.width = l.text1.width;               // 4
    l.frame1.top = h - 1780.0F;                  // 5
    l.frame2.top = l.frame1.top;                 // 6
    l.frame2.left = l.text2.left;                // 7
    l.frame3.left = l.frame2.left + 1800.0F;     // 8
    l.frame3.top = l.frame1.top;                 // 9
    l.text1.height = h - 2800.0F;                // 10
    l.text2.height = l.text1.height;             // 11
    l.command2.top = l.frame1.top + 100.0F;      // 12
    l.command1.left = w - 1430.0F;               // 13
    l.command1.top = l.command2.top + 620.0F;    // 14
    l.command2.left = l.command1.left;           // 15
    l.text5.width = w - 3850.0F;                 // 16
    l.command3.left = l.command1.left + 700.0F;  // 17
    l.image2.left = w - 650.0F;                  // 18
    l.command4.left = l.image2.left - 2170.0F;   // 19
    l.command5.left = l.command4.left - 2640.0F; // 20
    l.command6.top = l.command2.top + 80.0F;     // 21
    l.command6.left = l.command2.left - 830.0F;  // 22
    l.label2.left = l.command4.left;             // 23
    l.combo1.left = l.label2.left + 1000.0F;     // 24
    return l;
}

namespace {

// The client pixels of one dimension: unchanged outer pixels less the frame, or the pixels of
// the outer size the rules gave less the frame.
int clientPixels(int outer, float givenTwips, float ruledTwips, int frame, float dpi) {
    const int ruled = givenTwips == ruledTwips ? outer : twipsToPixelsAtLeast(ruledTwips, dpi);
    return ruled - frame;
}

// A caption bar's window icon, three buttons and the spaces around the text, in twips: at 96
// dpi four squares of 24 pixels and 64 pixels of padding.
constexpr float kCaptionBarExtra = 2400.0F;

} // namespace

PixelSize frameOf(PixelSize outer, PixelSize client) {
    const PixelSize frame{outer.width - client.width, outer.height - client.height};
    const bool plausible = frame.width >= 0 && frame.height >= 0 && frame.width < client.width &&
                           frame.height < client.height;
    return plausible ? frame : PixelSize{};
}

WindowSizing sizeMainWindow(PixelSize outer, PixelSize frame, float dpiX, float dpiY,
                            const MainLayout& in) {
    const float width = pixelsToTwips(outer.width, dpiX);
    const float height = pixelsToTwips(outer.height, dpiY);
    WindowSizing sizing;
    sizing.layout = layoutMainWindow(width, height, in);
    sizing.minimumClient = {twipsToPixelsAtLeast(kMinimumOuterWidth, dpiX) - frame.width,
                            twipsToPixelsAtLeast(kMinimumOuterHeight, dpiY) - frame.height};
    sizing.client = {
        clientPixels(outer.width, width, sizing.layout.outerWidth, frame.width, dpiX),
        clientPixels(outer.height, height, sizing.layout.outerHeight, frame.height, dpiY)};
    return sizing;
}

int messageBoxWidthForTitle(int titleWidth, float dpi) {
    return titleWidth + twipsToPixelsAtLeast(kCaptionBarExtra, dpi);
}

} // namespace l2h::ui
