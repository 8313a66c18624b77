// The alphabet editor over a real main window: opening from the table, the four buttons,
// the name filter, the close box, and a lng.dat that cannot be written or deleted.
#include "gui/alphabet/alphabet_editor.h"

#include "core/alphabet/alphabet_file.h"
#include "gui/common/app_context.h"
#include "gui/main/main_window.h"
#include "tests/gui/dark_palette.h"
#include "tests/support/deny_access.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unwritable.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace l2h::ui {
namespace {

namespace fs = std::filesystem;

// Drives the alphabet editor by its real controls, over a real main window, with a fake platform
// that records messages and the end of the program. startMainWindow() loads lng.dat into the
// context's table and record, and openEditor() then builds the dialog on that same context. The
// tests click buttons by object name and look for the effect in the boxes, the context, the bytes
// of lng.dat and the main window's controls. The order matters: a stored file must exist before
// the main window starts, and the main window before the editor, which is built on it.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes lng.dat impossible to write or delete for as long as it lives: the file and its
// folder are made unwritable (permissions for an ordinary user, the immutable flag for root).
class LockedFile {
public:
    // Deleting a file takes write permission on its folder, not on the file. Locking the file
    // stops a save, and locking the folder stops a delete.
    explicit LockedFile(const fs::path& file) : m_folder(file.parent_path()), m_file(file) {}
    // Half a lock would let one of the two operations through, so both must have taken hold.
    bool locked() const { return m_folder.active() && m_file.active(); }

private:
    // Members are built in this order and destroyed in reverse, so the folder is locked first and
    // released last.
    test::Unwritable m_folder;
    test::Unwritable m_file;
};

class AlphabetEditorTest : public ::testing::Test {
protected:
    // Points the context at the fake platform and at a file in the temporary folder. The table is
    // not loaded here, which leaves a test time to store a lng.dat before startMainWindow() reads
    // it.
    AlphabetEditorTest() {
        context.platform = &platform;
        context.alphabetPath = dir.path() / "lng.dat";
    }
    ~AlphabetEditorTest() override {
        // The editor is built on the main window, and a Qt parent deletes its children. It must
        // therefore go first, or its unique_ptr could delete it a second time.
        editor.reset();
        mainWindow.reset();
        // Events still queued by the closed windows run now, while the context, the platform and
        // the folder exist.
        QApplication::processEvents();
    }

