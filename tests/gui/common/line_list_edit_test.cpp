// The lists' text box driven with real key and mouse events: editing, undo and its steps,
// read-only refusals, the text's round trip, the geometry it paints by (against
// QPlainTextEdit's, which it replaces), scrolling, the edit menu, the window's shortcuts and
// key filters, and what screen readers see.
#include "gui/common/line_list_edit.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <random>

namespace l2h::ui {

// GoogleTest finds this by the namespace of its argument's type, so it belongs in l2h::ui itself.
// From the unnamed namespace below it would not be found, and a failed comparison would print a
// Position's raw bytes.
void PrintTo(const LineListEdit::Position& p, std::ostream* out) {
    *out << "(" << p.line << ", " << p.column << ")";
}

namespace {

using Position = LineListEdit::Position;

// The members are public because the tables below hold lambdas that reach key(), type() and edit
// through a reference to this base class. Protected members would be closed to them, as a test's
// own class is derived from this one.
class LineListEditTest : public ::testing::Test {
public:
    LineListEditTest() {
        // A small window, so that texts of some dozens of lines have to scroll. The layout gives
        // the list the window's room.
        window.resize(300, 200);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The list needs the focus in an active window: the caret, the highlight colour and the
        // window's shortcuts depend on it.
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(edit, k, modifiers);
    }
    void type(const char* text) { QTest::keyClicks(edit, QString::fromUtf8(text)); }

    QWidget window;
    // The window owns the list and deletes it. It is declared above because the list takes its
    // address here.
    LineListEdit* edit = new LineListEdit(&window);
};

// A text with | for the cursor and, when there is a selection, [ for its anchor.
struct Marked {
    QString text;
    Position cursor;
    // Equal to cursor when nothing is selected.
    Position anchor;
};

// Reads the marked notation that shown() writes. The marks take up no column: "a[bc|d" gives the
// text "abcd", the anchor (0, 1) and the cursor (0, 3). Columns count UTF-16 units, so a letter
// with a combining accent and a surrogate pair each take two.
Marked parse(const char* marked) {
    Marked out;
    QString text = QString::fromUtf8(marked);
    Position at;
    bool anchorSeen = false;
    for (const QChar c : text) {
        if (c == u'|') {
            out.cursor = at;
        } else if (c == u'[') {
            out.anchor = at;
            anchorSeen = true;
        } else {
            out.text += c;
            if (c == u'\n') {
                ++at.line;
                at.column = 0;
            } else {
                ++at.column;
            }
        }
    }
    // Decided after the loop, since the anchor's mark may stand before or after the cursor's.
    if (!anchorSeen) {
        out.anchor = out.cursor;
    }
    return out;
}

// Writes the list's text, cursor and anchor back in parse()'s notation, so one string comparison
// checks all three. Without a selection the anchor is left out, which is why a lone | also states
// that nothing is selected.
QString shown(const LineListEdit& edit) {
    QString text;
    for (int line = 0; line < edit.lineCount(); ++line) {
        QString l = edit.lineText(line);
        const auto insertMark = [&](Position p, QChar mark, int shift) {
            if (p.line == line) {
                l.insert(p.column + shift, mark);
            }
        };
        const Position cursor = edit.cursorPosition();
        const Position anchor = edit.anchorPosition();
        if (anchor != cursor) {
            // The later mark first so the earlier one's column stays right.
            if (anchor > cursor) {
                insertMark(anchor, u'[', 0);
                insertMark(cursor, u'|', 0);
            } else {
                // With the cursor at 3 and the anchor at 1 in "abcd", the cursor's mark gives
                // "abc|d" and the anchor's then "a[bc|d". The other way round, the anchor's mark
                // would have pushed the cursor's place to column 4.
                insertMark(cursor, u'|', 0);
                insertMark(anchor, u'[', 0);
            }
        } else {
            insertMark(cursor, u'|', 0);
        }
        text += (line > 0 ? QStringLiteral("\n") : QString()) + l;
    }
    return text;
}

// Sets the list to a marked text. The anchor is placed first, as a plain move that drops any
// selection; the second call, with true, moves the cursor and leaves the anchor behind. With no [
// in the text both calls go to the same place and nothing is selected.
void start(LineListEdit& edit, const char* marked) {
    const Marked m = parse(marked);
    edit.setPlainText(m.text);
    edit.setCursorPosition(m.anchor);
    edit.setCursorPosition(m.cursor, true);
}

// Each row starts from a marked text, sends its keys and compares the marked result, so a wrong
// cursor or a leftover selection fails as surely as a wrong letter.
TEST_F(LineListEditTest, EditingKeys) {
    using Keys = std::function<void(LineListEditTest&)>;
    const struct {
        const char* what;
        const char* before;
        Keys keys;
        const char* after;
    } cases[] = {
        {"typing inserts at the cursor", "ab|c", [](auto& t) { t.type("xy"); }, "abxy|c"},
        {"typing replaces the selection", "a[bc|d", [](auto& t) { t.type("X"); }, "aX|d"},
        {"Backspace joins with the line above", "ab\n|cd",
         [](auto& t) { t.key(Qt::Key_Backspace); }, "ab|cd"},
        {"Backspace removes an accent alone", "a\xcc\x81|b",
         [](auto& t) { t.key(Qt::Key_Backspace); }, "a|b"},
        {"Backspace removes a surrogate pair whole", "a\xf0\x9f\x98\x80|b",
         [](auto& t) { t.key(Qt::Key_Backspace); }, "a|b"},
        {"Delete joins with the line below", "ab|\ncd", [](auto& t) { t.key(Qt::Key_Delete); },
         "ab|cd"},
        {"Delete removes a letter with its accent", "|a\xcc\x81z",
         [](auto& t) { t.key(Qt::Key_Delete); }, "|z"},
        {"Backspace over a selection across lines", "a[b\ncd\ne|f",
         [](auto& t) { t.key(Qt::Key_Backspace); }, "a|f"},
        {"Enter splits the line", "ab|cd", [](auto& t) { t.key(Qt::Key_Return); }, "ab\n|cd"},
        {"Ctrl+Backspace removes the word before", "one two|",
         [](auto& t) { t.key(Qt::Key_Backspace, Qt::ControlModifier); }, "one |"},
        {"Ctrl+Delete removes the word after", "|one two",
         [](auto& t) { t.key(Qt::Key_Delete, Qt::ControlModifier); }, "|two"},
        {"Right at a line's end goes to the next line", "ab|\ncd",
         [](auto& t) {
             t.key(Qt::Key_Right);
             // The typed letter shows on which line the cursor ended.
             t.type("X");
         },
         "ab\nX|cd"},
        {"Left ends a selection at its start", "a[bc|d", [](auto& t) { t.key(Qt::Key_Left); },
         "a|bcd"},
        {"Right moves over a letter with its accent", "|a\xcc\x81z",
         [](auto& t) { t.key(Qt::Key_Right); }, "a\xcc\x81|z"},
        {"Ctrl+Right to the next word, then the line's end, then the next line", "|ab cd\nxyz",
         [](auto& t) {
             // The three steps go from column 0 to 3, where "cd" starts, then to 5, the line's
             // end, and then to the start of the next line.
             t.key(Qt::Key_Right, Qt::ControlModifier);
             t.key(Qt::Key_Right, Qt::ControlModifier);
             t.key(Qt::Key_Right, Qt::ControlModifier);
         },
         "ab cd\n|xyz"},
        {"Ctrl+Left back to the word's start", "ab cd|",
         [](auto& t) { t.key(Qt::Key_Left, Qt::ControlModifier); }, "ab |cd"},
        {"Shift+Ctrl+Left selects the word", "ab cd|",
         [](auto& t) { t.key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier); }, "ab |cd["},
        {"Down keeps the column through a short line", "abc|d\nx\nabcdef",
         [](auto& t) {
             // The cursor starts in column 3. The line "x" has one letter and can't hold it, yet
             // the second Down comes back to column 3 of "abcdef", so the wanted column has to
             // outlive the short line.
             t.key(Qt::Key_Down);
             t.key(Qt::Key_Down);
         },
         "abcd\nx\nabc|def"},
        {"Down on the last line stays", "ab\nc|d", [](auto& t) { t.key(Qt::Key_Down); }, "ab\nc|d"},
        {"Up on the first line stays", "a|b\ncd", [](auto& t) { t.key(Qt::Key_Up); }, "a|b\ncd"},
        {"Home and Shift+End", "ab|cd\nef",
         [](auto& t) {
             t.key(Qt::Key_Home);
             // Home leaves cursor and anchor at column 0, and Shift+End then takes the cursor
             // alone to column 4.
             t.key(Qt::Key_End, Qt::ShiftModifier);
         },
         "[abcd|\nef"},
        {"Ctrl+End and Shift+Ctrl+Home", "a|b\ncd",
         [](auto& t) {
             t.key(Qt::Key_End, Qt::ControlModifier);
             // Extends from the text's end, (1, 2), back to (0, 0). The anchor stays at the end,
             // so its mark is the last character of the result.
             t.key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
         },
         "|ab\ncd["},
        {"Ctrl+A selects everything", "a|b\ncd",
         [](auto& t) { t.key(Qt::Key_A, Qt::ControlModifier); }, "[ab\ncd|"},
        {"no control character is typed", "a|b",
         [](auto& t) {
             // Built by hand to carry a control character as the event's text, as key events can.
             // A list that typed whatever text an event brings would put it in.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier,
                             QStringLiteral("\x1b"));
             QApplication::sendEvent(t.edit, &press);
             QKeyEvent bell(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier,
                            QStringLiteral("\x07"));
             QApplication::sendEvent(t.edit, &bell);
         },
         "a|b"},
        {"Tab moves the focus, not typed, by default", "a|b", [](auto& t) { t.key(Qt::Key_Tab); },
         "a|b"},
        {"Tab is typed without tabChangesFocus", "a|b",
         [](auto& t) {
             // The setting stays on the shared list after this row; the loop below sets it back
             // before the next one.
             t.edit->setTabChangesFocus(false);
             t.key(Qt::Key_Tab);
         },
         "a\t|b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one list, and a Tab row may change the setting or move the focus, so both
        // are restored before each row.
        edit->setTabChangesFocus(true);
        edit->setFocus();
        start(*edit, c.before);
        c.keys(*this);
        EXPECT_EQ(shown(*edit), QString::fromUtf8(c.after));
    }
}

TEST_F(LineListEditTest, PasteOfLinesAndClipboardKeys) {
    start(*edit, "ab|cd");
    // CR LF, a lone CR and LF each count as one line break, so this is four lines: "1" joins the
    // "ab" before the cursor and "4" the "cd" after it.
    QGuiApplication::clipboard()->setText(QStringLiteral("1\r\n2\r3\n4"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shown(*edit), QStringLiteral("ab1\n2\n3\n4|cd"));
    EXPECT_EQ(edit->lineCount(), 4);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(*edit), QStringLiteral("ab|cd")) << "a paste is one step";

    // The undo left the cursor behind "ab", so this selects the "b". The keys that follow are the
    // other set for the clipboard: Ctrl+Insert copies, Shift+Delete cuts and Shift+Insert pastes.
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b"));
    key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(shown(*edit), QStringLiteral("a|cd"));
    key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(shown(*edit), QStringLiteral("ab|cd"));
}

TEST_F(LineListEditTest, UndoStepsAsATextBoxMakesThem) {
    // The same keys as on a QPlainTextEdit: a run of typing is one step, a run of Backspace
    // another, Enter one of its own; typing elsewhere starts a new step.
    start(*edit, "|");
    // The keys up to the typed "r" make six steps: "ab cd", two Backspaces, "xy", Enter, "q" and
    // "r". The text is then "ab xy", a break and "rq", and the list of steps below takes them back
    // one by one.
    type("ab cd");
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    type("xy");
    key(Qt::Key_Return);
    type("q");
    // Moving the cursor ends the run of typing. Without it "q" and "r" would be undone together.
    key(Qt::Key_Left);
    type("r");
    const char* const steps[] = {"ab xy\n|q", "ab xy\n|", "ab xy|", "ab |", "ab cd|", "|"};
    for (const char* step : steps) {
        ASSERT_TRUE(edit->isUndoAvailable());
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(shown(*edit), QString::fromUtf8(step));
    }
    EXPECT_FALSE(edit->isUndoAvailable());
    // Ctrl+Y and Ctrl+Shift+Z both redo: the first brings back "ab cd", the second the two
    // Backspaces.
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(shown(*edit), QStringLiteral("ab cd|"));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(*edit), QStringLiteral("ab |"));
    // Four undone steps could still be redone here, from "xy" to "r"; typing drops them.
    type("Z");
    EXPECT_FALSE(edit->isRedoAvailable()) << "a new edit drops what could be redone";
}

