// A label that acts as a button: the folder and about pictures of the main window, the about
// box's lines and donation picture, the install and remove lines of the folder-menu window,
// and "Go!", "Back" and "okz... let go!" of the spell-check language window.
#pragma once

#include <QLabel>

namespace l2h::ui {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);

    // Shows `resource` (an SVG) centred and scaled to the label's size, again after each
    // resize.
    void setPicture(const QString& resource);

Q_SIGNALS:
    // A press and a release of the left button, both on the label; or, when the label takes
    // the focus (a focus policy its window gives it), Space, Return or Enter pressed on it.
    void clicked();
    // The pointer moved over the label (with or without a button held).
    void hovered();

protected:
    // A press is kept here: it never reaches the window behind, which may act on clicks of its
    // own background.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A focused label shows a focus frame, as a button does.
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_resource;
    bool m_pressed = false;
};

} // namespace l2h::ui