    // Start-up: the table from lng.dat (or the built-in one), then the main window.
    void startMainWindow() {
        loadAlphabetFile(context.table, context.record, context.alphabetPath);
        mainWindow = std::make_unique<MainWindow>(context);
        mainWindow->show();
        // An ASSERT leaves only this helper, not the test that called it, and can stand only in a
        // function returning void. openEditor() returns a reference and so uses EXPECT.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow.get()));
    }
    AlphabetEditor& openEditor() {
        // The new editor is built before the assignment destroys the one from an earlier call.
        // Tests that loop call this again without a reset.
        editor = std::make_unique<AlphabetEditor>(*mainWindow, context);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        return *editor;
    }
    // Finds a control of the dialog by type and object name, at any depth. A missing one is
    // written to the test's output by name before null is returned.
    template <typename T = QLineEdit> T* box(const QString& name) const {
        T* widget = editor->findChild<T*>(name);
        if (widget == nullptr) {
            ADD_FAILURE() << "no control " << name.toStdString();
        }
        return widget;
    }
    // Box numbers start at 0 and table slots at 1: box i shows slot i + 1. Row 0 is entry 1, the
    // row of the letter A is box 8 and slot 9, and box 40 is slot 41.
    QLineEdit* found(int i) const { return box(QStringLiteral("Text1_%1").arg(i)); }
    QLineEdit* replace(int i) const { return box(QStringLiteral("Text2_%1").arg(i)); }
    QLineEdit* name() const { return box(QStringLiteral("TextName")); }
    void click(const char* button) const {
        // Sends a press and a release through Qt's event handling, as a user's mouse would.
        QTest::mouseClick(box<QPushButton>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    template <typename T> T* mainControl(const char* name) const {
        T* widget = mainWindow->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            ADD_FAILURE() << "no main window control " << name;
        }
        return widget;
    }
    // Index 0 is the forward direction, such as Latin2Hellas, and 1 the way back, Hellas2Latin.
    QString directionCaption(int i) const {
        return mainControl<QPushButton>(i == 0 ? "Option2_0" : "Option2_1")->text();
    }
    // isHidden() asks only about the group box itself; isVisible() would also be false whenever
    // the main window is not on screen.
    bool frame3Shown() const { return !mainControl<QGroupBox>("Frame3")->isHidden(); }

    // A user alphabet named RU on disk: entry 1 "ch" to "x", entry 42's reserved string set.
    void storeRussianFile() {
        AlphabetRecord record;
        record.entry(1) = {u"ch", u"x"};
        // Entry 6 goes to box 5, one of the rows the editor keeps out of sight, so this pair shows
        // whether such rows are loaded too.
        record.entry(6) = {u"th", u"8"};
        // Entry 42 is no pair of letters: its first string is the alphabet's name, its second the
        // reserved string that a save must carry over.
        record.entry(42) = {u"RU", u"keep"};
        writeAlphabetFile(record, context.alphabetPath);
    }
    // Options away from their reset state, to see the reset happen.
    void disturbOptions() {
        mainControl<QLineEdit>("text3_0")->setText(QStringLiteral("ab"));
        mainControl<QLineEdit>("text3_1")->setText(QStringLiteral("cd"));
        mainControl<QRadioButton>("Option1_3")->setChecked(true);
        mainControl<QCheckBox>("Check1")->setChecked(true);
        mainControl<QCheckBox>("Check3")->setChecked(true);
    }
    // Proves a reset only if disturbOptions() ran before the button was pressed, since a fresh
    // window may pass these checks as it stands.
    void expectOptionsReset() const {
        EXPECT_TRUE(mainControl<QLineEdit>("text3_0")->text().isEmpty());
        EXPECT_TRUE(mainControl<QLineEdit>("text3_1")->text().isEmpty());
        // Slot 0 belongs to none of the editor's rows, which fill slots 1 to 41, so saving the
        // rows alone would not clear it.
        EXPECT_EQ(context.table[0], AlphabetEntry{});
        EXPECT_TRUE(mainControl<QRadioButton>("Option1_1")->isChecked());
        EXPECT_FALSE(mainControl<QRadioButton>("Option1_3")->isChecked());
        for (const char* check : {"Check1", "Check2", "Check3"}) {
            EXPECT_FALSE(mainControl<QCheckBox>(check)->isChecked()) << check;
        }
        EXPECT_EQ(mainWindow->caseMode(), CaseMode::Upper);
    }

    // Declared before the two windows, so that these three are destroyed after them.
    test::FakePlatform platform;
    AppContext context;
    test::TempDir dir;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<AlphabetEditor> editor;
};

TEST_F(AlphabetEditorTest, EveryBoxLabelHeaderAndButtonAtItsPlace) {
    startMainWindow();
    AlphabetEditor& w = openEditor();
    EXPECT_EQ(w.windowTitle(), "[Settings] -- Multilanguage");
    const int dpi = w.logicalDpiX();
    // Positions are given in twips, 1440 to the inch, and turned into pixels at the screen's own
    // resolution. At 96 dpi the width of 11385 becomes 759 pixels, and a box of 495 by 285 becomes
    // 33 by 19.
    auto px = [dpi](int twips) { return qRound(twips * dpi / 1440.0); };
    auto rect = [&](int l, int t, int wd, int h) { return QRect(px(l), px(t), px(wd), px(h)); };
    EXPECT_EQ(w.size(), QSize(px(11385), px(8850)));
    // Equal smallest and largest sizes make the window impossible to resize.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    auto* nameLabel = box<QLabel>(QStringLiteral("NameLabel"));
    EXPECT_EQ(nameLabel->text(), "Language Name :");
    EXPECT_EQ(nameLabel->geometry(), rect(120, 120, 2175, 375));
    EXPECT_EQ(nameLabel->palette().color(QPalette::WindowText), QColor(192, 0, 192));
    EXPECT_EQ(name()->geometry(), rect(2400, 130, 495, 285));
    EXPECT_EQ(name()->maxLength(), 2);

    // Samples from the ends of each block of rows. Within a column the rows stand 600 twips apart:
    // box 8 at 4320 and box 14, six rows on, at 7920. Boxes 5 and 7 have a place and a length
    // limit like the others, but are not shown.
    const struct {
        int i;
        const char* label;
        int labelLeft, labelWidth, foundLeft, replaceLeft, top, maxLength;
        bool shown;
    } rows[] = {
        {0, "Special1", 120, 1215, 1560, 2520, 1320, 2, true},
        {4, "Special5", 120, 1215, 1560, 2520, 3720, 2, true},
        {5, "Special6", 6000, 1215, 7440, 8040, 7080, 2, false},
        {7, "Special8", 6000, 1215, 7440, 8040, 8280, 2, false},
        {8, "A", 960, 255, 1560, 2520, 4320, 1, true},
        {14, "G", 960, 255, 1560, 2520, 7920, 1, true},
        {15, "H", 3360, 255, 3840, 4800, 1320, 1, true},
        {26, "S", 3360, 255, 3840, 4800, 7920, 1, true},
        {27, "T", 5640, 255, 6120, 7080, 1320, 1, true},
        {33, "Z", 5640, 255, 6120, 7080, 4920, 1, true},
        {34, "Special9", 7920, 1095, 9360, 10320, 1320, 2, true},
        {40, "Special15", 7920, 1215, 9360, 10320, 4920, 2, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.i);
        auto* label = box<QLabel>(QStringLiteral("RowLabel_%1").arg(r.i));
        EXPECT_EQ(label->text(), r.label);
        EXPECT_EQ(label->geometry(), rect(r.labelLeft, r.top, r.labelWidth, 375));
        EXPECT_EQ(found(r.i)->geometry(), rect(r.foundLeft, r.top, 495, 285));
        EXPECT_EQ(replace(r.i)->geometry(), rect(r.replaceLeft, r.top, 495, 285));
        EXPECT_EQ(found(r.i)->maxLength(), r.maxLength);
        EXPECT_EQ(replace(r.i)->maxLength(), r.maxLength);
        EXPECT_EQ(found(r.i)->alignment(), Qt::AlignCenter);
        // isVisible() is true only inside a window that is itself shown, which openEditor() has
        // seen to.
        EXPECT_EQ(label->isVisible(), r.shown);
        EXPECT_EQ(found(r.i)->isVisible(), r.shown);
        EXPECT_EQ(replace(r.i)->isVisible(), r.shown);
    }
    // Every letter row, in order.
    for (int i = 8; i <= 33; ++i) {
        EXPECT_EQ(box<QLabel>(QStringLiteral("RowLabel_%1").arg(i))->text(),
                  QString(QChar(u'A' + i - 8)));
    }
    int foundHeaders = 0;
    int replaceHeaders = 0;
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        if (!label->objectName().startsWith(QStringLiteral("Header_"))) {
            continue;
        }
        // A header with any other text is counted with the replace headers and held to their
        // colour.
        const bool isFound = label->text() == "Found";
        (isFound ? foundHeaders : replaceHeaders)++;
        EXPECT_EQ(label->palette().color(QPalette::WindowText),
                  isFound ? QColor(0, 0, 192) : QColor(192, 0, 0));
    }
    EXPECT_EQ(foundHeaders, 8);
    EXPECT_EQ(replaceHeaders, 8);

