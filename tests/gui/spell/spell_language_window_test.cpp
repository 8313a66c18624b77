// The dictionary language window, the "Spell Check" button and the run with its spelling
// dialog, driven as a user would, with the real dictionaries.
#include "core/spell/dictionary.h"
#include "core/spell/enchant_speller.h"
#include "gui/common/app_context.h"
#include "gui/common/line_list_edit.h"
#include "gui/spell/spell_command.h"
#include "gui/spell/spell_language_window.h"
#include "gui/spell/spelling_dialog.h"
#include "tests/gui/dark_palette.h"
#include "tests/support/enchant_home.h"
#include "tests/support/fake_platform.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to sit in the
// namespace that holds QString. The two macros open and close that namespace where Qt was built
// with one, and expand to nothing otherwise.
QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// A list of "a" and "b" prints as [a|b]. An empty list and a list holding one empty string both
// print as [], so look at the sizes when a failure shows two equal texts.
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace l2h::ui {
namespace {

using test::FakePlatform;

// Shown when a run gets to its end. The tests also use its absence as the sign that a run was
// cancelled.
const QString kComplete = QStringLiteral("The spelling check is complete.");
const QString kClipboardFailed = QStringLiteral(
    "The list could not be passed through the clipboard, so it is left as it was.\r\n\r\n"
    "Try again when no other program holds the clipboard.");
// Only the start of the warning: the tests append the line about the selected language's package.
// NoProofing's text replaces it whole.
const QString kWarning = QStringLiteral(
    "Warning! The language that u will select, must be already installed as a dictionary...\n");

// What the spelling dialog showed before its step acted. The strings are copied because a click
// moves the dialog on to another word or closes it.
struct Seen {
    QString word;
    QString line;
    QString changeTo;
    QStringList suggestions;
};

using Step = std::function<void(SpellingDialog&)>;

// Answers modal windows as they open: the spelling dialog with the given steps, one per word
// shown, and the language window with "Go!" then "okz... let go!". A dialog left without steps
// is cancelled and the test fails, so that a wrong run never hangs.
class Answers {
public:
    // The check blocks the test in the dialogs' own event loops, so the answers come from a timer
    // that fires inside those loops every 5 ms. The object must therefore exist before the call
    // that opens a window, and live until that call returns.
    explicit Answers(std::deque<Step> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(5);
    }

    // One entry per spelling dialog state answered, in order, including one for which no step was
    // left.
    std::vector<Seen> seen;
    // Counts windows and not ticks: a window seen again by a later tick is not added.
    int languageWindows = 0;
    // Set when a word came up after the last step was used. The run is then cancelled, so the
    // caller has to check this flag.
    bool unexpected = false;

private:
    void tick() {
        // Null while no modal window is open. Both casts then give null too, and the tick does
        // nothing.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<SpellingDialog*>(modal)) {
            Seen now;
            now.word = dialog->currentWord();
            now.line =
                dialog->findChild<QTextEdit*>(QStringLiteral("notInDictionary"))->toPlainText();
            now.changeTo = dialog->findChild<QLineEdit*>(QStringLiteral("changeTo"))->text();
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("suggestions"));
            for (int i = 0; i < list->count(); ++i) {
                now.suggestions << list->item(i)->text();
            }
            seen.push_back(now);
            if (m_steps.empty()) {
                // Cancelling ends the dialog's event loop, so that the blocked call returns and
                // the test can report the failure.
                unexpected = true;
                dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
                return;
            }
            // The step is copied and taken off the queue before it runs: pop_front destroys the
            // stored one, and a tick arriving while the step spins an event loop must find the
            // next answer at the front.
            const Step step = m_steps.front();
            m_steps.pop_front();
            step(*dialog);
        } else if (auto* window = qobject_cast<SpellLanguageWindow*>(modal)) {
            // The window stays the active modal one for many ticks, and without this check each of
            // them would click "Go!" again.
            if (m_handled.contains(window)) {
                return;
            }
            m_handled.insert(window);
            ++languageWindows;
            // This click is handled at once and brings up "okz... let go!", which the queued call
            // below then clicks. The window is that call's context object, so Qt drops the call if
            // the window is destroyed first.
            QTest::mouseClick(window->findChild<QLabel*>(QStringLiteral("Label1")), Qt::LeftButton);
            // The run opens its own modal dialog: click once this tick has returned, or the
            // timer would not fire inside the dialog's event loop.
            QMetaObject::invokeMethod(
                window,
                [window] {
                    QTest::mouseClick(window->findChild<QLabel*>(QStringLiteral("Label3")),
                                      Qt::LeftButton);
                },
                Qt::QueuedConnection);
        }
    }

    // The timer is declared last and so destroyed first: no tick can reach the queue or the set
    // after they are gone.
    std::deque<Step> m_steps;
    QSet<QWidget*> m_handled;
    QTimer m_timer;
};

