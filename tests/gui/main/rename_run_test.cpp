// The main window's rename run: its undo journal, the lines marked as predicted to fail,
// and the progress dialog with Cancel.
#include "tests/gui/main/main_window_fixture.h"

#include "core/files/journal.h"
#include "core/spell/greek_index_store.h"
#include "gui/common/platform.h"
#include "tests/support/fat_image.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;
using ui::MessageStyle;

// The newest run in the test's journal folder.
RunSummary newestRun() {
    const std::vector<RunSummary> runs = listRuns();
    return runs.empty() ? RunSummary{} : runs.front();
}

std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Points XDG_STATE_HOME (or another such variable) somewhere else for as long as it lives.
class StateHome {
public:
    explicit StateHome(const fs::path& path, const char* variable = "XDG_STATE_HOME")
        : m_variable(variable) {
        if (const char* old = std::getenv(m_variable)) {
            m_old = old;
            m_had = true;
        }
        ::setenv(m_variable, path.c_str(), 1);
    }
    ~StateHome() {
        if (m_had) {
            ::setenv(m_variable, m_old.c_str(), 1);
        } else {
            ::unsetenv(m_variable);
        }
    }
    StateHome(const StateHome&) = delete;
    StateHome& operator=(const StateHome&) = delete;

private:
    const char* m_variable;
    std::string m_old;
    bool m_had = false;
};

class RenameRunTest : public MainWindowTest {
protected:
    ui::LineListEdit* converted() const { return control<ui::LineListEdit>("Text2"); }
    void clickRename() { QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton); }

    // The lines of Text2 marked as failing, after the pending marking ran.
    std::vector<int> markedLines() const {
        QApplication::processEvents();
        return converted()->lineMarks();
    }

    // The tooltip shown when the pointer rests on `line` of a list (empty: none).
    QString tooltipOnLine(int line, const char* listName = "Text2") const {
        auto* list = control<ui::LineListEdit>(listName);
        const QPoint at =
            list->lineRect(line).topLeft() + QPoint(20, list->lineRect(line).height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        // hideText() lets the tip linger a moment; the next probe must start without one.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qstrcmp(widget->metaObject()->className(), "QTipLabel") == 0) {
                widget->close();
            }
        }
        return text;
    }
};

// ---------------------------------------------------------------------------------------
// The journal

TEST_F(RenameRunTest, ARenameIsJournaledWithTheWindowsOptions) {
    dir.write("a1.mp3");
    dir.write("b1.mp3");
    show();
    loadFromPicture(dir.path());
    control<QRadioButton>("Option1_2")->click(); // lower case
    typeText(control<QLineEdit>("text3_0"), QStringLiteral("1"));
    typeText(control<QLineEdit>("text3_1"), QStringLiteral("2"));
    clickRename();

    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"α2.mp3", "β2.mp3"}));
    const RunSummary run = newestRun();
    EXPECT_EQ(run.options, "Latin2Hellas --forward --lower --find 1 --replace 2 --filter *.mp3");
    EXPECT_EQ(run.folder, fs::canonical(dir.path()).string());
    EXPECT_EQ(run.intents, 2U);
    EXPECT_EQ(run.done, 2U);
    EXPECT_TRUE(run.endedCleanly);
}

TEST_F(RenameRunTest, WithoutItsJournalNothingIsRenamed) {
    const fs::path file = dir.write("a1.mp3");
    const fs::path notAFolder = dir.write("state", "a file where the journal folder would go");
    show();
    loadFromPicture(dir.path());
    const std::size_t runsBefore = listRuns().size();
    {
        const StateHome broken(notAFolder);
        clickRename();
    }
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_TRUE(platform.messages[0].text.startsWith(
        QStringLiteral("The undo journal could not be written, so nothing was renamed: ")))
        << platform.messages[0].text.toStdString();
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Critical);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(platform.folderChooserTitles.size(), 1); // no reload
    EXPECT_EQ(listText("Text1"), QStringLiteral("a1\r\n"));
    EXPECT_EQ(listRuns().size(), runsBefore);

    // A run that renames nothing needs no journal.
    converted()->setPlainText(QStringLiteral("a1\n"));
    platform.messages.clear();
    {
        const StateHome broken(notAFolder);
        clickRename();
    }
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(fs::exists(file));
}