    auto* frame = box<QWidget>(QStringLiteral("Frame1"));
    EXPECT_EQ(frame->geometry(), rect(8880, 6120, 2295, 2415));
    const struct {
        const char* name;
        const char* caption;
        int top;
    } buttons[] = {{"Command1_0", "Fill A-Z", 360},
                   {"Command4", "Store Latin2Hellas", 840},
                   {"Command2", "Clear All", 1320},
                   {"Command3", "Save All", 1800}};
    for (const auto& b : buttons) {
        auto* button = box<QPushButton>(QString::fromLatin1(b.name));
        EXPECT_EQ(button->text(), b.caption);
        // A child's geometry is relative to its parent, so the places below are measured from the
        // frame's corner and not the window's. The buttons follow one another at 480 twips.
        EXPECT_EQ(button->parentWidget(), frame);
        EXPECT_EQ(button->geometry(), rect(240, b.top, 1815, 375));
    }
}

TEST_F(AlphabetEditorTest, StaysReadableUnderALightAndADarkTheme) {
    storeRussianFile();
    startMainWindow();
    // Light comes first, so that pass sees the application's palette before a dark theme has been
    // set up.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Filled only in the dark pass and destroyed at its end. The editor is opened after it,
        // and so is built under the theme being tested.
        std::optional<test::DarkTheme> theme;
        if (dark) {
            theme.emplace();
        }
        openEditor();
        const QStringList unreadable = test::unreadableText(*editor);
        EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QStringLiteral(", ")).toStdString();
        if (!dark) {
            EXPECT_EQ(editor->palette().color(QPalette::Window),
                      QApplication::palette().color(QPalette::Window))
                << "a light theme's own window";
        }
    }
}