// Only the pointer to the name is kept, so it must outlive the step, as a string literal does. The
// name must be that of a button in the dialog, since the lookup's result is used unchecked.
Step click(const char* button) {
    return [button](SpellingDialog& dialog) {
        dialog.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    };
}

// Puts the text in place of the suggestion in the field and then presses a button, "Change" unless
// another is named, so the word is replaced by what was typed.
Step changeTo(const QString& text, const char* button = "changeButton") {
    return [text, button](SpellingDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("changeTo"))->setText(text);
        dialog.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    };
}

Step doubleClickSuggestion(const QString& text) {
    return [text](SpellingDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("suggestions"));
        const auto items = list->findItems(text, Qt::MatchExactly);
        // ASSERT_EQ returns from the lambda only. The dialog then stays open on the same word, and
        // the next tick answers it with the following step or cancels it.
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        // What the view reports for a double click (synthetic double clicks do not reach an
        // offscreen item view reliably).
        list->setCurrentItem(items.front());
        // Signals are public member functions in Qt, so the test can emit the list's own. The item
        // is made current first, as a real double click would, in case the receiver looks at the
        // current item.
        Q_EMIT list->itemDoubleClicked(items.front());
    };
}

// Keeps the texts alone, so that a whole sequence of messages can be compared in one go. The tests
// that care about the style check it separately.
QStringList texts(const std::vector<test::ShownMessage>& messages) {
    QStringList result;
    for (const auto& message : messages) {
        result << message.text;
    }
    return result;
}

// Each test gets fresh members: a fake platform that supplies the locale and records messages and
// clipboard, a real Enchant service and an empty list. Within a test the messages pile up over
// several runs, so a test that counts them clears them in between or checks them before the next
// run.
class SpellWindowTest : public ::testing::Test {
protected:
    SpellWindowTest() {
        // The context holds a plain pointer, so it has to be set before a window is made, and
        // whatever it points to must outlive the window's use of it. The Greek locale is the
        // default here; tests wanting another one set it before they call window().
        context.platform = &platform;
        platform.localeName = QStringLiteral("el_GR.UTF-8");
    }

    // Makes a new window per call, as the preselected language depends on the locale at that
    // moment. The caller owns it and must drop it before the fixture's main window, its parent,
    // goes.
    std::unique_ptr<SpellLanguageWindow> window() {
        return std::make_unique<SpellLanguageWindow>(&mainWindow, context, service, &text2);
    }
    // An ASSERT cannot be used in a function that returns a value, so a missing child is reported
    // here with its name and null is handed back to the caller.
    template <typename T> static T* child(QWidget* parent, const char* name) {
        T* found = parent->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Runs the check in the entry named `language` ("" for none) over `list` (LF lines).
    std::vector<Seen> run(const QString& list, const QString& language, std::deque<Step> steps) {
        // The list is set before the window is made and the answers are started last, just before
        // the blocking call. An entry name that the combo box lacks gives -1 from findText, the
        // same as choosing nothing. Steps left over are not reported here: a test that needs each
        // one used checks the size of the result.
        text2.setPlainText(list);
        auto w = window();
        auto* combo = child<QComboBox>(w.get(), "Combo1");
        combo->setCurrentIndex(language.isEmpty() ? -1 : combo->findText(language));
        Answers answers(std::move(steps));
        w->runSpellCheck(&text2);
        EXPECT_FALSE(answers.unexpected) << "a spelling dialog was left without an answer";
        return answers.seen;
    }

    FakePlatform platform;
    AppContext context;
    spell::EnchantService service;
    QWidget mainWindow;
    // Declared after its parent on purpose: members are destroyed in reverse order, so the list
    // takes itself off the main window first. The other way round, the parent would try to delete
    // a member that was never allocated on its own.
    LineListEdit text2{&mainWindow};
};

TEST_F(SpellWindowTest, LanguageWindowLooksAsDesigned) {
    auto w = window();
    EXPECT_EQ(w->objectName(), QStringLiteral("wWord"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("[Settings] -- Spell Check"));
    // A twip is 1/1440 inch. At 96 dpi the window's 5520 by 2925 twips become 368 by 195 pixels.
    // The horizontal and vertical resolutions are applied separately, as they may differ.
    const auto px = [&](int twips, int dpi) { return qRound(twips * dpi / 1440.0); };
    EXPECT_EQ(w->size(), QSize(px(5520, w->logicalDpiX()), px(2925, w->logicalDpiY())));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::white));

