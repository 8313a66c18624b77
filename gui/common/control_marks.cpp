#include "gui/common/control_marks.h"

#include "core/files/listing.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace l2h::ui {

namespace {

constexpr QChar kCr{kCrStandIn};
constexpr QChar kLf{kLfStandIn};

// Room between a box's frame and its letters, and between the box and its neighbours.
constexpr int kPadding = 2;
constexpr int kGap = 1;

} // namespace

ControlMarks::ControlMarks(const QFont& font, int lineHeight) : m_metrics(font) {
    // The box fills the line less a pixel or two above and below, so that boxes on
    // neighbouring lines stay apart.
    m_boxHeight = std::max(7, lineHeight - 2);
    m_labelFont = font;
    m_labelFont.setWeight(QFont::DemiBold);
    m_labelFont.setUnderline(false);
    m_labelFont.setStrikeOut(false);
    m_labelFont.setLetterSpacing(QFont::PercentageSpacing, 100);
    // The letters are capitals only: the largest size whose capitals leave a pixel and a half
    // inside the frame above and below them (a size that fits the font's full height would
    // make them too small to read at a list's usual 13 px lines).
    for (int size = m_boxHeight; size >= 5; --size) {
        m_labelFont.setPixelSize(size);
        m_capHeight = QFontMetricsF(m_labelFont).capHeight();
        if (m_capHeight <= m_boxHeight - 4 || size == 5) {
            break;
        }
    }
    const QFontMetricsF label(m_labelFont);
    const qreal letters = std::max(label.horizontalAdvance(QStringLiteral("CR")),
                                   label.horizontalAdvance(QStringLiteral("LF")));
    m_boxWidth = static_cast<int>(std::ceil(letters)) + 2 * kPadding + 2;
    m_advance = m_boxWidth + 2 * kGap;
    m_spaceAdvance = m_metrics.horizontalAdvance(QLatin1Char(' '));
}

bool ControlMarks::isMark(QChar c) {
    return c == kCr || c == kLf;
}

bool ControlMarks::hasMarks(QStringView text) {
    return text.contains(kCr) || text.contains(kLf);
}

QString ControlMarks::label(QChar c) {
    if (c == kCr) {
        return QStringLiteral("CR");
    }
    if (c == kLf) {
        return QStringLiteral("LF");
    }
    return {};
}

QString ControlMarks::layoutText(QStringView line) const {
    QString text = line.toString();
    if (hasMarks(line)) {
        for (QChar& c : text) {
            if (isMark(c)) {
                c = QLatin1Char(' ');
            }
        }
    }
    return text;
}

QList<QTextLayout::FormatRange> ControlMarks::layoutFormats(QStringView line) const {
    QList<QTextLayout::FormatRange> formats;
    if (!hasMarks(line)) {
        return formats;
    }
    QTextCharFormat widened;
    widened.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    widened.setFontLetterSpacing(m_advance - m_spaceAdvance);
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (isMark(line[i])) {
            // Marks side by side share one range.
            if (!formats.isEmpty() && formats.back().start + formats.back().length == i) {
                ++formats.back().length;
            } else {
                formats.append({static_cast<int>(i), 1, widened});
            }
        }
    }
    return formats;
}

qreal ControlMarks::lineWidth(QStringView line) const {
    if (!hasMarks(line)) {
        return m_metrics.horizontalAdvance(line.toString());
    }
    const auto marks = std::count_if(line.begin(), line.end(), isMark);
    return m_metrics.horizontalAdvance(layoutText(line)) +
           static_cast<qreal>(marks) * (m_advance - m_spaceAdvance);
}

void ControlMarks::paint(QPainter& painter, const QRectF& cell, QChar c,
                         const QColor& colour) const {
    const QString text = label(c);
    if (text.isEmpty()) {
        return;
    }
    // Whole pixels, and the frame's line through the middle of its pixels, keep the frame
    // sharp.
    const qreal left = std::round(cell.left() + (cell.width() - m_boxWidth) / 2);
    const qreal top = std::round(cell.top() + (cell.height() - m_boxHeight) / 2);
    const QRectF box(left + 0.5, top + 0.5, m_boxWidth - 1, m_boxHeight - 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 1.5, 1.5);
    painter.setFont(m_labelFont);
    // Centred by the capitals, not by the font's height, which reserves room for descenders.
    const QFontMetricsF label(m_labelFont);
    const qreal baseline = std::floor(box.center().y() + m_capHeight / 2);
    painter.drawText(QPointF(box.center().x() - label.horizontalAdvance(text) / 2, baseline), text);
    painter.restore();
}

} // namespace l2h::ui
