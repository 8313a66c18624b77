// Twips arithmetic: design places and sizes are in twips (1/1440 inch) and a window turns
// them into pixels at its screen's logical DPI. Qt-free, so the layout rules and their tests
// use it without a screen.
#pragma once

namespace l2h::ui {

// 1 twip = 1/1440 inch.
inline constexpr float kTwipsPerInch = 1440.0F;

// Twips to device pixels at `dpi` logical dots per inch, rounded to the nearest pixel.
int twipsToPixels(float twips, float dpi);
// Pixels to twips at `dpi`.
float pixelsToTwips(int pixels, float dpi);
// The smallest pixel count that is at least `twips`.
int twipsToPixelsAtLeast(float twips, float dpi);

} // namespace l2h::ui
