// Finding one's way in the main window: where the folder chooser opens, the two lists scrolling
// together line for line, and the keys for the main actions.
#include "tests/gui/main/main_window_fixture.h"

#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>

#include <cstdio>
#include <filesystem>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The number of the first line in a list's view.
int firstLineInView(ui::LineListEdit* list) {
    return list->lineAt(QPoint(2, 2));
}

TEST_F(MainWindowTest, TheFolderChooserOpensInTheLoadedFolderOrTheHomeFolder) {
    const fs::path music = dir.path() / "music";
    const fs::path older = dir.path() / "music" / "older";
    dir.write("music/older/01 agapi.mp3");
    show();

    loadFromPicture(music); // nothing loaded yet: the home folder
    loadFromPicture(older); // from the loaded folder
    fs::remove_all(older);
    platform.yesNoAnswers.push_back(false);
    QTest::mouseClick(control<QWidget>("Image1"), Qt::LeftButton); // declined: nothing loaded
    QTest::mouseClick(control<QWidget>("Image1"), Qt::LeftButton);
    EXPECT_EQ(platform.folderChooserStarts,
              QStringList({QDir::homePath(), text(music), text(music), QDir::homePath()}));
}

TEST_F(MainWindowTest, TheListsScrollTogetherLineForLine) {
    constexpr int kLines = 5000;
    for (int i = 0; i < kLines; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d kalimera.mp3", i);
        dir.write(name);
    }
    show();
    loadFromPicture(dir.path());
    auto* names = control<ui::LineListEdit>("Text1");
    auto* converted = control<ui::LineListEdit>("Text2");
    ASSERT_EQ(names->lineCount(), kLines + 1); // each line ends with a line break
    ASSERT_EQ(converted->lineCount(), kLines + 1);

    // Either list scrolled, by its scroll bar, by a key or by the wheel, takes the other along.
    names->verticalScrollBar()->setValue(3000);
    EXPECT_EQ(firstLineInView(converted), 3000);
    converted->verticalScrollBar()->setValue(1234);
    EXPECT_EQ(firstLineInView(names), 1234);
    converted->setFocus();
    QTest::keyClick(converted, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(firstLineInView(names), firstLineInView(converted));
    EXPECT_GT(firstLineInView(names), 4900);
    EXPECT_TRUE(
        names->toPlainText().split(u'\n')[firstLineInView(names)].startsWith(QStringLiteral("49")));

    // A new conversion keeps the lines in view.
    names->verticalScrollBar()->setValue(2500);
    QTest::mouseClick(control<QWidget>("Option1_2"), Qt::LeftButton); // Lower
    EXPECT_EQ(converted->lineText(2500), q(u"2500 καλιμερα"));
    EXPECT_EQ(firstLineInView(names), 2500);
    EXPECT_EQ(firstLineInView(converted), 2500);

    // Text2 edited down to fewer lines stops at its own end; the names go on and come back.
    converted->setCursorPosition({1000, 0});
    converted->setCursorPosition({3000, 0}, true);
    converted->insertPlainText(QString());
    ASSERT_EQ(converted->lineCount(), kLines + 1 - 2000);
    names->verticalScrollBar()->setValue(4500);
    EXPECT_EQ(firstLineInView(names), 4500);
    EXPECT_EQ(converted->verticalScrollBar()->value(), converted->verticalScrollBar()->maximum());
    names->verticalScrollBar()->setValue(100);
    EXPECT_EQ(firstLineInView(converted), 100);
}

TEST_F(MainWindowTest, KeysForTheFolderChooserReloadAndRename) {
    dir.write("01 agapi.mp3");
    show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* reload = control<QPushButton>("Command3");
    auto* rename = control<QPushButton>("Command2");
    QSignalSpy reloads(reload, &QPushButton::clicked);
    QSignalSpy renames(rename, &QPushButton::clicked);

    // F5 before anything is loaded is the disabled "R": nothing.
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(reloads.size(), 0);

    // Ctrl+O chooses a folder as the folder picture does, wherever the focus is.
    for (const char* focus : {"Text2", "Combo1"}) {
        control<QWidget>(focus)->setFocus();
        platform.folderChoices.push_back(text(dir.path()));
        platform.yesNoAnswers.push_back(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(platform.folderChooserTitles.back(), QStringLiteral("Select a Folder"));
        EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n")) << focus;
    }
    EXPECT_EQ(platform.folderChooserTitles.size(), 2);

    // F5 reloads.
    dir.write("02 nero.mp3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(reloads.size(), 1);
    EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n02 nero\r\n"));

    // Ctrl+Return and Ctrl+Enter on the keypad rename, also from the list that takes no line
    // break.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char16_t* listed;
    } renameKeys[] = {
        {Qt::Key_Return, Qt::ControlModifier, u"01 ΑΓΑΠΙ\r\n02 ΝΕΡΟ\r\n"},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, u"01 AGAPI\r\n02 NERO\r\n"},
    };
    int renamed = 0;
    for (const auto& k : renameKeys) {
        control<QWidget>("Text2")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        EXPECT_EQ(renames.size(), ++renamed) << k.key;
        EXPECT_EQ(listText("Text1"), q(k.listed)) << k.key;
    }
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(platform.folderChooserTitles.size(), 2);

    // The captions are the design's.
    EXPECT_EQ(reload->text(), QStringLiteral("R"));
    EXPECT_EQ(reload->toolTip(), QStringLiteral("Reload"));
    EXPECT_EQ(rename->text(), QStringLiteral("Rename"));
    EXPECT_EQ(control<QWidget>("Image1")->toolTip(), QStringLiteral("Select a Folder"));
}

} // namespace
} // namespace l2h::test
