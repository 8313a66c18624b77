// Draws the language window and the spelling dialog and saves them as PNG files in the
// folder given on the command line. Run under a real display server (xvfb-run) to look at;
// with --dark, under a dark desktop theme.
#include "core/spell/enchant_speller.h"
#include "core/spell/line_marker.h"
#include "core/spell/spell_session.h"
#include "gui/common/app_context.h"
#include "gui/spell/spell_language_window.h"
#include "gui/spell/spelling_dialog.h"
#include "tests/gui/window_shot.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const l2h::test::ShotSession shots(argc, argv);
    if (!shots.ok()) {
        return 2;
    }
    const QDir folder(shots.folder());
    // Enchant makes its personal files on first use: keep them out of the user's home.
    const l2h::test::TempDir enchantHome;
    ::setenv("ENCHANT_CONFIG_DIR", enchantHome.path().c_str(), 1);
    l2h::test::FakePlatform platform;
    platform.localeName = QStringLiteral("el_GR.UTF-8");
    l2h::ui::AppContext context;
    context.platform = &platform;
    l2h::spell::EnchantService service;
    QPlainTextEdit list;
    list.setPlainText(QStringLiteral("ΚΑΛΗΜΕΡΑ ΚΟΣΜΕ\nΚΑΛΙΜΕΡΑ ΦΙΛΟΣ\n"));

    auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
        }
    };
    bool ok = true;

    l2h::ui::SpellLanguageWindow window(nullptr, context, service, &list);
    window.show();
    settle();
    ok = window.grab().save(folder.filePath(QStringLiteral("spell-language.png"))) && ok;
    // After "Go!": the keyboard reminder.
    QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("Label1")), Qt::LeftButton);
    settle();
    ok = window.grab().save(folder.filePath(QStringLiteral("spell-language-go.png"))) && ok;
    window.hide();

    auto dictionary = service.open("el_GR");
    if (!dictionary) {
        std::fprintf(stderr, "no el_GR dictionary\n");
        return 1;
    }
    l2h::spell::WordChecker checker(*dictionary);
    const l2h::spell::LineTransport transport(
        u"ΚΑΛΗΜΕΡΑ ΚΟΣΜΕ\r\nΚΑΛΙΜΕΡΑ ΦΙΛΟΣ\r\nτραγουδι 01\r\n");
    l2h::spell::SpellSession session(checker, transport.marked());
    session.start();
    l2h::ui::SpellingDialog dialog(nullptr, session, transport, QStringLiteral("Greek"));
    dialog.show();
    settle();
    ok = dialog.grab().save(folder.filePath(QStringLiteral("spelling-dialog.png"))) && ok;
    return ok ? 0 : 1;
}
