// Saves a picture of the folder chooser the program opens, with Qt's texts in the language of
// the environment (LANG=el_GR.UTF-8 gives the Greek one), to the folder given as the argument.
// Run it on a real display (or under xvfb-run, see scripts/screenshots.sh); it is not a test.
#include "gui/common/platform.h"
#include "gui/common/qt_language.h"
#include "tests/gui/window_shot.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QFileDialog>
#include <QLocale>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const l2h::test::ShotSession shots(argc, argv);
    if (!shots.ok()) {
        return 2;
    }
    // As the program starts.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    const l2h::ui::QtDialogLanguage qtLanguage(QLocale::system());
    std::printf("locale %s, Qt's texts from %s\n", qPrintable(QLocale::system().name()),
                qtLanguage.source().isEmpty() ? "nowhere" : qPrintable(qtLanguage.source()));

    l2h::test::TempDir home;
    for (const char* name :
         {"Music/Rebetika/01 synnefiasmeni kyriaki.mp3", "Music/Laika 2024/01 s agapo.mp3",
          "Music/Παιδικά/01 to treno.mp3", "Music/Nisiotika/cover.jpg", "Music/kalimera.mp3"}) {
        home.write(name, "");
    }
    const QString music = QString::fromStdString((home.path() / "Music").string());

    bool ok = false;
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (chooser == nullptr) {
            std::fprintf(stderr, "no folder chooser\n");
            QApplication::exit(1);
            return;
        }
        ok = l2h::test::saveWindowShot(*chooser, shots.folder(), "folder-chooser-el.png");
        chooser->reject();
    });
    l2h::ui::DesktopPlatform platform;
    platform.chooseFolder(nullptr, QStringLiteral("Select a Folder"), music);
    return ok ? 0 : 1;
}
