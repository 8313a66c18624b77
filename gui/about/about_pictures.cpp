/*
 * Paints two small pictures, a rounded icon with a Greek omega and a pill-shaped Donate button,
 * each on a transparent pixmap, with logical units laid over device pixels.
 */
#include "gui/about/about_pictures.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace l2h::ui {

QPixmap aboutIconPicture(QSize size, qreal devicePixelRatio) {
    // The pixmap is made in device pixels while the drawing below uses logical units: a size of 16
    // at ratio 2 gives 32 pixels, and the ratio set on the pixmap scales the drawing to match.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a unit in on each side keeps the whole of the 1-wide outline inside the picture.
    const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    p.setPen(QPen(QColor(0, 0, 140), 1));
    p.setBrush(QColor(0, 0, 192));
    p.drawRoundedRect(r, r.width() * 0.2, r.height() * 0.2);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(qMax(6, int(size.height() * 0.8)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QString(QChar(0x03A9)));
    return pixmap;
}

QPixmap donationButtonPicture(QSize size, qreal devicePixelRatio) {
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(1, 1, size.width() - 2.0, size.height() - 2.0);
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor(255, 236, 160));
    fill.setColorAt(0.5, QColor(255, 204, 80));
    fill.setColorAt(1, QColor(240, 170, 40));
    p.setPen(QPen(QColor(190, 130, 20), 1));
    p.setBrush(fill);
    // A radius of half the height makes the ends half circles: a size 31 high leaves r 29 high, so
    // the radius is 14.5.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(qMax(6, int(r.height() * 0.45)));
    p.setFont(font);
    p.setPen(QColor(20, 40, 110));
    p.drawText(r, Qt::AlignCenter, QStringLiteral("Donate"));
    return pixmap;
}

} // namespace l2h::ui
