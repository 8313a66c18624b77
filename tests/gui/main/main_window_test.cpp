/*
 * Drives a real MainWindow through its widgets and checks three things: what the controls show,
 * what files end up in the temporary folder, and what the fake desktop was asked or told. The
 * fixture's `context`, `platform` and `dir` are the shared state. The window is built from
 * `context` in show(), so a test sets the table name, command line or another platform before that
 * call. Answers for the folder chooser and the sub-folder question are queued before the click
 * that uses them. Results are then read back from Text1, Text2 and the recorded messages, with
 * list text compared in its CR LF form.
 */
#include "tests/gui/main/main_window_fixture.h"

#include "core/alphabet/codepage.h"
#include "core/convert/convert_names.h"
#include "core/files/rename_files.h"
#include "core/layout/layout_rules.h"
#include "gui/alphabet/alphabet_editor.h"
#include "gui/common/fixed_colours.h"
#include "gui/common/platform.h"
#include "gui/common/qt_language.h"
#include "tests/gui/dark_palette.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace l2h::test {
namespace {

namespace fs = std::filesystem;
using ui::MessageStyle;

// Takes the same route from path to QString as the fixture's loadFromPicture, so an expected
// folder text and the one handed to the chooser are built alike.
QString pathText(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// ---------------------------------------------------------------------------------------
// Creation

TEST_F(MainWindowTest, EveryControlExistsUnderItsDesignName) {
    // The window does not exist until show() is called, and control() and listText() go through
    // the `window` pointer, so this call has to come before them in a test.
    show();
    const char* names[] = {
        "Text1",     "Text2",    "Text5",    "Combo1",    "Command1",  "Command2",  "Command3",
        "Command4",  "Command5", "Command6", "Option2_0", "Option2_1", "Option1_1", "Option1_2",
        "Option1_3", "Check1",   "Check2",   "Check3",    "text3_0",   "text3_1",   "Frame1",
        "Frame2",    "Frame3",   "Label1_0", "Label1_1",  "Label2",    "Image1",    "Image2"};
    for (const char* name : names) {
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
    // The lookup as a plain QWidget above is satisfied by a widget of any class. The two lists are
    // asked for again by their own class because other tests call lineText() and
    // setCursorPosition() on them.
    for (const char* name : {"Text1", "Text2"}) {
        EXPECT_NE(window->findChild<ui::LineListEdit*>(QString::fromLatin1(name)), nullptr) << name;
    }
    // The path list is data, not a hidden widget.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("Text4")), nullptr);
}

// Pins the whole start-up state with the built-in table: captions, selected options, enabled
// controls, colours and fonts. A deliberate change to the look or to a default has to be made here
// too.
TEST_F(MainWindowTest, CreationWithTheBuiltInTable) {
    // Copied before show(), because the window is given the context that holds this table.
    // Comparing afterwards proves that creating the window leaves every entry as it was.
    const AlphabetTable before = context.table;
    show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" Quillmoor.Latin2Hellas v1.6"));
    EXPECT_EQ(control<QPushButton>("Option2_0")->text(), QStringLiteral("Latin2Hellas"));
    EXPECT_EQ(control<QPushButton>("Option2_1")->text(), QStringLiteral("Hellas2Latin"));
    EXPECT_TRUE(control<QPushButton>("Option2_0")->isChecked());
    EXPECT_FALSE(control<QPushButton>("Option2_1")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("Option1_1")->isChecked());
    // isVisible() is true only when the parents are visible as well, so this check means something
    // only after show() has put the window on the screen.
    EXPECT_TRUE(control<QGroupBox>("Frame3")->isVisible());
    EXPECT_EQ(window->direction(), Direction::Forward);
    EXPECT_EQ(window->caseMode(), CaseMode::Upper);
    EXPECT_EQ(window->windowTag(), ui::WindowTag::None);
    EXPECT_FALSE(window->includeSubFolders());
    EXPECT_FALSE(window->commandLineHandled());
    EXPECT_EQ(context.table, before);

    const char* checks[] = {"Check1", "Check2", "Check3"};
    // The captions read Latin first because the start direction is forward. In the reverse
    // direction the two sides swap, for example "θ = th", which the direction test below checks.
    const QString captions[] = {q(u"th = θ"), q(u"ks = ξ"), q(u"ps = ψ")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(control<QCheckBox>(checks[i])->text(), captions[i]);
        EXPECT_FALSE(control<QCheckBox>(checks[i])->isChecked());
    }
    EXPECT_EQ(control<QGroupBox>("Frame1")->title(), QStringLiteral("Extra Replace String : "));
    EXPECT_EQ(control<QGroupBox>("Frame2")->title(), QStringLiteral("Change Case : "));
    EXPECT_EQ(control<QGroupBox>("Frame3")->title(), QStringLiteral("Enable :"));
    EXPECT_EQ(control<QLabel>("Label1_0")->text(), QStringLiteral("Found String :"));
    EXPECT_EQ(control<QLabel>("Label1_1")->text(), QStringLiteral("Replace String :"));
    EXPECT_EQ(control<QLabel>("Label2")->text(), QStringLiteral("Scan for :"));
    EXPECT_EQ(control<QRadioButton>("Option1_2")->text(), QStringLiteral("Lower"));
    EXPECT_EQ(control<QRadioButton>("Option1_3")->text(), QStringLiteral("Capitalize"));
    EXPECT_EQ(control<QPushButton>("Command1")->text(), QStringLiteral("Exit"));
    EXPECT_EQ(control<QPushButton>("Command2")->text(), QStringLiteral("Rename"));
    EXPECT_EQ(control<QPushButton>("Command3")->text(), QStringLiteral("R"));
    EXPECT_EQ(control<QPushButton>("Command3")->toolTip(), QStringLiteral("Reload"));
    EXPECT_EQ(control<QPushButton>("Command4")->text(), QStringLiteral("Multilanguage Option"));
    EXPECT_EQ(control<QPushButton>("Command5")->text(), QStringLiteral("Explorer contex menu"));
    EXPECT_EQ(control<QToolButton>("Command6")->text(), QStringLiteral("Spell Check"));
    EXPECT_FALSE(control<QPushButton>("Command3")->isEnabled());
    EXPECT_FALSE(control<QToolButton>("Command6")->isEnabled());

    auto* combo = control<QComboBox>("Combo1");
    // An assertion that stops the test, since the four itemText() calls after it rely on the
    // count. The order matters elsewhere too: other tests pick *.ogg as index 2 and *.* as index
    // 3.
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("*.mp3"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("*.wma"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("*.ogg"));
    EXPECT_EQ(combo->itemText(3), QStringLiteral("*.*"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(combo->isEditable());

    // Text5 shows the loaded folder and Text1 the names found there, and neither can be edited.
    // Text2 is the list a user may change, and its lines become the new file names.
    EXPECT_FALSE(control<QLineEdit>("Text5")->isEnabled());
    EXPECT_TRUE(control<ui::LineListEdit>("Text1")->isReadOnly());
    EXPECT_FALSE(control<ui::LineListEdit>("Text2")->isReadOnly());
    EXPECT_EQ(control<QLineEdit>("text3_0")->maxLength(), 20);
    EXPECT_EQ(control<QLineEdit>("text3_1")->maxLength(), 20);

    // Each colour is read from the palette role that paints it: Window for the form, Base for the
    // field behind a list's text, WindowText for a label. The numbers are the design's fixed
    // colours, so they must hold whatever the desktop's theme is.
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(187, 206, 230));
    EXPECT_EQ(control<ui::LineListEdit>("Text2")->palette().color(QPalette::Base),
              QColor(192, 192, 255));
    EXPECT_EQ(control<ui::LineListEdit>("Text1")->palette().color(QPalette::Base),
              QColor(Qt::white));
    EXPECT_EQ(control<QLabel>("Label2")->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    // Qt passes a parent's font on to its children, so a bold frame font can reach the controls
    // inside the frame. The check box and the option button below must still come out plain.
    const QFont frameFont = control<QGroupBox>("Frame1")->font();
    EXPECT_EQ(frameFont.family(), QStringLiteral("Tahoma"));
    EXPECT_TRUE(frameFont.bold());
    EXPECT_DOUBLE_EQ(frameFont.pointSizeF(), 8.25);
    const QFont checkFont = control<QCheckBox>("Check1")->font();
    EXPECT_EQ(checkFont.family(), QStringLiteral("Tahoma"));
    EXPECT_FALSE(checkFont.bold());
    EXPECT_FALSE(control<QRadioButton>("Option1_1")->font().bold());
}

// Builds the window twice, first as usual and then with Qt's Greek texts loaded, and compares a
// snapshot of every caption. The program's own words must be equal in both, while the entries Qt
// supplies in the edit menu must turn Greek.
TEST_F(MainWindowTest, UnderAGreekDesktopOnlyQtsOwnTextsAreGreek) {
    // Makes one line per widget from its object name, caption, tool tip and accessible name, so
    // the reload button gives a line starting "Command3=R|Reload|". A widget of a class not named
    // here has an empty caption but still adds its other texts.
    auto captions = [this] {
        QStringList seen{window->windowTitle()};
        for (const QWidget* widget : window->findChildren<QWidget*>()) {
            QString caption;
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
                caption = button->text();
            } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
                caption = label->text();
            } else if (const auto* frame = qobject_cast<const QGroupBox*>(widget)) {
                caption = frame->title();
            } else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
                // The filter entries are joined into one caption, "*.mp3|*.wma|*.ogg|*.*|", so a
                // translated, missing or reordered entry makes the snapshots differ.
                for (int i = 0; i < box->count(); ++i) {
                    caption += box->itemText(i) + QLatin1Char('|');
                }
            }
            seen << widget->objectName() + QLatin1Char('=') + caption + QLatin1Char('|') +
                        widget->toolTip() + QLatin1Char('|') + widget->accessibleName();
        }
        return seen;
    };
    show();
    const QStringList english = captions();
    // Released by hand because show() builds the new window before the old pointer is replaced.
    // Without this line two main windows would exist for a moment.
    window.reset();

    // A named local, so it lasts until the test body ends, and it is made before show() so that
    // the window is created with the Greek texts already in force.
    const ui::QtDialogLanguage greek(QLocale(QLocale::Greek, QLocale::Greece));
    show();
    EXPECT_EQ(captions(), english);

    // In the right list's edit menu the program's entry stays, Qt's are Greek.
    control<ui::LineListEdit>("Text2")->customContextMenuRequested(QPoint(5, 5));
    // The request opens the menu without blocking, so it can be picked up here as the active
    // popup. The cast gives null both when no popup is open and when the popup is not a menu, and
    // the assertion covers both.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        // A menu text can carry its shortcut after a tab. Keeping only the part before it leaves
        // the label alone, still with its & mnemonic mark, which is why the expected Greek words
        // below contain one.
        entries << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    menu->close();
    // value(0) gives an empty string for an empty list, so a menu without entries fails this
    // comparison instead of reading out of range.
    EXPECT_EQ(entries.value(0), QStringLiteral("Undo Last Rename"));
    EXPECT_TRUE(entries.contains(QStringLiteral("Αντι&γραφή"))) << entries.join(u',').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("&Επικόλληση")));
}