// ---------------------------------------------------------------------------------------
// Lines predicted to fail

TEST_F(RenameRunTest, LinesPredictedToFailAreMarkedWithTheirReasons) {
    const fs::path first = dir.write("a1.mp3");
    dir.write("b1.mp3");
    dir.write("c1.mp3");
    dir.write("d1.mp3");
    fs::create_directory(dir.path() / "taken.mp3"); // not listed: it is a folder
    show();
    loadFromPicture(dir.path());
    EXPECT_EQ(markedLines(), std::vector<int>{});

    converted()->setPlainText(QStringLiteral("same\nsame\ntaken\nfour\n"));
    QTRY_COMPARE(markedLines(), (std::vector<int>{1, 2}));
    // What will happen, and the reason l2h gives too.
    EXPECT_EQ(tooltipOnLine(0), QString());
    EXPECT_EQ(tooltipOnLine(1),
              QStringLiteral("Will not be renamed: the new name of %1 too, earlier in the list.")
                  .arg(QString::fromStdString(first.string())));
    EXPECT_EQ(tooltipOnLine(2), QStringLiteral("Will not be renamed: taken.mp3 exists already."));
    EXPECT_EQ(tooltipOnLine(3), QString());
    // Without the sub-folders every line is in the folder shown above the lists.
    EXPECT_EQ(tooltipOnLine(2, "Text1"), QString());

    // Typing on the second line removes its collision; the marks follow.
    converted()->setCursorPosition({1, static_cast<int>(converted()->lineText(1).size())});
    typeText(converted(), QStringLiteral("2"));
    QTRY_COMPARE(markedLines(), std::vector<int>{2});
    EXPECT_EQ(tooltipOnLine(1), QString());
    EXPECT_EQ(tooltipOnLine(2), QStringLiteral("Will not be renamed: taken.mp3 exists already."));

    // Over a marked word the word's own tip wins; a word mark without one leaves the line's.
    using Kind = ui::LineListEdit::WordMarkKind;
    converted()->setWordMarks({{2, 0, 5, Kind::Changed, QString()}});
    EXPECT_EQ(tooltipOnLine(2), QStringLiteral("Will not be renamed: taken.mp3 exists already."));
    converted()->setWordMarks({{2, 0, 5, Kind::Ambiguous, QStringLiteral("τάκεν\nτέικεν")}});
    EXPECT_EQ(tooltipOnLine(2), QStringLiteral("τάκεν\nτέικεν"));
    converted()->clearWordMarks();

    // The run does what the marks said: the marked line fails, the others are renamed.
    clickRename();
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_TRUE(platform.messages[0].text.startsWith(QStringLiteral("3 Files Renamed")));
    EXPECT_EQ(fileNames(dir.path()),
              (std::set<std::string>{"same.mp3", "same2.mp3", "c1.mp3", "four.mp3", "taken.mp3"}));
    EXPECT_EQ(markedLines(), std::vector<int>{}); // the reloaded list
}

// On a FAT stick the lines whose names it cannot hold are marked with the reason, and the
// Rename button leaves those files as they are.
TEST_F(RenameRunTest, NamesTheFileSystemCannotHoldAreMarkedAndNotTried) {
    const test::FatMount fat;
    if (!fat.mounted()) {
        return test::failOrSkipUnmounted(fat.failure());
    }
    const fs::path folder = fat.path() / "marks";
    fs::create_directories(folder);
    std::ofstream(folder / "a1.mp3") << "a";
    std::ofstream(folder / "b1.mp3") << "b";
    show();
    loadFromPicture(folder);
    converted()->setPlainText(QStringLiteral("what?\nfine\n"));
    QTRY_COMPARE(markedLines(), std::vector<int>{0});
    EXPECT_EQ(tooltipOnLine(0), QStringLiteral("Will not be renamed: one of the characters : ? * "
                                               "\" < > | \\ in the name, which this file system "
                                               "cannot hold."));
    clickRename();
    EXPECT_EQ(fileNames(folder), (std::set<std::string>{"a1.mp3", "fine.mp3"}));
    window.reset(); // its folder handles, before the image is unmounted
    fs::remove_all(folder);
}

