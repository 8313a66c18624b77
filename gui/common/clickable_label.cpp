#include "gui/common/clickable_label.h"

#include <QIcon>
#include <QMouseEvent>
#include <QResizeEvent>

namespace l2h::ui {

ClickableLabel::ClickableLabel(QWidget* parent) : ClickableLabel(QString(), parent) {}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    // Pointer moves arrive without a button held too, for hovered().
    setMouseTracking(true);
}

void ClickableLabel::setPicture(const QString& resource) {
    m_resource = resource;
    setAlignment(Qt::AlignCenter);
    setPixmap(QIcon(m_resource).pixmap(size()));
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
    }
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

void ClickableLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT hovered();
}

void ClickableLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (!m_resource.isEmpty()) {
        setPixmap(QIcon(m_resource).pixmap(event->size()));
    }
}

} // namespace l2h::ui
