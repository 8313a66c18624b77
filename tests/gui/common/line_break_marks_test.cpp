// The boxed marks the lists draw for the stand-ins of CR and LF in file names: the text keeps
// the characters, every cursor position, hit and width across a mark is the mark's, and the
// box shows, frame and letters, in the text's colour or the selection's, light or dark.
#include "gui/common/control_marks.h"
#include "gui/common/line_list_edit.h"
#include "tests/gui/dark_palette.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace l2h::ui {
namespace {

using Position = LineListEdit::Position;

const QString kCr = QString(QChar(u'\u240D'));
const QString kLf = QString(QChar(u'\u240A'));
// The widget's margin: the first character's left edge in the viewport.
constexpr int kLeft = 4;

TEST(ControlMarks, LaysOutEachMarkAsOneWidenedSpace) {
    const QFont font;
    const ControlMarks marks(font, 14);
    const QString line = QStringLiteral("ab") + kCr + kLf + QStringLiteral("c ") + kLf;
    const QString laidOut = marks.layoutText(line);
    EXPECT_EQ(laidOut, QStringLiteral("ab  c  ")) << "same length, marks as spaces";
    const auto formats = marks.layoutFormats(line);
    ASSERT_EQ(formats.size(), 2) << "the CR LF pair shares a range";
    EXPECT_EQ(formats[0].start, 2);
    EXPECT_EQ(formats[0].length, 2);
    EXPECT_EQ(formats[1].start, 6);
    EXPECT_EQ(formats[1].length, 1);

    const QString plain = QStringLiteral("no marks ␀ here");
    EXPECT_EQ(marks.layoutText(plain), plain);
    EXPECT_TRUE(marks.layoutFormats(plain).isEmpty());
    EXPECT_FALSE(ControlMarks::hasMarks(plain));
    EXPECT_EQ(ControlMarks::label(kCr[0]), QStringLiteral("CR"));
    EXPECT_EQ(ControlMarks::label(kLf[0]), QStringLiteral("LF"));
    EXPECT_TRUE(ControlMarks::label(u'\r').isEmpty()) << "only the stand-ins are marks";

    const QFontMetricsF metrics(font);
    EXPECT_NEAR(marks.lineWidth(QStringLiteral("ab") + kCr),
                metrics.horizontalAdvance(QStringLiteral("ab")) + marks.advance(), 0.5);
    EXPECT_NEAR(marks.lineWidth(plain), metrics.horizontalAdvance(plain), 0.01);
    // Wide enough for its letters in a frame, and sized to the line.
    EXPECT_GT(marks.advance(), metrics.horizontalAdvance(QStringLiteral("CR")) * 0.6);
    EXPECT_LT(marks.advance(), 40);
    EXPECT_GT(ControlMarks(font, 30).advance(), marks.advance());
}

class LineBreakMarksTest : public ::testing::Test {
public:
    LineBreakMarksTest() {
        window.resize(320, 160);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }

    qreal advance() const {
        return ControlMarks(edit->font(), edit->lineRect(0).height()).advance();
    }
    qreal width(const QString& text) const {
        return QFontMetricsF(edit->font()).horizontalAdvance(text);
    }
    int middleY(int line) const { return edit->lineRect(line).center().y(); }

    QWidget window;
    LineListEdit* edit = new LineListEdit(&window);
};

TEST_F(LineBreakMarksTest, TheTextKeepsTheCharacters) {
    const QString text = QStringLiteral("Icon") + kCr + QStringLiteral("\nfirst") + kLf +
                         QStringLiteral("second\nplain");
    edit->setPlainText(text);
    EXPECT_EQ(edit->toPlainText(), text);
    EXPECT_EQ(edit->lineCount(), 3) << "a mark is no line end";
    EXPECT_EQ(edit->lineText(1), QStringLiteral("first") + kLf + QStringLiteral("second"));

    edit->selectAll();
    edit->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), text);

    // Typed beside a mark, deleted after it: the mark stays the character it was.
    edit->setCursorPosition({1, 6});
    QTest::keyClicks(edit, QStringLiteral("X"));
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->lineText(1), QStringLiteral("firstXsecond"));
    edit->undo();
    EXPECT_EQ(edit->lineText(1), QStringLiteral("first") + kLf + QStringLiteral("Xsecond"));
}

