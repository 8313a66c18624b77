/*
 * Converts between twips and device pixels through inches, 1440 twips each; sizes that must not
 * fall short round up instead of to nearest.
 */
#include "core/layout/twips.h"

#include <cmath>

namespace l2h::ui {

int twipsToPixels(float twips, float dpi) {
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

float pixelsToTwips(int pixels, float dpi) {
    return static_cast<float>(pixels) * kTwipsPerInch / dpi;
}

int twipsToPixelsAtLeast(float twips, float dpi) {
    // The small subtraction absorbs float error: 10815 twips at 96 dpi is exactly 721 pixels, and
    // a result a hair above that must not become 722.
    return static_cast<int>(std::ceil(twips * dpi / kTwipsPerInch - 1e-3F));
}

} // namespace l2h::ui