TEST_F(LineListEditTest, UndoRestoresTheSelectionAndSignalsAvailability) {
    // The spies exist before start() sets its text, so the count of 1 below also says that a new
    // text over an empty history sends no signal.
    QSignalSpy undoSpy(edit, &LineListEdit::undoAvailable);
    QSignalSpy redoSpy(edit, &LineListEdit::redoAvailable);
    start(*edit, "he[llo w|orld");
    type("xy");
    EXPECT_EQ(shown(*edit), QStringLiteral("hexy|orld"));
    // Two letters were typed but the signal came once: it tells of a change of state, not of each
    // edit.
    ASSERT_EQ(undoSpy.count(), 1);
    EXPECT_TRUE(undoSpy.at(0).at(0).toBool());
    edit->undo();
    EXPECT_EQ(shown(*edit), QStringLiteral("he[llo w|orld")) << "the selection typed over";
    EXPECT_FALSE(edit->isUndoAvailable()) << "typing over a selection is one step";
    ASSERT_EQ(redoSpy.count(), 1);
    edit->redo();
    EXPECT_EQ(shown(*edit), QStringLiteral("hexy|orld"));

    edit->setPlainText(QStringLiteral("new"));
    EXPECT_FALSE(edit->isUndoAvailable()) << "setPlainText clears the history";
    // Dropping the history has to be announced too, or a button bound to the signal would stay
    // enabled.
    EXPECT_FALSE(undoSpy.last().at(0).toBool());

    // With the history off, typing still edits but records nothing, so Ctrl+Z leaves the "x" in
    // front of "new".
    edit->setUndoRedoEnabled(false);
    type("x");
    EXPECT_FALSE(edit->isUndoAvailable());
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("xnew"));
}

TEST_F(LineListEditTest, ReplaceAllTextIsOneStepAndKeepsTheView) {
    QString text;
    for (int i = 0; i < 100; ++i) {
        text += QStringLiteral("line %1\n").arg(i);
    }
    // Each of the 100 lines ends in a break, so there is an empty 101st line behind them.
    edit->setPlainText(text);
    edit->setCursorPosition({50, 2});
    edit->setLineMarks({3, 50}, Qt::red);
    const int first = edit->firstVisibleLine();
    ASSERT_GT(first, 0);
    edit->replaceAllText(text.toUpper());
    EXPECT_EQ(edit->firstVisibleLine(), first);
    EXPECT_EQ(edit->cursorPosition(), (Position{50, 2}));
    // The marks named lines of the old text, so the new text starts without any, even with the
    // same number of lines.
    EXPECT_TRUE(edit->lineMarks().empty());
    EXPECT_EQ(edit->lineText(7), QStringLiteral("LINE 7"));
    edit->undo();
    EXPECT_EQ(edit->toPlainText(), text);
    EXPECT_FALSE(edit->isUndoAvailable());
    edit->replaceAllText(QStringLiteral("short"));
    EXPECT_EQ(edit->cursorPosition(), (Position{0, 2})) << "the cursor's line is gone";
}

