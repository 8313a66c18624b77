// The menu of a waved word's other spellings as the X server shows it (xvfb-run), in the
// desktop's light theme and in a dark one: each is saved as a picture of the converted list
// with the menu at its word (screenshots/ in the build folder), and every item of the menu,
// the highlighted one included, must have text that stands out from its own background. Then
// the Menu key, pressed on the X server by xdotool, opens the list's menu with the words.
// Without an X display or xdotool the test fails as root or in CI and skips elsewhere.
#define QTEST_QPA_MOUSE_HANDLING // the pointer through the window, as the platform's
#include "tests/gui/main/main_window_fixture.h"

#include "tests/gui/dark_palette.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include <unistd.h>

namespace l2h::test {
namespace {

using Kind = ui::LineListEdit::WordMarkKind;
using Mark = ui::LineListEdit::WordMark;

QMenu* shownMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The contrast of an item's text with its background: the background is the colour most of
// the item's pixels have; the text, the pixels furthest from it. Anti-aliased edges come
// between, so the figure is that of the fifth-furthest pixel, not of one stray pixel (an ι
// drawn at the menu's size has seven at full strength).
double textContrast(const QImage& image, const QRect& item) {
    std::map<QRgb, int> counts;
    for (int y = item.top(); y <= item.bottom(); ++y) {
        for (int x = item.left(); x <= item.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            most = count;
            background = colour;
        }
    }
    std::vector<double> contrasts;
    for (const auto& [colour, count] : counts) {
        for (int i = 0; i < count; ++i) {
            contrasts.push_back(contrast(QColor(colour), QColor(background)));
        }
    }
    std::sort(contrasts.rbegin(), contrasts.rend());
    return contrasts.size() > 5 ? contrasts[4] : 1.0;
}

class WordChoicesScreenshotTest : public MainWindowTest {
protected:
    void SetUp() override {
        QString missing;
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0' ||
            QGuiApplication::platformName() != QStringLiteral("xcb")) {
            missing = QStringLiteral("no X display (the test runs under xvfb-run)");
        } else if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            missing = QStringLiteral("xdotool is not installed (see debian-packages.txt)");
        }
        if (!missing.isEmpty()) {
            const char* ci = std::getenv("CI");
            if (::geteuid() == 0 || (ci != nullptr && *ci != 0)) {
                FAIL() << "the menu cannot be looked at: " << missing.toStdString();
            }
            std::fprintf(stderr, "*** SKIPPED: the word menu's pictures were not made: %s ***\n",
                         qPrintable(missing));
            GTEST_SKIP() << missing.toStdString();
        }
        m_folder = QStringLiteral(L2H_BINARY_DIR "/screenshots");
        QDir().mkpath(m_folder);
    }
    void TearDown() override {
        if (QMenu* menu = shownMenu()) {
            menu->close();
        }
    }

    ui::LineListEdit* converted() const { return control<ui::LineListEdit>("Text2"); }

    // The window with one name, respelled and marked as Correct Greek Spelling leaves it.
    void showSpelled() {
        dir.write("kai i nyxta mou.mp3");
        show();
        loadFromPicture(dir.path());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        converted()->replaceAllText(q(u"και ή νύχτα μου\n"));
        converted()->setWordMarks(
            {{0, 4, 1, Kind::Ambiguous, q(u"η\nοι"), {q(u"η"), q(u"οι")}, q(u"ι")}});
        converted()->setFocus();
    }

    QPoint middleOfMark() const {
        const int y = converted()->lineRect(0).center().y();
        int first = -1;
        int last = -1;
        for (int x = 0; x < converted()->viewport()->width(); ++x) {
            if (converted()->wordMarkAt(QPoint(x, y))) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_GE(first, 0);
        return {(first + last) / 2, y};
    }

    // Clicks the waved word, highlights the second word with the keyboard, saves what the
    // screen shows of the list and the menu, and checks every item's text.
    void shootAndCheck(const char* name) {
        showSpelled();
        QTest::mouseClick(converted()->viewport(), Qt::LeftButton, Qt::NoModifier, middleOfMark());
        ASSERT_TRUE(QTest::qWaitFor([] { return shownMenu() != nullptr; }, 3000));
        QMenu* menu = shownMenu();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), menu->actions().at(1));
        QTest::qWait(300); // drawn on the server
        const QRect list(converted()->mapToGlobal(QPoint(0, 0)), converted()->size());
        const QRect area = list.united(menu->geometry()).adjusted(-4, -4, 4, 4);
        QScreen* screen = window->screen();
        const QImage shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shot.isNull());
        const QString file = QDir(m_folder).filePath(QString::fromLatin1(name));
        EXPECT_TRUE(shot.save(file));
        std::printf("saved %s\n", qPrintable(file));
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            SCOPED_TRACE(action->text().toStdString() +
                         (action == menu->activeAction() ? " (highlighted)" : ""));
            const QRect item = menu->actionGeometry(action)
                                   .translated(menu->geometry().topLeft() - area.topLeft())
                                   .adjusted(2, 1, -2, -1);
            ASSERT_TRUE(shot.rect().contains(item));
            EXPECT_GE(textContrast(shot, item), 3.0);
        }
        // The text itself, against what the style paints it on.
        const QPalette palette = menu->palette();
        EXPECT_GE(contrast(palette.color(QPalette::WindowText), palette.color(QPalette::Window)),
                  3.0);
        EXPECT_GE(
            contrast(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)),
            3.0);
    }

    QString m_folder;
};

TEST_F(WordChoicesScreenshotTest, TheWordsMenuReadsInALightTheme) {
    shootAndCheck("word-choices-light.png");
}

TEST_F(WordChoicesScreenshotTest, TheWordsMenuReadsInADarkTheme) {
    const DarkTheme dark;
    shootAndCheck("word-choices-dark.png");
}

// The Menu key as the X server sends it: Qt makes a context menu event of it at the cursor.
TEST_F(WordChoicesScreenshotTest, TheMenuKeyOnAWavedWordOpensTheMenuWithItsWords) {
    showSpelled();
    converted()->setCursorPosition({0, 5});
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("key"), QStringLiteral("Menu")}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([] { return shownMenu() != nullptr; }, 3000));
    QMenu* menu = shownMenu();
    ASSERT_GE(menu->actions().size(), 6);
    EXPECT_EQ(menu->actions().at(0)->objectName(), QStringLiteral("SpellingAlternative"));
    EXPECT_EQ(menu->actions().at(5)->objectName(), QStringLiteral("UndoLastRename"));
    // At the word, not at the pointer.
    const QPoint word = converted()->viewport()->mapToGlobal(middleOfMark());
    EXPECT_LE((menu->geometry().topLeft() - word).manhattanLength(), 20);
}

} // namespace
} // namespace l2h::test
