// The three helpers of the windows' look: fixed colours (text and background always
// together), the design fonts and centring on the screen.
#include "gui/common/centre_on_screen.h"
#include "gui/common/design_font.h"
#include "gui/common/fixed_colours.h"
#include "tests/gui/dark_palette.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace l2h::ui {
namespace {

// Each pass builds a window with a coloured label, a child of that label and a coloured text box,
// then reads their palettes back. Nothing is shown or painted here; the frame test further down
// looks at pixels.
TEST(FixedColours, SetTextAndBackgroundTogetherInEveryState) {
    const QColor text(0, 0, 192);
    const QColor background(192, 192, 255);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Left empty in the light pass. Declared before the widgets, so they are built with the
        // theme in place and destroyed before it goes at the end of the pass.
        std::optional<test::DarkTheme> theme;
        if (dark) {
            theme.emplace();
        }
        QWidget window;
        auto* label = new QLabel(QStringLiteral("Go!"), &window);
        // Never coloured itself: it must get the text colour from its parent label through Qt's
        // palette inheritance.
        auto* inherits = new QLabel(QStringLiteral("Back"), label);
        auto* box = new QLineEdit(&window);
        setFixedColours(label, text, background);
        setFixedTextBoxColours(box, Qt::black, Qt::white);
        // A palette holds separate colours for each group, so one set for the active group alone
        // would leave the theme's in an inactive window or a disabled control.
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
            EXPECT_GE(test::contrast(selected, selection), 4.5) << group;
            // White is the background given to the box above; the two must change together.
            EXPECT_GE(test::contrast(selection, Qt::white), 3.0) << group;
        }
        // The window around them keeps the theme's colours.
        EXPECT_EQ(window.palette().color(QPalette::WindowText),
                  QApplication::palette().color(QPalette::WindowText));
        EXPECT_FALSE(label->autoFillBackground()) << "the window paints what shows behind";
        // A child widget does not paint its own Window colour unless it fills its background, so
        // the palette alone leaves the label showing its parent.
        setFixedColours(label, text, background, Fill::Own);
        EXPECT_TRUE(label->autoFillBackground());
    }
}

TEST(FixedColours, AWindowLeftToTheSystemIsKeptLight) {
    QWidget light;
    // Taken before the call and compared whole, so a change to any role or group shows. This half
    // must run before the dark theme below is made, as that one lasts to the end of the test.
    const QPalette before = light.palette();
    keepWindowLight(&light);
    EXPECT_EQ(light.palette(), before) << "a light theme's window stays as the theme has it";

    const test::DarkTheme dark;
    QWidget window;
    keepWindowLight(&window);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(239, 239, 239));
    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(Qt::black));
}

// Two boxes of the same size and caption stand side by side in one window and only the right one
// is passed to the helper, so the same offset in each can be compared in a single picture.
TEST(FixedColours, AnUnshadedFrameShowsItsWindowsColourInside) {
    // Fusion, which shades a frame's inside, light and dark; and a style that shades nothing.
    const QColor background(187, 206, 230);
    // The name is kept rather than the pointer, because QApplication owns its style and deletes it
    // when another is set.
    const QString styleBefore = QApplication::style()->name();
    for (const char* styleName : {"Fusion", "Windows"}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(styleName) + (dark ? " dark" : " light"));
            std::optional<test::DarkTheme> theme;
            if (dark) {
                theme.emplace();
            }
            QStyle* style = QStyleFactory::create(QString::fromLatin1(styleName));
            ASSERT_NE(style, nullptr);
            QApplication::setStyle(style);
            QWidget window;
            setFixedColours(&window, Qt::black, background, Fill::Own);
            window.resize(340, 120);
            auto* shaded = new QGroupBox(QStringLiteral("Change Case : "), &window);
            auto* unshaded = new QGroupBox(QStringLiteral("Change Case : "), &window);
            shaded->setGeometry(10, 10, 150, 90);
            unshaded->setGeometry(180, 10, 150, 90);
            auto* option = new QRadioButton(QStringLiteral("Lower"), unshaded);
            option->move(12, 24);
            keepFrameUnshaded(unshaded);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Inside, below the option button, and the border's line beside it.
            const QPoint inside(75, 85);
            // The boxes are direct children of the window, so their geometry is already in the
            // picture's coordinates: here (180 + 75, 10 + 85) = (255, 95).
            EXPECT_EQ(image.pixelColor(unshaded->geometry().topLeft() + inside), background);
            if (QLatin1String(styleName) == QLatin1String("Fusion")) {
                EXPECT_NE(image.pixelColor(shaded->geometry().topLeft() + inside), background)
                    << "Fusion no longer shades a frame: the helper is of no use";
            }
            // QRect's bottom is the last row inside, 10 + 90 - 1 = 99, so the loop reads rows 96
            // to 99, just under the point checked above. One differing pixel is enough, whichever
            // of these rows the style draws its line on.
            const int bottom = unshaded->geometry().bottom();
            int border = 0;
            for (int y = bottom - 3; y <= bottom; ++y) {
                border += image.pixelColor(unshaded->geometry().center().x(), y) != background;
            }
            EXPECT_GT(border, 0) << "the border is drawn";
            // The caption as before.
            const QSize caption(150, shaded->fontMetrics().height());
            // Compares the top strip of both boxes pixel by pixel, the full width and one text
            // line high.
            EXPECT_EQ(image.copy(QRect(unshaded->geometry().topLeft(), caption)),
                      image.copy(QRect(shaded->geometry().topLeft(), caption)));
            // A style sheet on the box, for one, would reach its children and give them another
            // style object.
            EXPECT_EQ(option->style(), QApplication::style()) << "its controls keep the style";
        }
    }
    QApplication::setStyle(QStyleFactory::create(styleBefore));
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
        // Read as a real number, since the whole-number pointSize() cannot hold 8.25 or 12.75. The
        // family above is the one asked for, not the one found, so these fonts need not be
        // installed.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points) << c.family;
        EXPECT_EQ(font.bold(), c.bold) << c.family;
    }
    // Both faces of the old dialogs have stand-ins with Greek glyphs, the same ones.
    EXPECT_FALSE(QFont::substitutes(QStringLiteral("Tahoma")).isEmpty());
    // Substitutes belong to the application, not to one font, and are read after the loop has
    // asked for both families. The check before this one rules out two empty lists passing as
    // equal.
    EXPECT_EQ(QFont::substitutes(QStringLiteral("MS Sans Serif")),
              QFont::substitutes(QStringLiteral("Tahoma")));
}

TEST(CentreOnScreen, PutsTheOuterFrameInTheMiddleOfTheAvailableArea) {
    // The odd size tests the rounding: with no frame, in an area 800 wide, 300 leaves a margin of
    // 250 and 301 leaves 499 / 2 = 249.
    for (const QSize size : {QSize(300, 200), QSize(301, 199)}) {
        QWidget window;
        window.resize(size);
        window.move(0, 0);
        window.show();
        // The window system adds the frame, so its size is dependable only once the window is up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        centreOnScreen(&window);
        const QRect available = window.screen()->availableGeometry();
        const QRect outer = window.frameGeometry();
        // Measured from the area's own corner, which is not at 0 when, say, a panel takes the left
        // or top edge.
        EXPECT_EQ(outer.left() - available.left(), (available.width() - outer.width()) / 2);
        EXPECT_EQ(outer.top() - available.top(), (available.height() - outer.height()) / 2);
    }
}

} // namespace
} // namespace l2h::ui