TEST_F(LineListEditTest, ReadOnlyRefusesEditsButSelectsAndCopies) {
    // Read-only is set first, which shows that setPlainText() and the cursor calls work all the
    // same: the state is about the user's edits, not the program's.
    edit->setReadOnly(true);
    start(*edit, "ab|c\ndef");
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    type("x");
    key(Qt::Key_Backspace);
    key(Qt::Key_Delete);
    key(Qt::Key_Return);
    key(Qt::Key_V, Qt::ControlModifier);
    // Unlike insertPlainText() below, paste() is refused even as a direct call. The "q" is thus
    // the single change in the text compared afterwards.
    edit->paste();
    edit->insertPlainText(QStringLiteral("q")); // a call still edits, as QPlainTextEdit's
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("abqc\ndef"));
    // With the attribute off, no input method can bring in composed text past the refused keys.
    EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));

    key(Qt::Key_A, Qt::ControlModifier);
    // Cut has to leave the text alone even with all of it selected.
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("abqc\ndef"));
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abqc\ndef"));
}

TEST_F(LineListEditTest, ReadOnlyKeysScrollTheView) {
    edit->setReadOnly(true);
    QString text;
    for (int i = 0; i < 200; ++i) {
        text += QStringLiteral("%1\n").arg(i);
    }
    edit->setPlainText(text);
    QScrollBar* bar = edit->verticalScrollBar();
    // The bar counts in lines, so Down moves the view by 1. The cursor doesn't move in a read-only
    // list, as the last check of this test shows.
    key(Qt::Key_Down);
    EXPECT_EQ(bar->value(), 1);
    key(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 1 + bar->pageStep());
    // In a read-only list End and Home go to the ends of the whole text, without Ctrl.
    key(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    key(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(edit->cursorPosition(), (Position{0, 0}));
}

// Whatever breaks a text came with, it is read back with LF. A break separates lines, so a text
// that ends in one has an empty line behind it: "a", "b" and their breaks make 3.
TEST_F(LineListEditTest, TextRoundTrip) {
    const struct {
        const char* what;
        QString in;
        QString out;
        int lines;
    } cases[] = {
        {"empty: one empty line", QString(), QString(), 1},
        {"LF", QStringLiteral("a\nb\n"), QStringLiteral("a\nb\n"), 3},
        {"CR LF", QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\nb\n"), 3},
        {"lone CR", QStringLiteral("a\rb"), QStringLiteral("a\nb"), 2},
        {"CR CR LF: an empty line between", QStringLiteral("a\r\r\nb"), QStringLiteral("a\n\nb"),
         3},
        {"U+00A0, U+2028, U+2029 and TAB stay", QStringLiteral("a\u00a0b\u2028c\u2029d\te"),
         QStringLiteral("a\u00a0b\u2028c\u2029d\te"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edit->setPlainText(c.in);
        // The special characters are the reason to compare whole strings: a QTextDocument's plain
        // text would have a plain space for U+00A0 and line feeds for U+2028 and U+2029.
        EXPECT_EQ(edit->toPlainText(), c.out);
        EXPECT_EQ(edit->lineCount(), c.lines);
        EXPECT_EQ(edit->cursorPosition(), (Position{0, 0}));
    }
    // All three lines came with different ends, and the edit falls between two of them, so
    // neighbours must keep their text when one line grows.
    edit->setPlainText(QStringLiteral("one\r\ntwo\rthree"));
    edit->setCursorPosition({1, 3});
    type("!");
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("one\ntwo!\nthree"));
    EXPECT_EQ(edit->lineText(2), QStringLiteral("three"));
    EXPECT_EQ(edit->lineText(3), QString());
    edit->setCursorPosition({0, 3});
    type("?");
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("one?\ntwo!\nthree"))
        << "a second read after edits on the joined text";
}

// Edits scattered over the text, growing and shrinking it and adding and removing lines, each
// read back against the same edits made on a QString. The text is read in the list's own
// string (nobody else holds it) and in a copy (the last read still held).
TEST_F(LineListEditTest, ReadsAfterEditsKeepEveryLine) {
    for (const bool holdLastRead : {false, true}) {
        for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
            SCOPED_TRACE(holdLastRead ? "last read held" : "last read dropped");
            SCOPED_TRACE(lineEnd == u'\n' ? "LF" : "CR LF");
            QStringList model;
            for (int i = 0; i < 200; ++i) {
                model << QStringLiteral("line %1 of the list").arg(i);
            }
            QString text = model.join(lineEnd);
            edit->setPlainText(text);
            // A QString shares its characters until it is written to. Letting go of this copy
            // leaves the list as the one holder, which the "dropped" runs need.
            text = QString();
            QString held;
            // The seeds are fixed, so a failing round comes back on the next run. The numbers are
            // cut with % because the standard fixes the engine's output but not that of its
            // distributions.
            std::mt19937 random(holdLastRead ? 1 : 2);
            for (int round = 0; round < 60; ++round) {
                const int line = static_cast<int>(random() % model.size());
                // One more than the line's length, so the place behind the last letter is drawn
                // too, and an empty line still has column 0.
                const int column = static_cast<int>(random() % (model[line].size() + 1));
                const int kind = static_cast<int>(random() % 4);
                edit->setCursorPosition({line, column});
                if (kind == 0) { // grows the line
                    edit->insertPlainText(QStringLiteral("+++"));
                    model[line].insert(column, QStringLiteral("+++"));
                } else if (kind == 1 && line + 1 < model.size()) { // joins two lines
                    // Selects from the drawn place to column 2 of the next line; inserting an
                    // empty string then deletes the selection. With "abcd" at column 3 and "efgh"
                    // below, "abcgh" is left. On the last line there is nothing to join, so this
                    // kind falls through to the shrinking branch.
                    edit->setCursorPosition({line + 1, 2}, true);
                    edit->insertPlainText(QString());
                    model[line] = model[line].left(column) + model[line + 1].mid(2);
                    model.removeAt(line + 1);
                } else if (kind == 2) { // splits the line
                    // The break inside the insertion splits the line: "abcd" at column 2 becomes
                    // "abA" and "Bcd".
                    edit->insertPlainText(QStringLiteral("A\nB"));
                    const QString rest = model[line].mid(column);
                    model[line] = model[line].left(column) + u'A';
                    model.insert(line + 1, u'B' + rest);
                } else if (column > 0) { // shrinks it
                    // Deletes from the drawn column back to the line's start. At column 0 the
                    // branch isn't taken and the round changes nothing.
                    edit->setCursorPosition({line, 0}, true);
                    edit->insertPlainText(QString());
                    model[line] = model[line].mid(column);
                }
                // Reading every third round lets several edits pile up between two reads, so their
                // changes have to be combined correctly.
                if (round % 3 == 0) {
                    const QString read = edit->toPlainText();
                    ASSERT_EQ(read, model.join(u'\n')) << "round " << round;
                    if (holdLastRead) {
                        // A second holder of the string just read. Later edits must leave it as it
                        // is, so the list can't go on writing in place.
                        held = read;
                    }
                }
            }
            EXPECT_EQ(edit->toPlainText(), model.join(u'\n'));
            // The model has no history to compare with, so after the undos the test checks a rule
            // instead: there is one line more than there are breaks.
            for (int step = 0; step < 3; ++step) {
                edit->undo();
            }
            EXPECT_EQ(edit->lineCount(), edit->toPlainText().count(u'\n') + 1);
        }
    }
}

TEST_F(LineListEditTest, GeometryMatchesQPlainTextEdit) {
    QPlainTextEdit plain(&window);
    // Without wrapping, one block is one line on the screen, as in the list, so line numbers mean
    // the same in both.
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    // The range and page of the scroll bars follow from the height, so the two boxes must have the
    // same size.
    plain.resize(edit->size());
    plain.show();
    QString text;
    for (int i = 0; i < 60; ++i) {
        text += QStringLiteral("name %1.mp3\n").arg(i);
    }
    plain.setPlainText(text);
    edit->setPlainText(text);
    for (int line = 0; line < 4; ++line) {
        QTextCursor cursor(plain.document()->findBlockByNumber(line));
        plain.setTextCursor(cursor);
        // The caret's rectangle spans the line's height, so it gives the top and height that the
        // list's lineRect() has to match. Its x is where the text starts, which has to map back to
        // column 0.
        const QRect expected = plain.cursorRect();
        EXPECT_EQ(edit->lineRect(line).top(), expected.top()) << line;
        EXPECT_EQ(edit->lineRect(line).height(), expected.height()) << line;
        const Position at = edit->positionAt(QPoint(expected.x(), expected.center().y()));
        EXPECT_EQ(at, (Position{line, 0}));
    }
    EXPECT_EQ(edit->verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    EXPECT_EQ(edit->verticalScrollBar()->pageStep(), plain.verticalScrollBar()->pageStep());
    EXPECT_EQ(edit->frameWidth(), plain.frameWidth());

    // Another font: the lines' height follows it as QPlainTextEdit's do.
    QFont big = edit->font();
    // Gives a clearly different size: 10 points become 21.
    big.setPointSize(big.pointSize() * 2 + 1);
    edit->setFont(big);
    plain.setFont(big);
    plain.setTextCursor(QTextCursor(plain.document()->findBlockByNumber(3)));
    EXPECT_EQ(edit->lineRect(3).top(), plain.cursorRect().top());
    EXPECT_EQ(edit->verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
    edit->setFont(QFont());
    plain.setFont(QFont());

    // One pixel below the top of the unscrolled view lies above the first line, so no line is
    // there.
    EXPECT_EQ(edit->lineAt(QPoint(10, 1)), -1) << "the top margin";
    EXPECT_EQ(edit->lineAt(edit->lineRect(2).center()), 2);
    // The 60 names end in breaks, so the lines run from 0 to 60. A line outside that range, 61 or
    // -1, has an empty rectangle.
    EXPECT_FALSE(edit->lineRect(60).isEmpty()) << "the last, empty line";
    EXPECT_TRUE(edit->lineRect(61).isEmpty());
    EXPECT_TRUE(edit->lineRect(-1).isEmpty());

    // Scrolled, the top line starts at the viewport's top, as in QPlainTextEdit.
    edit->verticalScrollBar()->setValue(10);
    plain.verticalScrollBar()->setValue(10);
    QTextCursor cursor(plain.document()->findBlockByNumber(12));
    plain.setTextCursor(cursor);
    EXPECT_EQ(edit->firstVisibleLine(), 10);
    EXPECT_EQ(edit->lineRect(12).top(), plain.cursorRect().top());
    // At the top of the text y = 1 hit no line; once scrolled, even y = 0 belongs to the top line.
    EXPECT_EQ(edit->lineAt(QPoint(5, 0)), 10);
    const QRect r = edit->lineRect(12);
    const Position mid = edit->positionAt(QPoint(r.right(), r.center().y()));
    EXPECT_EQ(mid, (Position{12, static_cast<int>(edit->lineText(12).size())}))
        << "past the text: its end";
    // Below the last line: the last line's nearest place.
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    // Scrolled to the end there is room below the last line. lineAt() reports no line there, while
    // positionAt() answers with the nearest one, so a click or a drag below the text still has a
    // place to go.
    EXPECT_EQ(edit->lineAt(QPoint(5, edit->viewport()->height() - 1)), -1);
    EXPECT_EQ(edit->positionAt(QPoint(0, edit->viewport()->height() - 1)).line, 60);
}

QColor pixel(const QImage& image, QPoint at) {
    return image.pixelColor(at);
}

TEST_F(LineListEditTest, MarksAndTheSelectionArePaintedWhereTheLinesAre) {
    edit->setPlainText(QStringLiteral("first line\nmarked line\nthird\nfourth"));
    const QColor mark(255, 200, 200);
    edit->setLineMarks({1, 7, -2}, mark);
    EXPECT_EQ(edit->lineMarks(), (std::vector<int>{1, 7, -2}));
    edit->setCursorPosition({2, 1});
    edit->setCursorPosition({3, 3}, true);
    const QImage image = edit->viewport()->grab().toImage();
    // As QPlainTextEdit's full-width selections: from the text's left edge to 3 px short of
    // the viewport's right one.
    const QRect marked = edit->lineRect(1);
    const int farRight = edit->viewport()->width() - 3;
    EXPECT_EQ(pixel(image, {farRight, marked.center().y()}), mark) << "across the whole width";
    EXPECT_NE(pixel(image, {farRight + 1, marked.center().y()}), mark);
    // The text starts at x = 4, so 4 is the first painted column and 3 the last unpainted one.
    // These checks walk round the edges of the mark, where an error of one pixel would show.
    EXPECT_EQ(pixel(image, {4, marked.top()}), mark);
    EXPECT_NE(pixel(image, {3, marked.top()}), mark);
    EXPECT_EQ(pixel(image, {farRight, marked.top()}), mark);
    EXPECT_NE(pixel(image, {farRight, marked.top() - 1}), mark);
    EXPECT_NE(pixel(image, {farRight, marked.bottom() + 1}), mark);

    // The selection runs from "t|hird" to "fou|rth": its background where its letters are,
    // none after it.
    const QColor highlight = edit->palette().color(QPalette::Active, QPalette::Highlight);
    const QFontMetrics metrics(edit->font());
    // Tells what part of a line's pixels between fromX and toX, toX left out, has exactly the
    // highlight colour. Letters cover some of them, so a selected stretch is tested for more than
    // half and an unselected one for none.
    const auto share = [&](int line, int fromX, int toX) {
        const QRect rect = edit->lineRect(line);
        int lit = 0;
        int all = 0;
        for (int x = fromX; x < toX; ++x) {
            for (int y = rect.top(); y <= rect.bottom(); ++y, ++all) {
                lit += pixel(image, {x, y}) == highlight ? 1 : 0;
            }
        }
        // An empty stretch counts as unlit, which avoids dividing by zero.
        return all == 0 ? 0.0 : double(lit) / all;
    };
    const int left = 4;
    EXPECT_GT(share(3, left, left + metrics.horizontalAdvance(QStringLiteral("fou"))), 0.5);
    // The pixel at the selection's edge may be shared by both sides, so it is stepped over: 1 px
    // to the right here and 1 px to the left in the last check.
    EXPECT_EQ(share(3, left + metrics.horizontalAdvance(QStringLiteral("fou")) + 1, farRight), 0.0);
    EXPECT_GT(share(2, left + metrics.horizontalAdvance(QStringLiteral("t")) + 1,
                    left + metrics.horizontalAdvance(QStringLiteral("third"))),
              0.5);
    EXPECT_EQ(share(2, left, left + metrics.horizontalAdvance(QStringLiteral("t")) - 1), 0.0);

    edit->setPlainText(QStringLiteral("new"));
    EXPECT_TRUE(edit->lineMarks().empty());
}

// ---------------------------------------------------------------------------------------
// Word marks

using WordMark = LineListEdit::WordMark;
using WordMarkKind = LineListEdit::WordMarkKind;

WordMark wordMark(int line, int column, int length, WordMarkKind kind = WordMarkKind::Changed,
                  const char* toolTip = "") {
    return {line, column, length, kind, QString::fromUtf8(toolTip)};
}

// Where the marks are, as (line, column, length) lists.
std::vector<std::array<int, 3>> places(const std::vector<WordMark>& marks) {
    std::vector<std::array<int, 3>> out;
    for (const WordMark& mark : marks) {
        out.push_back({mark.line, mark.column, mark.length});
    }
    return out;
}

// The pixels of a line's characters from … to in the viewport (unscrolled), the partly
// covered ones at either end included.
QRect textRect(LineListEdit* edit, int line, int from, int to) {
    const QFontMetricsF metrics(edit->font());
    const QString text = edit->lineText(line);
    const int left = 4 + qFloor(metrics.horizontalAdvance(text.left(from)));
    const int right = 4 + qCeil(metrics.horizontalAdvance(text.left(to)));
    const QRect rect = edit->lineRect(line);
    return {QPoint(left, rect.top()), QPoint(right - 1, rect.bottom())};
}

TEST_F(LineListEditTest, SetWordMarksSortsAndKeepsThemInTheText) {
    edit->setPlainText(QStringLiteral("alpha beta\ngamma\n"));
    edit->setWordMarks({wordMark(1, 0, 5), wordMark(0, 6, 99), wordMark(0, 0, 5), wordMark(2, 0, 1),
                        wordMark(5, 0, 1), wordMark(-1, 0, 1), wordMark(0, 10, 1),
                        wordMark(0, -1, 2), wordMark(1, 1, 0)});
    EXPECT_EQ(places(edit->wordMarks()),
              (std::vector<std::array<int, 3>>{{0, 0, 5}, {0, 6, 4}, {1, 0, 5}}))
        << "sorted; the one past its line's end cut there; those outside the text dropped";
    edit->clearWordMarks();
    EXPECT_TRUE(edit->wordMarks().empty());
}

// Each kind changes the pixels of its own word, and only there: on the plain background, on
// a marked line, in the selection, in a light and a dark palette.
TEST_F(LineListEditTest, WordMarksArePaintedUnderTheirWordsOnly) {
    QPalette dark = edit->palette();
    // Just the background and the text change, so the dark case keeps the same selection colours.
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    const struct {
        const char* name;
        QPalette palette;
        bool lineMark;
        bool selected;
    } cases[] = {
        {"light", edit->palette(), false, false},
        {"dark", dark, false, false},
        {"on a marked line", edit->palette(), true, false},
        {"selected", edit->palette(), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit->setPalette(c.palette);
        edit->setPlainText(QStringLiteral("alpha beta gamma\nsecond line here\nthird"));
        // A caret that blinks between the two pictures would count as a changed pixel.
        edit->clearFocus(); // no caret
        edit->setLineMarks(c.lineMark ? std::vector<int>{0, 1} : std::vector<int>{},
                           QColor(255, 196, 196));
        if (c.selected) {
            edit->setCursorPosition({0, 0});
            // Column 16 is the end of "second line here", so the selection covers both words that
            // get marks.
            edit->setCursorPosition({1, 16}, true);
        }
        // This picture has all but the word marks, so any pixel that differs in the second one is
        // their doing. RGB32 puts both in one format, so that pixel values can be compared
        // directly.
        const QImage plain =
            edit->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        edit->setWordMarks(
            {wordMark(0, 6, 4, WordMarkKind::Changed), wordMark(1, 7, 4, WordMarkKind::Ambiguous)});
        const QImage marked =
            edit->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(plain.size(), marked.size());
        const QRect words[] = {textRect(edit, 0, 6, 10), textRect(edit, 1, 7, 11)};
        int inside[2] = {0, 0};
        int outside = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixel(x, y) == marked.pixel(x, y)) {
                    continue;
                }
                const QPoint at(x, y);
                if (words[0].contains(at)) {
                    ++inside[0];
                } else if (words[1].adjusted(-1, 0, 1, 0).contains(at)) {
                    // The mark under "line", of the Ambiguous kind, may reach 1 px past its word
                    // at either side; the one under "beta" has to stay within its word.
                    ++inside[1];
                } else {
                    ADD_FAILURE() << "changed at " << x << ", " << y;
                    ++outside;
                }
            }
        }
        // A line one pixel thick under the word changes as many pixels as the word is wide, so
        // this is the least a visible mark can have.
        EXPECT_GE(inside[0], words[0].width()) << "an underline at least, under \"beta\"";
        EXPECT_GE(inside[1], words[1].width()) << "under \"line\"";
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(LineListEditTest, WordMarkAtHitsTheWordOnly) {
    edit->setPlainText(QStringLiteral("alpha beta gamma\nsecond line\nthird line too"));
    edit->setWordMarks({wordMark(0, 6, 4, WordMarkKind::Changed, "was βετα"),
                        wordMark(1, 7, 4, WordMarkKind::Ambiguous, "λινε\nλίνε")});
    const auto middle = [&](int line, int from, int to) {
        const QRect rect = textRect(edit, line, from, to);
        return QPoint((rect.left() + rect.right()) / 2, rect.center().y());
    };
    // The rectangle takes in pixels that the word covers in part. The cases at its edges step one
    // pixel inwards, where the hit can't depend on rounding.
    const QRect beta = textRect(edit, 0, 6, 10);
    const struct {
        const char* name;
        QPoint at;
        int line; // of the mark found; -1: none
    } cases[] = {
        {"inside the word", middle(0, 6, 10), 0},
        {"its first whole pixel", QPoint(beta.left() + 1, beta.center().y()), 0},
        {"its last whole pixel", QPoint(beta.right() - 1, beta.center().y()), 0},
        {"the space before it", middle(0, 5, 6), -1},
        {"the space after it", middle(0, 10, 11), -1},
        {"another word of its line", middle(0, 0, 5), -1},
        {"the other mark", middle(1, 7, 11), 1},
        {"past the line's end",
         QPoint(textRect(edit, 1, 0, 11).right() + 10, edit->lineRect(1).center().y()), -1},
        {"under a mark, on the next line",
         QPoint(middle(1, 7, 11).x(), edit->lineRect(2).center().y()), -1},
        {"below the last line", QPoint(beta.center().x(), edit->lineRect(2).bottom() + 20), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WordMark> found = edit->wordMarkAt(c.at);
        // Stops the test on a mismatch, so the mark is not read when there is none.
        ASSERT_EQ(found.has_value(), c.line >= 0);
        if (found) {
            EXPECT_EQ(found->line, c.line);
        }
    }
    // Scrolled sideways the word moves with its text.
    edit->setPlainText(QString(200, u'x') + QStringLiteral(" word"));
    edit->setWordMarks({wordMark(0, 201, 4)});
    edit->horizontalScrollBar()->setValue(edit->horizontalScrollBar()->maximum());
    // The word's place in the view is the text's left edge, plus the width of what stands before
    // it, less the sideways scroll. The last 2 px put the point inside the first letter.
    const int x = 4 + QFontMetrics(edit->font()).horizontalAdvance(QString(200, u'x') + u' ') -
                  edit->horizontalScrollBar()->value() + 2;
    EXPECT_TRUE(edit->wordMarkAt(QPoint(x, edit->lineRect(0).center().y())).has_value());
}

// The tip shown for a help event at a point of the viewport, and whether the event went on
// past the list to its window (where a window's own tips are looked up).
struct TipSeen {
    QString text;
    bool reachedWindow;
};

TEST_F(LineListEditTest, AWordMarksTipIsShownAndOtherTipEventsGoOn) {
    edit->setPlainText(QStringLiteral("alpha beta gamma\nsecond line"));
    edit->setWordMarks({wordMark(0, 6, 4, WordMarkKind::Ambiguous, "βέτα\nβήτα"),
                        wordMark(1, 0, 6, WordMarkKind::Changed)});
    // Qt offers a tool tip event that a widget ignores to the widget's parents. A filter on the
    // window thus sees those that the list passed on, and by returning false it leaves them to the
    // window.
    struct Counter : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            seen += event->type() == QEvent::ToolTip ? 1 : 0;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    // Asks for a tip at a point and reports what came of it. The counter is compared with its
    // value before the event, so calls don't disturb each other.
    const auto tipAt = [&](QPoint at) {
        const int before = counter.seen;
        QHelpEvent help(QEvent::ToolTip, at, edit->viewport()->mapToGlobal(at));
        QApplication::sendEvent(edit->viewport(), &help);
        TipSeen seen{QToolTip::isVisible() ? QToolTip::text() : QString(), counter.seen > before};
        // QToolTip hides its label with a delay, so a tip left open would be read as the answer to
        // the next call. The label's class is private to Qt and is therefore found by its name
        // among the top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qstrcmp(widget->metaObject()->className(), "QTipLabel") == 0) {
                widget->close();
            }
        }
        return seen;
    };
    const QRect beta = textRect(edit, 0, 6, 10);
    const TipSeen onMark = tipAt(beta.center());
    EXPECT_EQ(onMark.text, QStringLiteral("βέτα\nβήτα"));
    EXPECT_FALSE(onMark.reachedWindow);
    const TipSeen elsewhere = tipAt(textRect(edit, 0, 0, 5).center());
    EXPECT_EQ(elsewhere.text, QString());
    EXPECT_TRUE(elsewhere.reachedWindow) << "for the window's own tips";
    const TipSeen withoutText = tipAt(textRect(edit, 1, 0, 6).center());
    EXPECT_EQ(withoutText.text, QString());
    EXPECT_TRUE(withoutText.reachedWindow) << "a mark without a tip is no tip";

    // A filter that shows its own tip for the lines, as the window does, still has the
    // events; when it lets one over a word mark pass, the list shows the word's.
    struct LineTips : QObject {
        LineListEdit* edit;
        explicit LineTips(LineListEdit* e) : edit(e) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::ToolTip) {
                return false;
            }
            const auto* help = static_cast<QHelpEvent*>(event);
            if (const auto mark = edit->wordMarkAt(help->pos()); mark && !mark->toolTip.isEmpty()) {
                return false;
            }
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("line %1").arg(edit->lineAt(help->pos())),
                               edit->viewport());
            // Handled here: neither the list nor the window sees this event, so the line's tip
            // stays up.
            return true;
        }
    } lineTips(edit);
    edit->viewport()->installEventFilter(&lineTips);
    EXPECT_EQ(tipAt(textRect(edit, 1, 0, 6).center()).text, QStringLiteral("line 1"));
    EXPECT_EQ(tipAt(beta.center()).text, QStringLiteral("βέτα\nβήτα"));
    edit->viewport()->removeEventFilter(&lineTips);
    window.removeEventFilter(&counter);
}

