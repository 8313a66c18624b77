// shellmenu: the window that installs or removes the folder context-menu entry.
#pragma once

class QWidget;

namespace l2h::ui {
struct AppContext;
// Shows the context-menu window modally over `parent`.
void openContextMenuWindow(QWidget* parent, AppContext& context);
} // namespace l2h::ui
