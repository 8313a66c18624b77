// The desktop program: start-up, then the main window's events until it closes.
#include "gui/common/app_context.h"
#include "gui/common/platform.h"
#include "gui/main/main_window.h"
#include "gui/main/startup.h"

#include "core/system/file_descriptor.h"

#include <QApplication>
#include <QIcon>
#include <QLockFile>

int main(int argc, char** argv) {
    // A listing holds one descriptor per folder until the rename.
    l2h::raiseOpenFileLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("latin2hellas"));
    // Lets docks match the window to the installed launcher and its icon.
    QApplication::setDesktopFileName(QStringLiteral("org.latin2hellas.Latin2Hellas"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/l2h/icons/latin2hellas.svg")));

    l2h::ui::DesktopPlatform platform;
    l2h::ui::AppContext context;
    context.platform = &platform;
    context.commandLine = l2h::ui::joinCommandLine(QApplication::arguments());

    QLockFile instanceLock(l2h::ui::instanceLockPath());
    const auto window = l2h::ui::startApplication(context, instanceLock);
    if (!window) {
        return 1;
    }
    return QApplication::exec();
}
