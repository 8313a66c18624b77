// Saves pictures of the context-menu window after an install that left a file of the user's
// alone: the window with its confirmation, and the message that names the file, as a user
// sees them. Run it on a real display (or under xvfb-run) to look at them; it is not a test.
// With --dark they are drawn under a dark desktop theme.
#include "core/folder_menu/folder_menu.h"
#include "gui/common/app_context.h"
#include "gui/common/platform.h"
#include "gui/folder_menu/folder_menu_window.h"
#include "tests/gui/window_shot.h"
#include "tests/support/menu_home.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const l2h::test::ShotSession shots(argc, argv);
    if (!shots.ok()) {
        return 2;
    }
    const QString& folder = shots.folder();
    // The window installs into this home, never the real one.
    const l2h::test::MenuHome home;
    const auto dirs = l2h::folder_menu::FileManagerDirs::fromEnvironment();
    const auto files = l2h::folder_menu::entryFiles(l2h::folder_menu::kVerb, dirs);
    l2h::test::MenuHome::write(home.root() / "dotfiles/open-in-l2h", "#!/bin/sh\n");
    std::filesystem::create_directories(files.nautilus.parent_path());
    std::filesystem::create_symlink(home.root() / "dotfiles/open-in-l2h", files.nautilus);

    l2h::ui::DesktopPlatform platform;
    l2h::ui::AppContext context;
    context.platform = &platform;
    l2h::ui::FolderMenuWindow menu(context, nullptr, "/usr/bin/latin2hellas", dirs);
    menu.show();
    if (!QTest::qWaitForWindowExposed(&menu)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    bool ok = false;
    // The message is modal: picture it, and the window under it, then close it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* message = QApplication::activeModalWidget();
        if (message == nullptr || message == &menu) {
            return;
        }
        poll.stop();
        QTest::qWait(200);
        ok = menu.grab().save(QDir(folder).filePath(QStringLiteral("context-menu-left-alone.png")));
        ok &= message->grab().save(
            QDir(folder).filePath(QStringLiteral("context-menu-left-alone-message.png")));
        std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(folder));
        message->close();
    });
    poll.start(50);
    menu.install();
    return ok ? 0 : 1;
}
