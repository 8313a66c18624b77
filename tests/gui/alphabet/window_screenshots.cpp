// Saves a picture of each window of the editor, the about box and the context-menu window,
// as a user sees them, to the folder given as the argument. Run it on a real display (or
// under xvfb-run) to look at the windows; it is not a test. With --dark the windows are drawn
// under a dark desktop theme.
#include "core/alphabet/alphabet_file.h"
#include "gui/about/about_box.h"
#include "gui/alphabet/alphabet_editor.h"
#include "gui/common/app_context.h"
#include "gui/folder_menu/folder_menu_window.h"
#include "gui/main/main_window.h"
#include "tests/gui/window_shot.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const l2h::test::ShotSession shots(argc, argv);
    if (!shots.ok()) {
        return 2;
    }
    const QString& folder = shots.folder();
    // The context-menu window installs into this home, never the real one.
    l2h::test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("TMPDIR", home.path().c_str(), 1);

    l2h::test::FakePlatform platform;
    l2h::ui::AppContext context;
    context.platform = &platform;
    context.alphabetPath = home.path() / "lng.dat";
    l2h::AlphabetRecord record;
    record.entry(1) = {u"ch", u"x"};
    record.entry(2) = {u"sh", u"w"};
    record.entry(42) = {u"RU", {}};
    l2h::writeAlphabetFile(record, context.alphabetPath);
    l2h::loadAlphabetFile(context.table, context.record, context.alphabetPath);

    l2h::ui::MainWindow mainWindow(context);
    mainWindow.show();
    bool ok = true;
    {
        l2h::ui::AlphabetEditor editor(mainWindow, context);
        QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("Command1_0")),
                          Qt::LeftButton);
        editor.findChild<QLineEdit*>(QStringLiteral("Text2_8"))->setText(QStringLiteral("а"));
        editor.findChild<QLineEdit*>(QStringLiteral("Text2_9"))->setText(QStringLiteral("б"));
        ok &= l2h::test::saveWindowShot(editor, folder, "alphabet-editor.png");
    }
    {
        l2h::ui::AboutBox about(context, &mainWindow);
        ok &= l2h::test::saveWindowShot(about, folder, "about.png");
    }
    {
        l2h::ui::FolderMenuWindow menu(context, &mainWindow, "/usr/bin/latin2hellas",
                                       l2h::folder_menu::FileManagerDirs::fromEnvironment());
        menu.show();
        (void)QTest::qWaitForWindowExposed(&menu);
        menu.install();
        auto* label = menu.findChild<QWidget*>(QStringLiteral("Label1"));
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), label->mapToGlobal(QPointF(3, 3)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &move);
        ok &= l2h::test::saveWindowShot(menu, folder, "context-menu.png");
    }
    return ok ? 0 : 1;
}
