// The picture beside the install and remove buttons: a folder with its context menu open
// and "Open in Latin2Hellas" highlighted under the pointer, drawn rather than shipped.
#include "gui/folder_menu/folder_menu_picture.h"

#include "core/folder_menu/folder_menu.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace l2h::ui {

namespace {

// The picture is drawn on a 235 x 328 canvas and scaled to the size asked for.
constexpr qreal kCanvasWidth = 235;
// These are the pixels the dialog's picture area has at 96 DPI (3525 by 4920 twips, divided by
// 15), so there the drawing is scaled by 1.
constexpr qreal kCanvasHeight = 328;

// Paints a darker back with a tab, then a lighter front over its lower 72 percent. For the 44 by
// 36 folder at (18, 8), the tab's top edge ends at x = 34.72, the back's upper edge lies at y =
// 13.04, and the front covers y = 18.08 to 44.
void drawFolder(QPainter& p, const QRectF& r) {
    const QColor back(220, 160, 40);
    const QColor front(245, 196, 70);
    QPainterPath tab;
    tab.moveTo(r.left(), r.top() + r.height() * 0.18);
    tab.lineTo(r.left(), r.top() + 3);
    tab.quadTo(r.left(), r.top(), r.left() + 3, r.top());
    tab.lineTo(r.left() + r.width() * 0.38, r.top());
    tab.lineTo(r.left() + r.width() * 0.48, r.top() + r.height() * 0.14);
    tab.lineTo(r.right() - 3, r.top() + r.height() * 0.14);
    tab.quadTo(r.right(), r.top() + r.height() * 0.14, r.right(), r.top() + r.height() * 0.14 + 3);
    tab.lineTo(r.right(), r.bottom() - 3);
    // The back stops 3 units above the bottom, so its square corners do not show past the rounded
    // corners of the front.
    tab.lineTo(r.left(), r.bottom() - 3);
    tab.closeSubpath();
    p.setPen(QPen(back.darker(130), 1));
    p.setBrush(back);
    p.drawPath(tab);
    const QRectF body(r.left(), r.top() + r.height() * 0.28, r.width(), r.height() * 0.72);
    p.setPen(QPen(front.darker(140), 1));
    p.setBrush(front);
    p.drawRoundedRect(body, 3, 3);
}

// The tip is the arrow's upper left point; the shape reaches 12 units to the right of it and 20
// below.
void drawPointer(QPainter& p, QPointF tip) {
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 17));
    arrow.lineTo(tip + QPointF(4, 13));
    arrow.lineTo(tip + QPointF(7, 20));
    arrow.lineTo(tip + QPointF(10, 19));
    arrow.lineTo(tip + QPointF(7, 12));
    arrow.lineTo(tip + QPointF(12, 12));
    arrow.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
}

} // namespace

QPixmap folderMenuPicture(QSize size, qreal devicePixelRatio) {
    // The pixmap holds physical pixels while painting uses logical ones: a size of 235 by 328 at
    // ratio 2 allocates 470 by 656.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined until it is filled.
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Each axis has its own factor, so a size of other proportions stretches the drawing. From
    // here on coordinates are canvas units.
    p.scale(size.width() / kCanvasWidth, size.height() / kCanvasHeight);

    // The folder that was right-clicked, selected.
    drawFolder(p, QRectF(18, 8, 44, 36));
    QFont font = p.font();
    // A pixel size follows the canvas scale; a point size would also depend on the DPI and could
    // outgrow the fixed rows.
    font.setPixelSize(11);
    p.setFont(font);
    const QRectF caption(4, 48, 72, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(48, 120, 200));
    p.drawRoundedRect(caption, 3, 3);
    p.setPen(Qt::white);
    p.drawText(caption, Qt::AlignCenter, QStringLiteral("My Music"));

    // The menu, with a soft shadow.
    const QRectF menu(40, 70, 190, 252);
    p.setPen(Qt::NoPen);
    // Black at alpha 40 of 255, about 16 percent. The menu is drawn over it, so only the strip
    // shifted out to the right and below remains visible.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(menu.translated(3, 3), 4, 4);
    p.setBrush(QColor(250, 250, 250));
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.drawRoundedRect(menu, 4, 4);

    struct Item {
        const char* text;
        const char* shortcut;
    };
    // nullptr text is a separator.
    const Item items[] = {
        {"Open", ""},
        {"Open in New Tab", ""},
        {"Open in Latin2Hellas", ""},
        {"Open With...", ""},
        {nullptr, nullptr},
        {"Cut", "Ctrl+X"},
        {"Copy", "Ctrl+C"},
        {"Move to Trash", "Del"},
        {nullptr, nullptr},
        {"Rename...", "F2"},
        {"Compress...", ""},
        {nullptr, nullptr},
        {"Properties", "Alt+Enter"},
    };
    // The highlighted row is found by comparing its text with kVerb, so the item list must contain
    // exactly that text. Without a match no row is highlighted and pointerTip stays at (0, 0), the
    // canvas corner.
    const QString verb = QString::fromLatin1(folder_menu::kVerb.data(),
                                             static_cast<qsizetype>(folder_menu::kVerb.size()));
    // Ten rows of 21 and three separators of 9 take y from 76 to 313, inside the menu's bottom
    // edge at 322. A new item must fit in the 9 units left or the menu must grow.
    qreal y = menu.top() + 6;
    QPointF pointerTip;
    font.setPixelSize(11);
    for (const Item& item : items) {
        if (item.text == nullptr) {
            p.setPen(QPen(QColor(215, 215, 215), 1));
            // The line runs through the middle of the separator's 9 units.
            p.drawLine(QPointF(menu.left() + 8, y + 4.5), QPointF(menu.right() - 8, y + 4.5));
            y += 9;
            continue;
        }
        const QRectF row(menu.left() + 4, y, menu.width() - 8, 21);
        const QString text = QString::fromLatin1(item.text);
        const bool isVerb = text == verb;
        if (isVerb) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(48, 120, 200));
            p.drawRoundedRect(row, 3, 3);
            // A small mark of the program in front of the verb.
            const QRectF badge(row.left() + 5, row.top() + 4, 13, 13);
            p.setBrush(QColor(187, 206, 230));
            p.drawRoundedRect(badge, 2, 2);
            // Works on a copy, so the badge's size and weight do not carry over to the row text.
            QFont badgeFont = font;
            badgeFont.setPixelSize(10);
            badgeFont.setBold(true);
            p.setFont(badgeFont);
            p.setPen(QColor(0, 0, 192));
            p.drawText(badge, Qt::AlignCenter, QString(QChar(0x03A9)));
            // Only remembered here, because rows drawn later could cover the arrow. The verb is
            // the third row, at y = 118, which puts the tip at about (156.8, 129).
            pointerTip = QPointF(row.left() + row.width() * 0.62, row.top() + 11);
        }
        // Set for each row, so that the bold of the verb is switched off again for the next one.
        font.setBold(isVerb);
        p.setFont(font);
        p.setPen(isVerb ? Qt::white : QColor(30, 30, 30));
        // The indent of 24 clears the badge, which ends 18 units into the row, and is the same for
        // all rows to keep their texts aligned.
        p.drawText(row.adjusted(24, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        p.setPen(isVerb ? Qt::white : QColor(130, 130, 130));
        p.drawText(row.adjusted(24, 0, -6, 0), Qt::AlignVCenter | Qt::AlignRight,
                   QString::fromLatin1(item.shortcut));
        y += 21;
    }
    drawPointer(p, pointerTip);
    return pixmap;
}

} // namespace l2h::ui