    // The expected look of one label, with its rectangle in twips so that the table holds at
    // whatever resolution the test runs.
    struct Label {
        const char* name;
        QString text;
        QColor fore;
        QColor back;
        QRect twips;
    };
    const Label labels[] = {
        {"Label11_0",
         QStringLiteral("Plz.. Choose the [Spelling Dictionary] that will be used...."), Qt::black,
         Qt::white, QRect(0, 120, 5535, 255)},
        // The preselected Greek's package.
        {"Label11_1", kWarning + QStringLiteral("If not: sudo apt install hunspell-el"),
         QColor(192, 0, 0), Qt::white, QRect(0, 600, 5535, 735)},
        {"Label3", QStringLiteral("okz... let go!"), QColor(0, 0, 192), QColor(192, 192, 255),
         QRect(2040, 1200, 1455, 255)},
        {"Label1", QStringLiteral("Go!"), QColor(0, 0, 192), QColor(192, 192, 255),
         QRect(240, 2520, 735, 255)},
        {"Label2", QStringLiteral("Back"), QColor(0, 0, 192), QColor(192, 192, 255),
         QRect(4560, 2520, 735, 255)},
    };
    for (const Label& l : labels) {
        auto* label = child<QLabel>(w.get(), l.name);
        // child() has already reported a missing label; this stops the test before the null
        // pointer is used.
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), l.text) << l.name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), l.fore) << l.name;
        EXPECT_EQ(label->palette().color(QPalette::Window), l.back) << l.name;
        EXPECT_TRUE(label->font().bold()) << l.name;
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter) << l.name;
        // Position and size are rounded one by one, not the right and bottom edges. At 96 dpi
        // Label11_0 is expected at 0, 8 with a size of 369 by 17.
        const QRect expected(px(l.twips.x(), w->logicalDpiX()), px(l.twips.y(), w->logicalDpiY()),
                             px(l.twips.width(), w->logicalDpiX()),
                             px(l.twips.height(), w->logicalDpiY()));
        EXPECT_EQ(label->geometry(), expected) << l.name;
    }
    EXPECT_TRUE(child<QLabel>(w.get(), "Label11_1")->wordWrap());
    // isHidden and not isVisible, because the window has not been shown yet: each child is
    // invisible at this point, but only one hidden explicitly answers true here.
    EXPECT_TRUE(child<QLabel>(w.get(), "Label3")->isHidden());

    auto* combo = child<QComboBox>(w.get(), "Combo1");
    EXPECT_FALSE(combo->isEditable());
    ASSERT_EQ(combo->count(), 205);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Afrikaans"));
    EXPECT_EQ(combo->itemData(0).toInt(), 1078);
    EXPECT_EQ(combo->itemText(204), QStringLiteral("Zulu"));
    // If the name were missing, findText would give -1 and the data would read as 0, so this also
    // fails for a lost entry.
    EXPECT_EQ(combo->itemData(combo->findText(QStringLiteral("Kyrgyz"))).toInt(), 1088);
    EXPECT_EQ(combo->itemData(combo->findText(QStringLiteral("NoProofing"))).toInt(), 1024);
}

// How to get the dictionary of the language selected, as the selection changes.
TEST_F(SpellWindowTest, TheWarningSaysHowToGetTheSelectedDictionary) {
    platform.localeName = QStringLiteral("en_US.UTF-8"); // nothing preselected
    auto w = window();
    w->show();
    auto* warning = child<QLabel>(w.get(), "Label11_1");
    auto* combo = child<QComboBox>(w.get(), "Combo1");
    EXPECT_EQ(warning->text(),
              kWarning + QStringLiteral("If not, for Greek: sudo apt install hunspell-el"));
    // The kinds of advice: a package named after the language alone, one named with a region
    // (en-gb, de-de), a language without a Debian package, and an entry that is no language at
    // all.
    const std::pair<const char*, QString> cases[] = {
        {"French", kWarning + QStringLiteral("If not: sudo apt install hunspell-fr")},
        {"EnglishUK", kWarning + QStringLiteral("If not: sudo apt install hunspell-en-gb")},
        {"German", kWarning + QStringLiteral("If not: sudo apt install hunspell-de-de")},
        {"Japanese",
         kWarning +
             QStringLiteral("Debian has none: its Hunspell files go in /usr/share/hunspell")},
        {"NoProofing", QStringLiteral("Warning! NoProofing has no dictionary: spell checking is "
                                      "off for this choice.")},
    };
    // Only the first entry is typed. Qt joins keys that follow each other quickly into one search,
    // so a second name typed right after "French" could be taken as more of the same word.
    bool typed = false;
    for (const auto& [entry, text] : cases) {
        if (!typed) {
            // Chosen with the keyboard, as a user would: the list takes the typed name.
            combo->setFocus();
            QTest::keyClicks(combo, QString::fromLatin1(entry));
            typed = true;
        } else {
            combo->setCurrentIndex(combo->findText(QString::fromLatin1(entry)));
        }
        // Makes sure that the selection itself took, so that a wrong warning below is not just the
        // text for another entry.
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(entry));
        EXPECT_EQ(warning->text(), text) << entry;
    }
}

