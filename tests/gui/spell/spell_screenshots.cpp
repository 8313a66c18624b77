// Draws the language window and the spelling dialog and saves them as PNG files in the
// folder given on the command line. Run under a real display server (xvfb-run) to look at;
// with --dark, under a dark desktop theme.
#include "core/spell/dictionary_advice.h"
#include "core/spell/enchant_speller.h"
#include "core/spell/line_marker.h"
#include "core/spell/spell_session.h"
#include "gui/common/app_context.h"
#include "gui/common/line_list_edit.h"
#include "gui/spell/spell_language_window.h"
#include "gui/spell/spelling_dialog.h"
#include "tests/gui/window_shot.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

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
    l2h::ui::LineListEdit list;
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
    // Another language chosen: its package in the warning.
    auto* languages = window.findChild<QComboBox*>(QStringLiteral("Combo1"));
    languages->setCurrentIndex(languages->findText(QStringLiteral("French")));
    settle();
    ok = window.grab().save(folder.filePath(QStringLiteral("spell-language-french.png"))) && ok;
    languages->setCurrentIndex(languages->findText(QStringLiteral("NoProofing")));
    settle();
    ok = window.grab().save(folder.filePath(QStringLiteral("spell-language-noproofing.png"))) && ok;
    languages->setCurrentIndex(languages->findText(QStringLiteral("Greek")));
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
    l2h::ui::SpellingDialog dialog(nullptr, session, transport, QStringLiteral("Greek (el_GR)"));
    dialog.show();
    settle();
    ok = dialog.grab().save(folder.filePath(QStringLiteral("spelling-dialog.png"))) && ok;
    dialog.hide();

    // The messages of a missing dictionary, as the program's message box shows them.
    l2h::ui::DesktopPlatform desktop;
    const struct {
        std::u16string text;
        const char* file;
    } messages[] = {
        {l2h::spell::missingDictionaryMessage(u"French", "fr_FR"), "spell-missing-french.png"},
        {l2h::spell::missingDictionaryMessage(u"NoProofing", ""), "spell-noproofing.png"},
        {l2h::spell::missingDictionaryMessage(u"Japanese", "ja_JP"), "spell-missing-japanese.png"},
        {l2h::spell::noDictionariesMessage("de_DE"), "spell-no-dictionaries.png"},
    };
    for (const auto& m : messages) {
        QTimer::singleShot(300, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr) {
                ok = false;
                return;
            }
            ok = box->grab().save(folder.filePath(QString::fromLatin1(m.file))) && ok;
            box->close();
        });
        desktop.showMessage(nullptr, QString::fromStdU16String(m.text),
                            l2h::ui::MessageStyle::Exclamation);
    }
    return ok ? 0 : 1;
}