TEST_F(RenameRunTest, AnOptionChangeMarksAgain) {
    dir.write("ab.mp3");
    dir.write("xb.mp3");
    show();
    loadFromPicture(dir.path());
    EXPECT_EQ(markedLines(), std::vector<int>{});
    auto* found = control<QLineEdit>("text3_0");
    typeText(found, QStringLiteral("x"));
    typeText(control<QLineEdit>("text3_1"), QStringLiteral("a"));
    QTRY_COMPARE(markedLines(), std::vector<int>{1}); // both names are now the same
    found->clear();
    QTRY_COMPARE(markedLines(), std::vector<int>{});
}

// With the sub-folders listed, the same name can stand on two lines: a line's tip in either
// list says which folder it is in, after the failure's sentence on a marked line.
TEST_F(RenameRunTest, WithSubFoldersALinesTipSaysItsFolder) {
    dir.write("a/x.mp3");
    dir.write("b/x.mp3");
    dir.write("top.mp3");
    dir.write("b/y.mp3");
    show();
    loadFromPicture(dir.path(), true);
    ASSERT_EQ(listText("Text1"), QStringLiteral("x\r\nx\r\ny\r\ntop\r\n"));
    const QString root = QString::fromStdString(dir.path().string());
    const QString in = QStringLiteral("In the folder ");
    for (const char* list : {"Text1", "Text2"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(tooltipOnLine(0, list), in + root + QStringLiteral("/a"));
        EXPECT_EQ(tooltipOnLine(1, list), in + root + QStringLiteral("/b"));
        EXPECT_EQ(tooltipOnLine(3, list), in + root);
        EXPECT_EQ(tooltipOnLine(4, list), QString()); // below the last line
    }
    // y is renamed to the x that b already holds.
    converted()->setPlainText(QStringLiteral("X\nx\nx\nTOP\n"));
    QTRY_COMPARE(markedLines(), std::vector<int>{2});
    EXPECT_EQ(tooltipOnLine(2), QStringLiteral("Will not be renamed: x.mp3 exists already.\n") +
                                    in + root + QStringLiteral("/b"));
    EXPECT_EQ(tooltipOnLine(2, "Text1"), in + root + QStringLiteral("/b"));
}

// ---------------------------------------------------------------------------------------
// Names that hold line breaks

TEST_F(RenameRunTest, ANameWithALineBreakStaysOnOneLineAndIsRenamedLikeTheOthers) {
    dir.write("a1.mp3");
    dir.write("evil\r\nx.mp3");
    dir.write("z1.mp3");
    show();
    loadFromPicture(dir.path());
    EXPECT_EQ(listText("Text1"), q(u"a1\r\nevil\u240D\u240Ax\r\nz1\r\n"));
    EXPECT_EQ(listText("Text2"), q(u"Α1\r\nΕΝΙΛ\u240D\u240AΧ\r\nΖ1\r\n"));
    EXPECT_EQ(markedLines(), std::vector<int>{});

    clickRename();
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"Α1.mp3", "ΕΝΙΛ\r\nΧ.mp3", "Ζ1.mp3"}));
    EXPECT_EQ(listText("Text1"), q(u"Α1\r\nΕΝΙΛ\u240D\u240AΧ\r\nΖ1\r\n"));
}

// ---------------------------------------------------------------------------------------
// Progress and Cancel