TEST_F(SpellWindowTest, StaysReadableUnderADarkTheme) {
    // Made before the window and so destroyed after it: the window is built, shown and closed
    // under the dark theme.
    const test::DarkTheme dark;
    auto w = window();
    w->show();
    EXPECT_EQ(test::unreadableText(*w), QStringList{});
    // "Go!" swaps the labels and the texts, so the window's second state is checked as well.
    // Comparing with an empty list makes a failure print what was found.
    QTest::mouseClick(child<QLabel>(w.get(), "Label1"), Qt::LeftButton);
    EXPECT_EQ(test::unreadableText(*w), QStringList{});
}

TEST_F(SpellWindowTest, PreselectsTheUsersLanguage) {
    struct Case {
        const char* locale;
        const char* entry; // "" for nothing selected
        int value;
    };
    // The region need not match an entry: de_CH selects plain German (1031) and pt_BR selects
    // Portuguese (2070). The en_US, ar_SA and zh_CN locales select nothing, even though they name
    // a language.
    const Case cases[] = {
        {"el_GR.UTF-8", "Greek", 1032},
        {"de_CH.UTF-8", "German", 1031},
        {"pt_BR.UTF-8", "Portuguese", 2070},
        {"en_US.UTF-8", "", 0},
        {"ar_SA.UTF-8", "", 0},
        {"zh_CN.UTF-8", "", 0},
        {"C", "", 0},
    };
    for (const Case& c : cases) {
        platform.localeName = QString::fromLatin1(c.locale);
        auto w = window();
        auto* combo = child<QComboBox>(w.get(), "Combo1");
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.entry)) << c.locale;
        // With nothing selected the current text is empty as well, so the text check above would
        // also accept an entry with an empty name. The index of -1 rules that out.
        if (c.value != 0) {
            EXPECT_EQ(combo->currentData().toInt(), c.value) << c.locale;
        } else {
            EXPECT_EQ(combo->currentIndex(), -1) << c.locale;
        }
    }
}

TEST_F(SpellWindowTest, FindsEntriesByTheirWholeText) {
    auto w = window();
    auto* combo = child<QComboBox>(w.get(), "Combo1");
    // The match ignores case but needs the whole text: "greek" finds "Greek" at index 85, while
    // its beginning "Gree" finds nothing and gives -1.
    EXPECT_EQ(SpellLanguageWindow::FindTextInComboAPI(combo, QStringLiteral("greek")), 85);
    EXPECT_EQ(SpellLanguageWindow::FindTextInComboAPI(combo, QStringLiteral("Gree")), -1);
    // Several numbers can share a name: 0x0807 is 2055, yet it gives "German", the entry whose own
    // value in the combo box is 1031.
    EXPECT_EQ(SpellLanguageWindow::GetLanguage(0x0807), QStringLiteral("German"));
    EXPECT_EQ(SpellLanguageWindow::GetLanguage(0x0401), QStringLiteral("Araabic"));
}

