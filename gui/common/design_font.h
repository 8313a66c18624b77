// The fonts the windows were designed with ("Tahoma", "MS Sans Serif", "Arial"), at the
// design's point size and weight.
#pragma once

#include <QFont>
#include <QString>

namespace l2h::ui {

// `family` at `points`, bold or not. Where Tahoma or MS Sans Serif is not installed, a face of
// about its width with Greek glyphs stands in (for the whole program, from the first call on),
// so that captions laid out for it are not cut.
QFont designFont(const QString& family, qreal points, bool bold);

} // namespace l2h::ui
