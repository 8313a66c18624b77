// The three helpers of the windows' look: fixed colours (text and background always
// together), the design fonts and centring on the screen.
#include "gui/common/centre_on_screen.h"
#include "gui/common/design_font.h"
#include "gui/common/fixed_colours.h"
#include "tests/gui/dark_palette.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace l2h::ui {
namespace {

// Checks the colour, font and centring helpers on real widgets by reading back palettes, fonts and
// frame geometry. The colour tests look at a light and a dark theme, since a colour the helper
// forgot to set could look right under one of them by chance. The last test works on a shown
// window, because the outer frame counts in the centring.
TEST(FixedColours, SetTextAndBackgroundTogetherInEveryState) {
    const QColor text(0, 0, 192);
    const QColor background(192, 192, 255);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Optional, so that the theme exists in the dark pass alone. Being declared before the
        // widgets it is destroyed after them, and then puts the application's palette back.
        std::optional<test::DarkTheme> theme;
        if (dark) {
            theme.emplace();
        }
        QWidget window;
        auto* label = new QLabel(QStringLiteral("Go!"), &window);
        // A child of the label with no colours of its own: it shows that the label's palette
        // passes down to its children.
        auto* inherits = new QLabel(QStringLiteral("Back"), label);
        auto* box = new QLineEdit(&window);
        setFixedColours(label, text, background);
        setFixedTextBoxColours(box, Qt::black, Qt::white);
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            EXPECT_EQ(label->palette().color(group, QPalette::WindowText), text) << group;
            EXPECT_EQ(label->palette().color(group, QPalette::Window), background) << group;
            EXPECT_EQ(inherits->palette().color(group, QPalette::WindowText), text) << group;
            EXPECT_EQ(box->palette().color(group, QPalette::Text), QColor(Qt::black)) << group;
            EXPECT_EQ(box->palette().color(group, QPalette::Base), QColor(Qt::white)) << group;
            // The selection is the box's own too: readable, and seen on the box.
            const QColor selection = box->palette().color(group, QPalette::Highlight);
            const QColor selected = box->palette().color(group, QPalette::HighlightedText);
            EXPECT_EQ(selection, QColor(kFixedSelection)) << group;
            // The selected text must reach 4.5, the usual minimum for normal text; the selection
            // itself need only stand out from the white box, for which 3.0 is enough.
            EXPECT_GE(test::contrast(selected, selection), 4.5) << group;
            EXPECT_GE(test::contrast(selection, Qt::white), 3.0) << group;
        }
        // The window around them keeps the theme's colours.
        EXPECT_EQ(window.palette().color(QPalette::WindowText),
                  QApplication::palette().color(QPalette::WindowText));
        EXPECT_FALSE(label->autoFillBackground()) << "the window paints what shows behind";
        setFixedColours(label, text, background, Fill::Own);
        EXPECT_TRUE(label->autoFillBackground());
    }
}

TEST(FixedColours, AWindowLeftToTheSystemIsKeptLight) {
    QWidget light;
    const QPalette before = light.palette();
    keepWindowLight(&light);
    EXPECT_EQ(light.palette(), before) << "a light theme's window stays as the theme has it";

    // Made after the light check, as it changes the palette of the whole application, and before
    // `window`, so that this one starts out dark.
    const test::DarkTheme dark;
    QWidget window;
    keepWindowLight(&window);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(239, 239, 239));
    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST(DesignFont, IsTheDesignsFamilySizeAndWeight) {
    const struct {
        const char* family;
        qreal points;
        bool bold;
    } cases[] = {
        {"Tahoma", 8.25, false},
        {"Tahoma", 12, true},
        {"MS Sans Serif", 8.25, true},
        {"Arial", 12.75, true},
    };
    for (const auto& c : cases) {
        const QFont font = designFont(QString::fromLatin1(c.family), c.points, c.bold);
        EXPECT_EQ(font.family(), QString::fromLatin1(c.family));
        // Read with pointSizeF, since pointSize gives whole numbers and would lose the quarter in
        // 8.25 and 12.75.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points) << c.family;
        EXPECT_EQ(font.bold(), c.bold) << c.family;
    }
    // Both faces of the old dialogs have stand-ins with Greek glyphs, the same ones.
    EXPECT_FALSE(QFont::substitutes(QStringLiteral("Tahoma")).isEmpty());
    EXPECT_EQ(QFont::substitutes(QStringLiteral("MS Sans Serif")),
              QFont::substitutes(QStringLiteral("Tahoma")));
}

TEST(CentreOnScreen, PutsTheOuterFrameInTheMiddleOfTheAvailableArea) {
    // The odd size tests the rounding: an outer width of 301 in an area of 1920 leaves 1619, so
    // the left gap is 809 and the right one 810.
    for (const QSize size : {QSize(300, 200), QSize(301, 199)}) {
        QWidget window;
        window.resize(size);
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        centreOnScreen(&window);
        // The available area need not start at 0,0, for instance beside a panel, so the gaps are
        // measured from its own corner.
        const QRect available = window.screen()->availableGeometry();
        const QRect outer = window.frameGeometry();
        EXPECT_EQ(outer.left() - available.left(), (available.width() - outer.width()) / 2);
        EXPECT_EQ(outer.top() - available.top(), (available.height() - outer.height()) / 2);
    }
}

} // namespace
} // namespace l2h::ui