TEST_F(MainWindowTest, CreationWithAUserTableLabelsTheDirectionsAndHidesTheDigraphs) {
    // Named before show(), because the captions are taken from the table while the window is
    // created. The name RU gives English2RU and RU2English, and Frame3 with the three digraph
    // boxes is hidden.
    context.table.setTableName(u"RU");
    show();
    EXPECT_EQ(control<QPushButton>("Option2_0")->text(), QStringLiteral("English2RU"));
    EXPECT_EQ(control<QPushButton>("Option2_1")->text(), QStringLiteral("RU2English"));
    EXPECT_FALSE(control<QGroupBox>("Frame3")->isVisible());
    EXPECT_TRUE(control<QPushButton>("Option2_0")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("Option1_1")->isChecked());
    EXPECT_EQ(window->direction(), Direction::Forward);
    EXPECT_EQ(window->caseMode(), CaseMode::Upper);
}

TEST_F(MainWindowTest, CreationDoesNotRunTheDirectionHandling) {
    // The direction handling would empty slot 0 and, with the built-in table, slots 35..41.
    context.table[0] = {u"a", u"b"};
    // Both slots are filled on purpose: an empty slot could not show that something had cleared
    // it. Slot 0 holds the extra search pair and slot 35 is the first of the accent pairs.
    context.table[35] = accentPair(35);
    show();
    EXPECT_EQ(context.table[0], (AlphabetEntry{u"a", u"b"}));
    EXPECT_EQ(context.table[35], accentPair(35));
    EXPECT_EQ(window->direction(), Direction::Forward);
}

TEST_F(MainWindowTest, ApplyTableCaptionsFollowsTheTable) {
    show();
    // Takes one window through the switch and back. Giving the table a name yields English2GR and
    // hides Frame3; loading the default alphabet brings back Latin2Hellas and the frame. The
    // captions are refreshed by the explicit call to applyTableCaptions() after each change.
    context.table.setTableName(u"GR");
    window->applyTableCaptions();
    EXPECT_EQ(control<QPushButton>("Option2_0")->text(), QStringLiteral("English2GR"));
    EXPECT_EQ(control<QPushButton>("Option2_1")->text(), QStringLiteral("GR2English"));
    EXPECT_FALSE(control<QGroupBox>("Frame3")->isVisible());
    loadDefaultAlphabet(context.table);
    window->applyTableCaptions();
    EXPECT_EQ(control<QPushButton>("Option2_0")->text(), QStringLiteral("Latin2Hellas"));
    EXPECT_TRUE(control<QGroupBox>("Frame3")->isVisible());
}

TEST_F(MainWindowTest, TheConvertedListFollowsEveryChangeOfTheAlphabet) {
    // UpperCase is already selected, so the option reset after the change clicks nothing.
    dir.write("agapi.mp3");
    // Set before the window and the editors are made, so that anything stored under the alphabet
    // path stays in the test's own folder.
    context.alphabetPath = dir.path() / "lng.dat";
    show();
    loadFromPicture(dir.path());
    ASSERT_EQ(listText("Text2"), q(u"ΑΓΑΠΙ\r\n"));
    ASSERT_EQ(window->caseMode(), CaseMode::Upper);
    // The table is captured by reference and read at each call, so the expected text follows
    // whatever alphabet is in force at that moment. It starts from namesText(), the original
    // names, and not from what Text2 shows.
    const auto shownUnderTheTable = [&] {
        return QString::fromStdU16String(l2h::convertNames(window->namesText(), context.table,
                                                           window->direction(), CaseMode::Upper));
    };

    auto editor = std::make_unique<ui::AlphabetEditor>(*window, context);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // Gives the table a name, which makes it a user table, and turns slot 8 into the pair a to z.
    // With upper case selected, "agapi" must then start with Z.
    editor->findChild<QLineEdit*>(QStringLiteral("TextName"))->setText(QStringLiteral("RU"));
    editor->findChild<QLineEdit*>(QStringLiteral("Text1_8"))->setText(QStringLiteral("a"));
    editor->findChild<QLineEdit*>(QStringLiteral("Text2_8"))->setText(QStringLiteral("z"));
    // Looked up under the editor, where Command3 applies the typed fields. The main window has a
    // button with the same object name that reloads the folder, so the parent of the lookup
    // matters.
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
    ASSERT_FALSE(context.table.isBuiltIn());
    // Nothing touches the main window between the editor's click and this line, so the list has to
    // be rebuilt as part of applying the alphabet. Otherwise it would go on showing names from the
    // old table, and Rename uses the shown lines.
    EXPECT_EQ(listText("Text2"), shownUnderTheTable());
    EXPECT_TRUE(listText("Text2").startsWith(QStringLiteral("Z")))
        << listText("Text2").toStdString();

    // Renaming now uses the new table's names, not the old ones.
    const QString userNames = listText("Text2");
    // A fresh editor is used for the way back. Its Command4 restores the built-in table, and the
    // converted line must return to ΑΓΑΠΙ without a reload.
    editor = std::make_unique<ui::AlphabetEditor>(*window, context);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);
    ASSERT_TRUE(context.table.isBuiltIn());
    EXPECT_EQ(listText("Text2"), q(u"ΑΓΑΠΙ\r\n"));
    EXPECT_NE(listText("Text2"), userNames);
    // The editor was given a reference to the window, so it is released while the window still
    // exists. The rename after it then runs on the main window alone.
    editor.reset();
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_TRUE(fs::exists(dir.path() / u8"ΑΓΑΠΙ.mp3"));
}

// Runs the same checks under a light and a dark desktop theme. The window's backgrounds are fixed
// light colours, so a text colour taken from a dark theme would be light on light; the text and
// selection colours therefore have to be fixed as well.
TEST_F(MainWindowTest, TheFixedColoursStayReadableUnderALightAndADarkTheme) {
    dir.write("01 agapi.mp3");
    for (const bool dark : {false, true}) {
        // The optional lets the dark theme exist in the second pass only. It is filled before
        // show(), so the window is created under it, and it ends with the pass.
        std::optional<DarkTheme> theme;
        if (dark) {
            theme.emplace();
        }
        show();
        loadFromPicture(dir.path());
        const QStringList unreadable = unreadableText(*window);
        EXPECT_TRUE(unreadable.isEmpty())
            << (dark ? "dark: " : "light: ") << unreadable.join(QStringLiteral(", ")).toStdString();
        // The light look is the design's: black text on the window's light blue.
        EXPECT_EQ(control<QGroupBox>("Frame1")->palette().color(QPalette::WindowText),
                  QColor(Qt::black));
        EXPECT_EQ(control<ui::LineListEdit>("Text2")->palette().color(QPalette::Text),
                  QColor(Qt::black));
        // A selection in either list, focused or not, shows white on the fixed blue.
        for (const char* name : {"Text1", "Text2"}) {
            auto* list = control<ui::LineListEdit>(name);
            // Qt paints with the Inactive group when the window is not the active one. Setting
            // only the Active colours would leave such a selection in the theme's colours, so both
            // groups are checked.
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                EXPECT_EQ(list->palette().color(group, QPalette::Highlight),
                          QColor(ui::kFixedSelection))
                    << name << group;
                EXPECT_EQ(list->palette().color(group, QPalette::HighlightedText),
                          QColor(ui::kFixedSelectedText))
                    << name << group;
            }
            list->selectAll();
            // Palette values alone do not prove what gets painted, so the list is drawn into an
            // image and its pixels are counted. The comparison is exact, which leaves out the
            // blended edges of the letters; more than 100 matching pixels means that a real area
            // is filled.
            const QImage shot = list->viewport()->grab().toImage();
            int selectionPixels = 0;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    selectionPixels += shot.pixel(x, y) == ui::kFixedSelection ? 1 : 0;
                }
            }
            EXPECT_GT(selectionPixels, 100) << name << ": the selection is drawn in its colour";
        }
        // The window goes before the pass ends, so it does not outlive the theme object it was
        // created under, and the next pass starts with a new window.
        window.reset();
    }
}

// ---------------------------------------------------------------------------------------
// Options