TEST_F(SpellWindowTest, GoShowsTheKeyboardReminder) {
    // The second case has nothing selected. The reminder still appears, with nothing between its
    // angle brackets.
    const std::pair<const char*, const char*> cases[] = {{"el_GR.UTF-8", "Greek"},
                                                         {"en_US.UTF-8", ""}};
    for (const auto& [locale, entry] : cases) {
        platform.localeName = QString::fromLatin1(locale);
        auto w = window();
        w->show();
        auto* go = child<QLabel>(w.get(), "Label1");
        // Hovered, then clicked: back to its rest colours under the pointer.
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), go->mapToGlobal(QPointF(3, 3)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the move before it returns, so the hover colours can be checked on
        // the next line without running the event loop.
        QApplication::sendEvent(go, &move);
        EXPECT_EQ(go->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        QTest::mouseClick(go, Qt::LeftButton);
        EXPECT_EQ(go->palette().color(QPalette::WindowText), QColor(0, 0, 192));
        EXPECT_EQ(go->palette().color(QPalette::Window), QColor(192, 192, 255));

        const QString chosen = QString::fromLatin1(entry);
        auto* reminder = child<QLabel>(w.get(), "Label11_1");
        EXPECT_EQ(reminder->text(),
                  QStringLiteral("Please... Make sure that ur keyboard language switched to <%1>")
                      .arg(chosen));
        // The label is lower than before: at 96 dpi 33 pixels instead of the 49 it had for the
        // warning.
        EXPECT_EQ(reminder->height(), qRound(495 * w->logicalDpiY() / 1440.0));
        EXPECT_TRUE(child<QLabel>(w.get(), "Label11_0")->isHidden());
        EXPECT_TRUE(child<QComboBox>(w.get(), "Combo1")->isHidden());
        EXPECT_TRUE(child<QLabel>(w.get(), "Label3")->isVisible());
        EXPECT_EQ(w->height(), qRound(2100 * w->logicalDpiY() / 1440.0));
        // "Go!" is not hidden but cut off: it stays at 2520 twips while the window shrinks to
        // 2100, which at 96 dpi is 168 against 140 pixels.
        EXPECT_GT(go->y(), w->height()); // out of view
    }
}

TEST_F(SpellWindowTest, HoverColoursFollowThePointer) {
    auto w = window();
    w->show();
    // Sends a move with no button held straight to the target widget. No enter or leave event goes
    // with it, so the colours have to follow from the moves alone.
    auto moveTo = [](QWidget* target, QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    };
    auto* go = child<QLabel>(w.get(), "Label1");
    auto* back = child<QLabel>(w.get(), "Label2");
    moveTo(go, QPointF(2, 2));
    moveTo(back, QPointF(2, 2));
    // Both labels are lit at once: a move over "Back" does not put out "Go!". Their rest colours
    // return with the move over the window's own background below.
    for (QLabel* label : {go, back}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 0, 255));
    }
    // The window's bare background, below the combo box and above the buttons.
    moveTo(w.get(), QPointF(5, go->y() - 3));
    for (QLabel* label : {go, back}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    }
}

TEST_F(SpellWindowTest, BackClosesTheWindow) {
    auto w = window();
    w->show();
    QTest::mouseClick(child<QLabel>(w.get(), "Label2"), Qt::LeftButton);
    // This is the check that shows the click worked: a QDialog's result starts at 0, which is
    // Rejected, before anything is clicked.
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

// A system without any dictionary: nothing is available, and opening one gives null.
class NoSpeller : public spell::SpellService {
public:
    bool available() override { return false; }
    std::unique_ptr<spell::Dictionary> open(const std::string&) override { return nullptr; }
};

// Two checks in a fixed order: an empty list is reported first, even when there is no speller
// either, and only then the missing dictionaries. Both come before the language window opens.
TEST_F(SpellWindowTest, SpellCheckNeedsTextAndASpeller) {
    struct Case {
        const char* list;
        const char* message;
    };
    const char* const noDictionary =
        "No spelling dictionary is installed on this system.\r\n\r\n"
        "Install one for the language of the names, for Greek with:\r\n"
        "sudo apt install hunspell-el\r\nthen start the spell check again.";
    // Spaces alone count as an empty list. A tab between spaces or a bare line break does not, so
    // those lists get as far as the check for a speller.
    const Case cases[] = {
        {"", "Nothing to do!"},
        {"     ", "Nothing to do!"},
        // Line breaks and tabs are something to check.
        {"\n\n", noDictionary},
        {" \t ", noDictionary},
        {"name", noDictionary},
    };
    NoSpeller noSpeller;
    for (const Case& c : cases) {
        platform.messages.clear();
        text2.setPlainText(QString::fromLatin1(c.list));
        // No spelling dialog is expected. The object is here so that a language window opened by
        // mistake is counted and answered, and does not block the test.
        Answers answers({});
        spellCheckClicked(&mainWindow, &text2, context, noSpeller);
        ASSERT_EQ(platform.messages.size(), 1u) << c.list;
        EXPECT_EQ(platform.messages[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Exclamation);
        EXPECT_EQ(answers.languageWindows, 0) << "the language window must not open";
        EXPECT_EQ(text2.toPlainText(), QString::fromLatin1(c.list));
    }
}

TEST_F(SpellWindowTest, TheButtonRunsTheWholeCheck) {
    text2.setPlainText(QStringLiteral("καλημερα\nκόσμε\n"));
    // One step is enough, as κόσμε is spelled correctly and does not come up. The suggestion is
    // found by its text, so its place in the dictionary's order does not matter.
    Answers answers({doubleClickSuggestion(QStringLiteral("καλημέρα"))});
    // Called without a speller, so this run uses the command's own and not the fixture's service.
    spellCheckClicked(&mainWindow, &text2, context);
    EXPECT_EQ(answers.languageWindows, 1);
    EXPECT_FALSE(answers.unexpected);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].word, QStringLiteral("καλημερα"));
    EXPECT_EQ(answers.seen[0].line, QStringLiteral("καλημερα"));
    // The field starts with the first suggestion. value(0) gives an empty string for an empty
    // list, where indexing would stop the program.
    EXPECT_EQ(answers.seen[0].changeTo, answers.seen[0].suggestions.value(0));
    EXPECT_TRUE(answers.seen[0].suggestions.contains(QStringLiteral("καλημέρα")));
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("καλημέρα\nκόσμε\n"));
    EXPECT_EQ(texts(platform.messages), QStringList{kComplete});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SpellWindowTest, LinesTravelAsOneAndComeBack) {
    // A known text put there beforehand, so that the clipboard check below can tell that the run
    // wrote to it.
    platform.clipboard = QStringLiteral("the user's own clipboard");
    run(QStringLiteral("a\nb\nc\n"), QStringLiteral("EnglishUS"), {});
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(text2.lineCount(), 4); // three lines and the empty one after
    // Each line break becomes a space and a backslash, and the lines are joined to one: a, b and
    // c, each with its break, give the text "a \b \c \". The break after c has a marker too, which
    // is how the empty last line comes back.
    EXPECT_EQ(platform.clipboard, QStringLiteral("a \\b \\c \\"));
    EXPECT_EQ(texts(platform.messages), QStringList{kComplete});

    // A list without a final line break, and one of only line breaks.
    run(QStringLiteral("a\nb"), QStringLiteral("EnglishUS"), {});
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("a\nb"));
    run(QStringLiteral("\n\n"), QStringLiteral("EnglishUS"), {});
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("\n\n"));
}

