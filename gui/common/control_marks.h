// The lists' marks for the line breaks inside file names. The lists show a CR as "␍" (U+240D)
// and an LF as "␊" (U+240A), and no font the system has draws those two: each would be an
// empty box, like any other missing character. The lists draw them as a small boxed "CR" or
// "LF" instead, as text editors show control characters, while their text keeps the two
// characters (copy, edit and rename see them as they are).
//
// A line is laid out with each of them as a space widened to the box's width, so that the
// laid-out text has the line's length and every cursor position, selection and hit falls
// where it would on the line itself; the boxes are painted over those spaces.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

class QColor;
class QPainter;
class QRectF;

namespace l2h::ui {

class ControlMarks {
public:
    // For the lines of a text box in `font`, whose lines are `lineHeight` pixels high.
    ControlMarks(const QFont& font, int lineHeight);

    static bool isMark(QChar c);
    static bool hasMarks(QStringView text);
    // "CR" or "LF", or empty for any other character.
    static QString label(QChar c);

    // The text a line is laid out with (the line itself when it has no mark) and the formats
    // that widen its marks' spaces.
    QString layoutText(QStringView line) const;
    QList<QTextLayout::FormatRange> layoutFormats(QStringView line) const;
    // The width a mark takes on its line.
    qreal advance() const { return m_advance; }
    // A line's width as a font's metrics give it, its marks counted at their width.
    qreal lineWidth(QStringView line) const;

    // Draws the mark for `c` in the cell its widened space takes on the line (the line's
    // height high), frame and letters in `colour`.
    void paint(QPainter& painter, const QRectF& cell, QChar c, const QColor& colour) const;

private:
    QFontMetricsF m_metrics;
    QFont m_labelFont;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    qreal m_capHeight = 0;
    qreal m_advance = 0;
    qreal m_spaceAdvance = 0;
};

} // namespace l2h::ui