TEST_F(MainWindowTest, DirectionChangeResetsTheOptionsAndSwitchesAccentsAndCaptions) {
    // Goes forward, to reverse and back to forward with options set in between. With the digraph
    // boxes off, "theos" is converted letter by letter, so th comes out as ΤΗ.
    dir.write("01 theos.mp3");
    show();
    loadFromPicture(dir.path());
    EXPECT_EQ(listText("Text2"), q(u"01 ΤΗΕΟΣ\r\n"));

    // Sets an extra pair o to a, two digraph boxes and Capitalize, so that the direction click has
    // something to clear in each group. Together they turn "theos" into Θεας: o becomes a, th
    // becomes θ, the first letter is raised and the last s is written ς.
    QTest::keyClicks(control<QLineEdit>("text3_0"), QStringLiteral("o"));
    QTest::keyClicks(control<QLineEdit>("text3_1"), QStringLiteral("a"));
    control<QCheckBox>("Check1")->click();
    control<QCheckBox>("Check3")->click();
    control<QRadioButton>("Option1_3")->click();
    EXPECT_EQ(listText("Text2"), q(u"01 Θεας\r\n"));

    control<QPushButton>("Option2_1")->click();
    EXPECT_EQ(window->direction(), Direction::Reverse);
    EXPECT_EQ(window->caseMode(), CaseMode::Upper);
    EXPECT_TRUE(control<QLineEdit>("text3_0")->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>("text3_1")->text().isEmpty());
    // The extra strings live in slot 0 of the shared table, not just in the two text boxes.
    // Clearing the boxes alone would leave the old pair at work in the next conversion.
    EXPECT_EQ(context.table[0], AlphabetEntry{});
    EXPECT_TRUE(control<QRadioButton>("Option1_1")->isChecked());
    for (const char* check : {"Check1", "Check2", "Check3"}) {
        EXPECT_FALSE(control<QCheckBox>(check)->isChecked()) << check;
    }
    // Slots 6 to 8 belong to the three digraph boxes. An unticked box must go with an empty slot,
    // or the conversion would use a pair that the window shows as off.
    for (int slot = 6; slot <= 8; ++slot) {
        EXPECT_EQ(context.table[slot], AlphabetEntry{}) << slot;
    }
    EXPECT_EQ(control<QCheckBox>("Check1")->text(), q(u"θ = th"));
    EXPECT_EQ(control<QCheckBox>("Check2")->text(), q(u"ξ = ks"));
    EXPECT_EQ(control<QCheckBox>("Check3")->text(), q(u"ψ = ps"));
    // With the built-in table the reverse direction fills slots 35 to 41 with the accent pairs,
    // which turn accented Greek letters into Latin ones. The forward direction empties them again,
    // as checked further down.
    for (int slot = 35; slot <= 41; ++slot) {
        EXPECT_EQ(context.table[slot], accentPair(slot)) << slot;
    }
    // A name that is already Latin has no Greek letter to turn back, so only the upper case shows.
    EXPECT_EQ(listText("Text2"), QStringLiteral("01 THEOS\r\n"));

    control<QPushButton>("Option2_0")->click();
    EXPECT_EQ(window->direction(), Direction::Forward);
    EXPECT_EQ(control<QCheckBox>("Check1")->text(), q(u"th = θ"));
    EXPECT_EQ(control<QCheckBox>("Check3")->text(), q(u"ps = ψ"));
    for (int slot = 35; slot <= 41; ++slot) {
        EXPECT_EQ(context.table[slot], AlphabetEntry{}) << slot;
    }
    EXPECT_EQ(listText("Text2"), q(u"01 ΤΗΕΟΣ\r\n"));
}

// Shows what one digraph box does in the reverse direction. For "θεός" in lower case, the accent
// slots turn ό into o and ς becomes s, but θ stays until Check1 is ticked, which changes "θeos" to
// "theos".
TEST_F(MainWindowTest, ReverseDirectionTurnsAccentsAndDigraphsBack) {
    dir.write("θεός.mp3");
    show();
    loadFromPicture(dir.path());
    EXPECT_TRUE(control<QPushButton>("Option2_1")->isChecked()); // ς is Greek
    control<QRadioButton>("Option1_2")->click();
    EXPECT_EQ(listText("Text2"), q(u"θeos\r\n"));
    control<QCheckBox>("Check1")->click();
    // Ticking stores digraphPair(6) in the table and unticking empties the slot again, so slot 6
    // always has to agree with the box.
    EXPECT_EQ(context.table[6], digraphPair(6));
    EXPECT_EQ(listText("Text2"), QStringLiteral("theos\r\n"));
    control<QCheckBox>("Check1")->click();
    EXPECT_EQ(context.table[6], AlphabetEntry{});
    EXPECT_EQ(listText("Text2"), q(u"θeos\r\n"));
}

// With a user table, slots 6 and 35 hold the user's own entries instead of digraphs and accents.
// The direction handling that fills and empties them for the built-in table must leave them alone
// in both directions, or a click would destroy part of the user's alphabet.
TEST_F(MainWindowTest, ADirectionChangeWithAUserTableKeepsItsStoredSlots) {
    context.table.setTableName(u"RU");
    context.table[6] = {u"x", u"y"};
    context.table[35] = {u"q", u"w"};
    show();
    control<QPushButton>("Option2_1")->click();
    EXPECT_EQ(window->direction(), Direction::Reverse);
    EXPECT_EQ(context.table[6], (AlphabetEntry{u"x", u"y"}));
    EXPECT_EQ(context.table[35], (AlphabetEntry{u"q", u"w"}));
    EXPECT_EQ(control<QPushButton>("Option2_0")->text(), QStringLiteral("English2RU"));
    control<QPushButton>("Option2_0")->click();
    EXPECT_EQ(context.table[35], (AlphabetEntry{u"q", u"w"}));
}

