// Design places and sizes are in twips (1/1440 inch); a window converts them with its
// screen's logical DPI: horizontal values with the X resolution, vertical ones with the Y.
#pragma once

#include "core/layout/twips.h"

#include <QRect>
#include <QWidget>

namespace l2h::ui {

inline int twipsX(const QWidget* widget, float twips) {
    return twipsToPixels(twips, static_cast<float>(widget->logicalDpiX()));
}

inline int twipsY(const QWidget* widget, float twips) {
    return twipsToPixels(twips, static_cast<float>(widget->logicalDpiY()));
}

inline QRect twipsRect(const QWidget* widget, float left, float top, float width, float height) {
    return QRect(twipsX(widget, left), twipsY(widget, top), twipsX(widget, width),
                 twipsY(widget, height));
}

} // namespace l2h::ui