TEST_F(AlphabetEditorTest, OpensEmptyForTheBuiltInTable) {
    startMainWindow();
    openEditor();
    // The built-in table does have text, as the Save All test asserts for slot 6, yet none of it
    // appears in the boxes.
    for (int i = 0; i < AlphabetEditor::kPairCount; ++i) {
        EXPECT_TRUE(found(i)->text().isEmpty()) << i;
        EXPECT_TRUE(replace(i)->text().isEmpty()) << i;
    }
    EXPECT_TRUE(name()->text().isEmpty());
}

TEST_F(AlphabetEditorTest, OpensWithTheUserTableHiddenRowsIncluded) {
    storeRussianFile();
    startMainWindow();
    // Changed after lng.dat was read and before the editor opens, so these strings can reach box
    // 40 only from the table in memory, not from the file.
    context.table[41] = {u"abc", u"xyz"}; // longer than a box takes: shown whole
    openEditor();
    EXPECT_EQ(found(0)->text(), "ch");
    EXPECT_EQ(replace(0)->text(), "x");
    EXPECT_EQ(found(5)->text(), "th");
    EXPECT_EQ(replace(5)->text(), "8");
    EXPECT_EQ(found(40)->text(), "abc");
    EXPECT_EQ(replace(40)->text(), "xyz");
    EXPECT_TRUE(found(8)->text().isEmpty());
    EXPECT_EQ(name()->text(), "RU");
}

TEST_F(AlphabetEditorTest, FillAToZPutsLowerCaseLettersInTheLetterRowsOnly) {
    startMainWindow();
    openEditor();
    // One text in a special row and one in a letter row's replace box, both of which the button
    // must leave alone.
    found(0)->setText(QStringLiteral("x"));
    replace(8)->setText(QStringLiteral("y"));
    click("Command1_0");
    for (int i = 8; i <= 33; ++i) {
        EXPECT_EQ(found(i)->text(), QString(QChar(u'a' + i - 8))) << i;
    }
    EXPECT_EQ(found(0)->text(), "x");
    EXPECT_EQ(replace(8)->text(), "y");
    EXPECT_TRUE(found(34)->text().isEmpty());
    EXPECT_TRUE(name()->text().isEmpty());
    EXPECT_FALSE(fs::exists(context.alphabetPath)) << "nothing is stored";
}

TEST_F(AlphabetEditorTest, ClearAllThenTheCloseBoxChangesNothing) {
    storeRussianFile();
    startMainWindow();
    // Copies taken before the editor opens, to compare with after the boxes were cleared and the
    // dialog closed.
    const AlphabetTable table = context.table;
    const AlphabetRecord record = context.record;
    const std::string file = readBytes(context.alphabetPath);
    openEditor();
    click("Command2");
    for (int i = 0; i < AlphabetEditor::kPairCount; ++i) {
        EXPECT_TRUE(found(i)->text().isEmpty()) << i;
        EXPECT_TRUE(replace(i)->text().isEmpty()) << i;
    }
    EXPECT_TRUE(name()->text().isEmpty());
    editor->close();
    // Closing the window ends the dialog as rejected, where a completed save ends it as accepted.
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(context.table, table);
    EXPECT_EQ(context.record, record);
    EXPECT_EQ(readBytes(context.alphabetPath), file);
    EXPECT_EQ(directionCaption(0), "English2RU");
    EXPECT_FALSE(frame3Shown());
}

TEST_F(AlphabetEditorTest, SaveAllWithoutANameAsksForOne) {
    startMainWindow();
    const AlphabetTable table = context.table;
    openEditor();
    // With the letters filled in, the missing name is the only thing that can stop the save.
    click("Command1_0");
    click("Command3");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "You must name this combination");
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Information);
    // The dialog stays open, so the user can add the name without filling the rows again.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(context.table, table);
    EXPECT_FALSE(fs::exists(context.alphabetPath));
    EXPECT_EQ(directionCaption(0), "Latin2Hellas");
    EXPECT_TRUE(frame3Shown());
    EXPECT_FALSE(platform.endedWith);
}