TEST_F(MainWindowTest, ExtraStringsRecomputeAtEveryKeystroke) {
    dir.write("my song.mp3");
    show();
    loadFromPicture(dir.path());
    // Works out the expected list from a copy of the table with slot 0 replaced, so it does not
    // depend on the window having stored the pair correctly. The copy also keeps the window's own
    // table unchanged.
    auto expected = [this](std::u16string_view search, std::u16string_view insert) {
        AlphabetTable table = context.table;
        table[0] = {std::u16string(search), std::u16string(insert)};
        return QString::fromStdU16String(
            convertNames(u"my song\r\n", table, Direction::Forward, CaseMode::Upper));
    };
    auto* found = control<QLineEdit>("text3_0");
    auto* replace = control<QLineEdit>("text3_1");

    // Keys are sent one at a time with a check after each, because the list must follow every
    // keystroke and not wait until the box loses the focus.
    QTest::keyClick(found, Qt::Key_M);
    EXPECT_EQ(listText("Text2"), expected(u"m", u"")); // an empty insert deletes
    QTest::keyClick(found, Qt::Key_Y);
    EXPECT_EQ(listText("Text2"), expected(u"my", u""));
    QTest::keyClick(replace, Qt::Key_T);
    EXPECT_EQ(listText("Text2"), expected(u"my", u"t"));
    QTest::keyClick(replace, Qt::Key_O);
    // "my" is replaced by "to" before the result is in Greek capitals, so "my song" ends as ΤΟ
    // ΣΟΝΓ.
    EXPECT_EQ(listText("Text2"), q(u"ΤΟ ΣΟΝΓ\r\n"));

    // Nothing is searched while the search box is empty.
    found->clear();
    // The replace box still holds "to" at this point, so only the search half is checked. An empty
    // search text must match nothing, and the list equals a conversion without any extra pair.
    EXPECT_EQ(context.table[0].found, u"");
    EXPECT_EQ(listText("Text2"), expected(u"", u""));

    // At most 20 characters.
    QTest::keyClicks(found, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    // Of the 26 letters typed the box keeps the first 20, which end at t. The rest are refused as
    // they are typed.
    EXPECT_EQ(found->text(), QStringLiteral("abcdefghijklmnopqrst"));
}

TEST_F(MainWindowTest, TheSearchBoxIsSearchedInTheReverseDirectionToo) {
    dir.write("01 Αγάπη.mp3");
    show();
    loadFromPicture(dir.path());
    EXPECT_EQ(window->direction(), Direction::Reverse);
    // The search text is lower case while the name starts with a capital, so the match must ignore
    // case. In "Αγάπη" the first two letters become x, and ά, π and η become a, p and h, which
    // gives XAPH in upper case.
    typeText(control<QLineEdit>("text3_0"), q(u"αγ"));
    QTest::keyClicks(control<QLineEdit>("text3_1"), QStringLiteral("x"));
    EXPECT_EQ(listText("Text2"), QStringLiteral("01 XAPH\r\n"));
}

// Calls resetOptions() directly and checks both sides of each option: the control on the screen
// and the table slot or mode behind it. The converted list must end up exactly as it was before
// the options were touched.
TEST_F(MainWindowTest, ResetOptionsRunsEachControlsHandling) {
    dir.write("01 psathi.mp3");
    show();
    loadFromPicture(dir.path());
    const QString plain = listText("Text2");
    QTest::keyClicks(control<QLineEdit>("text3_0"), QStringLiteral("01"));
    control<QCheckBox>("Check1")->click();
    control<QCheckBox>("Check3")->click();
    control<QRadioButton>("Option1_2")->click();
    // Makes sure the options really changed the list. Without this the final comparison with
    // `plain` would pass even if the reset did nothing.
    EXPECT_NE(listText("Text2"), plain);

    window->resetOptions();
    EXPECT_TRUE(control<QLineEdit>("text3_0")->text().isEmpty());
    EXPECT_EQ(context.table[0], AlphabetEntry{});
    EXPECT_EQ(context.table[6], AlphabetEntry{});
    EXPECT_EQ(context.table[8], AlphabetEntry{});
    EXPECT_TRUE(control<QRadioButton>("Option1_1")->isChecked());
    EXPECT_EQ(window->caseMode(), CaseMode::Upper);
    EXPECT_EQ(listText("Text2"), plain);
}

TEST_F(MainWindowTest, AChangeOfSeveralOptionsRebuildsTheConvertedListOnce) {
    // Each rebuild of Text2 costs a pass over every name: a reset or a direction click
    // changes up to six controls, and a load may flip the direction, but Text2 is built once.
    dir.write("01 Θεός.mp3");
    show();
    window->loadFolderFromOutside(QString::fromStdString(dir.path().string()));
    auto* converted = control<ui::LineListEdit>("Text2");
    int rebuilds = 0;
    // Setting the list's text emits textChanged, so counting the signal counts the rebuilds,
    // including one that produces the same text as before.
    QObject::connect(converted, &ui::LineListEdit::textChanged, [&rebuilds] { ++rebuilds; });
    // The cases depend on their order. The Greek name has put the window in reverse; the option
    // reset keeps that, the direction click turns it forward, and so the load has a direction to
    // flip back. Run on its own, the third case would not cover the flip.
    const struct {
        const char* what;
        std::function<void()> change;
        int rebuilds;
    } cases[] = {
        {"the option reset", [this] { window->resetOptions(); }, 1},
        {"a direction click", [this] { control<QPushButton>("Option2_0")->click(); }, 1},
        // The Greek name turns the direction back to reverse; the load empties the list
        // before it fills it, once.
        {"a load",
         [this] {
             platform.yesNoAnswers.push_back(false);
             window->loadFolderFromOutside(QString::fromStdString(dir.path().string()));
         },
         2},
    };
    for (const auto& c : cases) {
        // The options are set anew for each case, since the case before has cleared them. These
        // clicks rebuild the list as well, so the counter goes back to zero only after them.
        QTest::keyClicks(control<QLineEdit>("text3_0"), QStringLiteral("o"));
        control<QCheckBox>("Check1")->click();
        control<QCheckBox>("Check3")->click();
        control<QRadioButton>("Option1_3")->click();
        rebuilds = 0;
        c.change();
        EXPECT_EQ(rebuilds, c.rebuilds) << c.what;
        // A low count would also result from skipping a needed rebuild. Comparing with a fresh
        // conversion under the current options shows that the one rebuild came after the last
        // change.
        EXPECT_EQ(window->convertedText(), window->options().convert(window->namesText()))
            << c.what;
        EXPECT_TRUE(control<QRadioButton>("Option1_1")->isChecked()) << c.what;
    }
    // Proves that the load in the last case did flip the direction, since the click before it had
    // selected forward.
    EXPECT_EQ(window->direction(), Direction::Reverse);
}

// ---------------------------------------------------------------------------------------
// Folder loading

TEST_F(MainWindowTest, LoadWithNoMatchEmptiesTheListsAndLeavesTheDirectionAlone) {
    // Does not match the *.mp3 filter selected at start-up, so the folder is usable but yields an
    // empty list.
    dir.write("notes.txt");
    show();
    // Sets a non-default direction and a search text first. A load with names chooses the
    // direction by the first name and resets the options; with nothing listed, both must stay as
    // the user left them.
    control<QPushButton>("Option2_1")->click();
    QTest::keyClicks(control<QLineEdit>("text3_0"), QStringLiteral("x"));
    loadFromPicture(dir.path());
    EXPECT_EQ(platform.folderChooserTitles, QStringList{QStringLiteral("Select a Folder")});
    EXPECT_EQ(platform.questions, QStringList{QStringLiteral("Include sub-folders??")});
    EXPECT_TRUE(listText("Text1").isEmpty());
    EXPECT_TRUE(listText("Text2").isEmpty());
    EXPECT_TRUE(pathList().isEmpty());
    EXPECT_EQ(control<QLineEdit>("Text5")->text(), pathText(dir.path()));
    EXPECT_EQ(window->direction(), Direction::Reverse);
    EXPECT_EQ(control<QLineEdit>("text3_0")->text(), QStringLiteral("x"));
    // The folder counts as loaded although no name matched: its path is shown and Reload works, so
    // the user can change the filter and scan again.
    EXPECT_TRUE(control<QPushButton>("Command3")->isEnabled());
    EXPECT_TRUE(control<QToolButton>("Command6")->isEnabled());
    EXPECT_TRUE(platform.messages.empty());
}

// The smallest complete load. The names list drops the folder and the extension, while the path
// list keeps the full path, and both have one CR LF per file. The jpg is left out by the filter.
TEST_F(MainWindowTest, LoadWithOneMatchListsItOnOneLine) {
    const fs::path file = dir.write("01 agapi.mp3");
    dir.write("cover.jpg");
    show();
    loadFromPicture(dir.path());
    EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n"));
    EXPECT_EQ(pathList(), pathText(file) + QStringLiteral("\r\n"));
    EXPECT_EQ(listText("Text2"), q(u"01 ΑΓΑΠΙ\r\n"));
    EXPECT_EQ(window->namesText(), u"01 agapi\r\n");
    // listedPaths() holds one path per line of the names list, in the same order. Rename relies on
    // this pairing to know which file a line belongs to.
    ASSERT_EQ(window->listedPaths().size(), 1U);
    EXPECT_EQ(window->listedPaths()[0], file);
    EXPECT_TRUE(control<QPushButton>("Option2_0")->isChecked());
    EXPECT_FALSE(window->includeSubFolders());
    EXPECT_EQ(window->windowTag(), ui::WindowTag::None);
}

// The first name alone decides the direction. The second name here is Latin and still goes through
// the reverse conversion, which only raises its letters.
TEST_F(MainWindowTest, AGreekFirstNameSelectsTheReverseDirection) {
    dir.write("01 Αγάπη.mp3");
    dir.write("02 agapi.mp3");
    show();
    loadFromPicture(dir.path());
    EXPECT_EQ(listText("Text1"), q(u"01 Αγάπη\r\n02 agapi\r\n"));
    EXPECT_TRUE(control<QPushButton>("Option2_1")->isChecked());
    EXPECT_EQ(window->direction(), Direction::Reverse);
    EXPECT_EQ(listText("Text2"), QStringLiteral("01 AGAPH\r\n02 AGAPI\r\n"));

    // A Latin first name selects the forward direction again.
    fs::remove(dir.path() / u8"01 Αγάπη.mp3");
    // Reload makes the decision again from what is listed now. With the Greek file gone, the Latin
    // name comes first and the window turns to forward.
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    EXPECT_EQ(window->direction(), Direction::Forward);
    EXPECT_EQ(listText("Text2"), q(u"02 ΑΓΑΠΙ\r\n"));
}

// Four files chosen for their order. Capitals come before small letters, so Z.mp3 precedes
// a/x.mp3, and AB.mp3 precedes A/x.mp3, meaning the separator sorts after B even though the code
// of '/' is lower.
TEST_F(MainWindowTest, SubFoldersFollowTheAnswerAndSortByWholePath) {
    dir.write("Z.mp3");
    dir.write("a/x.mp3");
    dir.write("AB.mp3");
    dir.write("A/x.mp3");
    show();
    loadFromPicture(dir.path(), true);
    EXPECT_TRUE(window->includeSubFolders());
    const QString root = pathText(dir.path());
    EXPECT_EQ(pathList(), root + QStringLiteral("/AB.mp3\r\n") + root +
                              QStringLiteral("/A/x.mp3\r\n") + root + QStringLiteral("/Z.mp3\r\n") +
                              root + QStringLiteral("/a/x.mp3\r\n"));
    EXPECT_EQ(listText("Text1"), QStringLiteral("AB\r\nx\r\nZ\r\nx\r\n"));

    // The answer given last replaces the one kept before, so the same folder now lists only the
    // two files at its top level.
    loadFromPicture(dir.path(), false);
    EXPECT_FALSE(window->includeSubFolders());
    EXPECT_EQ(listText("Text1"), QStringLiteral("AB\r\nZ\r\n"));
}

TEST_F(MainWindowTest, AnUnusableChoiceClearsTheListsWithoutAsking) {
    dir.write("01 agapi.mp3");
    show();
    loadFromPicture(dir.path());
    ASSERT_FALSE(listText("Text1").isEmpty());

    // Stands for a cancelled chooser, a text of nothing but spaces, and a folder that does not
    // exist. The three must be treated alike: the window is emptied, and neither a question nor a
    // message appears.
    const QString choices[] = {QString(), QStringLiteral("   "), pathText(dir.path() / "missing")};
    for (const QString& choice : choices) {
        loadFromPicture(dir.path()); // refill
        // The queues are emptied by hand so that a choice left from the refill cannot be taken in
        // place of the one under test. The answers are cleared at the end of the pass for the same
        // reason.
        platform.folderChoices.clear();
        platform.folderChoices.push_back(choice);
        // The refill has asked its own question, so the test compares the count before and after
        // the click instead of expecting zero.
        const auto asked = platform.questions.size();
        QTest::mouseClick(control<QWidget>("Image1"), Qt::LeftButton);
        EXPECT_EQ(platform.questions.size(), asked) << choice.toStdString();
        EXPECT_TRUE(listText("Text1").isEmpty());
        EXPECT_TRUE(listText("Text2").isEmpty());
        EXPECT_TRUE(control<QLineEdit>("Text5")->text().isEmpty());
        EXPECT_FALSE(control<QPushButton>("Command3")->isEnabled());
        EXPECT_FALSE(control<QToolButton>("Command6")->isEnabled());
        platform.yesNoAnswers.clear();
    }
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(MainWindowTest, TheChosenFolderIsTrimmedOfSpaces) {
    dir.write("01 agapi.mp3");
    show();
    // Spaces are put at both ends of the chosen path. If they were kept, the folder would not be
    // found and the lists would be cleared, as the test above shows for an unusable choice.
    platform.folderChoices.push_back(QStringLiteral("  ") + pathText(dir.path()) +
                                     QStringLiteral(" "));
    platform.yesNoAnswers.push_back(false);
    QTest::mouseClick(control<QWidget>("Image1"), Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>("Text5")->text(), pathText(dir.path()));
    EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n"));
}

// The file b.OGG must be found by *.ogg, so the filter ignores the case of the extension.
TEST_F(MainWindowTest, TheSelectedFilterIsScannedAndKept) {
    dir.write("a.mp3");
    dir.write("b.OGG");
    dir.write("c.wma");
    show();
    auto* combo = control<QComboBox>("Combo1");
    combo->setCurrentIndex(2);
    loadFromPicture(dir.path());
    EXPECT_EQ(listText("Text1"), QStringLiteral("b\r\n"));
    // Lets any waiting activation events run before the filter is read. Coming back from another
    // window of the program sets it to *.mp3, and the folder chooser must not have that effect.
    QApplication::processEvents();
    EXPECT_EQ(combo->currentText(), QStringLiteral("*.ogg"));
    // The filter in the box is read again at each scan, so Reload lists the same folder under *.*
    // and finds all three files.
    combo->setCurrentIndex(3);
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    EXPECT_EQ(listText("Text1"), QStringLiteral("a\r\nb\r\nc\r\n"));
}

// The list cuts the last four characters off a name and Rename puts them back. So "song.txt" shows
// as "song", "abcd" as an empty line, and "ab", too short to cut, is shown whole.
TEST_F(MainWindowTest, ANameShorterThanFourCharactersIsListedWholeAndRenamedToExactlyItsLine) {
    dir.write("ab");
    dir.write("abcd"); // exactly four: all of it is the kept tail
    dir.write("song.txt");
    show();
    control<QComboBox>("Combo1")->setCurrentIndex(3);
    loadFromPicture(dir.path());
    EXPECT_FALSE(platform.endedWith.has_value());
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(listText("Text1"), QStringLiteral("ab\r\n\r\nsong\r\n"));
    // The empty line still stands for a file. If it were skipped, each later line would be paired
    // with the wrong path.
    EXPECT_EQ(window->listedPaths().size(), 3U);

    // "new" typed over the first line's name, the way a user does it.
    auto* list = control<ui::LineListEdit>("Text2");
    // The second cursor call keeps the anchor at column 0 and so selects the whole first line; the
    // first typed letter then replaces it. Setting the text in one go would not pass through the
    // list's key handling.
    list->setFocus();
    list->setCursorPosition({0, 0});
    list->setCursorPosition({0, static_cast<int>(list->lineText(0).size())}, true);
    typeText(list, QStringLiteral("new"));
    ASSERT_TRUE(listText("Text2").startsWith(QStringLiteral("new\r\n")));
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_TRUE(platform.messages.empty())
        << messageTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(fs::exists(dir.path() / "new"));
    EXPECT_FALSE(fs::exists(dir.path() / "ab"));
    // A name without a cut tail must not get one added, so the result is "new" and not the typed
    // text followed by the old name.
    EXPECT_FALSE(fs::exists(dir.path() / "newab"));
    EXPECT_TRUE(fs::exists(dir.path() / "abcd"));
    // The list after the rename is in path order: abcd as an empty line, then new, then ΣΟΝΓ. The
    // file abcd keeps its name, because an empty line plus its four-character tail gives the same
    // name again.
    EXPECT_EQ(listText("Text1"), q(u"\r\nnew\r\nΣΟΝΓ\r\n"));
}

TEST_F(MainWindowTest, ReloadScansTheSameFolderWithoutAsking) {
    dir.write("01 agapi.mp3");
    show();
    loadFromPicture(dir.path(), true);
    // Added after the load and one level down, so Reload finds it only if it scans the disk again
    // and remembers the earlier yes to sub-folders.
    dir.write("sub/02 nero.mp3");
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    // Still the one question and one chooser from the first load, which shows that Reload asks
    // nothing.
    EXPECT_EQ(platform.questions.size(), 1);
    EXPECT_EQ(platform.folderChooserTitles.size(), 1);
    EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n02 nero\r\n"));
    EXPECT_EQ(window->windowTag(), ui::WindowTag::None);
}

TEST_F(MainWindowTest, ReloadOfAVanishedFolderHasNothingToDo) {
    const fs::path folder = dir.path() / "music";
    const fs::path file = dir.write("music/01 agapi.mp3");
    show();
    loadFromPicture(folder);
    fs::remove(file);
    // fs::remove deletes a folder only when it is empty, so the file has to go first.
    fs::remove(folder);
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1U);
    // The same words appear when Rename has no lines to work on, but there the style is Critical.
    // Here it is Information, and the old lists remain on show.
    EXPECT_EQ(platform.messages[0].text, QStringLiteral("Nothing to do!"));
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Information);
    EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n")); // the lists stay
}

