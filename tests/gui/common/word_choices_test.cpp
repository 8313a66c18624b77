// A waved word's other spellings: a click on it shows them in a small menu at the word, the
// context menu opened on it (by the pointer, Shift+F10 or the Menu key's event) has them
// first, and one picked takes the word's place as one undo step that gives the marks back.
// The marks are built by hand: no dictionary is needed.
//
// The pointer goes through the window as the platform's would, so that a click outside the
// menu reaches the menu first.
#define QTEST_QPA_MOUSE_HANDLING
#include "gui/common/line_list_edit.h"
#include "gui/common/word_choices.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// Marks that differ are printed as text, not bytes.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace l2h::ui {
namespace {

using Kind = LineListEdit::WordMarkKind;
using Mark = LineListEdit::WordMark;
using Position = LineListEdit::Position;

// All a mark holds, for comparing marks whole.
using MarkFields = std::tuple<int, int, int, Kind, QString, QStringList, QString>;
std::vector<MarkFields> fields(const std::vector<Mark>& marks) {
    std::vector<MarkFields> out;
    for (const Mark& m : marks) {
        out.emplace_back(m.line, m.column, m.length, m.kind, m.toolTip, m.alternatives, m.replaced);
    }
    return out;
}

QString q(const char16_t* text) {
    return QString::fromUtf16(text);
}

// "kai i nyxta mou" as the spelling leaves it: "η" uncertain (ή or οι as likely), "νύχτα"
// changed; the second line's mark must stay as it is through the first line's choices.
const std::vector<Mark>& startMarks() {
    static const std::vector<Mark> marks = {
        {0, 4, 1, Kind::Ambiguous, q(u"ή\nοι"), {q(u"ή"), q(u"οι")}, q(u"ι")},
        {0, 6, 5, Kind::Changed, q(u"νυχτα"), {}, q(u"νυχτα")},
        {1, 0, 4, Kind::Ambiguous, q(u"πότε"), {q(u"πότε")}, q(u"ποτε")},
    };
    return marks;
}

QStringList names(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions()) {
        out << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    }
    return out;
}

QStringList words(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions()) {
        if (action->objectName().startsWith(QStringLiteral("Spelling"))) {
            out << action->data().toString();
        }
    }
    return out;
}

QMenu* shownMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

class WordChoicesTest : public ::testing::Test {
public:
    WordChoicesTest() : m_doubleClick(QApplication::doubleClickInterval()) {
        // The click's menu waits this long for a second click: shorter, the tests run faster.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(150);
        window.resize(400, 200);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(list);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        list->setFocus();
        list->setPlainText(q(u"και η νύχτα μου\nπότε"));
        list->setWordMarks(startMarks());
    }
    ~WordChoicesTest() override {
        if (QMenu* menu = shownMenu()) {
            menu->close();
        }
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_doubleClick);
    }

    // The middle of a mark's word in the viewport, found as wordMarkAt finds it.
    QPoint middleOf(int line, int column) const {
        const int y = list->lineRect(line).center().y();
        int first = -1;
        int last = -1;
        for (int x = 0; x < list->viewport()->width(); ++x) {
            const std::optional<Mark> mark = list->wordMarkAt(QPoint(x, y));
            if (mark && mark->line == line && mark->column == column) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_GE(first, 0) << "no mark at " << line << ", " << column;
        return {(first + last) / 2, y};
    }

    // Clicks the word and waits for its menu (after the double-click time).
    QMenu* clickWord(int line, int column) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, middleOf(line, column));
        if (!QTest::qWaitFor([] { return shownMenu() != nullptr; }, 3000)) {
            return nullptr;
        }
        return shownMenu();
    }

    void pick(QMenu* menu, int index) {
        QAction* action = menu->actions().at(index);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(action).center());
    }

    int m_doubleClick;
    QWidget window;
    LineListEdit* list = new LineListEdit(&window);
};

