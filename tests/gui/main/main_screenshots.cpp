// Saves pictures of the main window as a user sees it — with the built-in table, with a user
// alphabet, with a folder of Latin names loaded, and with lines marked as predicted to fail —
// to the folder given as the argument.
// Run it on a real display (or under xvfb-run, see scripts/screenshots.sh); it is not a test.
// With --dark the windows are drawn under a dark desktop theme.
#include "core/alphabet/alphabet_file.h"
#include "gui/common/app_context.h"
#include "gui/main/main_window.h"
#include "tests/gui/window_shot.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const l2h::test::ShotSession shots(argc, argv);
    if (!shots.ok()) {
        return 2;
    }
    const QString& folder = shots.folder();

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

        // Lines selected in both lists, the right-hand one focused, the left-hand one not.
        for (const char* name : {"Text1", "Text2"}) {
            auto* list = mainWindow.findChild<l2h::ui::LineListEdit*>(QString::fromLatin1(name));
            list->setCursorPosition({1, 0});
            list->setCursorPosition({3, 0}, true);
            list->setFocus();
        }
        ok &= l2h::test::saveWindowShot(mainWindow, folder, "selected-lines.png");

        // The folder picture reached with Tab shows its focus frame (in the active window).
        mainWindow.activateWindow();
        if (!QTest::qWaitForWindowActive(&mainWindow)) {
            std::fprintf(stderr, "the main window was not activated\n");
        }
        mainWindow.findChild<QWidget*>(QStringLiteral("Image1"))->setFocus(Qt::TabFocusReason);
        ok &= l2h::test::saveWindowShot(mainWindow, folder, "focused-folder-picture.png");

        // Two names made the same, and one that the folder's cover already holds.
        home.write("Music/ΕΞΩΦΥΛΛΟ.mp3", "");
        platform.yesNoAnswers.push_back(false);
        mainWindow.loadFolderFromOutside(QString::fromStdString(music.string()));
        auto* converted = mainWindow.findChild<l2h::ui::LineListEdit*>(QStringLiteral("Text2"));
        QStringList lines = converted->toPlainText().split(QLatin1Char('\n'));
        lines[2] = lines[1];
        lines[5] = QStringLiteral("ΕΞΩΦΥΛΛΟ");
        converted->setPlainText(lines.join(QLatin1Char('\n')));
        QTest::qWait(200); // the marks follow a moment after the change
        ok &= l2h::test::saveWindowShot(mainWindow, folder, "marked-lines.png");

        // The names in lower case, then spelled right from the Greek dictionary: the words
        // it changed underlined, the uncertain ones waved.
        if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache == nullptr) {
            qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home.path() / "cache").string()));
        }
        mainWindow.findChild<QRadioButton*>(QStringLiteral("Option1_2"))->click();
        auto* spellMenu =
            mainWindow.findChild<QShortcut*>(QStringLiteral("CorrectGreekSpellingShortcut"));
        if (spellMenu != nullptr) {
            Q_EMIT spellMenu->activated();
            QTest::qWait(200);
            ok &= l2h::test::saveWindowShot(mainWindow, folder, "greek-spelling.png");
        } else {
            std::fprintf(stderr, "no Greek spelling shortcut\n");
            ok = false;
        }

        // Names garbled by a wrong code page, put back into Greek; the Latin name stays.
        const auto garbled = home.path() / "Garbled";
        for (const char* name : {"èÜëáóóá ìïõ.mp3", "ƒßóÿ⌐⌐ÿ.mp3", "Î¶Ï‰Î®.mp3",
                                 "Motörhead - Ace of Spades.mp3", "kalimera.mp3"}) {
            home.write(std::string("Garbled/") + name, "");
        }
        platform.yesNoAnswers.push_back(false);
        mainWindow.loadFolderFromOutside(QString::fromStdString(garbled.string()));
        auto* repair =
            mainWindow.findChild<QShortcut*>(QStringLiteral("RepairGarbledGreekShortcut"));
        if (repair != nullptr) {
            Q_EMIT repair->activated();
            QTest::qWait(200);
            ok &= l2h::test::saveWindowShot(mainWindow, folder, "repair-garbled-greek.png");
        } else {
            std::fprintf(stderr, "no Repair Garbled Greek shortcut\n");
            ok = false;
        }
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