// A desktop whose question fails: the load takes its error path.
class FailingQuestionPlatform : public FakePlatform {
public:
    // Throws instead of returning an answer, so the exception starts in the middle of the window's
    // own code. The two tests below reach it by different ways and expect different outcomes.
    bool askYesNo(QWidget*, const QString&) override {
        throw std::runtime_error("the question could not be shown");
    }
};

// Here the exception comes up inside the load started from the folder picture. The text of the
// exception is shown after "Error 5", and the program is told to end with code 1.
TEST_F(MainWindowTest, AFailingLoadShowsTheErrorAndEndsTheProgram) {
    FailingQuestionPlatform failing;
    context.platform = &failing;
    show();
    failing.folderChoices.push_back(pathText(dir.path()));
    QTest::mouseClick(control<QWidget>("Image1"), Qt::LeftButton);
    ASSERT_EQ(failing.messages.size(), 1U);
    EXPECT_EQ(failing.messages[0].text,
              QStringLiteral("Error 5 (the question could not be shown)"));
    EXPECT_EQ(failing.messages[0].style, MessageStyle::Exclamation);
    EXPECT_EQ(failing.endedWith, 1);
    // A wait cursor set for the load has to be taken back on the error path too; a null pointer
    // means that none is left in force.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The failing platform is a local and ends with the test body, earlier than the fixture's
    // window would. Releasing the window here keeps it from holding a pointer to an object that is
    // gone.
    window.reset();
    context.platform = &platform;
}

TEST_F(MainWindowTest, AFailureOutsideTheLoadIsShownAndTheWindowGoesOn) {
    // The question before a load from outside comes ahead of the load's own error handling;
    // what it throws must still not reach the event loop, which would end the program.
    FailingQuestionPlatform failing;
    context.platform = &failing;
    dir.write("music/01 agapi.mp3");
    const fs::path folder = dir.path() / "music";
    // The path goes into the context before show(), since the load from the command line is
    // triggered by the window's first activation.
    context.commandLine = pathText(folder);
    show(); // the first activation loads the command line
    ASSERT_EQ(failing.messages.size(), 1U);
    EXPECT_EQ(failing.messages[0].text,
              QStringLiteral("Error 5 (the question could not be shown)"));
    // The differences from the failing picture load are the style, Critical instead of
    // Exclamation, and that no end of the program is requested.
    EXPECT_EQ(failing.messages[0].style, MessageStyle::Critical);
    EXPECT_FALSE(failing.endedWith.has_value());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A folder dropped onto the window: the same.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pathText(folder))});
    // The drop below has to follow an accepted enter event, as in a real drag, so the enter event
    // is sent and checked first.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    ASSERT_EQ(failing.messages.size(), 2U);
    EXPECT_EQ(failing.messages[1].text, failing.messages[0].text);

    // The window still works.
    failing.folderChoices.push_back(pathText(folder));
    // Swapped while the window is open and not passed to it, so this works because the window
    // looks the platform up through the context each time it needs it.
    context.platform = &platform;
    loadFromPicture(folder);
    EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n"));
    // Released before `failing` goes out of scope, so that the window does not outlive a platform
    // it has been using.
    window.reset();
}

// ---------------------------------------------------------------------------------------
// Activation and the command line

// Activates another window of the program, then the main window again.
void returnFromAnotherWindow(QWidget& mainWindow) {
    // Uses a plain widget, not a message box, because the window treats the two differently on
    // return. Activation arrives through the event loop, so each step waits for it. A failed
    // assertion leaves only this function; the calling test then goes on with its own checks.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.close();
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    QApplication::processEvents();
}

// A folder named on the command line is loaded without the chooser but still asks about
// sub-folders. The folder's name contains a space, so the command line has to be taken whole and
// not split into words.
TEST_F(MainWindowTest, TheCommandLineIsLoadedOnceOnTheFirstActivation) {
    const fs::path folder = dir.path() / "My Music";
    dir.write("My Music/01 agapi.mp3");
    context.commandLine = pathText(folder);
    platform.yesNoAnswers.push_back(true);
    show();
    QApplication::processEvents();
    EXPECT_EQ(platform.questions, QStringList{QStringLiteral("Include sub-folders??")});
    EXPECT_TRUE(platform.folderChooserTitles.isEmpty());
    EXPECT_EQ(control<QLineEdit>("Text5")->text(), context.commandLine);
    EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n"));
    EXPECT_TRUE(window->includeSubFolders());
    EXPECT_TRUE(window->commandLineHandled());
    EXPECT_EQ(window->windowTag(), ui::WindowTag::None);

    auto* combo = control<QComboBox>("Combo1");
    // Moves the filter away from its first entry, so that one return to the window can show two
    // things: the command line is not loaded a second time, and the filter goes back to *.mp3.
    combo->setCurrentIndex(2);
    returnFromAnotherWindow(*window);
    EXPECT_EQ(platform.questions.size(), 1); // not loaded again
    EXPECT_EQ(combo->currentIndex(), 0);     // but the filter is back to *.mp3
}

// A command line counts as handled only once it has named an existing folder. Until then each
// activation may try again, without a message, so a folder that turns up later is still loaded.
TEST_F(MainWindowTest, ACommandLineThatNamesNothingIsTriedAgainLater) {
    const fs::path folder = dir.path() / "later";
    context.commandLine = pathText(folder);
    show();
    QApplication::processEvents();
    EXPECT_TRUE(platform.questions.isEmpty());
    EXPECT_FALSE(window->commandLineHandled());
    EXPECT_TRUE(platform.messages.empty());

    dir.write("later/01 agapi.mp3");
    returnFromAnotherWindow(*window);
    EXPECT_EQ(platform.questions.size(), 1);
    EXPECT_TRUE(window->commandLineHandled());
    EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n"));
}

// The counterpart to returning from another window: a message box belongs to the window's own
// work, so closing it must leave the chosen filter alone. Index 3 is *.*, which a reset would
// change to 0.
TEST_F(MainWindowTest, ReturningFromAMessageBoxKeepsTheFilter) {
    show();
    auto* combo = control<QComboBox>("Combo1");
    combo->setCurrentIndex(3);
    QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("m"));
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.close();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QApplication::processEvents();
    EXPECT_EQ(combo->currentIndex(), 3);
}

