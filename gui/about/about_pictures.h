// The about box's pictures, drawn rather than shipped.
#pragma once

#include <QPixmap>
#include <QSize>

namespace l2h::ui {

// The program's icon, for when the window has none.
QPixmap aboutIconPicture(QSize size, qreal devicePixelRatio = 1.0);
// The donation button.
QPixmap donationButtonPicture(QSize size, qreal devicePixelRatio = 1.0);

} // namespace l2h::ui
