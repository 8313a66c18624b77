// Colours the design fixes. Text and background are always set together, so that a fixed
// light background never gets a dark theme's light text, nor fixed dark text a dark theme's
// background.
#pragma once

#include <QColor>

class QGroupBox;
class QWidget;

namespace l2h::ui {

// Who paints a widget's background: its window (a label that shows the window through) or the
// widget itself (a label whose background differs from its window's).
enum class Fill { ByWindow, Own };

// A window, frame or label: its text (WindowText) on its background (Window). The children
// that do not set their own inherit both.
void setFixedColours(QWidget* widget, const QColor& text, const QColor& background,
                     Fill fill = Fill::ByWindow);

// A text box: its text (Text) on its background (Base), and its selection (white on a light
// system blue) with them, so that a theme's selection colours, chosen for its own boxes, never
// sit on the fixed background. The same in every state, focused or not.
void setFixedTextBoxColours(QWidget* box, const QColor& text, const QColor& background);

// The selection of a text box with fixed colours.
inline constexpr QRgb kFixedSelection = qRgb(0, 102, 204);
inline constexpr QRgb kFixedSelectedText = qRgb(255, 255, 255);

// A window whose background the design left to the system but whose labels have fixed text
// colours, chosen for the system's light window: under a light theme it keeps the theme's
// colours; under a dark one it gets black text on the light grey of a light theme.
void keepWindowLight(QWidget* window);

// A frame whose inside shows its window's background, as the design has it. Fusion, the
// toolkit's style on most desktops here, shades the inside of a frame a little darker than its
// window (RGB 187, 206, 230 shows as 185, 204, 227); this frame's style leaves it unshaded
// and draws its border and caption as before. Nothing changes under a style without a shade.
void keepFrameUnshaded(QGroupBox* frame);

} // namespace l2h::ui