TEST_F(MainWindowTest, ADroppedFolderLoadsLikeTheCommandLine) {
    dir.write("drop/01 agapi.mp3");
    const fs::path folder = dir.path() / "drop";
    show();
    // Sends the two events of a drag and reports whether the drop was taken. A refused enter ends
    // it at once, as a real drag would never deliver the drop. sendEvent() returns after the event
    // is handled, so the events and their data can be locals.
    auto drop = [this](QWidget* target, const fs::path& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(pathText(path))});
        // As a file manager's drag arrives: it enters, then drops.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };

    platform.yesNoAnswers.push_back(false);
    EXPECT_TRUE(drop(window.get(), folder));
    EXPECT_EQ(platform.questions.size(), 1);
    EXPECT_EQ(control<QLineEdit>("Text5")->text(), pathText(folder));
    EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n"));
    // A drop does not use up the command line: that is marked as handled only by its own load.
    EXPECT_FALSE(window->commandLineHandled());

    // Onto the converted list: loaded too, and no address is pasted into the list.
    platform.yesNoAnswers.push_back(false);
    // The target is the viewport because a scrolling text widget receives its drag events there. A
    // text editor would normally insert a dropped address as text, so the list has to leave
    // folders to the window.
    EXPECT_TRUE(drop(control<ui::LineListEdit>("Text2")->viewport(), folder));
    EXPECT_EQ(platform.questions.size(), 2);
    EXPECT_EQ(listText("Text2"), q(u"01 ΑΓΑΠΙ\r\n"));

    // A file is not a folder: nothing happens.
    EXPECT_FALSE(drop(window.get(), folder / "01 agapi.mp3"));
    // The refused file must not have reached the load either, so the number of questions is the
    // same as before.
    EXPECT_EQ(platform.questions.size(), 2);
}

// ---------------------------------------------------------------------------------------
// Input guards

TEST_F(MainWindowTest, RightClickOnTheNameListShowsTheNotice) {
    show();
    auto* viewport = control<ui::LineListEdit>("Text1")->viewport();
    // The left click comes first to show that the notice belongs to the right button alone. Both
    // go to the viewport, which is the part of a text widget that receives the mouse.
    QTest::mouseClick(viewport, Qt::LeftButton);
    EXPECT_TRUE(platform.messages.empty());
    QTest::mouseClick(viewport, Qt::RightButton);
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_EQ(platform.messages[0].text,
              QStringLiteral("Right-Click disabled\r\n\r\nUse <CTRL + C> for copy"));
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Critical);
}

TEST_F(MainWindowTest, TheConvertedListKeyFilter) {
    show();
    auto* list = control<ui::LineListEdit>("Text2");
    // One key press with its starting point. When `position` and `selectionEnd` are equal nothing
    // is selected; otherwise the text between them is. Both are given as line and column, counted
    // from zero.
    struct Case {
        const char* what;
        ui::LineListEdit::Position position;
        ui::LineListEdit::Position selectionEnd;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    };
    // Keys must not change the number of lines, since each line stands for one file. Enter in its
    // three forms and Backspace across a line break are therefore ignored, and so is Backspace
    // with a selection. Backspace within a line and letters still work: from {0, 2} "ab" becomes
    // "a", and x at {1, 1} makes "cxd".
    const Case cases[] = {
        {"Enter", {0, 1}, {0, 1}, Qt::Key_Return, Qt::NoModifier, "ab\ncd\n"},
        {"keypad Enter", {1, 2}, {1, 2}, Qt::Key_Enter, Qt::KeypadModifier, "ab\ncd\n"},
        {"Shift+Enter", {0, 2}, {0, 2}, Qt::Key_Return, Qt::ShiftModifier, "ab\ncd\n"},
        {"Backspace after a line break",
         {1, 0},
         {1, 0},
         Qt::Key_Backspace,
         Qt::NoModifier,
         "ab\ncd\n"},
        {"Ctrl+Backspace after a line break",
         {1, 0},
         {1, 0},
         Qt::Key_Backspace,
         Qt::ControlModifier,
         "ab\ncd\n"},
        {"Backspace with a selection",
         {0, 1},
         {0, 2},
         Qt::Key_Backspace,
         Qt::NoModifier,
         "ab\ncd\n"},
        {"Backspace with a selection across lines",
         {0, 1},
         {1, 1},
         Qt::Key_Backspace,
         Qt::NoModifier,
         "ab\ncd\n"},
        {"Backspace inside a line", {0, 2}, {0, 2}, Qt::Key_Backspace, Qt::NoModifier, "a\ncd\n"},
        {"Backspace at the start", {0, 0}, {0, 0}, Qt::Key_Backspace, Qt::NoModifier, "ab\ncd\n"},
        {"a letter", {1, 1}, {1, 1}, Qt::Key_X, Qt::NoModifier, "ab\ncxd\n"},
    };
    for (const Case& c : cases) {
        // Every case starts from the same two lines, so an edit made by one case cannot carry over
        // into the next.
        list->setPlainText(QStringLiteral("ab\ncd\n"));
        // The first call puts both the anchor and the cursor in place. The second, with true,
        // moves only the cursor and so makes the selection.
        list->setCursorPosition(c.position);
        list->setCursorPosition(c.selectionEnd, true);
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_EQ(list->toPlainText(), QString::fromLatin1(c.expected)) << c.what;
    }
}

// ---------------------------------------------------------------------------------------
// Rename

TEST_F(MainWindowTest, SpacesAndSeparatorsThatAreNotLineEndsSurviveTheListsIntoTheNewNames) {
    // A no-break space and the Unicode line and paragraph separators are characters of the
    // name, not a space or a line break; the renamed file keeps each of them.
    dir.write("01 a\u00a0b.mp3");
    dir.write("02 g\u2028d.mp3");
    dir.write("03 e\u2029f.mp3");
    show();
    loadFromPicture(dir.path());
    // Qt's text documents use U+2028 and U+2029 for breaks of their own, and
    // QTextDocument::toPlainText() turns them into newlines and a no-break space into a plain one.
    // Read that way, these three names would become five lines, and Rename would stop at the wrong
    // count.
    EXPECT_EQ(listText("Text2"), q(u"01 Α\u00a0Β\r\n02 Γ\u2028Δ\r\n03 Ε\u2029Φ\r\n"));
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_TRUE(platform.messages.empty())
        << messageTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(fs::exists(dir.path() / u8"01 Α\u00a0Β.mp3"));
    EXPECT_TRUE(fs::exists(dir.path() / u8"02 Γ\u2028Δ.mp3"));
    EXPECT_TRUE(fs::exists(dir.path() / u8"03 Ε\u2029Φ.mp3"));
}

TEST_F(MainWindowTest, RenameThenReloadTheNewNames) {
    dir.write("01 agapi.mp3");
    show();
    loadFromPicture(dir.path());
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(fs::exists(dir.path() / u8"01 ΑΓΑΠΙ.mp3"));
    EXPECT_FALSE(fs::exists(dir.path() / "01 agapi.mp3"));
    // Rename ends by scanning the folder again, so the left list shows the new name. That name is
    // Greek, and by the rule of the first name the window turns to reverse, ready to convert it
    // back.
    EXPECT_EQ(listText("Text1"), q(u"01 ΑΓΑΠΙ\r\n"));
    EXPECT_TRUE(control<QPushButton>("Option2_1")->isChecked()); // Greek names now
    EXPECT_EQ(window->windowTag(), ui::WindowTag::None);
    // The scan after the rename uses the folder and the sub-folder answer already known, so the
    // counts stay at the one question and one chooser of the first load.
    EXPECT_EQ(platform.questions.size(), 1);
    EXPECT_EQ(platform.folderChooserTitles.size(), 1);
}

// A failure in the middle of the list must not stop the files after it. The first and third are
// renamed, the second keeps its name, and a single message reports both the count and the error.
TEST_F(MainWindowTest, RenameReportsTheOneFailureAndRenamesTheRest) {
    dir.write("a1.mp3");
    const fs::path blocked = dir.write("b1.mp3");
    dir.write("c1.mp3");
    fs::create_directory(dir.path() / "taken.mp3"); // not listed: it is a folder
    show();
    loadFromPicture(dir.path());
    // Typed names in place of the converted ones. The second line asks for taken.mp3, which exists
    // as a folder, so this one rename must fail.
    control<ui::LineListEdit>("Text2")->setPlainText(QStringLiteral("one\ntaken\nthree\n"));
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);

    ASSERT_EQ(platform.messages.size(), 1U);
    const QString text = platform.messages[0].text;
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Critical);
    const QString head = QStringLiteral("2 Files Renamed\r\n\r\nThe following error(s) occur :"
                                        "\r\n\r\n") +
                         pathText(blocked) + QStringLiteral(" -- ");
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    // The heading holds four line ends, two after the count and two after the colon, and the one
    // report line adds the fifth. A second reported file would make it six.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 5); // exactly one report line
    // The 2 stands for the closing CR LF. A text longer than the heading plus that must contain a
    // reason after the path, whose wording comes from the system and is not compared.
    EXPECT_GT(text.size(), head.size() + 2);          // with a description

    EXPECT_TRUE(fs::exists(dir.path() / "one.mp3"));
    EXPECT_TRUE(fs::exists(dir.path() / "three.mp3"));
    EXPECT_TRUE(fs::exists(blocked));
    // The lists are loaded again even after a failure: the file that could not be renamed appears
    // under its old name, in order with the two new ones.
    EXPECT_EQ(listText("Text1"), QStringLiteral("b1\r\none\r\nthree\r\n"));
}

TEST_F(MainWindowTest, AGainedOrLostLineStopsTheRename) {
    const fs::path first = dir.write("a1.mp3");
    const fs::path second = dir.write("b1.mp3");
    show();
    loadFromPicture(dir.path());
    auto* list = control<ui::LineListEdit>("Text2");
    const QString converted = list->toPlainText();

    // Clears the earlier messages, so the one counted belongs to this attempt. Both files must
    // still have their old names, because the line count has to be checked before the first file
    // is touched; a rename that stopped halfway would give names to the wrong files.
    auto expectStopped = [&](const char* what) {
        platform.messages.clear();
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 1U) << what;
        EXPECT_EQ(platform.messages[0].text,
                  QStringLiteral("Something Going Wrong with Lines? funny....ah? Test me as "
                                 "you can!\r\n\r\nPress R to refresh... :)"))
            << what;
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Exclamation) << what;
        EXPECT_TRUE(fs::exists(first) && fs::exists(second)) << what;
    };

    // A line break pasted in.
    list->setCursorPosition({0, 1});
    // Inserted through the widget's function and not by a key, so the key filter does not see it.
    // Two files now face three lines.
    list->insertPlainText(QStringLiteral("x\ny"));
    expectStopped("pasted");

    // A line break removed with Delete at the end of the first line.
    list->setPlainText(converted);
    // Column 2 is the end of the two-character first line, so Delete joins it with the next. The
    // filter stops Backspace from doing this but not Delete, which is why Rename needs a count
    // check of its own.
    list->setCursorPosition({0, 2});
    QTest::keyClick(list, Qt::Key_Delete);
    // Confirms that the lines were really joined, leaving one line break of two. Otherwise the
    // check after it would test an unchanged list.
    ASSERT_EQ(list->toPlainText().count(QLatin1Char('\n')), 1);
    expectStopped("deleted");
}

