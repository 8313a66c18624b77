// core/layout: the main window's layout rules as a pure function of its outer size, in twips,
// and the twips arithmetic (twips.h). Qt-free so that the rules are tested without a screen;
// the window converts to pixels when it applies them. Depends on nothing else in the tree.
#pragma once

#include "core/layout/twips.h"

namespace l2h::ui {

// The smallest outer size (frame and caption bar included) the window accepts.
inline constexpr float kMinimumOuterWidth = 10815.0F;
inline constexpr float kMinimumOuterHeight = 6780.0F;
// The outer size the window is designed at; the first layout enlarges it to the minimum.
inline constexpr float kDesignOuterWidth = 10635.0F;
inline constexpr float kDesignOuterHeight = 6285.0F;

struct TwipRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    bool operator==(const TwipRect&) const = default;
};

// The controls the rules move or stretch, in the window's client area.
struct MainLayout {
    float outerWidth = kDesignOuterWidth;
    float outerHeight = kDesignOuterHeight;
    TwipRect text1;
    TwipRect text2;
    TwipRect text5;
    TwipRect frame1;
    TwipRect frame2;
    TwipRect frame3;
    TwipRect command1;
    TwipRect command2;
    TwipRect command3;
    TwipRect command4;
    TwipRect command5;
    TwipRect command6;
    TwipRect image2;
    TwipRect label2;
    TwipRect combo1;
    bool operator==(const MainLayout&) const = default;
};

// The design places and sizes of those controls, at the design outer size.
MainLayout designLayout();

// Applies the rules for a window whose outer size is `outerWidth` x `outerHeight` to `in`:
// first the minimum size (the result's outer size is the size the window must take), then
// the 24 placements in order, in single precision, for that size.
MainLayout layoutMainWindow(float outerWidth, float outerHeight, const MainLayout& in);

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The frame of a window: its outer size less its client area. Nothing (0 x 0) while that
// is no frame: sizes read while a window manager is framing the window can be of two
// different moments, the outer size smaller than the client area or as large again.
PixelSize frameOf(PixelSize outer, PixelSize client);

// One layout pass in pixels, at `dpiX` x `dpiY`.
struct WindowSizing {
    MainLayout layout;       // the rules for the outer size the window must take
    PixelSize minimumClient; // the minimum outer size less the frame
    PixelSize client;        // the client area that gives the window that outer size
};

// A pass for a window whose outer size is `outer` and whose frame (outer size less client
// area: borders and caption bar) is `frame`. The minimum applies to the outer size, so the
// client area is the outer size less the frame; a dimension the rules leave alone keeps its
// pixels exactly. When the frame is not known yet (a window manager adds it after the first
// showing), the pass is made again with the frame it then has and the outer size this pass
// gave: the window keeps its outer size and its client area shrinks to fit in it.
WindowSizing sizeMainWindow(PixelSize outer, PixelSize frame, float dpiX, float dpiY,
                            const MainLayout& in);

// The smallest width of a message box whose caption is `titleWidth` pixels wide in the
// caption font, so that a window manager shows the whole caption: its text, the window's icon
// and three caption buttons, and the spaces between.
int messageBoxWidthForTitle(int titleWidth, float dpi);

} // namespace l2h::ui