TEST_F(RenameRunTest, CancelStopsTheRunAndTheReportSaysHowFarItGot) {
    constexpr int kFiles = 6000;
    for (int i = 0; i < kFiles; ++i) {
        dir.write(std::string("f").append(std::to_string(100000 + i)).append(".mp3"));
    }
    show();
    loadFromPicture(dir.path());
    window->setProgressDelay(std::chrono::milliseconds(0));

    // Cancel as soon as the dialog is up.
    int dialogMaximum = -1;
    QTimer canceller;
    canceller.setInterval(0);
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible()) {
                EXPECT_TRUE(dialog->isModal());
                // Captioned as every message box, and wide enough for the whole caption.
                EXPECT_EQ(dialog->windowTitle(), ui::titleString());
                EXPECT_GE(dialog->width(), ui::messageBoxWidth(ui::titleString(), dialog));
                dialogMaximum = dialog->maximum();
                dialog->cancel();
                canceller.stop();
            }
        }
    });
    canceller.start();
    clickRename();
    canceller.stop();

    EXPECT_EQ(dialogMaximum, kFiles);
    ASSERT_EQ(platform.messages.size(), 1U);
    const RunSummary run = newestRun();
    ASSERT_GT(run.done, 0U);
    ASSERT_LT(run.done, static_cast<std::size_t>(kFiles));
    const QString done = QString::number(run.done);
    EXPECT_EQ(platform.messages[0].text,
              done + QStringLiteral(" Files Renamed\r\n\r\nThe renaming was cancelled after ") +
                  done + QStringLiteral(" of %1 files.\r\n").arg(kFiles));
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Information);
    EXPECT_TRUE(run.endedCleanly);
    EXPECT_EQ(run.intents, run.done);

    // The folder was reloaded: the first files renamed, the rest as they were.
    std::size_t renamed = 0;
    for (const std::string& name : fileNames(dir.path())) {
        renamed += name[0] != 'f' ? 1 : 0;
    }
    EXPECT_EQ(renamed, run.done);
    EXPECT_EQ(window->listedPaths().size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RenameRunTest, UndoLastRenameAsksThenTakesTheRenameBackAndReloads) {
    const TempDir state;
    const StateHome home(state.path());
    dir.write("a1.mp3", "first");
    dir.write("b1.mp3", "second");
    show();
    loadFromPicture(dir.path());
    clickRename();
    ASSERT_EQ(fileNames(dir.path()), (std::set<std::string>{"Α1.mp3", "Β1.mp3"}));

    // No: nothing moves.
    platform.yesNoAnswers.push_back(false);
    window->undoLastRename();
    ASSERT_EQ(platform.questions.size(), 2); // the sub-folder question, then this one
    EXPECT_EQ(platform.questions.back(),
              QStringLiteral("Undo the last rename: 2 files in %1?")
                  .arg(QString::fromStdString(fs::canonical(dir.path()).string())));
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"Α1.mp3", "Β1.mp3"}));

    // Yes: both names come back, the count says so, and the lists show them again.
    platform.yesNoAnswers.push_back(true);
    window->undoLastRename();
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_EQ(platform.messages[0].text, QStringLiteral("2 Files Restored\r\n"));
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Information);
    platform.messages.clear();
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"a1.mp3", "b1.mp3"}));
    std::ifstream restored(dir.path() / "a1.mp3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), "first");
    EXPECT_EQ(listText("Text1"), QStringLiteral("a1\r\nb1\r\n"));

    // A file the user had already named back by hand is counted apart.
    clickRename();
    ASSERT_EQ(fileNames(dir.path()), (std::set<std::string>{"Α1.mp3", "Β1.mp3"}));
    fs::rename(dir.path() / "Β1.mp3", dir.path() / "b1.mp3");
    platform.yesNoAnswers.push_back(true);
    window->undoLastRename();
    EXPECT_EQ(messageTexts(),
              QStringList{QStringLiteral("1 Files Restored\r\n\r\n1 file was under its old name "
                                         "already.\r\n")});
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"a1.mp3", "b1.mp3"}));
    platform.messages.clear();

    // Once undone there is nothing left: said, and nothing asked.
    window->undoLastRename();
    EXPECT_EQ(platform.questions.size(), 4);
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("There is no rename to undo.")});
}