TEST_F(MainWindowTest, RenameWithEmptyListsHasNothingToDo) {
    show();
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1U);
    EXPECT_EQ(platform.messages[0].text, QStringLiteral("Nothing to do!"));
    EXPECT_EQ(platform.messages[0].style, MessageStyle::Critical);
    EXPECT_TRUE(platform.questions.isEmpty());
}

// ---------------------------------------------------------------------------------------
// Layout on the real window

TEST_F(MainWindowTest, TheWindowKeepsItsMinimumAndLaysOutOnResize) {
    show();
    // The layout is worked out in twips, 1440 to the inch, so each length depends on the screen's
    // resolution. At 96 dots per inch one pixel is 15 twips.
    const auto dpiX = static_cast<float>(window->logicalDpiX());
    const auto dpiY = static_cast<float>(window->logicalDpiY());
    const int minWidth = ui::twipsToPixelsAtLeast(ui::kMinimumOuterWidth, dpiX);
    const int minHeight = ui::twipsToPixelsAtLeast(ui::kMinimumOuterHeight, dpiY);
    EXPECT_GE(window->frameGeometry().width(), minWidth);
    EXPECT_GE(window->frameGeometry().height(), minHeight);

    window->resize(minWidth + 600, minHeight + 300);
    QApplication::processEvents();
    // The expected places come from layoutMainWindow() itself, fed with the real outer size. The
    // test thus checks that the window applies the layout on a resize, not the numbers of the
    // layout rules. The size includes the frame, so frameGeometry() is used and not the client
    // size.
    const ui::MainLayout l = ui::layoutMainWindow(
        ui::pixelsToTwips(window->frameGeometry().width(), dpiX),
        ui::pixelsToTwips(window->frameGeometry().height(), dpiY), ui::designLayout());
    auto* text1 = control<ui::LineListEdit>("Text1");
    auto* text2 = control<ui::LineListEdit>("Text2");
    EXPECT_EQ(text1->width(), text2->width());
    EXPECT_EQ(text2->x(), ui::twipsToPixels(l.text2.left, dpiX));
    EXPECT_EQ(text2->height(), ui::twipsToPixels(l.text2.height, dpiY));
    EXPECT_EQ(control<QPushButton>("Command1")->x(), ui::twipsToPixels(l.command1.left, dpiX));
    EXPECT_EQ(control<QGroupBox>("Frame3")->y(), ui::twipsToPixels(l.frame3.top, dpiY));
    // The gap between the lists is 380 twips, about 25 pixels at 96 dots per inch. One pixel
    // either way is allowed, because the edge and the width are rounded separately.
    EXPECT_NEAR(text2->x() - (text1->x() + text1->width()), ui::twipsToPixels(380, dpiX), 1);

    // Asks for less than the minimum, and the window must stay at or above it, frame included.
    window->resize(100, 100);
    QApplication::processEvents();
    EXPECT_GE(window->frameGeometry().width(), minWidth);
    EXPECT_GE(window->frameGeometry().height(), minHeight);
}

TEST_F(MainWindowTest, TabInTheListsMovesTheFocusInsteadOfTypingIntoAName) {
    show();
    for (const char* name : {"Text1", "Text2"}) {
        auto* list = control<ui::LineListEdit>(name);
        list->setPlainText(QStringLiteral("kalimera\n"));
        list->setFocus();
        QApplication::processEvents();
        // If the list had not received the focus, the check after the Tab key would pass without
        // showing anything, so the test stops here in that case.
        ASSERT_TRUE(list->hasFocus()) << name;
        QTest::keyClick(list, Qt::Key_Tab);
        EXPECT_FALSE(list->hasFocus()) << name;
        EXPECT_EQ(list->toPlainText(), QStringLiteral("kalimera\n")) << name;
    }
}

// ---------------------------------------------------------------------------------------
// Keyboard and screen reader

TEST_F(MainWindowTest, TabReachesEveryControlInReadingOrderAndEachHasAName) {
    dir.write("01 agapi.mp3");
    show();
    loadFromPicture(dir.path()); // R and Spell Check are enabled from here on
    // A widget gets the keyboard focus only in the active window. Without this, focusWidget()
    // could be null in the loop below.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    control<QWidget>("Option2_0")->setFocus(Qt::TabFocusReason);

    // One stop for each group of exclusive options, on the selected one, as with any
    // group of option buttons; the arrow keys move within the group.
    const QStringList expected{"Option2_0", "Image1",   "Combo1",   "Command3",  "Text1",
                               "Text2",     "text3_0",  "text3_1",  "Option1_1", "Check1",
                               "Check2",    "Check3",   "Command6", "Command2",  "Command1",
                               "Command5",  "Command4", "Image2"};
    QStringList reached;
    // Goes one step further than the 18 expected stops. The nineteenth entry must be the first
    // control again, which proves that the chain closes and that no extra control sits at its end.
    for (int i = 0; i < expected.size() + 1; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "after " << i << " tabs";
        reached << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, expected + QStringList{"Option2_0"}) // and round again
        << reached.join(QStringLiteral(", ")).toStdString();

    // Within a group the arrows select: the other direction, another case.
    control<QWidget>("Option2_0")->setFocus(Qt::TabFocusReason);
    // An arrow key in a group does more than move the focus: it selects the option, and the window
    // must react as it does to a click, here by changing the direction.
    QTest::keyClick(control<QWidget>("Option2_0"), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Option2_1"));
    EXPECT_EQ(window->direction(), Direction::Reverse);
    control<QWidget>("Option1_1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control<QWidget>("Option1_1"), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Option1_2"));
    EXPECT_EQ(window->caseMode(), CaseMode::Lower);
    // The selected option is the group's stop from then on.
    control<QWidget>("Image1")->setFocus(Qt::TabFocusReason);
    // Going back from the folder picture leads to the direction buttons. The stop there is now
    // Option2_1, because the arrow key selected it, and no longer Option2_0.
    QTest::keyClick(control<QWidget>("Image1"), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Option2_1"));

    // Shift+Tab goes the same way back.
    control<QWidget>("Text1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Command3"));

    // Pairs a control with the name a screen reader speaks. The pictures have no caption and the
    // text boxes only hold their content, so these names have to be provided separately.
    const struct {
        const char* control;
        const char* name;
    } names[] = {{"Image1", "Choose folder"}, {"Image2", "About"},
                 {"Text1", "File names"},     {"Text2", "New names"},
                 {"text3_0", "Found String"}, {"text3_1", "Replace String"},
                 {"Command6", "Spell Check"}};
    for (const auto& n : names) {
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(control<QWidget>(n.control));
        ASSERT_NE(accessible, nullptr) << n.control;
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(n.name)) << n.control;
    }
    // The buddy link is what ties a label to its box: the label's mnemonic moves the focus there,
    // and a screen reader can find the label from the box.
    EXPECT_EQ(control<QLabel>("Label1_0")->buddy(), control<QWidget>("text3_0"));
    EXPECT_EQ(control<QLabel>("Label1_1")->buddy(), control<QWidget>("text3_1"));
    EXPECT_EQ(control<QLabel>("Label2")->buddy(), control<QWidget>("Combo1"));
}

// What a screen reader is told of the filter box and the direction buttons: the box by its
// label with the filter as its value (Qt's own would name it "*.mp3"), the directions as two
// options of which one is selected.
TEST_F(MainWindowTest, AScreenReaderHearsTheFilterByItsLabelAndTheDirectionsAsOptions) {
    show();
    auto* filter = control<QComboBox>("Combo1");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(filter);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    // Two filters are tried, because the name must stay the same while the value follows the
    // selection. With one index, a name made from the current filter could not be told from a
    // fixed one.
    for (int index : {0, 2}) {
        filter->setCurrentIndex(index);
        EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Scan for"));
        EXPECT_EQ(box->text(QAccessible::Value), filter->itemText(index));
    }
    const auto labels = box->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->object(), control<QLabel>("Label2"));
    // Its list, opened as a screen reader's action opens it.
    ASSERT_EQ(box->childCount(), 1);
    EXPECT_EQ(box->child(0)->object(), filter->view());
    EXPECT_FALSE(box->state().expanded);
    // Opens the list through the accessibility interface, the way a screen reader does, and not by
    // a click. The expanded state has to change together with the visible list.
    box->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(filter->view()->isVisible());
    EXPECT_TRUE(box->state().expanded);
    // Closed before the mouse clicks below, since an open popup takes the mouse input first.
    filter->hidePopup();

    QAccessibleInterface* directions[2] = {
        QAccessible::queryAccessibleInterface(control<QWidget>("Option2_0")),
        QAccessible::queryAccessibleInterface(control<QWidget>("Option2_1"))};
    // Reported as radio buttons although they are push buttons on the screen, so that a listener
    // learns the two exclude each other.
    for (QAccessibleInterface* d : directions) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->role(), QAccessible::RadioButton);
    }
    EXPECT_EQ(directions[0]->text(QAccessible::Name), QStringLiteral("Latin2Hellas"));
    EXPECT_TRUE(directions[0]->state().checked);
    EXPECT_FALSE(directions[1]->state().checked);
    QTest::mouseClick(control<QWidget>("Option2_1"), Qt::LeftButton);
    EXPECT_FALSE(directions[0]->state().checked);
    EXPECT_TRUE(directions[1]->state().checked);
    // Still one of two: a click on the selected one leaves it selected.
    QTest::mouseClick(control<QWidget>("Option2_1"), Qt::LeftButton);
    // An ordinary checkable button would switch off at the second click and leave no direction
    // selected. An exclusive one stays on.
    EXPECT_TRUE(directions[1]->state().checked);
    EXPECT_EQ(window->direction(), Direction::Reverse);
}

