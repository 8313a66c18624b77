// The desktop program: start-up, then the main window's events until it closes.
#include "build_settings.h"
#include "gui/common/app_context.h"
#include "gui/common/platform.h"
#include "gui/common/qt_language.h"
#include "gui/main/main_window.h"
#include "gui/main/startup.h"

#include "core/system/file_descriptor.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QLockFile>

#include <cstdio>
#include <exception>

namespace {

int run(int argc, char** argv) {
    // Answered before Qt starts, so that they work without a display.
    if (const auto reply = l2h::ui::commandLineReply(argc, argv)) {
        std::fputs(reply->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // A listing holds one descriptor per folder until the rename.
    l2h::raiseOpenFileLimit();
    // Made before the application, which reports through it what a handler let escape.
    l2h::ui::DesktopPlatform platform;
    l2h::ui::Application app(argc, argv, platform);
    QApplication::setApplicationName(QStringLiteral("latin2hellas"));
    // Lets docks match the window to the installed launcher and its icon.
    QApplication::setDesktopFileName(QString::fromUtf8(l2h::build::kAppId));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/l2h/icons/latin2hellas.svg")));
    // Qt's own buttons and dialogs in the user's language; the windows are laid out left to
    // right as designed whatever the language says.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    const l2h::ui::QtDialogLanguage qtLanguage(QLocale::system());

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

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // Outside every handler (the application's own set-up): nothing to show it in.
        std::fprintf(stderr, "latin2hellas: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "latin2hellas: an unknown error ended the program\n");
    }
    return 1;
}
