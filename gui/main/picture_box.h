// A clickable picture: the folder and about pictures of the main window.
#pragma once

#include <QLabel>

namespace l2h::ui {

class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    // Shows `resource` (an SVG) scaled to the box's size.
    void setPicture(const QString& resource);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_resource;
};

} // namespace l2h::ui