// Every key the window answers, with the commands it stands for: the window's shortcuts,
// its actions and buttons, and the keys the context menus of its lists and boxes show (a text
// box's edit commands with every binding of their standard key, as the box takes them all).
// The same edit command of two boxes is one command: it acts in the box that has the focus.
std::map<QString, std::set<QString>> windowKeys(QWidget& window) {
    // Maps a key, written in Qt's portable text, to the names of the commands it starts. Since the
    // names are kept in a set, the same command found in several places counts once, and a key
    // with two names in its set is a clash.
    std::map<QString, std::set<QString>> keys;
    const auto bind = [&](const QKeySequence& key, const QString& command) {
        // Most controls have no shortcut. Their empty sequences would all be collected under one
        // empty key and look like a clash.
        if (!key.isEmpty()) {
            keys[key.toString(QKeySequence::PortableText)].insert(command);
        }
    };
    // A shortcut named X + "Shortcut" gives the keys of the menu's action X.
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        QString command = shortcut->objectName();
        // Takes the ending off the object name, with or without Keypad:
        // "CorrectGreekSpellingShortcut" gives "CorrectGreekSpelling", and "RenameKeypadShortcut"
        // would give "Rename". The shortcut and the menu action then count as one command.
        command.remove(QRegularExpression(QStringLiteral("(Keypad)?Shortcut$")));
        for (const QKeySequence& key : shortcut->keys()) {
            // A shortcut without a name is still recorded under a common label, so a key it shares
            // with a named command shows up as a clash.
            bind(key, command.isEmpty() ? QStringLiteral("unnamed shortcut") : command);
        }
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        bind(button->shortcut(), button->objectName());
    }
    // Connects the names used for edit commands with Qt's standard keys. A text box accepts every
    // binding of such a key, while its menu shows at most one, so the rest have to be looked up
    // here.
    const std::map<QString, QKeySequence::StandardKey> standard{
        {QStringLiteral("edit-undo"), QKeySequence::Undo},
        {QStringLiteral("edit-redo"), QKeySequence::Redo},
        {QStringLiteral("edit-cut"), QKeySequence::Cut},
        {QStringLiteral("edit-copy"), QKeySequence::Copy},
        {QStringLiteral("edit-paste"), QKeySequence::Paste},
        {QStringLiteral("select-all"), QKeySequence::SelectAll}};
    const auto bindMenu = [&](const QMenu& menu) {
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                continue;
            }
            QString command = action->objectName();
            if (command.isEmpty()) {
                // Qt's own box menus name their actions by their text alone.
                command = action->text().section(u'\t', 0, 0).remove(u'&').toLower();
                command = command == QStringLiteral("select all")
                              ? QStringLiteral("select-all")
                              : QStringLiteral("edit-") + command;
            }
            for (const QKeySequence& key : action->shortcuts()) {
                bind(key, command);
            }
            // The text menus show their keys after a tab instead.
            if (const qsizetype tab = action->text().indexOf(u'\t'); tab >= 0) {
                // The part after the tab is written in the desktop's own notation, so it is read
                // as NativeText. bind() then stores it in the portable form, where it can be
                // compared with the other keys.
                bind(
                    QKeySequence::fromString(action->text().mid(tab + 1), QKeySequence::NativeText),
                    command);
            }
            if (const auto found = standard.find(command); found != standard.end()) {
                for (const QKeySequence& key : QKeySequence::keyBindings(found->second)) {
                    bind(key, command);
                }
            }
        }
    };
    for (QAction* action : window.findChildren<QAction*>()) {
        // Only actions owned directly by the window count here. findChildren() also returns those
        // deeper down, such as the ones belonging to the child widgets.
        if (action->parent() == &window) {
            bind(action->shortcut(), action->objectName());
        }
    }
    for (auto* list : window.findChildren<ui::LineListEdit*>()) {
        // The caller owns the menu this function creates, so a unique_ptr deletes it after its
        // keys are read. The menu is never shown.
        std::unique_ptr<QMenu> menu(list->createStandardContextMenu());
        bindMenu(*menu);
    }
    for (auto* box : window.findChildren<QLineEdit*>()) {
        std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
        bindMenu(*menu);
    }
    // The converted list's own menu, as a right click opens it.
    auto* converted = window.findChild<ui::LineListEdit*>(QStringLiteral("Text2"));
    Q_EMIT converted->customContextMenuRequested(QPoint(5, 5));
    // The right-click menu is not returned by any call, so it is found among the program's visible
    // top-level widgets. It is closed after reading, so that it does not stay open over the rest
    // of the test.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget); menu != nullptr && menu->isVisible()) {
            bindMenu(*menu);
            menu->close();
        }
    }
    return keys;
}

TEST_F(MainWindowTest, NoKeyHasTwoCommandsInTheWindow) {
    dir.write("01 agapi.mp3");
    show();
    loadFromPicture(dir.path());
    // Collected after a load, when Reload and Spell Check are enabled, as the window is in normal
    // use.
    const std::map<QString, std::set<QString>> keys = windowKeys(*window);
    for (const auto& [key, commands] : keys) {
        QStringList names(commands.begin(), commands.end());
        EXPECT_EQ(commands.size(), 1U)
            << key.toStdString() << " does " << names.join(QStringLiteral(", ")).toStdString();
    }
    // The collection sees what it is meant to: the menu's commands and the boxes' own keys.
    const auto commandsOf = [&](const char* key) {
        // An unknown key gives an empty set, so the comparison below fails with a readable
        // difference instead of reading past the end of the map.
        const auto found = keys.find(QString::fromLatin1(key));
        return found == keys.end() ? std::set<QString>{} : found->second;
    };
    EXPECT_EQ(commandsOf("Ctrl+Alt+Z"), std::set<QString>{QStringLiteral("UndoLastRename")});
    EXPECT_EQ(commandsOf("Ctrl+Shift+G"),
              std::set<QString>{QStringLiteral("CorrectGreekSpelling")});
    EXPECT_EQ(commandsOf("Ctrl+Shift+R"), std::set<QString>{QStringLiteral("RepairGarbledGreek")});
    EXPECT_EQ(commandsOf("Ctrl+Shift+Z"), std::set<QString>{QStringLiteral("edit-redo")});
    EXPECT_EQ(commandsOf("F5"), std::set<QString>{QStringLiteral("Reload")});
    EXPECT_EQ(commandsOf("Ctrl+Return"), std::set<QString>{QStringLiteral("Rename")});

    // Undo Last Rename's keys are no standard action's, on this desktop's keys or another's
    // (Ctrl+Shift+Z and Ctrl+Y redo on one or the other).
    const QKeySequence undoKeys(Qt::CTRL | Qt::ALT | Qt::Key_Z);
    // Goes through every standard key Qt defines by way of the enum's meta data, so a key added to
    // Qt later is covered without a change here.
    const QMetaEnum standardKeys = QMetaEnum::fromType<QKeySequence::StandardKey>();
    for (int i = 0; i < standardKeys.keyCount(); ++i) {
        const auto k = static_cast<QKeySequence::StandardKey>(standardKeys.value(i));
        EXPECT_FALSE(QKeySequence::keyBindings(k).contains(undoKeys)) << standardKeys.key(i);
    }
    // keyBindings() knows only the bindings of the desktop the test runs on. The two usual keys
    // for redo are therefore compared directly as well.
    EXPECT_NE(undoKeys, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_NE(undoKeys, QKeySequence(Qt::CTRL | Qt::Key_Y));
}

TEST_F(MainWindowTest, ThePicturesTakeTheFocusAndActOnSpaceAndEnter) {
    dir.write("01 agapi.mp3");
    show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* folderPicture = control<QWidget>("Image1");
    EXPECT_EQ(folderPicture->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(control<QWidget>("Image2")->focusPolicy(), Qt::StrongFocus);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Space, Qt::NoModifier},
                {Qt::Key_Return, Qt::NoModifier},
                {Qt::Key_Enter, Qt::KeypadModifier}};
    // Counts the chooser openings expected so far. It goes up by one for each key, so a key that
    // opened the chooser twice or not at all would be noticed at its own step.
    int chooserOpened = 0;
    for (const auto& k : keys) {
        folderPicture->setFocus(Qt::TabFocusReason);
        platform.folderChoices.push_back(QString::fromStdString(dir.path().string()));
        platform.yesNoAnswers.push_back(false);
        QTest::keyClick(folderPicture, k.key, k.modifiers);
        EXPECT_EQ(platform.folderChooserTitles.size(), ++chooserOpened) << k.key;
        EXPECT_EQ(listText("Text1"), QStringLiteral("01 agapi\r\n")) << k.key;
        // Emptied after each key; otherwise the names left by the previous load would satisfy the
        // next check.
        window->clearLists();
    }
    // Another key does nothing.
    folderPicture->setFocus(Qt::TabFocusReason);
    QTest::keyClick(folderPicture, Qt::Key_A);
    EXPECT_EQ(platform.folderChooserTitles.size(), chooserOpened);

    // Enter on the About picture opens the about box.
    auto* aboutPicture = control<QWidget>("Image2");
    aboutPicture->setFocus(Qt::TabFocusReason);
    QString opened;
    // The about box is modal and runs its own event loop inside the key click below, so the test
    // could not go on while it is open. The timer is started first and fires within that loop,
    // where it notes the box's name and closes it. If no box opens, `opened` stays empty and the
    // comparison fails.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName();
            modal->close();
        }
    });
    QTest::keyClick(aboutPicture, Qt::Key_Return);
    EXPECT_EQ(opened, QStringLiteral("About"));
}

} // namespace
} // namespace l2h::test