// A mark never points at text it was not made for: an edit drops the marks of the lines it
// touches, the later ones move with their lines; a change of the whole text drops them all.
TEST_F(LineListEditTest, WordMarksAfterEdits) {
    using Places = std::vector<std::array<int, 3>>;
    const struct {
        const char* name;
        std::function<void(LineListEditTest&)> change;
        Places left;
    } cases[] = {
        {"typing on a marked line",
         [](LineListEditTest& t) {
             // Typing behind "four" leaves the word whole, yet its mark goes: what counts is the
             // line, not whether the edit meets the word.
             t.edit->setCursorPosition({1, 10});
             t.type("s");
         },
         {{0, 4, 3}, {2, 5, 3}, {3, 0, 5}}},
        {"a line break before the marks",
         [](LineListEditTest& t) {
             t.edit->setCursorPosition({0, 3});
             t.key(Qt::Key_Return);
         },
         {{2, 6, 4}, {3, 5, 3}, {4, 0, 5}}},
        {"lines joined",
         [](LineListEditTest& t) {
             t.edit->setCursorPosition({0, 7});
             t.edit->setCursorPosition({2, 0}, true);
             t.key(Qt::Key_Delete);
         },
         {{1, 0, 5}}},
        {"a paste of lines into an unmarked line",
         [](LineListEditTest& t) {
             t.edit->setCursorPosition({4, 0});
             t.edit->insertPlainText(QStringLiteral("a\nb\nc"));
         },
         {{0, 4, 3}, {1, 6, 4}, {2, 5, 3}, {3, 0, 5}}},
        {"an edit after the marks",
         [](LineListEditTest& t) {
             t.edit->setCursorPosition({4, 0});
             t.type("x");
         },
         {{0, 4, 3}, {1, 6, 4}, {2, 5, 3}, {3, 0, 5}}},
        {"the undo of a typing",
         [](LineListEditTest& t) {
             t.edit->setCursorPosition({4, 0});
             t.type("x");
             t.edit->setCursorPosition({2, 0});
             t.edit->undo();
         },
         {{0, 4, 3}, {1, 6, 4}, {2, 5, 3}, {3, 0, 5}}},
        {"the undo of an edit of a marked line",
         [](LineListEditTest& t) {
             t.edit->undo(); // the replaceAllText the marks were made for
             t.edit->redo();
             // The undo and redo of the whole text dropped the marks, so they are set again before
             // the edit that this row is about.
             t.edit->setWordMarks({wordMark(0, 4, 3), wordMark(2, 5, 3)});
             t.edit->setCursorPosition({2, 0});
             t.type("x");
             t.edit->setWordMarks({wordMark(0, 4, 3), wordMark(2, 6, 3)});
             t.edit->undo();
         },
         {{0, 4, 3}}},
        {"the undo of the whole text's replacement",
         [](LineListEditTest& t) { t.edit->undo(); },
         {}},
        {"its redo",
         [](LineListEditTest& t) {
             t.edit->undo();
             // The mark is set on the old text, so that the redo has something to drop.
             t.edit->setWordMarks({wordMark(0, 0, 1)});
             t.edit->redo();
         },
         {}},
        {"replaceAllText",
         [](LineListEditTest& t) { t.edit->replaceAllText(QStringLiteral("a")); },
         {}},
        {"setPlainText",
         [](LineListEditTest& t) { t.edit->setPlainText(QStringLiteral("a")); },
         {}},
        {"everything typed over",
         [](LineListEditTest& t) {
             t.edit->selectAll();
             t.type("x");
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit->setPlainText(QStringLiteral("old"));
        // Made by a replacement and not by setPlainText(), because the rows that undo and redo the
        // whole text need this step in the history.
        edit->replaceAllText(QStringLiteral("one two\nthree four\nfive six\nseven\nend"));
        edit->setWordMarks(
            {wordMark(0, 4, 3), wordMark(1, 6, 4), wordMark(2, 5, 3), wordMark(3, 0, 5)});
        c.change(*this);
        EXPECT_EQ(places(edit->wordMarks()), c.left);
        // Whatever the row did, a mark that is left has to end within its line.
        for (const WordMark& mark : edit->wordMarks()) {
            EXPECT_LE(mark.column + mark.length, edit->lineText(mark.line).size());
        }
    }
}

// The lists look as they did as QPlainTextEdits: the same text, selection and marks paint the
// same pixels.
TEST_F(LineListEditTest, PaintsAsQPlainTextEditDid) {
    QString text;
    for (int i = 0; i < 30; ++i) {
        // Greek letters, digits and Latin in one line, with 0 to 4 wide letters before the ending,
        // give the lines different widths, so a shift in any part of the text would show in the
        // pixels.
        text += QStringLiteral("%1 \u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 ksila%2.mp3\n")
                    .arg(i)
                    .arg(QString(i % 5, u'W'));
    }
    QPlainTextEdit plain(&window);
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    // The box lies right over the list. That doesn't matter, as grab() paints a widget by itself,
    // whatever covers it.
    plain.setGeometry(edit->geometry());
    plain.show();
    plain.setPlainText(text);
    edit->setPlainText(text);
    QTextCursor selection(plain.document()->findBlockByNumber(2));
    // A QTextCursor counts from the start of the document, so the block's own position is added.
    // This and the next call give the same selection as (2, 3) to (4, 5) in the list.
    selection.setPosition(selection.position() + 3);
    selection.setPosition(plain.document()->findBlockByNumber(4).position() + 5,
                          QTextCursor::KeepAnchor);
    plain.setTextCursor(selection);
    edit->setCursorPosition({2, 3});
    edit->setCursorPosition({4, 5}, true);
    const QColor mark(255, 160, 160);
    QList<QTextEdit::ExtraSelection> marks;
    for (const int line : {6, 9}) {
        QTextEdit::ExtraSelection extra;
        extra.cursor = QTextCursor(plain.document()->findBlockByNumber(line));
        extra.format.setBackground(mark);
        // Without this property the background would end with the text, while the list marks a
        // line across its width.
        extra.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.push_back(extra);
    }
    plain.setExtraSelections(marks);
    edit->setLineMarks({6, 9}, mark);
    edit->clearFocus(); // no caret in either
    const QImage ours = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage theirs = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The loops below index both pictures with one size, so a difference in size stops the test
    // here.
    ASSERT_EQ(ours.size(), theirs.size());
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            differing += ours.pixel(x, y) != theirs.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(LineListEditTest, ScrollBarsFollowTheCursorAndTheWidestLine) {
    QString text;
    for (int i = 0; i < 500; ++i) {
        text += QStringLiteral("%1\n").arg(i);
    }
    // The widest line is the last one, far below the view, so the sideways range can't come from
    // the lines painted so far.
    text += QString(300, u'W');
    edit->setPlainText(text);
    QScrollBar* vertical = edit->verticalScrollBar();
    QScrollBar* horizontal = edit->horizontalScrollBar();
    EXPECT_GT(horizontal->maximum(), 0) << "the widest line known before it is painted";
    EXPECT_EQ(vertical->maximum(), edit->lineCount() - vertical->pageStep());
    QSignalSpy moved(vertical, &QScrollBar::valueChanged);
    // The cursor goes to the end of the 300 letters, which takes both bars to their ends: down to
    // the last line and right to the last letter.
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_GE(vertical->value(), vertical->maximum() - 1);
    EXPECT_EQ(horizontal->value(), horizontal->maximum());
    EXPECT_FALSE(moved.isEmpty());
    const QRect last = edit->lineRect(edit->lineCount() - 1);
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), edit->viewport()->height());
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(vertical->value(), 0);
    EXPECT_EQ(horizontal->value(), 0);
    edit->setCursorPosition({250, 0});
    const int first = edit->firstVisibleLine();
    EXPECT_LE(first, 250);
    EXPECT_LE(edit->lineRect(250).bottom(), edit->viewport()->height());
    // A page moves the cursor by as many lines as the bar's page step.
    key(Qt::Key_PageUp);
    EXPECT_EQ(edit->cursorPosition().line, 250 - vertical->pageStep());

    vertical->setValue(100);
    // A turn of 120 is one notch of a common mouse wheel, and a negative one goes down, so the
    // view moves by the number of lines set for the desktop.
    QWheelEvent wheel(QPointF(20, 20), edit->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit->viewport(), &wheel);
    EXPECT_EQ(vertical->value(), 100 + QApplication::wheelScrollLines());
}

TEST_F(LineListEditTest, MouseClicksDragsAndWords) {
    edit->setPlainText(QStringLiteral("alpha beta gamma\nsecond line"));
    QWidget* view = edit->viewport();
    const QRect line0 = edit->lineRect(0);
    const QRect line1 = edit->lineRect(1);
    // x = 4 is the text's left edge, so the click lands in column 0.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(4, line1.center().y()));
    EXPECT_EQ(edit->cursorPosition(), (Position{1, 0}));
    // A click far right of the text goes to the line's end. Shift keeps the anchor where the click
    // before had put it, in front of "second".
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, line0.center().y()));
    EXPECT_EQ(shown(*edit), QStringLiteral("alpha beta gamma|\n[second line"));

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(4, line0.center().y()));
    QTest::mouseMove(view, QPoint(4, line1.center().y()));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(4, line1.center().y()));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("alpha beta gamma\n"));

    // The width of "alpha b" gives a point inside "beta", away from the word's edges.
    const int betaX = 4 + QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("alpha b"));
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(betaX, line0.center().y()));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("beta"));
    // Coming straight after the double click, this one counts as the third and selects the line,
    // without its break.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(betaX, line0.center().y()));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("alpha beta gamma")) << "a triple click";
    // Waits until the time for a further click is over, so the next one is a single click again
    // and clears the selection.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(betaX, line0.center().y()));
    EXPECT_FALSE(edit->hasSelection()) << "a click once the double click is long past";
}