// A rename the program did not finish (killed part-way: its journal has no end) is offered
// for undo when the window starts, once; yes takes its files back.
TEST_F(RenameRunTest, ARenameThatDidNotFinishIsOfferedForUndoAtStart) {
    const TempDir state;
    const StateHome home(state.path());
    dir.write("\xce\x91.mp3", "first"); // where the killed run had put a.mp3
    dir.write("b.mp3", "second");       // not reached
    {
        const std::string folder = fs::canonical(dir.path()).string();
        RunStart start;
        start.folder = folder;
        start.options = "l2h rename --forward";
        start.moves = 2;
        JournalWriter journal(start);
        struct stat st {};
        ASSERT_EQ(::stat((dir.path() / "\xce\x91.mp3").c_str(), &st), 0);
        const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev),
                                    static_cast<std::uint64_t>(st.st_ino), st.st_size,
                                    st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        const JournalAppend intent = journal.intent("", "a.mp3", "\xce\x91.mp3", identity);
        ASSERT_TRUE(intent);
        ASSERT_TRUE(journal.done(intent.sequence, identity));
        // Destroyed without close(): as a run that was killed.
    }
    platform.yesNoAnswers.push_back(true);
    show();
    ASSERT_EQ(platform.questions.size(), 1);
    EXPECT_EQ(
        platform.questions.front(),
        QStringLiteral("The last rename did not finish: 1 of 2 files were renamed. Undo them?"));
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"a.mp3", "b.mp3"}));

    // Undone: not offered again, at this start or the next.
    window.reset();
    show();
    EXPECT_EQ(platform.questions.size(), 1);
}

// A journal folder others can write is not read: the undo says so and how to mend it, rather
// than that there is nothing to undo.
TEST_F(RenameRunTest, UndoSaysWhyAJournalFolderOthersCanWriteIsNotRead) {
    const TempDir state;
    const StateHome home(state.path());
    dir.write("a1.mp3", "first");
    show();
    loadFromPicture(dir.path());
    clickRename();
    ASSERT_EQ(fileNames(dir.path()), (std::set<std::string>{"Α1.mp3"}));
    fs::permissions(state.path() / "latin2hellas" / "journal", fs::perms::all);
    platform.messages.clear();
    window->undoLastRename();
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_TRUE(messageTexts().front().startsWith(QStringLiteral("There is no rename to undo.")));
    EXPECT_TRUE(messageTexts().front().contains(QStringLiteral("chmod")))
        << messageTexts().front().toStdString();
    EXPECT_EQ(fileNames(dir.path()), (std::set<std::string>{"Α1.mp3"}));
}