// The marks once "οι" took the place of "η": that one changed, whose tip says what it
// replaced; "νύχτα" one column to the right; the second line's as they were.
std::vector<Mark> marksAfterChoosingOi() {
    std::vector<Mark> marks = startMarks();
    marks[0] = {0, 4, 2, Kind::Changed, q(u"η"), {}, q(u"ι")};
    marks[1].column = 7;
    return marks;
}

TEST_F(WordChoicesTest, AClickOnAWavedWordOffersItsWordsAndOneTakesItsPlaceAsOneUndoStep) {
    QMenu* menu = clickWord(0, 4);
    ASSERT_NE(menu, nullptr) << "no menu after a click on the waved word";
    EXPECT_EQ(menu->objectName(), QStringLiteral("SpellingAlternatives"));
    EXPECT_EQ(names(menu), (QStringList{QStringLiteral("SpellingAlternative"),
                                        QStringLiteral("SpellingAlternative"), QStringLiteral("-"),
                                        QStringLiteral("SpellingReplaced")}));
    EXPECT_EQ(words(menu), (QStringList{q(u"ή"), q(u"οι"), q(u"ι")}));
    // At the word: its left edge, just below its line.
    const QPoint word =
        list->viewport()->mapToGlobal(QPoint(middleOf(0, 4).x(), list->lineRect(0).bottom()));
    EXPECT_LE(std::abs(menu->geometry().top() - word.y()), 2);
    EXPECT_LE(std::abs(menu->geometry().left() - word.x()), 10);
    // The click put the cursor in the word, as any click; it selected nothing.
    EXPECT_EQ(list->cursorPosition().line, 0);
    EXPECT_FALSE(list->hasSelection());

    pick(menu, 1);
    EXPECT_EQ(shownMenu(), nullptr);
    EXPECT_EQ(list->toPlainText(), q(u"και οι νύχτα μου\nπότε"));
    EXPECT_EQ(fields(list->wordMarks()), fields(marksAfterChoosingOi()));
    EXPECT_EQ(list->cursorPosition(), (Position{0, 6})) << "after the word put in";
    const std::optional<Mark> chosen = list->wordMarkAt(middleOf(0, 4));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toolTip, q(u"η"));

    // A click on it now (no wave) offers nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, middleOf(0, 4));
    QTest::qWait(400);
    EXPECT_EQ(shownMenu(), nullptr);

    // One undo gives back the word and its marks; redo puts the choice in again.
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(list->toPlainText(), q(u"και η νύχτα μου\nπότε"));
    EXPECT_EQ(fields(list->wordMarks()), fields(startMarks()));
    EXPECT_FALSE(list->isUndoAvailable());
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(list->toPlainText(), q(u"και οι νύχτα μου\nπότε"));
    EXPECT_EQ(fields(list->wordMarks()), fields(marksAfterChoosingOi()));

    // The table's own word, offered apart, is a choice as the others are.
    list->undo();
    menu = clickWord(0, 4);
    ASSERT_NE(menu, nullptr);
    pick(menu, 3);
    EXPECT_EQ(list->lineText(0), q(u"και ι νύχτα μου"));
}