// The first name holds a space and a backslash, the very pair that stands for a line break on the
// way through the clipboard. It must come back as part of the name, while "teh" on the next line
// is still corrected.
TEST_F(SpellWindowTest, ANameHoldingTheMarkerStaysOneLine) {
    run(QStringLiteral("one \\name\nteh next\n"), QStringLiteral("EnglishUS"),
        {click("changeButton")});
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("one \\name\nthe next\n"));
}

TEST_F(SpellWindowTest, ChangeAllReachesLaterLines) {
    // Two lines hold "teh" but there is one step, so the second must be replaced without a
    // question. The dialog shows the word's own line and not the joined text.
    const std::vector<Seen> seen = run(QStringLiteral("teh cat\nfine\nteh dog\n"),
                                       QStringLiteral("EnglishUS"), {click("changeAllButton")});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line, QStringLiteral("teh cat"));
    EXPECT_EQ(seen[0].changeTo, QStringLiteral("the"));
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("the cat\nfine\nthe dog\n"));
}

TEST_F(SpellWindowTest, IgnoreAddAndTypedChanges) {
    // Step by step: "helo" is ignored for the whole run, so line two goes straight to "xqzpt";
    // "teh" is ignored once and therefore comes up again in line three, where the typed "then"
    // replaces it. That makes four questions for five unknown words.
    const std::vector<Seen> seen =
        run(QStringLiteral("helo teh\nhelo xqzpt\nteh\n"), QStringLiteral("EnglishUS"),
            {click("ignoreAllButton"), click("ignoreButton"), click("addButton"),
             changeTo(QStringLiteral("then"))});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].word, QStringLiteral("teh"));
    EXPECT_EQ(seen[2].word, QStringLiteral("xqzpt"));
    EXPECT_EQ(seen[2].line, QStringLiteral("helo xqzpt"));
    EXPECT_EQ(seen[3].word, QStringLiteral("teh"));
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("helo teh\nhelo xqzpt\nthen\n"));
    // The added word is known to the next run.
    run(QStringLiteral("xqzpt\n"), QStringLiteral("EnglishUS"), {});
    // The last message is looked at, since the first run has left one as well. With no steps
    // given, a question about the added word would fail inside run().
    EXPECT_EQ(platform.messages.back().text, kComplete);
}

TEST_F(SpellWindowTest, CancelKeepsTheListAndCloseKeepsTheChanges) {
    // The same button is pressed in this run and the next. Here a change was made before it, so
    // the change stays in the list; in the next run nothing was changed and the list is as it was.
    run(QStringLiteral("teh cat\nhelo\n"), QStringLiteral("EnglishUS"),
        {changeTo(QStringLiteral("the")), click("cancelButton")});
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("the cat\nhelo\n"));
    EXPECT_TRUE(platform.messages.empty()); // not complete

    const std::vector<Seen> seen = run(QStringLiteral("teh cat\nhelo\n"),
                                       QStringLiteral("EnglishUS"), {click("cancelButton")});
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("teh cat\nhelo\n"));
    EXPECT_TRUE(platform.messages.empty());

    // Escape after a change is Close, not Cancel.
    run(QStringLiteral("teh cat\nhelo\n"), QStringLiteral("EnglishUS"),
        {click("changeButton"), [](SpellingDialog& dialog) {
             // Checked inside the step, while the dialog is open: the button keeps its object
             // name, but its text has become "Close" after the change.
             EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(),
                       QStringLiteral("Close"));
             QTest::keyClick(&dialog, Qt::Key_Escape);
         }});
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("the cat\nhelo\n"));
}