TEST_F(AlphabetEditorTest, SaveAllNamedRuWithEmptyBoxesWritesTheRecordAndResetsTheWindow) {
    startMainWindow();
    disturbOptions();
    // Makes sure slot 6 has text beforehand; otherwise finding it empty after the save would prove
    // nothing.
    ASSERT_FALSE(context.table[6].found.empty());
    openEditor();
    // Typed as keys, so that the name box's filter sees them and turns ru into RU.
    QTest::keyClicks(name(), QStringLiteral("ru"));
    click("Command3");
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Accepted);

    std::string expected;
    // A string is stored as a two-byte length, low byte first, and then its characters, so an
    // empty pair takes four zero bytes. The length is given to std::string because it would
    // otherwise stop at the first zero.
    for (int k = 1; k <= 41; ++k) {
        expected += std::string("\0\0\0\0", 4);
    }
    // Entry 42: length 2, the letters R and U, then length 0 for the empty reserved string. With
    // 41 empty pairs before it, the file has 41 * 4 + 6 = 170 bytes.
    expected += std::string("\x02\x00RU\x00\x00", 6);
    EXPECT_EQ(readBytes(context.alphabetPath), expected);
    EXPECT_EQ(expected.size(), 170u);
    for (int slot = 1; slot <= 41; ++slot) {
        EXPECT_EQ(context.table[slot], AlphabetEntry{}) << slot;
        EXPECT_EQ(context.record.entry(slot), AlphabetEntry{}) << slot;
    }
    EXPECT_EQ(context.table.tableName(), u"RU");
    EXPECT_EQ(context.record.entry(42).found, u"RU");
    EXPECT_EQ(directionCaption(0), "English2RU");
    EXPECT_EQ(directionCaption(1), "RU2English");
    EXPECT_FALSE(frame3Shown());
    expectOptionsReset();
    EXPECT_EQ(mainWindow->direction(), Direction::Forward) << "the direction is not changed";
}

TEST_F(AlphabetEditorTest, FillAToZThenSaveAllStoresTheLetters) {
    storeRussianFile(); // its reserved string must survive
    startMainWindow();
    openEditor();
    // Empties the name box as well. It opened with RU, and two letters are its limit, so GK could
    // not be typed after them.
    click("Command2");
    click("Command1_0");
    replace(8)->setText(QStringLiteral("α"));
    QTest::keyClicks(name(), QStringLiteral("GK"));
    click("Command3");
    ASSERT_TRUE(platform.messages.empty());
    // Slots 9 to 34 are boxes 8 to 33: slot 9 holds a and slot 34 holds z.
    for (int slot = 9; slot <= 34; ++slot) {
        EXPECT_EQ(context.table[slot].found, std::u16string(1, char16_t(u'a' + slot - 9)));
    }
    EXPECT_EQ(context.table[9].replace, u"α");
    EXPECT_EQ(context.table.tableName(), u"GK");
    // This string came from the old file and must outlive both Clear All and the new name.
    EXPECT_EQ(context.record.entry(42).replace, u"keep");

    // What start-up reads back is what was saved.
    AlphabetTable reread;
    AlphabetRecord rereadRecord;
    loadAlphabetFile(reread, rereadRecord, context.alphabetPath);
    EXPECT_EQ(rereadRecord, context.record);
    // Starts at 1 because the file holds entries 1 to 42 and nothing for slot 0.
    for (int slot = 1; slot <= 42; ++slot) {
        EXPECT_EQ(reread[slot], context.table[slot]) << slot;
    }
    EXPECT_EQ(directionCaption(0), "English2GK");
}

TEST_F(AlphabetEditorTest, StoreLatin2HellasReturnsToTheBuiltInTable) {
    storeRussianFile();
    startMainWindow();
    disturbOptions();
    const AlphabetRecord record = context.record;
    openEditor();
    click("Command4");
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(fs::exists(context.alphabetPath));
    AlphabetTable builtIn;
    loadDefaultAlphabet(builtIn);
    EXPECT_EQ(context.table, builtIn);
    // The record still holds the RU alphabet, although lng.dat is gone and the table is the
    // built-in one again.
    EXPECT_EQ(context.record, record) << "the kept record is not touched";
    EXPECT_EQ(directionCaption(0), "Latin2Hellas");
    EXPECT_EQ(directionCaption(1), "Hellas2Latin");
    EXPECT_TRUE(frame3Shown());
    expectOptionsReset();

    // Again with no lng.dat at all: no error.
    openEditor();
    // The first click has already deleted the file, so a delete that finds nothing must count as
    // done.
    click("Command4");
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_FALSE(platform.endedWith);
    EXPECT_EQ(context.table, builtIn);
}

