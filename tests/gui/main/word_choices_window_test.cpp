// The converted list's uncertain words in the main window: its context menu on a waved word
// (by the pointer, Shift+F10 or the Menu key's event) starts with the word's other spellings
// before the window's own items, a click on the word offers them too, and one picked is one
// step of the list's undo. Then the same after the window's own Correct Greek Spelling, with
// the installed Greek dictionary.
#define QTEST_QPA_MOUSE_HANDLING // the pointer through the window, as the platform's
#include "tests/gui/main/main_window_fixture.h"

#include "core/spell/greek_index_store.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRadioButton>
#include <QStyleHints>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

namespace l2h::test {
namespace {

using Kind = ui::LineListEdit::WordMarkKind;
using Mark = ui::LineListEdit::WordMark;

QMenu* shownMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QStringList names(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions()) {
        out << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    }
    return out;
}

// Points an environment variable elsewhere for as long as it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class WordChoicesWindowTest : public MainWindowTest {
public:
    WordChoicesWindowTest() : m_doubleClick(QApplication::doubleClickInterval()) {
        // The click's menu waits this long for a second click.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(150);
    }
    ~WordChoicesWindowTest() override {
        if (QMenu* menu = shownMenu()) {
            menu->close();
        }
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_doubleClick);
    }

    ui::LineListEdit* converted() const { return control<ui::LineListEdit>("Text2"); }

    // The window with one name, its converted line then respelled and marked by hand as
    // Correct Greek Spelling leaves it: "ή" uncertain (η and οι as likely), the table's "ι".
    void showSpelled() {
        dir.write("kai i nyxta mou.mp3");
        show();
        loadFromPicture(dir.path());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        converted()->replaceAllText(q(u"και ή νύχτα μου\n"));
        converted()->setWordMarks({spelledMark()});
        converted()->setFocus();
    }
    static Mark spelledMark() {
        return {0, 4, 1, Kind::Ambiguous, q(u"η\nοι"), {q(u"η"), q(u"οι")}, q(u"ι")};
    }

    QPoint middleOf(int line, int column) const {
        const int y = converted()->lineRect(line).center().y();
        int first = -1;
        int last = -1;
        for (int x = 0; x < converted()->viewport()->width(); ++x) {
            const std::optional<Mark> mark = converted()->wordMarkAt(QPoint(x, y));
            if (mark && mark->line == line && mark->column == column) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_GE(first, 0) << "no mark at " << line << ", " << column;
        return {(first + last) / 2, y};
    }

    void pick(QMenu* menu, int index) {
        QAction* action = menu->actions().at(index);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(action).center());
    }

    int m_doubleClick;
};