TEST_F(LineListEditTest, DraggingBelowTheViewScrollsAndSelects) {
    QString text;
    for (int i = 0; i < 100; ++i) {
        text += QStringLiteral("%1\n").arg(i);
    }
    edit->setPlainText(text);
    QWidget* view = edit->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(5, 10));
    // The pointer stops 20 px below the view and no further move is sent, so the list has to keep
    // scrolling by itself. QTRY_VERIFY runs the event loop while it waits for that.
    QTest::mouseMove(view, QPoint(5, view->height() + 20));
    QTRY_VERIFY(edit->firstVisibleLine() >= 3);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(5, view->height() + 20));
    const int first = edit->firstVisibleLine();
    // Long enough for a scrolling timer still running after the release to move the view.
    QTest::qWait(150);
    EXPECT_EQ(edit->firstVisibleLine(), first) << "the release stops the scrolling";
    EXPECT_EQ(edit->anchorPosition(), (Position{0, 0}));
    EXPECT_GE(edit->cursorPosition().line, first);
}

TEST_F(LineListEditTest, SignalsAsQPlainTextEditSendsThem) {
    edit->setPlainText(QStringLiteral("aaa\nbbbb"));
    // The spies are made after the text is set, so they start from zero. Each signal is then
    // counted up through the keys below.
    QSignalSpy cursor(edit, &LineListEdit::cursorPositionChanged);
    QSignalSpy selection(edit, &LineListEdit::selectionChanged);
    QSignalSpy text(edit, &LineListEdit::textChanged);
    QSignalSpy copy(edit, &LineListEdit::copyAvailable);
    key(Qt::Key_Right);
    EXPECT_EQ(cursor.count(), 1);
    EXPECT_EQ(selection.count(), 0);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selection.count(), 1);
    ASSERT_EQ(copy.count(), 1);
    EXPECT_TRUE(copy.at(0).at(0).toBool());
    // Typing over the selected letter sends one of each: the text changed, the selection ended and
    // there is nothing left to copy.
    type("x");
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(selection.count(), 2);
    ASSERT_EQ(copy.count(), 2);
    EXPECT_FALSE(copy.at(1).at(0).toBool());
    edit->selectAll();
    // The three are Right, Shift+Right and the typed letter. That letter left the cursor in column
    // 2, where it already was, and still counted.
    EXPECT_EQ(cursor.count(), 3) << "Select All moves no cursor signal, as in a text box";
    edit->setPlainText(QStringLiteral("z"));
    EXPECT_EQ(text.count(), 2);
    EXPECT_EQ(cursor.count(), 4);
}