TEST_F(AlphabetEditorTest, ALngDatThatCannotBeChangedEndsTheProgram) {
    storeRussianFile();
    startMainWindow();
    // Taken only now, because the lines above have to write and read lng.dat. As a local it is
    // released before the fixture removes the temporary folder.
    LockedFile lock(context.alphabetPath);
    if (!lock.locked()) {
        GTEST_SKIP() << "cannot make lng.dat read-only here (root without the immutable flag)";
    }
    // Save All fails when it writes the file and Store Latin2Hellas when it deletes it. The stored
    // alphabet has a name, so the save gets past the check for one.
    for (const char* button : {"Command3", "Command4"}) {
        SCOPED_TRACE(button);
        // The fake platform keeps what it recorded, so the first button's message and exit code
        // would otherwise be counted for the second.
        platform.messages.clear();
        platform.endedWith.reset();
        openEditor();
        click(button);
        ASSERT_EQ(platform.messages.size(), 1u);
        const QString text = platform.messages[0].text;
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Exclamation);
        // "description", CR LF, the path, CR LF, CR LF, "Error Code : N", the description the
        // system's own.
        const QString marker = QStringLiteral("\r\n\r\nError Code : ");
        const int at = text.indexOf(marker);
        ASSERT_GT(at, 0) << text.toStdString();
        bool isNumber = false;
        // Reads from behind the marker to the end of the text. Anything after the digits makes
        // toInt() fail.
        const int code = text.mid(at + marker.size()).toInt(&isNumber);
        EXPECT_TRUE(isNumber) << text.toStdString();
        // The code is taken from the message and not fixed here, since it depends on how the file
        // was locked: a permission gives EACCES, the immutable flag EPERM. The description must
        // then be the system's text for that same code.
        EXPECT_EQ(text.left(at), QString::fromLocal8Bit(std::strerror(code)) +
                                     QStringLiteral("\r\n") +
                                     QString::fromStdString(context.alphabetPath.string()));
        EXPECT_EQ(platform.endedWith, 1);
        // Neither a failed save nor a failed delete may lose the user's file.
        EXPECT_TRUE(fs::exists(context.alphabetPath));
    }
}

TEST_F(AlphabetEditorTest, ALngDatWithoutPermissionIsNamedInTheMessage) {
    storeRussianFile();
    startMainWindow();
    // Refused to root as well: the open of lng.dat for writing fails with EACCES.
    const test::DenyAccess denied(context.alphabetPath);
    openEditor();
    QTest::keyClicks(name(), QStringLiteral("GK"));
    click("Command3");
    ASSERT_EQ(platform.messages.size(), 1u);
    // The cause of the refusal is known here, so the whole message can be compared: EACCES is 13
    // on Linux.
    EXPECT_EQ(platform.messages[0].text.toStdString(),
              "Permission denied\r\n" + context.alphabetPath.string() + "\r\n\r\nError Code : 13");
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Exclamation);
    EXPECT_EQ(platform.endedWith, 1);
}

TEST_F(AlphabetEditorTest, NameBoxTakesOneOrTwoCapitalLetters) {
    startMainWindow();
    openEditor();
    // Typed text is filtered key by key: in "1a 2." only the a is taken, as A, and in RUS the S
    // finds the box full.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"r", "R"}, {"ru", "RU"}, {"RUS", "RU"}, {"1a 2.", "A"}, {"-_!", ""}, {"a\tb", "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        name()->clear();
        QTest::keyClicks(name(), QString::fromLatin1(c.typed));
        EXPECT_EQ(name()->text(), c.shown);
    }
    // Greek letters, Enter and Backspace.
    name()->clear();
    QTest::sendKeyEvent(QTest::Click, name(), Qt::Key_unknown, QStringLiteral("α"), Qt::NoModifier);
    EXPECT_TRUE(name()->text().isEmpty());
    QTest::keyClicks(name(), QStringLiteral("ab"));
    QTest::keyClick(name(), Qt::Key_Backspace);
    EXPECT_EQ(name()->text(), "A");
    // In a Qt dialog Enter can press a button that has been made the default; here that could
    // start a save from within the name box.
    QTest::keyClick(name(), Qt::Key_Return);
    EXPECT_TRUE(editor->isVisible()) << "Enter presses no button";
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_FALSE(fs::exists(context.alphabetPath));
    // Pasted text goes through the same filter.
    name()->clear();
    QApplication::clipboard()->setText(QStringLiteral("x1"));
    name()->paste();
    // Pasted text is judged as a whole: the 1 refuses the x along with it, where typing the two
    // would have kept the X.
    EXPECT_TRUE(name()->text().isEmpty());
    QApplication::clipboard()->setText(QStringLiteral("gr"));
    name()->paste();
    EXPECT_EQ(name()->text(), "GR");
}

