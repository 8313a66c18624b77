/*
 * Shows an icon resource at the label's current size and turns a left click into a signal; the
 * resource name is kept so that each resize renders the picture afresh instead of stretching the
 * old pixmap.
 */
#include "gui/main/picture_box.h"

#include <QIcon>
#include <QMouseEvent>
#include <QResizeEvent>

namespace l2h::ui {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
}

void PictureBox::setPicture(const QString& resource) {
    m_resource = resource;
    setPixmap(QIcon(m_resource).pixmap(size()));
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and release inside the picture with the left button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Until setPicture() has run there is nothing to render.
    if (!m_resource.isEmpty()) {
        setPixmap(QIcon(m_resource).pixmap(event->size()));
    }
}

} // namespace l2h::ui
