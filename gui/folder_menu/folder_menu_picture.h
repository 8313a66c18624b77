// The picture beside the folder-menu window's install and remove buttons.
#pragma once

#include <QPixmap>
#include <QSize>

namespace l2h::ui {

// A file manager's folder menu with the verb highlighted, drawn at `size`.
QPixmap folderMenuPicture(QSize size, qreal devicePixelRatio = 1.0);

} // namespace l2h::ui