// Typed one key at a time, each key carrying its character as a keyboard layout sends it
// (QTest::keyClicks knows only the keys of ASCII characters).
void typeText(QWidget* box, const QString& text) {
    // Goes by UTF-16 units. A character outside the basic plane would arrive as two half keys,
    // which is why the tests paste their emoji.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void pasteText(QWidget* box, const QString& text) {
    QApplication::clipboard()->setText(text);
    // The box needs the focus to receive Ctrl+V, and the text then takes the same path as a user's
    // paste.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// lng.dat holds Windows-1253: the boxes refuse, as typed or pasted, every character it cannot
// store, and what they show is what a restart shows again.
TEST_F(AlphabetEditorTest, BoxesTakeOnlyWhatLngDatCanStore) {
    startMainWindow();
    openEditor();
    // Typed: é is Latin-1 but not in the page; Cyrillic is not either.
    typeText(found(0), QStringLiteral("é"));
    EXPECT_EQ(found(0)->text(), "");
    QTest::keyClicks(found(0), QStringLiteral("a"));
    typeText(found(0), QStringLiteral("é"));
    EXPECT_EQ(found(0)->text(), "a") << "the storable key stays";
    // Two keys, judged apart: ж is refused and α, which comes after it, is taken.
    typeText(replace(0), QStringLiteral("жα"));
    EXPECT_EQ(replace(0)->text(), "α");
    typeText(found(8), QStringLiteral("ж"));
    EXPECT_EQ(found(8)->text(), "");
    typeText(replace(8), QStringLiteral("ά"));
    EXPECT_EQ(replace(8)->text(), "ά");

    // Pasted: a text with one character the file cannot hold is refused whole.
    const struct {
        int box;
        const char* pasted;
        const char* shown;
    } pastes[] = {
        {1, "жa", ""},          {1, "€«", "€«"}, // the page has these signs
        {2, "ψ\U0001F600", ""}, {2, "ψς", "ψς"}, {3, "ß", ""}, {3, "ΐ", "ΐ"},
        {9, "é", ""},           {9, "ab", "a"}, // the one-character limit still cuts
    };
    for (const auto& p : pastes) {
        SCOPED_TRACE(p.pasted);
        found(p.box)->clear();
        pasteText(found(p.box), QString::fromUtf8(p.pasted));
        EXPECT_EQ(found(p.box)->text(), QString::fromUtf8(p.shown));
    }
    // The name box keeps its own filter.
    pasteText(name(), QStringLiteral("ru"));
    EXPECT_EQ(name()->text(), "RU");

    // Saved and read back as at the next start: the same characters, none turned into "?".
    QStringList shown;
    for (int i = 0; i < AlphabetEditor::kPairCount; ++i) {
        shown << found(i)->text() << replace(i)->text();
    }
    click("Command3");
    ASSERT_TRUE(platform.messages.empty());
    // The editor goes before the window it is built on, as in the destructor.
    editor.reset();
    mainWindow.reset();
    // Blanked as in a new process, so that what the boxes show next can only have come from the
    // file.
    context.table = AlphabetTable{};
    context.record = AlphabetRecord{};
    startMainWindow();
    openEditor();
    QStringList reread;
    for (int i = 0; i < AlphabetEditor::kPairCount; ++i) {
        reread << found(i)->text() << replace(i)->text();
    }
    EXPECT_EQ(reread, shown);
    EXPECT_EQ(found(1)->text(), "€«");
    EXPECT_EQ(replace(8)->text(), "ά");
    EXPECT_EQ(name()->text(), "RU");
    // A converter often writes "?" for a character its page lacks. None of the texts above
    // contains one, so any found here would be a character lost.
    EXPECT_EQ(readBytes(context.alphabetPath).find('?'), std::string::npos);
}

// The tip on screen now, with where it stands, and closed: the next probe starts without one.
struct ShownTip {
    QString text;
    // In screen coordinates, because the tip is a top-level window.
    QRect place;
};
// Looks for the tip by class name, since QTipLabel is private to Qt and has no public header. With
// no tip on screen the text comes back empty, which is what the cases without a tip expect.
ShownTip takeTip() {
    ShownTip tip;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QTipLabel") == 0 && widget->isVisible()) {
            // Read before the tip is closed, because QToolTip::text() is empty once no tip is
            // visible.
            tip = {QToolTip::text(), widget->geometry()};
            widget->close();
        }
    }
    return tip;
}

