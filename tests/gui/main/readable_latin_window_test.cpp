// "Readable Latin (ELOT 743)" in the converted list's menu: offered in Hellas2Latin with the
// built-in table only, converting the list again when ticked, kept through the case options,
// turned off by a direction change or a new table, and named in the rename's journal.
#include "tests/gui/main/main_window_fixture.h"

#include "core/files/journal.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <set>
#include <string>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;

class ReadableLatinWindowTest : public MainWindowTest {
protected:
    // The action as the converted list's menu shows it now; the menu is closed again.
    struct Shown {
        bool present = false;
        bool enabled = false;
        bool checked = false;
        int index = -1;
    };
    Shown shownAction() {
        Shown shown;
        QMenu* menu = openMenu();
        if (menu == nullptr) {
            return shown;
        }
        const QList<QAction*> actions = menu->actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (actions[i]->objectName() == QStringLiteral("ReadableLatin")) {
                shown = {true, actions[i]->isEnabled(), actions[i]->isChecked(), i};
                EXPECT_EQ(actions[i]->text(), QStringLiteral("Readable Latin (ELOT 743)"));
                EXPECT_TRUE(actions[i]->isCheckable());
            }
        }
        menu->close();
        QApplication::processEvents();
        return shown;
    }
    // Ticks or unticks it as a click in the menu does.
    void triggerAction() {
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        QAction* action = menu->findChild<QAction*>(QStringLiteral("ReadableLatin"));
        ASSERT_NE(action, nullptr);
        action->trigger();
        menu->close();
        QApplication::processEvents();
    }
    QMenu* openMenu() {
        Q_EMIT control<ui::LineListEdit>("Text2")->customContextMenuRequested(QPoint(5, 5));
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && menu->isVisible()) {
                return menu;
            }
        }
        ADD_FAILURE() << "no menu shown";
        return nullptr;
    }
};

TEST_F(ReadableLatinWindowTest, OfferedInHellas2LatinItWritesReadableNames) {
    dir.write("Θεσσαλονίκη.mp3");
    dir.write("Ευχαριστώ.mp3");
    show();
    loadFromPicture(dir.path());
    control<QPushButton>("Option2_0")->click();

    // Latin2Hellas: shown beside Correct Greek Spelling, but not to be had.
    Shown shown = shownAction();
    ASSERT_TRUE(shown.present);
    EXPECT_FALSE(shown.enabled);
    EXPECT_FALSE(shown.checked);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(shown.index - 1)->objectName(),
              QStringLiteral("CorrectGreekSpelling"));
    menu->close();

    control<QPushButton>("Option2_1")->click();
    control<QRadioButton>("Option1_3")->click(); // capitalize
    const QString greeklish = listText("Text2");
    EXPECT_TRUE(greeklish.contains(QStringLiteral("Euxaristw"))) << greeklish.toStdString();
    shown = shownAction();
    EXPECT_TRUE(shown.enabled);
    EXPECT_FALSE(shown.checked);

    triggerAction();
    EXPECT_EQ(listText("Text2"), QStringLiteral("Efcharisto\r\nThessaloniki\r\n"));
    EXPECT_TRUE(shownAction().checked);
    // The case options go on applying to it.
    control<QRadioButton>("Option1_1")->click();
    EXPECT_EQ(listText("Text2"), QStringLiteral("EFCHARISTO\r\nTHESSALONIKI\r\n"));
    control<QRadioButton>("Option1_3")->click();

    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_TRUE(platform.messages.empty()) << messageTexts().join(u'\n').toStdString();
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Thessaloniki.mp3", "Efcharisto.mp3"}));
    const std::vector<RunSummary> runs = listRuns();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().options,
              "Latin2Hellas --reverse --capitalize --readable-latin --filter *.mp3");
}

TEST_F(ReadableLatinWindowTest, UntickedAgainOrTurnedOffByADirectionChange) {
    dir.write("Αυγή.mp3");
    show();
    loadFromPicture(dir.path());
    control<QPushButton>("Option2_1")->click();
    const QString greeklish = listText("Text2");
    triggerAction();
    ASSERT_EQ(listText("Text2"), QStringLiteral("AVGI\r\n"));
    triggerAction();
    EXPECT_FALSE(shownAction().checked);
    EXPECT_EQ(listText("Text2"), greeklish);

    triggerAction();
    control<QPushButton>("Option2_0")->click();
    control<QPushButton>("Option2_1")->click();
    EXPECT_FALSE(shownAction().checked);
    EXPECT_EQ(listText("Text2"), greeklish);

    // A table stored in the alphabet editor: the captions (converting the list), then the
    // option reset, which must convert it once more.
    triggerAction();
    ASSERT_EQ(listText("Text2"), QStringLiteral("AVGI\r\n"));
    window->applyTableCaptions();
    window->resetOptions();
    EXPECT_FALSE(shownAction().checked);
    EXPECT_EQ(listText("Text2"), greeklish);
}

TEST_F(ReadableLatinWindowTest, NotOfferedWithAUserTable) {
    context.table.setTableName(u"RU");
    dir.write("Αυγή.mp3");
    show();
    loadFromPicture(dir.path());
    control<QPushButton>("Option2_1")->click();
    const Shown shown = shownAction();
    ASSERT_TRUE(shown.present);
    EXPECT_FALSE(shown.enabled);
}

} // namespace
} // namespace l2h::test