TEST_F(LineListEditTest, WindowShortcutsAndKeyFilters) {
    // The window's Ctrl+Shift+Z (undo the last rename) fires over a read-only list and not
    // over an editable one, where it is Redo, as with QPlainTextEdit.
    int fired = 0;
    // Before a shortcut fires, Qt asks the focused widget whether it wants the key for itself. An
    // editable list claims Ctrl+Shift+Z and a read-only one lets it go, so the same key reaches
    // the window in one state only.
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &window, [&] { ++fired; });
    // Adding 10 keeps the two shortcuts apart in one number: 11 below is F5 once and Ctrl+Shift+Z
    // once.
    QShortcut enter(QKeySequence(Qt::Key_F5), &window, [&] { fired += 10; });
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fired, 0);
    key(Qt::Key_F5);
    EXPECT_EQ(fired, 10) << "keys the list does not use";
    edit->setReadOnly(true);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fired, 11);
    edit->setReadOnly(false);

    // A filter on the widget sees Enter before the list does.
    struct EnterFilter : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            // Returning true ends the event here, so the list never splits the line; other keys
            // pass, as the typed "x" shows.
            return event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return;
        }
    } filter;
    edit->installEventFilter(&filter);
    start(*edit, "ab|cd");
    key(Qt::Key_Return);
    type("x");
    EXPECT_EQ(shown(*edit), QStringLiteral("abx|cd"));
}