TEST_F(WordChoicesTest, EscapeOrAClickElsewhereClosesTheMenuAndChangesNothing) {
    const struct {
        const char* name;
        std::function<void(WordChoicesTest&, QMenu*)> close;
    } cases[] = {
        {"Escape", [](WordChoicesTest&, QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); }},
        // As Qt hands a popup a press outside it: to the menu, at a point of the list below it
        // (the window system's own routing of the click varies with the load of the machine).
        {"a click in the list",
         [](WordChoicesTest& t, QMenu* menu) {
             const QPoint inList = t.list->viewport()->mapToGlobal(
                 QPoint(t.list->viewport()->width() - 5, t.list->lineRect(1).bottom() + 20));
             const QPoint outside = menu->mapFromGlobal(inList);
             ASSERT_FALSE(menu->rect().contains(outside));
             QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, outside);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->setPlainText(q(u"και η νύχτα μου\nπότε"));
        list->setWordMarks(startMarks());
        // The offscreen platform leaves no window active a moment after a popup closed: made
        // active again, as on a desktop.
        (void)QTest::qWaitFor([&] { return !window.isActiveWindow(); }, 1000);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        list->setFocus();
        QMenu* menu = clickWord(0, 4);
        ASSERT_NE(menu, nullptr);
        const Position clicked = list->cursorPosition();
        c.close(*this, menu);
        EXPECT_TRUE(QTest::qWaitFor([] { return shownMenu() == nullptr; }, 2000));
        EXPECT_EQ(list->toPlainText(), q(u"και η νύχτα μου\nπότε"));
        EXPECT_EQ(fields(list->wordMarks()), fields(startMarks()));
        EXPECT_FALSE(list->isUndoAvailable());
        if (std::string(c.name) == "Escape") {
            EXPECT_EQ(list->cursorPosition(), clicked) << "the user's place is kept";
        }
    }
}

