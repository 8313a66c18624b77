// Centring a window on its screen: the design's windows open in the middle of the screen,
// never over the window that opened them.
#pragma once

class QWidget;

namespace l2h::ui {

// Moves `window` so that its outer frame is centred in its screen's available area (the screen
// less panels and docks). Nothing happens while the window has no screen.
void centreOnScreen(QWidget* window);

} // namespace l2h::ui
