// Saves pictures of the main window as a user sees it — with the built-in table, with a user
// alphabet, and with a folder of Latin names loaded — to the folder given as the argument.
// Run it on a real display (or under xvfb-run, see scripts/screenshots.sh); it is not a test.
// With --dark the windows are drawn under a dark desktop theme.
#include "core/alphabet/alphabet_file.h"
#include "gui/common/app_context.h"
#include "gui/main/main_window.h"
#include "tests/gui/dark_palette.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_shot.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <optional>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool dark = argc == 3 && std::strcmp(argv[2], "--dark") == 0;
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: main_screenshots FOLDER [--dark]\n");
        return 2;
    }
    std::optional<l2h::test::DarkTheme> theme;
    if (dark) {
        theme.emplace();
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    l2h::test::TempDir home;
    const auto music = home.path() / "Music";
    for (const char* name :
         {"01 kalimera.mp3", "02 agapi mou.mp3", "03 to treno.mp3", "04 thalassa.mp3",
          "05 ena psari.mp3", "06 xeni.mp3", "07 nikos papas.mp3", "08 s agapo.mp3", "09 theos.mp3",
          "10 taksidi sta asteria.mp3", "11 synavlia.mp3", "cover.jpg"}) {
        home.write(std::string("Music/") + name, "");
    }

    bool ok = true;
    l2h::test::FakePlatform platform;
    {
        l2h::ui::AppContext context;
        context.platform = &platform;
        context.alphabetPath = home.path() / "absent" / "lng.dat";
        l2h::loadAlphabetFile(context.table, context.record, context.alphabetPath);
        l2h::ui::MainWindow mainWindow(context);
        ok &= l2h::test::saveWindowShot(mainWindow, folder, "main-window-built-in-table.png");

        platform.folderChoices.push_back(QString::fromStdString(music.string()));
        platform.yesNoAnswers.push_back(false);
        mainWindow.loadFolder();
        ok &= l2h::test::saveWindowShot(mainWindow, folder, "main-window.png");
    }
    {
        l2h::ui::AppContext context;
        context.platform = &platform;
        context.alphabetPath = home.path() / "lng.dat";
        l2h::AlphabetRecord record;
        record.entry(1) = {u"ch", u"x"};
        record.entry(42) = {u"RU", {}};
        l2h::writeAlphabetFile(record, context.alphabetPath);
        l2h::loadAlphabetFile(context.table, context.record, context.alphabetPath);
        l2h::ui::MainWindow mainWindow(context);
        ok &= l2h::test::saveWindowShot(mainWindow, folder, "main-window-user-table.png");
    }
    return ok ? 0 : 1;
}