TEST_F(LineBreakMarksTest, CursorHitsAndSelectionFollowTheMarksWidth) {
    const QString line = QStringLiteral("ab") + kCr + kLf + QStringLiteral("cd");
    edit->setPlainText(line + QStringLiteral("\nab cd"));
    const qreal markLeft = kLeft + width(QStringLiteral("ab"));
    const qreal step = advance();
    // Hits: each half of a mark gives the place on its side; past the marks, the letters sit
    // where the marks' width puts them.
    const struct {
        qreal x;
        int column;
    } hits[] = {{markLeft + step * 0.25, 2},
                {markLeft + step * 0.75, 3},
                {markLeft + step * 1.25, 3},
                {markLeft + step * 1.75, 4},
                {markLeft + 2 * step + width(QStringLiteral("c")) * 0.75, 5},
                {markLeft + 2 * step + width(QStringLiteral("cd")) + 20, 6}};
    for (const auto& hit : hits) {
        EXPECT_EQ(edit->positionAt(QPoint(qRound(hit.x), middleY(0))), (Position{0, hit.column}))
            << "at x " << hit.x;
    }

    // The keys step over a mark as over one character, and a word goes on across it as it
    // does across the character itself (the laid-out space is no word end).
    edit->setCursorPosition({0, 1});
    for (const int column : {2, 3, 4, 5}) {
        QTest::keyClick(edit, Qt::Key_Right);
        EXPECT_EQ(edit->cursorPosition(), (Position{0, column}));
    }
    QTextLayout real(line, edit->font());
    edit->setCursorPosition({0, 0});
    QTest::keyClick(edit, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(edit->cursorPosition().column, real.nextCursorPosition(0, QTextLayout::SkipWords));
    edit->setCursorPosition({0, 6});
    QTest::keyClick(edit, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(edit->cursorPosition().column,
              real.previousCursorPosition(6, QTextLayout::SkipWords));
    // The line without marks still ends its words at the space.
    edit->setCursorPosition({1, 0});
    QTest::keyClick(edit, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(edit->cursorPosition(), (Position{1, 3}));

    // Shift+Right over the CR: the selection holds the character.
    edit->setCursorPosition({0, 2});
    QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(edit->selectedText(), kCr);
}

TEST_F(LineBreakMarksTest, ALineIsAsWideAsItsMarks) {
    // The horizontal scroll bar's range is the widest line's width less the viewport's: a
    // line ending in marks (the usual place of a CR, as in "Icon\r") counts them.
    const QString name(60, QLatin1Char('n'));
    edit->setPlainText(name);
    const int plain = edit->horizontalScrollBar()->maximum();
    edit->setPlainText(name + kCr + kCr);
    const int marked = edit->horizontalScrollBar()->maximum();
    EXPECT_NEAR(marked - plain, 2 * advance(), 1.5);
    // As laid out, after the line has been painted.
    QTest::qWait(20);
    EXPECT_NEAR(edit->horizontalScrollBar()->maximum() - plain, 2 * advance(), 1.5);
}

// The pixels of `image` within `rect` near `colour`.
int pixelsNear(const QImage& image, const QRect& rect, const QColor& colour) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                 std::abs(c.blue() - colour.blue()) <
                             90
                         ? 1
                         : 0;
        }
    }
    return count;
}

// The longest run of pixels near `colour` down one column of `rect`.
int longestColumnRun(const QImage& image, const QRect& rect, const QColor& colour) {
    int longest = 0;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        int run = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            run = pixelsNear(image, QRect(x, y, 1, 1), colour) == 1 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

TEST_F(LineBreakMarksTest, TheBoxShowsInTheTextsColoursLightOrDark) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::optional<test::DarkTheme> theme;
        if (dark) {
            theme.emplace();
        }
        edit->setPlainText(QStringLiteral("ab") + kCr + QStringLiteral("\nab") + kLf +
                           QStringLiteral("\nab") + kLf);
        edit->setCursorPosition({2, 0});
        edit->setCursorPosition({2, 3}, true);
        QTest::qWait(20);
        const QImage image =
            edit->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPalette& colours = edit->palette();
        const QColor text = colours.color(QPalette::Active, QPalette::Text);
        const QColor selected = colours.color(QPalette::Active, QPalette::HighlightedText);
        ASSERT_GT(test::contrast(text, colours.color(QPalette::Base)), 3.0);
        const int height = edit->lineRect(0).height();
        const auto cell = [&](int line) {
            return QRect(kLeft + qRound(width(QStringLiteral("ab"))), edit->lineRect(line).top(),
                         qRound(advance()), height);
        };
        // A frame: an upright line in the text's colour almost the line's height, with
        // letters inside it.
        EXPECT_GE(longestColumnRun(image, cell(0), text), height - 7);
        EXPECT_GT(pixelsNear(image, cell(0).adjusted(3, 3, -3, -3), text), 6) << "its letters";
        EXPECT_NE(image.copy(cell(0)), image.copy(cell(1))) << "CR and LF look alike";
        // Selected: in the selected text's colour on the selection.
        EXPECT_GE(longestColumnRun(image, cell(2), selected), height - 7);
        EXPECT_LT(longestColumnRun(image, cell(2), text), height / 2);
    }
}

} // namespace
} // namespace l2h::ui