// Undo Last Rename is at the top of the converted list's menu with its keys, Ctrl+Alt+Z,
// which take it anywhere in the window, the converted list included; Ctrl+Shift+Z is only
// the list's Redo.
TEST_F(RenameRunTest, TheConvertedListsMenuAndCtrlAltZOfferTheUndo) {
    const TempDir state;
    const StateHome home(state.path());
    dir.write("a1.mp3");
    show();
    loadFromPicture(dir.path());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* list = converted();
    list->customContextMenuRequested(QPoint(5, 5));
    QMenu* menu = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMenu*>(widget); found != nullptr && found->isVisible()) {
            menu = found;
        }
    }
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->actions().size(), 3);
    QAction* undo = menu->actions().first();
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Last Rename"));
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
    EXPECT_TRUE(undo->isShortcutVisibleInContextMenu());
    EXPECT_EQ(menu->actions().at(1)->objectName(), QStringLiteral("CorrectGreekSpelling"));
    EXPECT_EQ(menu->actions().at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    EXPECT_EQ(menu->actions().at(2)->objectName(), QStringLiteral("ReadableLatin"));
    EXPECT_EQ(menu->actions().at(3)->objectName(), QStringLiteral("RepairGarbledGreek"));
    EXPECT_EQ(menu->actions().at(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    EXPECT_TRUE(menu->actions().at(4)->isSeparator());
    undo->trigger();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("There is no rename to undo.")});
    menu->close();

    // Ctrl+Alt+Z from a button and from inside the converted list.
    for (const char* focus : {"Command2", "Text2"}) {
        SCOPED_TRACE(focus);
        platform.messages.clear();
        QWidget* target = control<QWidget>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("There is no rename to undo.")});
    }

    // Ctrl+Shift+Z does nothing outside a text, and in the converted list redoes its typing.
    platform.messages.clear();
    control<QWidget>("Command2")->setFocus();
    QTest::keyClick(control<QWidget>("Command2"), Qt::Key_Z,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(platform.messages.empty());
    list->setFocus();
    list->setCursorPosition({0, 2});
    typeText(list, QStringLiteral("b"));
    ASSERT_EQ(list->lineText(0), q(u"Α1b"));
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(list->lineText(0), q(u"Α1"));
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(list->lineText(0), q(u"Α1b"));
    EXPECT_TRUE(platform.messages.empty());
}

// ---------------------------------------------------------------------------------------
// Correct Greek Spelling

// Without the Greek dictionary the command says which package brings it and leaves the list,
// its undo and its marks alone; so it does in Hellas2Latin, saying why.
TEST_F(RenameRunTest, CorrectGreekSpellingWithoutTheDictionarySaysSoAndChangesNothing) {
    dir.write("kalimera.mp3");
    show();
    loadFromPicture(dir.path());
    context.findGreekDictionary = [] { return std::optional<spell::GreekDictionaryFiles>(); };
    ui::LineListEdit* list = converted();
    const QString before = list->toPlainText();
    platform.messages.clear();

    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_EQ(platform.messages[0].text,
              QString::fromStdU16String(spell::noGreekDictionaryMessage()));
    EXPECT_TRUE(platform.messages[0].text.contains(QStringLiteral("hunspell-el")));
    EXPECT_EQ(list->toPlainText(), before);
    EXPECT_TRUE(list->wordMarks().empty());
    EXPECT_FALSE(list->isUndoAvailable());

    // Converting to Latin letters there is no Greek word to spell: it says so, and the
    // dictionary is not even looked for.
    QTest::mouseClick(control<QPushButton>("Option2_1"), Qt::LeftButton); // Hellas2Latin
    const QString latin = list->toPlainText();
    platform.messages.clear();
    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_TRUE(platform.messages[0].text.contains(QStringLiteral("Latin letters")));
    EXPECT_EQ(list->toPlainText(), latin);
}