TEST_F(SpellWindowTest, GreekCapitalsAreCheckedAsGreekWritesThem) {
    // Capitals are written without accents, so ΚΑΛΗΜΕΡΑ must pass although the dictionary word is
    // καλημέρα, and ΦΙΛΟΣ although the small letters end in ς. Only ΚΑΛΙΜΕΡΑ, with Ι for Η, comes
    // up, and its correction is offered in unaccented capitals too.
    const std::vector<Seen> seen = run(QStringLiteral("ΚΑΛΗΜΕΡΑ ΚΟΣΜΕ\nΚΑΛΙΜΕΡΑ ΦΙΛΟΣ\n"),
                                       QStringLiteral("Greek"), {click("changeButton")});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].word, QStringLiteral("ΚΑΛΙΜΕΡΑ"));
    EXPECT_EQ(seen[0].line, QStringLiteral("ΚΑΛΙΜΕΡΑ ΦΙΛΟΣ"));
    EXPECT_EQ(seen[0].changeTo, QStringLiteral("ΚΑΛΗΜΕΡΑ"));
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("ΚΑΛΗΜΕΡΑ ΚΟΣΜΕ\nΚΑΛΗΜΕΡΑ ΦΙΛΟΣ\n"));
}

TEST_F(SpellWindowTest, AMissingDictionaryIsNamedWithItsPackage) {
    // A language Debian has a package for, whose dictionary this machine lacks: the first of
    // these not installed (a machine may well have French).
    struct Packaged {
        // The entry is the combo box's text, the tag names both the dictionary file and the
        // language in the message, and the package is what the message tells the user to install.
        const char* entry;
        const char* tag;
        const char* package;
    };
    std::optional<Packaged> missing;
    for (const Packaged& p :
         {Packaged{"French", "fr_FR", "hunspell-fr"}, Packaged{"Italian", "it_IT", "hunspell-it"},
          Packaged{"Dutch", "nl_NL", "hunspell-nl"},
          Packaged{"Hungarian", "hu_HU", "hunspell-hu"}}) {
        // French, for example, counts as installed when /usr/share/hunspell/fr_FR.dic exists.
        if (!std::filesystem::exists(std::string("/usr/share/hunspell/") + p.tag + ".dic")) {
            missing = p;
            break;
        }
    }
    ASSERT_TRUE(missing) << "French, Italian, Dutch and Hungarian are all installed";
    // Languages without a dictionary here, and the two entries without a language.
    const std::pair<const char*, QString> cases[] = {
        {missing->entry,
         QStringLiteral("There is no dictionary for %1 (%2) on this system.\r\n\r\nInstall it "
                        "with its package, %3:\r\nsudo apt install %3\r\nthen start the spell "
                        "check again.")
             .arg(QString::fromLatin1(missing->entry), QString::fromLatin1(missing->tag),
                  QString::fromLatin1(missing->package))},
        {"Japanese", QStringLiteral("There is no dictionary for Japanese (ja_JP) on this system, "
                                    "and Debian has no package with one.\r\n\r\nIts Hunspell "
                                    "files, ja_JP.dic and ja_JP.aff, are used when put "
                                    "in\r\n/usr/share/hunspell")},
        {"NoProofing", QStringLiteral("NoProofing has no dictionary: spell checking is off for "
                                      "this choice.\r\n\r\nChoose a language in the list to "
                                      "check the names.")},
        {"LanguageNone", QStringLiteral("LanguageNone has no dictionary: spell checking is off "
                                        "for this choice.\r\n\r\nChoose a language in the list "
                                        "to check the names.")},
    };
    for (const auto& [language, message] : cases) {
        platform.messages.clear();
        // "teh" is given no step, so a dialog opened with some other dictionary would be cancelled
        // and fail the test inside run().
        run(QStringLiteral("teh\n"), QString::fromLatin1(language), {});
        EXPECT_EQ(texts(platform.messages), QStringList{message}) << language;
        ASSERT_FALSE(platform.messages.empty()) << language;
        EXPECT_EQ(platform.messages[0].style, MessageStyle::Exclamation);
        EXPECT_EQ(text2.toPlainText(), QStringLiteral("teh\n"));
    }
}