QString q(const char16_t* text) {
    return QString::fromUtf16(text);
}

// A refused edit says why, beside the box the user is typing into; an accepted one says
// nothing.
TEST_F(AlphabetEditorTest, ARefusedEditSaysWhyBelowItsBox) {
    startMainWindow();
    openEditor();
    const QString cannotHold = QStringLiteral("lng.dat cannot hold %1.\nIt keeps the alphabet "
                                              "in the Greek code page (Windows-1253): Greek "
                                              "letters, Latin letters without accents, digits "
                                              "and common signs.");
    // Several limits are tried, each with its own text. The emoji is two UTF-16 units: alone it
    // just fits a box of two and can be named as U+1F600. The name box gives the same tip for a
    // wrong character as for a third letter.
    const struct {
        const char* box;
        const char* before; // the box's text first
        bool paste;
        const char* edit;
        QString tip; // empty: none
    } cases[] = {
        {"Text1_0", "", false, "é", cannotHold.arg(QStringLiteral("é (U+00E9)"))},
        {"Text2_0", "", false, "ж", cannotHold.arg(QStringLiteral("ж (U+0436)"))},
        {"Text1_1", "", true, "\U0001F600", cannotHold.arg(q(u"\U0001F600 (U+1F600)"))},
        // Cut to the box's two characters, half of the pair is left: not named.
        {"Text1_1", "", true, "ψ\U0001F600", cannotHold.arg(QStringLiteral("this character"))},
        {"Text1_2", "", false, "α", QString()},
        {"Text1_8", "x", false, "y", QStringLiteral("This box holds one character.")},
        {"Text1_3", "ab", false, "c", QStringLiteral("This box holds 2 characters.")},
        {"Text1_9", "", true, "ab", QStringLiteral("This box holds one character.")},
        {"TextName", "", false, "1",
         QStringLiteral("The language name is one or two letters, A to Z.")},
        {"TextName", "RU", false, "S",
         QStringLiteral("The language name is one or two letters, A to Z.")},
        {"TextName", "", false, "r", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.edit);
        QLineEdit* target = box(QString::fromLatin1(c.box));
        target->setText(QString::fromUtf8(c.before));
        target->setFocus();
        // Puts the cursor behind the text with nothing selected, so that the key is added to it
        // and does not replace it.
        target->end(false);
        // Closes a tip left by the case before, or it would be taken for this one's.
        takeTip();
        if (c.paste) {
            pasteText(target, QString::fromUtf8(c.edit));
        } else {
            typeText(target, QString::fromUtf8(c.edit));
        }
        const ShownTip tip = takeTip();
        EXPECT_EQ(tip.text, c.tip);
        if (!c.tip.isEmpty()) {
            // The box's corner is turned into screen coordinates to compare with the tip's. The 30
            // pixels allow for the gap a style leaves.
            const QRect boxPlace(target->mapToGlobal(QPoint(0, 0)), target->size());
            EXPECT_LE(std::abs(tip.place.top() - boxPlace.bottom()), 30)
                << "the tip stands just below its box";
            EXPECT_LE(std::abs(tip.place.left() - boxPlace.left()), 30);
        }
    }
}

TEST_F(AlphabetEditorTest, OpensModallyFromTheMainWindow) {
    startMainWindow();
    QString title;
    bool modal = false;
    // The click below does not return until the dialog is closed. The check is therefore queued
    // first and runs from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        // Leaves only the lambda; the title then stays empty and the checks at the end fail as
        // well.
        ASSERT_NE(window, nullptr);
        title = window->windowTitle();
        modal = window->isModal() && window->parentWidget() == mainWindow.get();
        // Without this the dialog would stay open and the click would never return.
        window->close();
    });
    // The main window's own Command4, which opens the editor, and not the editor's button of the
    // same name.
    QTest::mouseClick(mainControl<QPushButton>("Command4"), Qt::LeftButton);
    EXPECT_EQ(title, "[Settings] -- Multilanguage");
    EXPECT_TRUE(modal);
}

} // namespace
} // namespace l2h::ui