// A dictionary that cannot be read (a damaged .dic here) is said so, with its file and line,
// and the list, its undo and the pointer are as they were.
TEST_F(RenameRunTest, CorrectGreekSpellingWithADamagedDictionarySaysSoAndChangesNothing) {
    const TempDir cache;
    const StateHome cacheHome(cache.path(), "XDG_CACHE_HOME");
    const TempDir dictionary;
    spell::GreekDictionaryFiles files;
    files.aff = dictionary.write("el_GR.aff", "SET UTF-8\n");
    files.dic = dictionary.write("el_GR.dic", "not a count\nκαλημέρα\n");
    dir.write("kalimera.mp3");
    show();
    loadFromPicture(dir.path());
    context.findGreekDictionary = [files] { return std::optional(files); };
    ui::LineListEdit* list = converted();
    const QString before = list->toPlainText();
    platform.messages.clear();

    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_TRUE(platform.messages[0].text.contains(QStringLiteral("el_GR.dic line 1")))
        << platform.messages[0].text.toStdString();
    EXPECT_EQ(list->toPlainText(), before);
    EXPECT_FALSE(list->isUndoAvailable());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RenameRunTest, CorrectGreekSpellingRespellsText2AsOneStepAndMarksTheWords) {
    const TempDir cache;
    const StateHome cacheHome(cache.path(), "XDG_CACHE_HOME"); // the index's cache goes there
    if (!spell::findGreekDictionary()) {
        GTEST_SKIP() << "SKIPPED: no el_GR dictionary (hunspell-el) installed, so nothing to "
                        "spell with";
    }
    dir.write("kalimera.mp3");
    dir.write("thalassa mou.mp3");
    dir.write("ksila sto spiti.mp3"); // "ksila" one letter shorter: the words after it move
    dir.write("123.mp3");
    show();
    loadFromPicture(dir.path());
    control<QRadioButton>("Option1_2")->click(); // lower case: the accents show
    ui::LineListEdit* list = converted();
    const QString before = list->toPlainText();

    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    const QString after = list->toPlainText();
    EXPECT_NE(after, before);
    ASSERT_EQ(list->lineCount(), 5) << after.toStdString();
    const std::vector<ui::LineListEdit::WordMark> marks = list->wordMarks();
    ASSERT_FALSE(marks.empty());
    // A changed word's tip is the word the table made, an uncertain one's its alternatives:
    // the changed ones put back, right to left, give the line as it was where no word of it
    // was uncertain.
    std::map<int, std::pair<QString, int>> putBack; // the line, and how many words went back
    std::set<int> uncertain;
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        SCOPED_TRACE(list->lineText(mark->line).toStdString());
        ASSERT_FALSE(mark->toolTip.isEmpty());
        if (mark->kind == ui::LineListEdit::WordMarkKind::Ambiguous) {
            uncertain.insert(mark->line);
            EXPECT_FALSE(mark->toolTip.split(u'\n').contains(QString()));
            continue;
        }
        auto& [text, words] = putBack[mark->line];
        if (words++ == 0) {
            text = list->lineText(mark->line);
        }
        text.replace(mark->column, mark->length, mark->toolTip);
    }
    const QStringList beforeLines = before.split(u'\n');
    int severalWords = 0;
    for (const auto& [line, back] : putBack) {
        if (!uncertain.contains(line)) {
            EXPECT_EQ(back.first, beforeLines[line]);
            severalWords += back.second > 1 ? 1 : 0;
        }
    }
    EXPECT_GE(severalWords, 1) << "a line of several changed words";
    EXPECT_EQ(list->lineText(0), QStringLiteral("123")) << "no word in it";

    // One undo step takes it all back, and the marks with it.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(list->toPlainText(), before);
    EXPECT_TRUE(list->wordMarks().empty());
    list->redo();
    EXPECT_EQ(list->toPlainText(), after);
}

// ---------------------------------------------------------------------------------------
// Repair Garbled Greek

// A Greek dictionary of a few words, so that the repair has words to know Greek by.
spell::GreekDictionaryFiles smallGreekDictionary(const TempDir& folder) {
    spell::GreekDictionaryFiles files;
    files.aff = folder.write("el_GR.aff", "SET UTF-8\n");
    files.dic = folder.write("el_GR.dic", "3\nθάλασσα\nμου\nζωή\n");
    return files;
}

int lineHolding(const ui::LineListEdit* list, const QString& text) {
    for (int line = 0; line < list->lineCount(); ++line) {
        if (list->lineText(line) == text) {
            return line;
        }
    }
    return -1;
}