TEST_F(SpellWindowTest, WithNothingSelectedTheTitleNamesTheUsersLanguage) {
    platform.localeName = QStringLiteral("en_US.UTF-8");
    QString title;
    const std::vector<Seen> seen =
        run(QStringLiteral("teh\n"), QString(), {[&](SpellingDialog& dialog) {
                // The title has to be read while the dialog is open. The reference to the local
                // string is good because run() returns only after the steps are done.
                title = dialog.windowTitle();
                dialog.findChild<QPushButton*>(QStringLiteral("changeButton"))->click();
            }});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(title, QStringLiteral("Spelling: EnglishUS (en_US)"));
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("the\n"));

    // A language chosen in the list, and one the speller serves with another region's
    // dictionary: the title says which.
    const std::pair<const char*, const char*> chosen[] = {
        {"EnglishUS", "Spelling: EnglishUS (en_US)"},
        {"EnglishNewZealand", "Spelling: EnglishNewZealand (en_NZ), en dictionary"},
    };
    for (const auto& [entry, expected] : chosen) {
        // Without this, a run that opened no dialog could pass on the title left by the one
        // before.
        title.clear();
        run(QStringLiteral("teh\n"), QString::fromLatin1(entry), {[&](SpellingDialog& dialog) {
                title = dialog.windowTitle();
                dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            }});
        EXPECT_EQ(title, QString::fromLatin1(expected));
    }

    // A system language ICU does not know: nothing to check in.
    platform.localeName = QStringLiteral("C");
    // The runs above leave a message when they complete, and the comparison below expects this
    // run's alone.
    platform.messages.clear();
    run(QStringLiteral("teh\n"), QString(), {});
    EXPECT_EQ(texts(platform.messages),
              QStringList{QStringLiteral(
                  "No language is chosen, and the system's language has no dictionary: spell "
                  "checking is off for this choice.\r\n\r\nChoose a language in the list to "
                  "check the names.")});
}

// A clipboard that keeps nothing (no display, another program holding it).
class DeafClipboard : public FakePlatform {
public:
    // What is written gets lost, so reading the clipboard back cannot give the run's own text.
    void setClipboardText(const QString&) override {}
};

// A speller that fails on chosen words: "teh" is misspelled with "the" as its suggestion, "boom"
// throws the speller's own error, "huge" a standard library one, and other words are correct. It
// opens the same kind of dictionary for whatever language is asked.
class ThrowingService : public spell::SpellService {
    class Broken : public spell::Dictionary {
    public:
        bool check(std::u16string_view word) override {
            if (word == u"boom") {
                throw spell::SpellError("speller died");
            }
            if (word == u"huge") { // not the speller's own kind of failure
                throw std::length_error("text too long to encode");
            }
            return word != u"teh";
        }
        std::vector<std::u16string> suggest(std::u16string_view) override { return {u"the"}; }
        void addToPersonal(std::u16string_view) override {}
    };

public:
    bool available() override { return true; }
    std::unique_ptr<spell::Dictionary> open(const std::string&) override {
        return std::make_unique<Broken>();
    }
};

TEST_F(SpellWindowTest, ABrokenClipboardOrSpellerIsAFailure) {
    DeafClipboard deaf;
    deaf.localeName = QStringLiteral("en_US.UTF-8");
    // The replacement is local to this test, so the context is pointed back at the fixture's
    // platform before the next window is made. The messages of the two parts thus end up in
    // separate lists.
    context.platform = &deaf;
    run(QStringLiteral("teh\n"), QStringLiteral("EnglishUS"), {});
    EXPECT_EQ(texts(deaf.messages), QStringList{kClipboardFailed});
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("teh\n"));

    context.platform = &platform;
    ThrowingService throwing;
    // "teh" is changed first, and the error comes when the check moves on to "boom". The list must
    // then keep its old text, without the change already made in the dialog.
    text2.setPlainText(QStringLiteral("teh boom\n"));
    SpellLanguageWindow w(&mainWindow, context, throwing, &text2);
    {
        // The block ends the answers, and with them their timer, before the loop below starts its
        // own. Two timers at work would both answer the same dialogs.
        Answers answers({click("changeButton")});
        w.runSpellCheck(&text2);
    }
    EXPECT_EQ(texts(platform.messages),
              QStringList{QStringLiteral(
                  "The speller failed: speller died\r\n\r\nThe list is left as it was.")});
    EXPECT_EQ(text2.toPlainText(), QStringLiteral("teh boom\n"));

    // Any other error in a step of the dialog, or before it, is reported the same way.
    for (const QString& list : {QStringLiteral("teh huge\n"), QStringLiteral("huge\n")}) {
        SCOPED_TRACE(list.toStdString());
        platform.messages.clear();
        text2.setPlainText(list);
        Answers more({click("changeButton")});
        w.runSpellCheck(&text2);
        EXPECT_EQ(texts(platform.messages),
                  QStringList{QStringLiteral("The speller failed: text too long to "
                                             "encode\r\n\r\nThe list is left as it was.")});
        EXPECT_EQ(text2.toPlainText(), list);
    }
}

} // namespace
} // namespace l2h::ui