TEST_F(LineListEditTest, TheEditMenu) {
    start(*edit, "a[b|c");
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    // Looks an action up by its object name. A missing action gives false just like a disabled
    // one, which is why the read-only case below asks for the action itself.
    const auto enabled = [](QMenu* menu, const char* name) {
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(name));
        return action != nullptr && action->isEnabled();
    };
    {
        // The caller owns the menu, so it is freed at the end of the block. Each block makes a new
        // one, as the text, the selection and the history have changed in between.
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        EXPECT_FALSE(enabled(menu.get(), "edit-undo"));
        EXPECT_FALSE(enabled(menu.get(), "edit-redo"));
        EXPECT_TRUE(enabled(menu.get(), "edit-cut"));
        EXPECT_TRUE(enabled(menu.get(), "edit-copy"));
        EXPECT_TRUE(enabled(menu.get(), "edit-paste"));
        EXPECT_TRUE(enabled(menu.get(), "delete"));
        EXPECT_TRUE(enabled(menu.get(), "select-all"));
        // Triggering the action works on the list itself: the selected "b" goes, and the next menu
        // offers Undo but neither Cut nor Copy, as nothing is selected.
        menu->findChild<QAction*>(QStringLiteral("delete"))->trigger();
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("ac"));
    }
    {
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        EXPECT_TRUE(enabled(menu.get(), "edit-undo"));
        EXPECT_FALSE(enabled(menu.get(), "edit-cut"));
        EXPECT_FALSE(enabled(menu.get(), "edit-copy"));
        menu->findChild<QAction*>(QStringLiteral("edit-undo"))->trigger();
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("abc"));
    }
    // An empty text leaves nothing to select, so Select All is off.
    edit->setPlainText(QString());
    {
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        EXPECT_FALSE(enabled(menu.get(), "select-all"));
    }
    edit->setReadOnly(true);
    {
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("edit-paste")), nullptr)
            << "a read-only box offers Copy and Select All only";
        EXPECT_NE(menu->findChild<QAction*>(QStringLiteral("edit-copy")), nullptr);
    }

    // The default policy shows the menu itself.
    const QPoint at(30, 12);
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->viewport()->mapToGlobal(at));
        QApplication::sendEvent(edit->viewport(), &event);
        // sendEvent() has returned while the menu is still open, so the list must not wait for the
        // user's choice. The open menu is closed again below, before the next event is sent.
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown->findChild<QAction*>(QStringLiteral("select-all")), nullptr);
        shown->close();
    }

    // With a custom menu the window gets the point in the viewport's coordinates.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(edit, &QWidget::customContextMenuRequested);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->viewport()->mapToGlobal(at));
    QApplication::sendEvent(edit->viewport(), &event);
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toPoint(), at);
}