// Ctrl+Shift+R puts each garbled name back into Greek in the converted list, as one undo step,
// each repaired line marked with what the name was; the other lines keep their conversion, and
// Rename renames to the repaired names.
TEST_F(RenameRunTest, RepairGarbledGreekPutsTheNamesBackAsOneStep) {
    const TempDir state;
    const StateHome home(state.path());
    const TempDir cache;
    const StateHome cacheHome(cache.path(), "XDG_CACHE_HOME");
    const TempDir dictionary;
    const spell::GreekDictionaryFiles files = smallGreekDictionary(dictionary);
    dir.write("èÜëáóóá ìïõ.mp3", "sea"); // Windows-1253 read as Windows-1252
    dir.write("Î¶Ï‰Î®.mp3", "life");     // UTF-8 read as Windows-1252
    dir.write("Motörhead.mp3", "band");  // a Latin name: it stays
    dir.write("kalimera.mp3", "morning");
    show();
    loadFromPicture(dir.path());
    context.findGreekDictionary = [files] { return std::optional(files); };
    ui::LineListEdit* list = converted();
    const QString before = list->toPlainText();

    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    const QString after = list->toPlainText();
    const int sea = lineHolding(list, QStringLiteral("θάλασσα μου"));
    const int life = lineHolding(list, QStringLiteral("ζωή"));
    ASSERT_GE(sea, 0) << after.toStdString();
    ASSERT_GE(life, 0) << after.toStdString();
    const QStringList beforeLines = before.split(u'\n');
    const QStringList afterLines = after.split(u'\n');
    ASSERT_EQ(afterLines.size(), beforeLines.size());
    for (int line = 0; line < afterLines.size(); ++line) {
        if (line != sea && line != life) {
            EXPECT_EQ(afterLines[line], beforeLines[line]) << "a line not garbled stays";
        }
    }
    const std::vector<ui::LineListEdit::WordMark> marks = list->wordMarks();
    ASSERT_EQ(marks.size(), 2U);
    for (const ui::LineListEdit::WordMark& mark : marks) {
        EXPECT_EQ(mark.column, 0);
        EXPECT_EQ(mark.length, list->lineText(mark.line).size());
    }
    const auto markOf = [&](int line) { return marks[0].line == line ? marks[0] : marks[1]; };
    EXPECT_EQ(markOf(sea).toolTip,
              QStringLiteral("Was: èÜëáóóá ìïõ\n(Windows-1253 read as Windows-1252)"));
    EXPECT_EQ(markOf(life).toolTip, QStringLiteral("Was: Î¶Ï‰Î®\n(UTF-8 read as Windows-1252)"));
    EXPECT_EQ(markOf(sea).replaced, QStringLiteral("èÜëáóóá ìïõ"));

    // One undo step takes it back, and the marks with it.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(list->toPlainText(), before);
    EXPECT_TRUE(list->wordMarks().empty());
    list->redo();
    ASSERT_EQ(list->toPlainText(), after);

    clickRename();
    const std::set<std::string> names = fileNames(dir.path());
    EXPECT_TRUE(names.contains("θάλασσα μου.mp3")) << testing::PrintToString(names);
    EXPECT_TRUE(names.contains("ζωή.mp3")) << testing::PrintToString(names);
    EXPECT_FALSE(names.contains("èÜëáóóá ìïõ.mp3"));
}

// With no garbled name, or no dictionary to tell one by, it says so and changes nothing.
TEST_F(RenameRunTest, RepairGarbledGreekSaysWhenThereIsNothingToRepair) {
    const TempDir cache;
    const StateHome cacheHome(cache.path(), "XDG_CACHE_HOME");
    const TempDir dictionary;
    const spell::GreekDictionaryFiles files = smallGreekDictionary(dictionary);
    dir.write("Motörhead.mp3");
    dir.write("thalassa.mp3");
    show();
    loadFromPicture(dir.path());
    ui::LineListEdit* list = converted();
    const QString before = list->toPlainText();

    context.findGreekDictionary = [files] { return std::optional(files); };
    platform.messages.clear();
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_TRUE(platform.messages[0].text.startsWith(QStringLiteral("No name in the list")));
    EXPECT_EQ(list->toPlainText(), before);
    EXPECT_FALSE(list->isUndoAvailable());

    context.findGreekDictionary = [] { return std::optional<spell::GreekDictionaryFiles>(); };
    platform.messages.clear();
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_EQ(platform.messages[0].text,
              QString::fromStdU16String(spell::noGreekDictionaryMessage()));
    EXPECT_EQ(list->toPlainText(), before);
}

} // namespace
} // namespace l2h::test
