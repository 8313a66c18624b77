/*
 * Moves a window by its outer frame, title bar included, to the middle of its screen's free area.
 */
#include "gui/common/centre_on_screen.h"

#include <QScreen>
#include <QWidget>

namespace l2h::ui {

void centreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect outer = window->frameGeometry();
    // Halves the spare space: 1000 free and 600 wide leave 200 on either side.
    window->move(available.left() + (available.width() - outer.width()) / 2,
                 available.top() + (available.height() - outer.height()) / 2);
}

} // namespace l2h::ui