TEST_F(LineListEditTest, AccessibleText) {
    edit->setAccessibleName(QStringLiteral("New names"));
    start(*edit, "ab\nc[de|f");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("New names"));
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_FALSE(accessible->state().readOnly);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 7);
    // The end offset is left out, so this is the characters 1 to 4.
    EXPECT_EQ(text->text(1, 5), QStringLiteral("b\ncd"));
    EXPECT_EQ(text->cursorPosition(), 6);
    ASSERT_EQ(text->selectionCount(), 1);
    int from = 0;
    int to = 0;
    text->selection(0, &from, &to);
    // The anchor (1, 1) is 3 + 1 = 4 and the cursor (1, 3) is 3 + 3 = 6.
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 6);
    text->setCursorPosition(2);
    EXPECT_EQ(edit->cursorPosition(), (Position{0, 2}));
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(4, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("cdef"));
    ASSERT_NE(accessible->editableTextInterface(), nullptr);
    accessible->editableTextInterface()->insertText(3, QStringLiteral("X"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("ab\nXcdef"));
    edit->setReadOnly(true);
    EXPECT_TRUE(accessible->state().readOnly);
    // The same accessible object follows the list's state: once read-only, it no longer offers a
    // way to edit.
    EXPECT_EQ(accessible->editableTextInterface(), nullptr);
}

TEST_F(LineListEditTest, DropsAreTheWindows) {
    // Qt passes a drag over a widget that takes no drops on to its parent, so files dropped on a
    // list reach the window. The viewport is a widget of its own on top of the list, so both have
    // to refuse.
    EXPECT_FALSE(edit->acceptDrops());
    EXPECT_FALSE(edit->viewport()->acceptDrops());
    EXPECT_EQ(edit->focusPolicy(), Qt::StrongFocus);
}

TEST_F(LineListEditTest, InputMethodCommitsAndAnswers) {
    start(*edit, "ab|c");
    QInputMethodEvent commit(QString(), {});
    // Committed text is what an input method has finished composing. It arrives without key
    // presses and has to go in at the cursor as typed text does.
    commit.setCommitString(QStringLiteral("\u03b1\u03b2"));
    QApplication::sendEvent(edit, &commit);
    EXPECT_EQ(shown(*edit), QStringLiteral("ab\u03b1\u03b2|c"));
    const QWidget* widget = edit; // inputMethodQuery is public from QWidget
    EXPECT_TRUE(widget->inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_EQ(widget->inputMethodQuery(Qt::ImSurroundingText).toString(),
              QStringLiteral("ab\u03b1\u03b2c"));
    // Counted in UTF-16 units: "ab" and the two Greek letters make 4.
    EXPECT_EQ(widget->inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
    const QRect caret = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The input method wants the caret in the widget's coordinates, while lineRect() answers in
    // the viewport's; the viewport's own offset makes up the difference.
    EXPECT_EQ(caret.top(), edit->lineRect(0).top() + edit->viewport()->y());
}

} // namespace
} // namespace l2h::ui