TEST_F(WordChoicesWindowTest, TheConvertedListsMenuOnAWavedWordStartsWithItsWords) {
    showSpelled();
    ui::LineListEdit* list = converted();
    const auto keyboardEvent = [list] {
        // What Qt sends for the Menu key: at the cursor, in the widget's own coordinates.
        const QRect cursor =
            static_cast<QWidget*>(list)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, cursor.center(),
                                list->mapToGlobal(cursor.center()));
        QApplication::sendEvent(list, &event);
    };
    const struct {
        const char* name;
        std::function<void()> ask;
    } cases[] = {
        {"a right click on the word",
         [&] {
             const QPoint at = middleOf(0, 4);
             QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                     list->viewport()->mapToGlobal(at));
             QApplication::sendEvent(list->viewport(), &event);
         }},
        {"Shift+F10 with the cursor in the word",
         [&] {
             list->setCursorPosition({0, 5});
             QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
         }},
        {"the Menu key's event with the cursor in the word",
         [&] {
             list->setCursorPosition({0, 4});
             keyboardEvent();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.ask();
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr);
        const QStringList shown = names(menu);
        ASSERT_GE(shown.size(), 11);
        EXPECT_EQ(shown.mid(0, 10),
                  (QStringList{
                      QStringLiteral("SpellingAlternative"), QStringLiteral("SpellingAlternative"),
                      QStringLiteral("-"), QStringLiteral("SpellingReplaced"), QStringLiteral("-"),
                      QStringLiteral("UndoLastRename"), QStringLiteral("CorrectGreekSpelling"),
                      QStringLiteral("ReadableLatin"), QStringLiteral("RepairGarbledGreek"),
                      QStringLiteral("-")}));
        EXPECT_EQ(shown.at(10), QStringLiteral("edit-undo"));
        EXPECT_EQ(menu->actions().at(1)->text(), q(u"οι"));
        // The menu opens at the word, in the list.
        const QRect word(list->viewport()->mapToGlobal(list->lineRect(0).topLeft()),
                         list->lineRect(0).size());
        EXPECT_LE(std::abs(menu->geometry().top() - word.center().y()), word.height());
        menu->close();
        QApplication::processEvents();
    }
    // Away from the marks the menu is as it was.
    list->setCursorPosition({0, 12});
    keyboardEvent();
    ASSERT_NE(shownMenu(), nullptr);
    EXPECT_EQ(names(shownMenu()).value(0), QStringLiteral("UndoLastRename"));
    shownMenu()->close();
    QApplication::processEvents();

    // The second alternative picked: the word and its mark change, and one Ctrl+Z gives both
    // back.
    list->setCursorPosition({0, 4});
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(shownMenu(), nullptr);
    pick(shownMenu(), 1);
    EXPECT_EQ(list->lineText(0), q(u"και οι νύχτα μου"));
    ASSERT_EQ(list->wordMarks().size(), 1U);
    const Mark chosen = list->wordMarks()[0];
    EXPECT_EQ(chosen.kind, Kind::Changed);
    EXPECT_EQ(chosen.length, 2);
    EXPECT_EQ(chosen.toolTip, q(u"ή"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(list->lineText(0), q(u"και ή νύχτα μου"));
    ASSERT_EQ(list->wordMarks().size(), 1U);
    EXPECT_EQ(list->wordMarks()[0].kind, Kind::Ambiguous);
    EXPECT_EQ(list->wordMarks()[0].alternatives, spelledMark().alternatives);
}

TEST_F(WordChoicesWindowTest, AClickOnAWavedWordOffersItsWordsInTheWindow) {
    showSpelled();
    ui::LineListEdit* list = converted();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, middleOf(0, 4));
    ASSERT_TRUE(QTest::qWaitFor([] { return shownMenu() != nullptr; }, 3000));
    QMenu* menu = shownMenu();
    EXPECT_EQ(menu->objectName(), QStringLiteral("SpellingAlternatives"));
    EXPECT_EQ(names(menu), (QStringList{QStringLiteral("SpellingAlternative"),
                                        QStringLiteral("SpellingAlternative"), QStringLiteral("-"),
                                        QStringLiteral("SpellingReplaced")}));
    pick(menu, 3); // the table's own word
    EXPECT_EQ(list->lineText(0), q(u"και ι νύχτα μου"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(list->lineText(0), q(u"και ή νύχτα μου"));
}

// Fails where the dictionary must be had (as root, which CI is, or with CI set); elsewhere
// skips, saying so.
bool haveGreekDictionary() {
    if (spell::findGreekDictionary()) {
        return true;
    }
    const char* ci = std::getenv("CI");
    if (::geteuid() == 0 || (ci != nullptr && *ci != 0)) {
        ADD_FAILURE() << "no el_GR dictionary (hunspell-el, in debian-packages.txt)";
        return false;
    }
    std::fprintf(stderr, "\n*** NOT RUN: no el_GR dictionary (install hunspell-el) ***\n\n");
    return false;
}

// "pote" is πότε or ποτέ: nothing in its letters tells them apart.
TEST_F(WordChoicesWindowTest, AfterCorrectGreekSpellingAnUncertainWordOffersTheOthers) {
    const TempDir cache;
    const ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
    if (!haveGreekDictionary()) {
        GTEST_SKIP() << "SKIPPED: no el_GR dictionary";
    }
    dir.write("pote.mp3");
    show();
    loadFromPicture(dir.path());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    control<QRadioButton>("Option1_2")->click(); // lower case: the accents show
    ui::LineListEdit* list = converted();
    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    const QString spelled = list->lineText(0);
    ASSERT_EQ(list->wordMarks().size(), 1U) << spelled.toStdString();
    const Mark mark = list->wordMarks()[0];
    ASSERT_EQ(mark.kind, Kind::Ambiguous);
    ASSERT_FALSE(mark.alternatives.isEmpty());
    EXPECT_FALSE(mark.alternatives.contains(spelled)) << "the word there is not offered";
    EXPECT_EQ(mark.replaced, q(u"ποτε"));

    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      middleOf(mark.line, mark.column));
    ASSERT_TRUE(QTest::qWaitFor([] { return shownMenu() != nullptr; }, 3000));
    QMenu* menu = shownMenu();
    ASSERT_GE(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().at(0)->objectName(), QStringLiteral("SpellingAlternative"));
    EXPECT_EQ(menu->actions().at(0)->text(), mark.alternatives.at(0));
    pick(menu, 0);
    EXPECT_EQ(list->lineText(0), mark.alternatives.at(0));
    ASSERT_EQ(list->wordMarks().size(), 1U);
    EXPECT_EQ(list->wordMarks()[0].kind, Kind::Changed);
    EXPECT_EQ(list->wordMarks()[0].toolTip, spelled);

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(list->lineText(0), spelled);
    ASSERT_EQ(list->wordMarks().size(), 1U);
    EXPECT_EQ(list->wordMarks()[0].kind, Kind::Ambiguous);
}

} // namespace
} // namespace l2h::test
