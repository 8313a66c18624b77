// Qt's own texts in the user's language: the standard buttons of the program's message boxes
// and the real folder chooser, for Greek (the program's own Greek, as Qt ships none), for a
// language Qt's catalogues hold, and for English. The program's texts are never translated.
#include "gui/common/platform.h"
#include "gui/common/qt_language.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

namespace l2h::ui {
namespace {

struct Texts {
    QString ok, cancel, yes, no;           // the message boxes' standard buttons
    QString choose, chooserCancel, lookIn; // the folder chooser
    QString chooserStart;                  // the folder the chooser opened in
    QString chosen;                        // what the chooser returned
};

Texts seeTexts(const QString& startFolder) {
    Texts texts;
    QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    texts.ok = box.button(QMessageBox::Ok)->text();
    texts.cancel = box.button(QMessageBox::Cancel)->text();
    texts.yes = box.button(QMessageBox::Yes)->text();
    texts.no = box.button(QMessageBox::No)->text();

    // The chooser the program opens, read while it is up and then cancelled.
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (chooser == nullptr) {
            ADD_FAILURE() << "no folder chooser";
            return;
        }
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        texts.choose = buttons->button(QDialogButtonBox::Open)->text();
        texts.chooserCancel = buttons->button(QDialogButtonBox::Cancel)->text();
        texts.lookIn = chooser->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
        texts.chooserStart = chooser->directory().absolutePath();
        chooser->reject();
    });
    DesktopPlatform platform;
    texts.chosen = platform.chooseFolder(nullptr, QStringLiteral("Select a Folder"), startFolder);
    return texts;
}

class QtLanguageTest : public ::testing::Test {
protected:
    QString start() const { return QString::fromStdString(dir.path().string()); }
    test::TempDir dir;
};

TEST_F(QtLanguageTest, GreekButtonsAndFolderChooser) {
    Texts texts;
    QString source;
    {
        const QtDialogLanguage greek(QLocale(QLocale::Greek, QLocale::Greece));
        source = greek.source();
        texts = seeTexts(start());
    }
    // Should Qt one day ship Greek, its catalogue comes first; the texts stay Greek.
    EXPECT_TRUE(source == QStringLiteral(":greek") || source.endsWith(QStringLiteral("_el.qm")))
        << source.toStdString();
    EXPECT_EQ(texts.ok, QStringLiteral("Εντάξει"));
    EXPECT_EQ(texts.cancel, QStringLiteral("Άκυρο"));
    EXPECT_EQ(texts.yes, QStringLiteral("&Ναι"));
    EXPECT_EQ(texts.no, QStringLiteral("Ό&χι"));
    EXPECT_EQ(texts.choose, QStringLiteral("&Επιλογή"));
    EXPECT_EQ(texts.chooserCancel, QStringLiteral("Άκυρο"));
    EXPECT_EQ(texts.lookIn, QStringLiteral("Αναζήτηση σε:"));
    EXPECT_EQ(texts.chooserStart, start());
    EXPECT_TRUE(texts.chosen.isEmpty());

    // Removed with its owner: the texts are Qt's English again.
    const Texts after = seeTexts(start());
    EXPECT_EQ(after.cancel, QStringLiteral("Cancel"));
    EXPECT_EQ(after.choose, QStringLiteral("&Choose"));
}

TEST_F(QtLanguageTest, QtsOwnCatalogueForTheLanguagesItHolds) {
    // German stands for every language of Debian's qt6-translations-l10n.
    const QString german =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
    if (!QFile::exists(german)) {
        GTEST_SKIP() << "SKIPPED LOUDLY: " << german.toStdString()
                     << " is missing; install qt6-translations-l10n";
    }
    const QtDialogLanguage language(QLocale(QLocale::German, QLocale::Austria));
    EXPECT_EQ(language.source(), german);
    const Texts texts = seeTexts(start());
    EXPECT_EQ(texts.cancel, QStringLiteral("Abbrechen"));
    EXPECT_EQ(texts.chooserCancel, QStringLiteral("Abbrechen"));
    EXPECT_EQ(texts.choose, QStringLiteral("&Auswählen"));
}

TEST_F(QtLanguageTest, EnglishAndLanguagesWithoutACatalogueKeepQtsEnglish) {
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(),
                                  QLocale(QLocale::Zulu, QLocale::SouthAfrica)}) {
        const QtDialogLanguage language(locale);
        EXPECT_NE(language.source(), QStringLiteral(":greek"));
        const Texts texts = seeTexts(start());
        EXPECT_EQ(texts.ok, QStringLiteral("OK")) << locale.name().toStdString();
        EXPECT_EQ(texts.cancel, QStringLiteral("Cancel"));
        EXPECT_EQ(texts.choose, QStringLiteral("&Choose"));
    }
}

} // namespace
} // namespace l2h::ui
