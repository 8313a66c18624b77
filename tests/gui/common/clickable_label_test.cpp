// The label that acts as a button: what counts as a click, that presses stay with the label
// (a window that closes on a click of its background must not see them), pointer moves as
// hovered(), and a picture that follows the label's size.
#include "gui/common/clickable_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// The pictures are resources of the windows' static library.
static void initResources() {
    // Q_INIT_RESOURCE declares a function in the scope where it is used, so it has to stand
    // outside any namespace; that is why this small function sits above l2h::ui. Calling it also
    // makes the linker keep the pictures of the static library.
    Q_INIT_RESOURCE(icons);
}

namespace l2h::ui {
namespace {

// A window that counts the mouse events its children pass on to it.
class Background : public QWidget {
public:
    // Qt hands a mouse event that a child ignores to the parent, so a count above zero means the
    // label let one through.
    int presses = 0;
    int releases = 0;
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

// The window owns the label as its child and deletes it, so the fixture has nothing to free.
class ClickableLabelTest : public ::testing::Test {
protected:
    ClickableLabelTest() {
        background.resize(200, 100);
        label->setGeometry(10, 10, 80, 20);
        background.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&background));
    }

    // Builds the event by hand, so a release can lie off the label. A press lists its button among
    // those held; in a release that button is already up. sendEvent() delivers at once, so a
    // signal can be counted on the next line.
    void send(QEvent::Type type, Qt::MouseButton button, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        QMouseEvent event(type, at, label->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    }

    Background background;
    // Members are built in the order of their declaration, and the label needs its parent, so
    // background has to stay above it.
    ClickableLabel* label = new ClickableLabel(QStringLiteral("Go!"), &background);
};

TEST_F(ClickableLabelTest, AClickIsALeftPressAndReleaseOnTheLabel) {
    const QPoint inside(5, 5);
    // In the label's own coordinates, 5 px left of its edge. The event still goes to the label, as
    // it does for a real mouse while a button is held.
    const QPoint outside(-5, 5);
    const struct {
        const char* what;
        bool press;
        Qt::MouseButton button;
        QPoint releaseAt;
        int clicks;
    } cases[] = {
        {"left button", true, Qt::LeftButton, inside, 1},
        {"right button", true, Qt::RightButton, inside, 0},
        {"middle button", true, Qt::MiddleButton, inside, 0},
        {"released off the label", true, Qt::LeftButton, outside, 0},
        {"a release without a press", false, Qt::LeftButton, inside, 0},
    };
    for (const auto& c : cases) {
        // A new spy for each case starts again from zero.
        QSignalSpy clicked(label, &ClickableLabel::clicked);
        if (c.press) {
            send(QEvent::MouseButtonPress, c.button, inside);
        }
        send(QEvent::MouseButtonRelease, c.button, c.releaseAt);
        EXPECT_EQ(clicked.count(), c.clicks) << c.what;
    }
    // A press released off the label does not count towards the next release.
    QSignalSpy clicked(label, &ClickableLabel::clicked);
    send(QEvent::MouseButtonPress, Qt::LeftButton, inside);
    send(QEvent::MouseButtonRelease, Qt::LeftButton, outside);
    // This release is back inside the label, but the press ended with the one before it. A label
    // that still remembered the press would count 1 here.
    send(QEvent::MouseButtonRelease, Qt::LeftButton, inside);
    EXPECT_EQ(clicked.count(), 0);

    // The same spy goes on counting, so 1 means that the broken-off press added nothing and that a
    // whole click still works after it.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ClickableLabelTest, KeepsItsMouseEventsFromTheWindowBehind) {
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseClick(label, Qt::RightButton);
    QSignalSpy hovered(label, &ClickableLabel::hovered);
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), label->mapToGlobal(QPointF(3, 3)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &move);
    EXPECT_EQ(hovered.count(), 1);
    EXPECT_EQ(background.presses, 0);
    EXPECT_EQ(background.releases, 0);
    EXPECT_EQ(background.moves, 0);
    // Moves arrive without a button held.
    EXPECT_TRUE(label->hasMouseTracking());
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ClickableLabelTest, APictureFollowsTheLabelsSize) {
    // The ":/l2h" path below can be read once the resources are registered, so this comes before
    // setPicture().
    initResources();
    label->resize(32, 32);
    label->setPicture(QStringLiteral(":/l2h/icons/folder.svg"));
    // A pixmap's size is in device pixels: at a ratio of 2, a label of 32 by 32 needs a picture of
    // 64 by 64.
    EXPECT_EQ(label->pixmap().size(), QSize(32, 32) * label->devicePixelRatioF());
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    label->resize(48, 48);
    QApplication::processEvents();
    EXPECT_EQ(label->pixmap().size(), QSize(48, 48) * label->devicePixelRatioF());
}

TEST_F(ClickableLabelTest, AFocusedLabelActsOnSpaceAndEnterAndShowsAFocusFrame) {
    label->setFocusPolicy(Qt::StrongFocus);
    background.activateWindow();
    // A widget has the focus while its window is the active one, so without this the focus checks
    // below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&background));
    const QImage unfocused = label->grab().toImage();
    label->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(label->hasFocus());
    EXPECT_NE(label->grab().toImage(), unfocused) << "no focus frame";

    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int clicks;
    } cases[] = {
        {"Space", Qt::Key_Space, Qt::NoModifier, false, 1},
        {"Return", Qt::Key_Return, Qt::NoModifier, false, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
        {"Space held down", Qt::Key_Space, Qt::NoModifier, true, 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, false, 0},
    };
    for (const auto& c : cases) {
        QSignalSpy clicked(label, &ClickableLabel::clicked);
        // No key release is sent, so the click has to come from the press itself.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
        QApplication::sendEvent(label, &press);
        EXPECT_EQ(clicked.count(), c.clicks) << c.what;
    }
}

} // namespace
} // namespace l2h::ui
