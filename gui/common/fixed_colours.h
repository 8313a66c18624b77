// Colours the design fixes. Text and background are always set together, so that a fixed
// light background never gets a dark theme's light text, nor fixed dark text a dark theme's
// background.
#pragma once

#include <QColor>

class QWidget;

namespace l2h::ui {

// Who paints a widget's background: its window (a label that shows the window through) or the
// widget itself (a label whose background differs from its window's).
enum class Fill { ByWindow, Own };

// A window, frame or label: its text (WindowText) on its background (Window). The children
// that do not set their own inherit both.
void setFixedColours(QWidget* widget, const QColor& text, const QColor& background,
                     Fill fill = Fill::ByWindow);

// A text box: its text (Text) on its background (Base).
void setFixedTextBoxColours(QWidget* box, const QColor& text, const QColor& background);

// A window whose background the design left to the system but whose labels have fixed text
// colours, chosen for the system's light window: under a light theme it keeps the theme's
// colours; under a dark one it gets black text on the light grey of a light theme.
void keepWindowLight(QWidget* window);

} // namespace l2h::ui
