// The context-menu window under a real window manager (openbox on the X server of xvfb-run):
// a drag of its title bar, by xdotool as a user's pointer, leaves it where it is, while the
// same drag moves a plain dialog. Without a display, openbox or xdotool the test fails as
// root or in CI, and elsewhere skips, saying why.
#include "core/folder_menu/install.h"
#include "gui/common/app_context.h"
#include "gui/folder_menu/folder_menu_window.h"
#include "tests/support/fake_platform.h"
#include "tests/support/menu_home.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace l2h::ui {
namespace {

bool framed(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && handle->frameMargins().top() > 0;
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        QString missing;
        if (display == nullptr || *display == '\0' ||
            QGuiApplication::platformName() != QStringLiteral("xcb")) {
            missing = QStringLiteral("no X display (the test runs under xvfb-run)");
        }
        for (const char* program : {"openbox", "xdotool"}) {
            if (missing.isEmpty() &&
                QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                missing = QString::fromLatin1(program) +
                          QStringLiteral(" is not installed (see debian-packages.txt)");
            }
        }
        if (missing.isEmpty()) {
            m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            if (!m_openbox.waitForStarted(5000)) {
                missing = QStringLiteral("openbox did not start");
            }
        }
        if (!missing.isEmpty()) {
            if (::geteuid() == 0 || std::getenv("CI") != nullptr) {
                FAIL() << "the window cannot be tried under a window manager: "
                       << missing.toStdString();
            }
            std::fprintf(stderr, "*** SKIPPED: the window-manager test did not run: %s ***\n",
                         qPrintable(missing));
            GTEST_SKIP() << missing.toStdString();
        }
        context.platform = &platform;
    }
    void TearDown() override {
        m_openbox.terminate();
        m_openbox.waitForFinished(3000);
    }

    // Shows `window`, waits until openbox frames it (a window mapped before openbox took the
    // screen is mapped again), drags its title bar 150 px right and 100 px down, and gives
    // where its frame is before and after.
    std::pair<QPoint, QPoint> dragTitleBar(QWidget& window) {
        for (int attempt = 0; attempt < 20 && !framed(window); ++attempt) {
            window.hide();
            window.show();
            (void)QTest::qWaitFor([&] { return framed(window); }, 500);
        }
        EXPECT_TRUE(framed(window)) << "openbox frames no window";
        QTest::qWait(300);
        const QPoint before = window.windowHandle()->framePosition();
        const QPoint grab = window.mapToGlobal(QPoint(window.width() / 2, 0)) -
                            QPoint(0, window.windowHandle()->frameMargins().top() / 2);
        const auto xdotool = [](const QStringList& args) {
            QProcess::execute(QStringLiteral("xdotool"), args);
            QTest::qWait(50);
        };
        xdotool(
            {QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y())});
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; step <= 10; ++step) {
            xdotool({QStringLiteral("mousemove"), QString::number(grab.x() + 15 * step),
                     QString::number(grab.y() + 10 * step)});
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QTest::qWait(500);
        return {before, window.windowHandle()->framePosition()};
    }

    QProcess m_openbox;
    test::MenuHome home;
    test::FakePlatform platform;
    AppContext context;
};

TEST_F(WindowManagerTest, TheTitleBarDragsAPlainDialogButNotTheFolderMenuWindow) {
    // The drag itself works: a dialog without the hints follows it.
    {
        QDialog plain;
        plain.resize(300, 200);
        plain.show();
        const auto [before, after] = dragTitleBar(plain);
        EXPECT_EQ(after - before, QPoint(150, 100));
    }
    FolderMenuWindow window(context, nullptr, "/opt/Latin2Hellas/latin2hellas",
                            folder_menu::FileManagerDirs::fromEnvironment());
    window.show();
    const auto [before, after] = dragTitleBar(window);
    EXPECT_EQ(after, before) << "moved by " << (after - before).x() << "," << (after - before).y();
}

} // namespace
} // namespace l2h::ui
