// The main window and a message box under a real window manager (openbox on the X server of
// xvfb-run), which frames a window only after it is first shown. Without an X display or
// without openbox every test here is skipped, and says so.
#include "core/alphabet/alphabet_table.h"
#include "core/layout/layout_rules.h"
#include "gui/common/app_context.h"
#include "gui/common/platform.h"
#include "gui/main/main_window.h"
#include "tests/support/fake_platform.h"

#include "gui/common/line_list_edit.h"
#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace l2h::test {

bool hasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

namespace {

// The outer size as the window manager has it: the client area and the frame extents it
// announced (the widget's frame geometry can hold a reading from the middle of the framing).
QSize outerSize(const QWidget& window) {
    const QMargins margins = window.windowHandle()->frameMargins();
    return window.size() +
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

bool framed(const QWidget& window) {
    return window.windowHandle() != nullptr && outerSize(window) != window.size();
}

// openbox for the whole program, started by the first test that needs it.
class WindowManager {
public:
    static WindowManager& instance() {
        static WindowManager manager;
        return manager;
    }
    // Empty when it runs; otherwise why not.
    const QString& failure() const { return m_failure; }

private:
    WindowManager() {
        if (!hasDisplay()) {
            m_failure = QStringLiteral("no X display: run under xvfb-run");
            return;
        }
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            m_failure = QStringLiteral("openbox is not installed (see debian-packages.txt)");
            return;
        }
        m_process.start(openbox, {QStringLiteral("--sm-disable")});
        if (!m_process.waitForStarted(5000)) {
            m_failure = QStringLiteral("openbox did not start");
            return;
        }
        // Running once it frames a window; a window mapped before it took over the screen
        // is mapped again.
        QWidget probe;
        probe.resize(100, 100);
        for (int attempt = 0; attempt < 20 && !framed(probe); ++attempt) {
            if (m_process.state() != QProcess::Running) {
                m_failure = QStringLiteral("openbox stopped: ") +
                            QString::fromLocal8Bit(m_process.readAllStandardError());
                return;
            }
            probe.hide();
            probe.show();
            (void)QTest::qWaitFor([&] { return framed(probe); }, 500);
        }
        if (!framed(probe)) {
            m_failure = QStringLiteral("openbox frames no window");
        }
    }
    ~WindowManager() {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }

    QProcess m_process;
    QString m_failure;
};

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString& failure = WindowManager::instance().failure();
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "*** SKIPPED: the window-manager tests did not run: %s ***\n",
                         qPrintable(failure));
            GTEST_SKIP() << failure.toStdString();
        }
    }
};

TEST_F(WindowManagerTest, TheFirstShowingHasTheMinimumOuterSizeAndNoEmptyBand) {
    FakePlatform platform;
    ui::AppContext context;
    loadDefaultAlphabet(context.table);
    context.platform = &platform;
    ui::MainWindow window(context);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto dpiX = static_cast<float>(window.logicalDpiX());
    const auto dpiY = static_cast<float>(window.logicalDpiY());
    const QSize minimum(ui::twipsToPixelsAtLeast(ui::kMinimumOuterWidth, dpiX),
                        ui::twipsToPixelsAtLeast(ui::kMinimumOuterHeight, dpiY));
    // Framed, and then resized to keep the outer size the first layout gave.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return framed(window) && outerSize(window) == minimum; }, 5000))
        << "outer " << outerSize(window).width() << "x" << outerSize(window).height() << ", client "
        << window.width() << "x" << window.height() << ", minimum " << minimum.width() << "x"
        << minimum.height();
    QTest::qWait(300); // nothing moves after that
    ASSERT_TRUE(framed(window));
    EXPECT_EQ(outerSize(window), minimum);

    // The controls are where the rules put them for that outer size: the lists and the
    // frames reach down to the bottom of the client area, with no band left under them.
    const ui::MainLayout l =
        ui::layoutMainWindow(ui::pixelsToTwips(minimum.width(), dpiX),
                             ui::pixelsToTwips(minimum.height(), dpiY), ui::designLayout());
    auto* text1 = window.findChild<ui::LineListEdit*>(QStringLiteral("Text1"));
    auto* frame1 = window.findChild<QGroupBox*>(QStringLiteral("Frame1"));
    auto* exit = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    ASSERT_TRUE(text1 != nullptr && frame1 != nullptr && exit != nullptr);
    EXPECT_EQ(text1->height(), ui::twipsToPixels(l.text1.height, dpiY));
    EXPECT_EQ(frame1->y(), ui::twipsToPixels(l.frame1.top, dpiY));
    EXPECT_EQ(exit->y(), ui::twipsToPixels(l.command1.top, dpiY));
    const int frameHeight = outerSize(window).height() - window.height();
    EXPECT_EQ(window.minimumHeight(), minimum.height() - frameHeight);

    // Maximized, the window takes what the window manager gives it, whatever its frame then.
    window.showMaximized();
    const QRect available = window.screen()->availableGeometry();
    // (The client area: whether the frame is read yet or not, openbox draws no side borders.)
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.width() == available.width(); }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(window.width(), available.width());
    EXPECT_GT(window.height(), minimum.height());
    auto* text2 = window.findChild<ui::LineListEdit*>(QStringLiteral("Text2"));
    ASSERT_NE(text2, nullptr);
    EXPECT_LE(text2->geometry().right(), window.width());
    EXPECT_GT(text2->geometry().right(), window.width() - 40) << "laid out for the full width";
}

TEST_F(WindowManagerTest, AShortMessageShowsItsWholeCaption) {
    ui::DesktopPlatform platform;
    int clientWidth = 0;
    int needed = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no message box";
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_TRUE(QTest::qWaitFor([&] { return framed(*box); }, 3000)) << "not framed";
        QTest::qWait(300);
        // The client area alone is as wide as the caption needs with the window's buttons.
        clientWidth = box->width();
        needed = ui::messageBoxWidth(box->windowTitle(), box);
        box->accept();
    });
    platform.showMessage(nullptr, QStringLiteral("x"), ui::MessageStyle::Information);
    EXPECT_GE(clientWidth, needed);
}

} // namespace
} // namespace l2h::test

int main(int argc, char** argv) {
    // Without a display the tests skip; the application still needs a platform.
    setenv("QT_QPA_PLATFORM", l2h::test::hasDisplay() ? "xcb" : "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