// Only a plain click on a waved word of an editable list shows the menu.
TEST_F(WordChoicesTest, OtherClicksAndOtherMarksOfferNothing) {
    const struct {
        const char* name;
        std::function<void(WordChoicesTest&)> act;
        bool readOnly;
    } cases[] = {
        {"a double click, which selects the word",
         [](WordChoicesTest& t) {
             QTest::mouseDClick(t.list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                t.middleOf(0, 4));
         },
         false},
        {"a drag across it",
         [](WordChoicesTest& t) {
             const QPoint from = t.middleOf(0, 4);
             QTest::mousePress(t.list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
             QTest::mouseMove(t.list->viewport(), from + QPoint(40, 0));
             QTest::mouseRelease(t.list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                 from + QPoint(40, 0));
         },
         false},
        {"a Shift click",
         [](WordChoicesTest& t) {
             QTest::mouseClick(t.list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                               t.middleOf(0, 4));
         },
         false},
        {"a click on a changed word",
         [](WordChoicesTest& t) {
             QTest::mouseClick(t.list->viewport(), Qt::LeftButton, Qt::NoModifier,
                               t.middleOf(0, 6));
         },
         false},
        {"a click in a read-only list",
         [](WordChoicesTest& t) {
             QTest::mouseClick(t.list->viewport(), Qt::LeftButton, Qt::NoModifier,
                               t.middleOf(0, 4));
         },
         true},
        {"a key typed before the menu came",
         [](WordChoicesTest& t) {
             QTest::mouseClick(t.list->viewport(), Qt::LeftButton, Qt::NoModifier,
                               t.middleOf(0, 4));
             QTest::keyClick(t.list, Qt::Key_Right);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->setReadOnly(c.readOnly);
        list->setCursorPosition({1, 0});
        c.act(*this);
        QTest::qWait(400); // past the double-click time
        EXPECT_EQ(shownMenu(), nullptr);
        EXPECT_EQ(list->toPlainText(), q(u"και η νύχτα μου\nπότε"));
    }
    list->setReadOnly(false);
    // The second line's only alternative is the word there now, and its table word is not:
    // it offers that one alone, with no separator.
    QMenu* menu = clickWord(1, 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(names(menu), QStringList{QStringLiteral("SpellingReplaced")});
}

// The list's own context menu, as Text1-like lists use it: the pointer's on the word, and the
// keyboard's (Shift+F10, and the event the platform makes of the Menu key) at the cursor.
TEST_F(WordChoicesTest, TheContextMenuOnAWavedWordStartsWithItsWords) {
    const auto keyboardEvent = [](LineListEdit* list) {
        // What Qt sends for the Menu key: at the cursor, in the widget's own coordinates.
        const QRect cursor =
            static_cast<QWidget*>(list)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, cursor.center(),
                                list->mapToGlobal(cursor.center()));
        QApplication::sendEvent(list, &event);
    };
    const struct {
        const char* name;
        Position cursor;
        std::function<void(WordChoicesTest&)> ask;
        bool offered;
    } cases[] = {
        {"a right click on the word",
         {1, 0},
         [](WordChoicesTest& t) {
             const QPoint at = t.middleOf(0, 4);
             QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                     t.list->viewport()->mapToGlobal(at));
             QApplication::sendEvent(t.list->viewport(), &event);
         },
         true},
        {"Shift+F10 in the word",
         {0, 4},
         [](WordChoicesTest& t) { QTest::keyClick(t.list, Qt::Key_F10, Qt::ShiftModifier); },
         true},
        {"Shift+F10 at the word's end",
         {0, 5},
         [](WordChoicesTest& t) { QTest::keyClick(t.list, Qt::Key_F10, Qt::ShiftModifier); },
         true},
        {"the Menu key's event in the word",
         {0, 4},
         [&](WordChoicesTest& t) { keyboardEvent(t.list); },
         true},
        {"Shift+F10 on a changed word",
         {0, 8},
         [](WordChoicesTest& t) { QTest::keyClick(t.list, Qt::Key_F10, Qt::ShiftModifier); },
         false},
        {"the Menu key's event away from the marks",
         {0, 14},
         [&](WordChoicesTest& t) { keyboardEvent(t.list); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->setCursorPosition(c.cursor);
        c.ask(*this);
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr);
        const QStringList shown = names(menu);
        if (c.offered) {
            ASSERT_GE(shown.size(), 6);
            EXPECT_EQ(shown.mid(0, 5),
                      (QStringList{QStringLiteral("SpellingAlternative"),
                                   QStringLiteral("SpellingAlternative"), QStringLiteral("-"),
                                   QStringLiteral("SpellingReplaced"), QStringLiteral("-")}));
            EXPECT_EQ(shown.at(5), QStringLiteral("edit-undo"));
        } else {
            EXPECT_EQ(shown.at(0), QStringLiteral("edit-undo"));
        }
        menu->close();
        QApplication::processEvents();
    }

    // Picked from the context menu it takes the word's place as from the click's.
    list->setCursorPosition({0, 4});
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(shownMenu(), nullptr);
    pick(shownMenu(), 1);
    EXPECT_EQ(list->toPlainText(), q(u"και οι νύχτα μου\nπότε"));
    EXPECT_EQ(fields(list->wordMarks()), fields(marksAfterChoosingOi()));
}

TEST_F(WordChoicesTest, ReplaceMarkedWordRefusesWhatIsNotThere) {
    const Mark waved = startMarks()[0];
    Mark moved = waved;
    moved.column = 3;
    Mark longer = waved;
    longer.length = 2;
    Mark pastTheEnd = waved;
    pastTheEnd.line = 2;
    EXPECT_FALSE(list->replaceMarkedWord(moved, q(u"οι")));
    EXPECT_FALSE(list->replaceMarkedWord(longer, q(u"οι")));
    EXPECT_FALSE(list->replaceMarkedWord(pastTheEnd, q(u"οι")));
    EXPECT_FALSE(list->replaceMarkedWord(waved, QString()));
    EXPECT_FALSE(list->replaceMarkedWord(waved, q(u"ο\nι"))) << "a word, not two lines";
    list->setReadOnly(true);
    EXPECT_FALSE(list->replaceMarkedWord(waved, q(u"οι")));
    list->setReadOnly(false);
    EXPECT_EQ(list->toPlainText(), q(u"και η νύχτα μου\nπότε"));
    EXPECT_EQ(fields(list->wordMarks()), fields(startMarks()));
    EXPECT_FALSE(list->isUndoAvailable());
}

// The undo model: an edit drops its line's marks, and the undo of a choice gives the line the
// marks it had before it, whatever came between.
TEST_F(WordChoicesTest, UndoingAChoiceGivesItsLineItsMarksAfterOtherEdits) {
    ASSERT_TRUE(list->replaceMarkedWord(startMarks()[0], q(u"οι")));
    // Typed on the same line: its marks go, the other line's stay.
    list->setCursorPosition({0, 16});
    QTest::keyClicks(list, QStringLiteral("x"));
    std::vector<Mark> secondLine = {startMarks()[2]};
    EXPECT_EQ(fields(list->wordMarks()), fields(secondLine));
    // A line break above the second line moves its mark along.
    list->setCursorPosition({0, 0});
    list->insertPlainText(QStringLiteral("\n"));
    secondLine[0].line = 2;
    EXPECT_EQ(fields(list->wordMarks()), fields(secondLine));
    list->undo(); // the line break
    list->undo(); // the typing
    secondLine[0].line = 1;
    EXPECT_EQ(fields(list->wordMarks()), fields(secondLine)) << "an edit's undo gives none back";
    list->undo(); // the choice
    EXPECT_EQ(list->toPlainText(), q(u"και η νύχτα μου\nπότε"));
    EXPECT_EQ(fields(list->wordMarks()), fields(startMarks()));
    list->redo();
    EXPECT_EQ(fields(list->wordMarks()), fields(marksAfterChoosingOi()));

    // A list of one word, the mark its whole text: the mark stays through the choice.
    list->setPlainText(q(u"η"));
    const Mark whole{0, 0, 1, Kind::Ambiguous, q(u"ή"), {q(u"ή")}, q(u"ι")};
    list->setWordMarks({whole});
    ASSERT_TRUE(list->replaceMarkedWord(whole, q(u"ή")));
    EXPECT_EQ(fields(list->wordMarks()), fields({{0, 0, 1, Kind::Changed, q(u"η"), {}, q(u"ι")}}));
    list->undo();
    EXPECT_EQ(fields(list->wordMarks()), fields({whole}));
}

TEST(WordChoices, OfferTheOtherWordsOnceEachAndNeverTheOneThere) {
    QWidget window;
    auto* list = new LineListEdit(&window);
    list->setPlainText(q(u"ή και"));
    const struct {
        const char* name;
        Mark mark;
        QStringList alternatives;
        QString replaced;
    } cases[] = {
        {"the alternatives and the table's word",
         {0, 0, 1, Kind::Ambiguous, {}, {q(u"η"), q(u"οι")}, q(u"ι")},
         {q(u"η"), q(u"οι")},
         q(u"ι")},
        {"the word there now is left out",
         {0, 0, 1, Kind::Ambiguous, {}, {q(u"ή"), q(u"η")}, q(u"ή")},
         {q(u"η")},
         {}},
        {"an alternative twice, and the table's word among them",
         {0, 0, 1, Kind::Ambiguous, {}, {q(u"η"), q(u"η"), q(u"ι")}, q(u"ι")},
         {q(u"η"), q(u"ι")},
         {}},
        {"a changed word offers nothing",
         {0, 2, 3, Kind::Changed, {}, {q(u"καί")}, q(u"κε")},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WordChoices choices = wordChoices(*list, c.mark);
        EXPECT_EQ(choices.alternatives, c.alternatives);
        EXPECT_EQ(choices.replaced, c.replaced);
        QMenu menu;
        EXPECT_EQ(insertWordChoices(menu, *list, c.mark), !c.alternatives.isEmpty());
    }
    // A '&' in a word is shown, not taken for a mnemonic.
    QMenu menu;
    const Mark amp{0, 0, 1, Kind::Ambiguous, {}, {QStringLiteral("R&B")}, {}};
    ASSERT_TRUE(insertWordChoices(menu, *list, amp));
    EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("R&&B"));
    EXPECT_EQ(menu.actions().at(0)->data().toString(), QStringLiteral("R&B"));
}

} // namespace
} // namespace l2h::ui
