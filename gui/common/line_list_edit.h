// The main window's two lists: a multi-line text box that holds one file name a line.
//
// It keeps its text as lines, not as a QTextDocument: QTextDocument builds a block for every
// line (about 2 µs a line at 100,000 lines, 2.7 µs at a million, even through its private
// insertion calls), which made every option change at a million files take seconds. Only
// the lines in view are laid out (QTextLayout, so shaping, combining marks and cursor
// positions are Qt's), and only when they are painted or hit.
//
// It behaves as a plain text box without wrapping: typing, selection with the mouse and the
// keyboard, the clipboard, undo and redo (consecutive typing is one step), a read-only mode
// that still selects and copies, the standard edit menu, input methods and accessibility.
// Lines end with LF in its text, as QPlainTextEdit's do. The stand-ins for CR and LF in file
// names are drawn as boxed marks (control_marks.h); the text keeps them as they are.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace l2h::ui {

class LineListEdit : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A place in the text: a line and a UTF-16 offset in it (0 … line length).
    struct Position {
        int line = 0;
        int column = 0;
        friend bool operator==(const Position&, const Position&) = default;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

    explicit LineListEdit(QWidget* parent = nullptr);
    ~LineListEdit() override;

    // The whole text, lines joined by LF. Setting it clears the undo history, puts the
    // cursor at the start, scrolls to the top and clears the line marks. A CR LF or a lone
    // CR in the text is a line end too; no character is changed otherwise (U+00A0, U+2028
    // and every other character stay as they are: they can be in a file name).
    void setPlainText(const QString& text);
    QString toPlainText() const;
    // Replaces the whole text as one undoable step, keeping the scroll position and the
    // cursor's line where it still exists.
    void replaceAllText(const QString& text);
    void clear();

    // An empty text has one empty line, as a text box does.
    int lineCount() const;
    QString lineText(int line) const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    void setUndoRedoEnabled(bool enabled);
    bool isUndoRedoEnabled() const;
    bool isUndoAvailable() const;
    bool isRedoAvailable() const;
    // With true (the default), Tab and Shift+Tab move the focus instead of typing a TAB.
    void setTabChangesFocus(bool changesFocus);
    bool tabChangesFocus() const;

    Position cursorPosition() const;
    Position anchorPosition() const; // equal to the cursor's without a selection
    // Moves the cursor, clamped into the text, and scrolls it into view; with keepAnchor the
    // selection runs from the anchor to it.
    void setCursorPosition(Position position, bool keepAnchor = false);
    bool hasSelection() const;
    QString selectedText() const; // lines joined by LF

    // Lines painted across the whole width in a background colour (the lines whose rename
    // is predicted to fail). Sorted or not; out-of-range lines are ignored. The marks stay
    // on their lines until the next setPlainText, replaceAllText or setLineMarks.
    void setLineMarks(std::vector<int> lines, const QColor& background);
    const std::vector<int>& lineMarks() const;

    // A word of a line underlined for the reader: one the spelling stage changed, or one it
    // left as it was because it could be several words. `toolTip` is shown when the pointer
    // rests on the word (nothing when empty). An Ambiguous mark of an editable list offers its
    // `alternatives` and the `replaced` word in a small menu when clicked, and at the top of
    // the context menu opened on it (word_choices.h).
    enum class WordMarkKind { Changed, Ambiguous };
    struct WordMark {
        int line = 0;
        int column = 0; // UTF-16 offset in the line
        int length = 0; // UTF-16 units
        WordMarkKind kind = WordMarkKind::Changed;
        QString toolTip;
        QStringList alternatives = {}; // the other words it may be, best first
        QString replaced = {};         // the word before the spelling stage changed it
    };
    // Replaces the word marks. Sorted or not; marks outside the text are dropped and those
    // running past their line's end are cut there. A mark never outlives the text it was
    // made for: an edit drops the marks of the lines it touches and moves the later ones
    // with their lines; setPlainText, replaceAllText (so set them after it) and the undo or
    // redo of a step that replaced the whole text drop them all.
    void setWordMarks(std::vector<WordMark> marks);
    // The marks on the lines they are on now, sorted by line, then column; it walks every
    // line.
    std::vector<WordMark> wordMarks() const;
    void clearWordMarks();
    // The mark under a point of the viewport: the point on its line, between its first
    // character's left edge and its last one's right.
    std::optional<WordMark> wordMarkAt(const QPoint& viewportPoint) const;
    // Puts `word` in the place of the mark of the text now at `mark`'s line, column and
    // length, as one undo step with the cursor after it. The mark becomes a Changed one whose
    // tip is the word it replaced; the later marks of the line move by the change of length.
    // The step's undo and redo give the line the marks each side had. False, and nothing
    // done, in a read-only list or when no such mark is there.
    bool replaceMarkedWord(const WordMark& mark, const QString& word);

    // The line at a point of the viewport, or -1 when the point is below the last line or
    // above the first.
    int lineAt(const QPoint& viewportPoint) const;
    // The cursor position nearest a point of the viewport.
    Position positionAt(const QPoint& viewportPoint) const;
    // A line's rectangle in viewport coordinates (its full width); empty when out of range.
    QRect lineRect(int line) const;
    // The first line in view; the vertical scroll bar's value is this line.
    int firstVisibleLine() const;

    // Undo, Redo, separator, Cut, Copy, Paste, Delete, separator, Select All, each enabled as
    // it applies, with their object names ("edit-undo", "edit-redo", "edit-cut",
    // "edit-copy", "edit-paste", "delete", "select-all"), as QPlainTextEdit's menu has them.
    // The caller owns the menu.
    QMenu* createStandardContextMenu();

public Q_SLOTS:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    // Inserts at the cursor (replacing the selection) as the user's typing would, one undo
    // step; LF, CR LF and CR in the text start new lines.
    void insertPlainText(const QString& text);

Q_SIGNALS:
    // After every change of the text, by the user or by a call.
    void textChanged();
    void cursorPositionChanged();
    void selectionChanged();
    void undoAvailable(bool available);
    void redoAvailable(bool available);
    void copyAvailable(bool available);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // The viewport's right clicks come here (its events are the widget's own). One asked from
    // the keyboard (the Menu key, Shift+F10) comes at the cursor, or at the mark it is in, in
    // viewport coordinates as a click's; so does a CustomContextMenu policy's signal.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A word mark's tooltip; any other tooltip event goes on as it would without the marks.
    // A filter on the viewport has the event first: one with tips of its own lets it through
    // where wordMarkAt finds a mark with a tip.
    bool viewportEvent(QEvent* event) override;

private:
    struct Impl;
    friend class LineListEditAccessible;
    std::unique_ptr<Impl> d;
};

} // namespace l2h::ui
