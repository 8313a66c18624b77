/*
 * Runs a text box made for very long lists of lines: the text is one string with a table of line
 * positions, and a line is laid out when it is painted, measured or pointed at. A user's edit,
 * whether from a key, the mouse, an input method, the menu or a screen reader, ends in Impl::edit,
 * which records an undo step, replaces the range and calls finish. Operations take a snapshot with
 * before() and finish compares it with the new state to scroll, repaint and send the signals due.
 * Layouts, word marks and undo steps refer to lines by number, so replaceRange renumbers or drops
 * them as it changes the line table.
 */
#include "gui/common/line_list_edit.h"

#include "gui/common/control_marks.h"
#include "gui/common/word_choices.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

namespace l2h::ui {

namespace {

// QPlainTextEdit's document margin: the first line starts this far from the viewport's top
// left corner, and the widest line's width is this much wider on either side.
constexpr int kMargin = 4;
// Pixels that one arrow step of the horizontal scroll bar moves the text. The vertical bar counts
// whole lines and needs no such step.
constexpr int kHorizontalStep = 20;
// The most laid-out lines kept at once. When layoutOf needs another with this many held, it drops
// them all and starts again, so the number has to stay above the lines a viewport can show, or a
// single paint would throw out layouts it has just made.
constexpr qsizetype kLayoutCacheLimit = 512;
// Milliseconds between the scroll steps while a drag is held outside the viewport.
constexpr int kAutoScrollInterval = 50;
// Tab stops every 80 px, as QTextOption's default in a text box.
constexpr qreal kTabStop = 80;

using Position = LineListEdit::Position;

// Calls found(start, length) for each line of text, where LF, CR LF and a lone CR end a
// line; returns whether a CR was seen. Text without CR (the usual case) is split with
// QStringView::indexOf, which is vectorised.
template <typename Found> bool forEachLine(QStringView text, Found&& found) {
    // Even an empty text gives one line, and a break at the end gives an empty line after it: ""
    // gives (0, 0), and "a\n" gives (0, 1) and (2, 0). The callers count on at least one call,
    // since the line table must not become empty.
    const qsizetype size = text.size();
    qsizetype start = 0;
    if (!text.contains(u'\r')) {
        for (;;) {
            const qsizetype end = text.indexOf(u'\n', start);
            if (end < 0) {
                break;
            }
            found(start, end - start);
            start = end + 1;
        }
        found(start, size - start);
        return false;
    }
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (c == u'\n' || c == u'\r') {
            found(start, i - start);
            // A CR LF pair is one break: its LF is skipped here, so "a\r\nb" gives (0, 1) and (3,
            // 1) with no empty line between them.
            if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    found(start, size - start);
    return true;
}

// Characters a key may type: none of the C0/C1 controls (a TAB only where the caller allows
// it). Format characters such as ZWJ are text.
bool isTypeable(const QString& text) {
    // Keys such as Shift come with an empty text. It has to be refused here, because none_of is
    // true for an empty range.
    if (text.isEmpty()) {
        return false;
    }
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control && c != u'\t'; });
}

} // namespace

// The state and the work behind the widget's methods. `lines` holds at least one line, and
// wordMarkIndex is either empty or exactly as long as `lines`. An operation that changes cursor,
// selection or text calls before() first and finish() last; the building blocks, such as
// replaceRange and setContent, send no signals and leave cursor and anchor to their caller.
struct LineListEdit::Impl {
    // A line's text: `length` characters from `start` in `base`, or from -start - 1 in
    // `extra` when start is negative (lines made by edits).
    struct Line {
        // The extra minus one keeps offset 0 of `extra` apart from offset 0 of `base`: a start of
        // -1 means offset 0 in `extra`, and -6 means offset 5.
        qsizetype start;
        qsizetype length;
    };

    // What made a step, for merging: runs of Typing, Backspace or Delete can grow into one undo
    // step, while an Other step (a paste, a cut, a new line, the removal of a selection) stays by
    // itself.
    enum class Kind { Other, Typing, Backspace, Delete };

    // The word marks of a line on each side of a step that put a word in a mark's place.
    struct LineMarks {
        int line;
        std::vector<WordMark> before;
        std::vector<WordMark> after;
    };

    // One undo step: `removed` was at `from` and `inserted` took its place.
    struct Step {
        // No end position is stored: undo and redo find the range to replace by measuring, with
        // endOf, the text that stands there at that moment. Cursor and anchor are those from
        // before the edit, which undo restores; redo puts the cursor after the inserted text.
        Position from;
        QString removed;
        QString inserted;
        Position cursorBefore;
        Position anchorBefore;
        Kind kind = Kind::Other;
        // Null except for a step made by replaceMarkedWord. Other edited lines lose their marks
        // and do not get them back through undo.
        std::shared_ptr<const LineMarks> lineMarks = {};
    };

    // What an operation started from, for the signals at its end.
    struct Before {
        Position cursor;
        Position anchor;
        bool undo;
        bool redo;
    };

    enum class Move {
        Left,
        Right,
        WordLeft,
        WordRight,
        Up,
        Down,
        LineStart,
        LineEnd,
        DocumentStart,
        DocumentEnd,
        PageUp,
        PageDown
    };

    // A new list has one empty line rather than none: clamp and endPosition subtract one from the
    // line count and then read that line.
    explicit Impl(LineListEdit* owner) : q(owner) { lines.push_back({0, 0}); }

    LineListEdit* q;

    // The text: `base` as set, `extra` for the lines edits made since. With `pristine`,
    // `base` is exactly the lines joined by LF, and toPlainText hands it back as it is.
    QString base;
    // Grows at its end between joins: a line edited again gets a new copy here, and its former
    // copy lies unused until joined() or setContent empties the string. Lines refer to it by
    // offset and not by pointer, so it may be reallocated.
    QString extra;
    std::vector<Line> lines;
    bool pristine = true;

    Position cursor;
    Position anchor;
    qreal preferredX = -1; // Up and Down keep to this x; -1: the cursor's own
    bool readOnly = false;
    bool undoEnabled = true;
    bool tabChangesFocus = true;

    std::vector<Step> steps;
    std::size_t doneSteps = 0; // steps[0, doneSteps) can be undone, the rest redone
    // Whether the next edit may join the last step. A cursor move by key, an undo, a redo or a
    // step of kind Other clears it. When it is true, merges() still checks that the two edits
    // touch, which covers a click elsewhere.
    bool mayMerge = false;

    // The line marks in the caller's order, as lineMarks() hands them back; sortedMarks is the
    // same without duplicates, in ascending order, for the binary search in isMarked.
    std::vector<int> marks;
    std::vector<int> sortedMarks;
    QColor markColour;
    // The word marks as set, sorted by line and column (their lines as they were then; after
    // them the lines' groups that putLineWordMarks added), and for each line now the index of
    // its first mark there, or -1; empty without marks. The index goes with its line through
    // the edits, as the line does in `lines`, and an edited line gets none: a keystroke costs
    // nothing more with a million marks.
    std::vector<WordMark> wordMarkStore;
    std::vector<int> wordMarkIndex;

    // Layouts by line number, filled on demand by layoutOf. They are held through pointers so that
    // a QTextLayout stays where it is when the map grows or replaceRange gives it a new number.
    std::unordered_map<int, std::unique_ptr<QTextLayout>> layouts;
    std::optional<ControlMarks> controlMarks; // for the font and line height in use
    // The true width of the widest line laid out so far. Together with the estimate for lines not
    // yet laid out it sets the horizontal range, the larger of the two counting. Shortening a line
    // does not lower it, so the range does not jump about while the user types.
    qreal widestLaidOut = 0;
    qreal widestEstimate = 0;
    int lineHeight = 14;

    QBasicTimer caretTimer;
    bool caretShown = false;
    QBasicTimer autoScrollTimer;
    // A press this soon after a double click, near it, selects the line.
    QBasicTimer tripleClickTimer;
    QPoint doubleClickPoint;
    QPoint lastMousePoint;
    // True from a left press or a double click until the release. Meanwhile finish leaves the
    // selection clipboard alone, and mouseReleaseEvent writes it once at the end.
    bool mouseSelecting = false;
    bool wordSelecting = false;
    // The word a double click selected. A drag that follows extends by whole words and keeps this
    // one selected throughout.
    Position wordStart;
    Position wordEnd;
    // A click on a word with choices shows them once the double-click time has passed
    // without a second click, so that a double click still selects the word.
    QBasicTimer choiceTimer;
    QPoint choicePoint;  // the press, in viewport coordinates
    Position choiceMark; // where its mark starts
    bool choicePress = false;

    // For the accessibility events of the change under way (filled only while a screen
    // reader listens).
    struct Change {
        int offset = 0;
        QString removed;
        QString inserted;
    };
    std::optional<Change> pendingChange;

    // --- text ---

    int lineCount() const { return static_cast<int>(lines.size()); }

    // The view points into `base` or `extra` and dies with the next change to either, which
    // includes joined() although the text stays the same. Use toString() for what must live
    // longer. `line` has to be in range.
    QStringView lineView(int line) const {
        const Line& l = lines[static_cast<std::size_t>(line)];
        return l.start >= 0 ? QStringView(base).mid(l.start, l.length)
                            : QStringView(extra).mid(-l.start - 1, l.length);
    }
    int lineLength(int line) const {
        return static_cast<int>(lines[static_cast<std::size_t>(line)].length);
    }

    Position endPosition() const { return {lineCount() - 1, lineLength(lineCount() - 1)}; }

    // The line is settled first, since the column's limit depends on it: with lines of 3 and 5
    // characters, {9, 4} becomes {1, 4} and {0, 9} becomes {0, 3}.
    Position clamp(Position p) const {
        p.line = std::clamp(p.line, 0, lineCount() - 1);
        p.column = std::clamp(p.column, 0, lineLength(p.line));
        return p;
    }

    // Replaces the whole storage, and drops the word marks and layouts that referred to it.
    // Cursor, anchor, history, line marks and width estimate are left to the caller; until it has
    // set them, the cursor may lie past the end of the new text.
    void setContent(QString text) {
        base = std::move(text);
        extra.clear();
        lines.clear();
        const bool sawCr = forEachLine(base, [this](qsizetype start, qsizetype length) {
            lines.push_back({start, length});
        });
        // The table grew by push_back and may hold far more room than it uses. Spare room of up to
        // a quarter and 16 entries is left: 100,000 lines in a table with room for 131,072 are
        // above the limit of 125,016 and get shrunk.
        if (lines.capacity() > lines.size() + lines.size() / 4 + 16) {
            lines.shrink_to_fit();
        }
        // With a CR in it, `base` is not the lines joined by LF, so the next joined() call has to
        // build that string: "a\r\nb" then becomes "a\nb".
        pristine = !sawCr;
        dropWordMarks();
        dropLayouts();
    }

    // Joins the lines into one string and makes it the storage, so that the next call is
    // free and the space of replaced lines is given back.
    const QString& joined() {
        if (pristine) {
            return base;
        }
        // One LF between neighbours and none at the end: lines of 1, 0 and 2 characters need 2 + 3
        // = 5.
        qsizetype total = static_cast<qsizetype>(lines.size()) - 1;
        for (const Line& l : lines) {
            total += l.length;
        }
        // A buffer is shared when a string that toPlainText returned is still around. Writing to
        // it would make Qt copy it in full first, so a new string is built instead.
        if (base.isDetached() && !base.isEmpty()) {
            joinInPlace(total);
        } else {
            QString text(total, Qt::Uninitialized);
            char16_t* out = reinterpret_cast<char16_t*>(text.data());
            qsizetype at = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const QStringView view = lineView(static_cast<int>(i));
                // The view must be taken before this line's start is overwritten below, because
                // lineView still looks the line up in the old strings. The copy counts bytes, two
                // for each UTF-16 unit.
                std::memcpy(out + at, view.utf16(), static_cast<std::size_t>(view.size()) * 2);
                lines[i].start = at;
                at += view.size();
                if (i + 1 < lines.size()) {
                    out[at++] = u'\n';
                }
            }
            base = std::move(text);
        }
        extra.clear();
        pristine = true;
        return base;
    }

    // The join in base's own buffer, when nobody else holds it: a fresh string of a million
    // lines costs more in page faults than the copy itself. The lines still in base are in
    // base's order (edits only replace lines), so runs of them move as blocks: those moving
    // left front to back, then those moving right back to front, and no block overwrites
    // one not yet moved. The edited lines are copied in from extra after.
    void joinInPlace(qsizetype total) {
        // A stretch of `base` that moves as one block: where it is, where it goes, and its length
        // in characters with the breaks inside it counted.
        struct Run {
            qsizetype from;
            qsizetype to;
            qsizetype length;
        };
        std::vector<Run> runs;
        qsizetype at = 0;
        for (const Line& l : lines) {
            if (l.start >= 0) {
                Run* last = runs.empty() ? nullptr : &runs.back();
                // A line joins the run when it follows the last one by a single break both in the
                // old place and in the new. Lines of 3 at offsets 0 and 4 that go to 0 and 4 make
                // one run of 7. After an edited or removed line the old places no longer adjoin,
                // and a new run starts.
                if (last != nullptr && last->from + last->length + 1 == l.start &&
                    last->to + last->length + 1 == at) {
                    last->length += 1 + l.length; // the LF between them moves along
                } else {
                    runs.push_back({l.start, at, l.length});
                }
            }
            at += l.length + 1;
        }
        const qsizetype oldSize = base.size();
        // Growing comes before the buffer's address is taken, since resize may move it. Shrinking
        // waits until the end, because runs may still have to be read from beyond the new end.
        if (total > oldSize) {
            base.resize(total);
        }
        char16_t* buffer = reinterpret_cast<char16_t*>(base.data());
        const auto moveRun = [buffer](const Run& run) {
            std::memmove(buffer + run.to, buffer + run.from,
                         static_cast<std::size_t>(run.length) * 2);
        };
        for (const Run& run : runs) {
            if (run.to < run.from) {
                moveRun(run);
            }
        }
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            if (run->to > run->from) {
                moveRun(*run);
            }
        }
        at = 0;
        const auto* edited = reinterpret_cast<const char16_t*>(extra.utf16());
        // The gaps between the runs are filled from `extra`, and each break is written anew: a run
        // carries its old separators along, and in a text set with lone CRs those are CRs. The
        // starts can change here because the runs already hold the old ones.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Line& l = lines[i];
            if (l.start < 0) {
                std::memcpy(buffer + at, edited + (-l.start - 1),
                            static_cast<std::size_t>(l.length) * 2);
            }
            l.start = at;
            at += l.length;
            if (i + 1 < lines.size()) {
                buffer[at++] = u'\n';
            }
        }
        if (total < oldSize) {
            base.truncate(total);
        }
    }

    // `from` must not lie after `to`. Breaks come out as LF whatever the text was set with: in the
    // lines "abc" and "de", {0, 1} to {1, 1} gives "bc", an LF and "d".
    QString textBetween(Position from, Position to) const {
        if (from.line == to.line) {
            return lineView(from.line).mid(from.column, to.column - from.column).toString();
        }
        QString text;
        text += lineView(from.line).mid(from.column);
        for (int line = from.line + 1; line < to.line; ++line) {
            text += u'\n';
            text += lineView(line);
        }
        text += u'\n';
        text += lineView(to.line).left(to.column);
        return text;
    }

    // Where text inserted at `from` ends.
    static Position endOf(Position from, QStringView text) {
        // Counts the lines of the text with the same rules as setContent and replaceRange, so the
        // three agree on CR LF. From {2, 5}, "ab" ends at {2, 7}, while "ab\ncd" has two lines and
        // ends at {3, 2}: after a break the column of `from` no longer matters.
        int breaks = 0;
        qsizetype lastLength = 0;
        forEachLine(text, [&](qsizetype, qsizetype length) {
            ++breaks;
            lastLength = length;
        });
        if (breaks == 1) {
            return {from.line, from.column + static_cast<int>(lastLength)};
        }
        return {from.line + breaks - 1, static_cast<int>(lastLength)};
    }

    // Offsets count the text as toPlainText gives it, one character for each break: in the lines
    // "ab" and "cde", {1, 1} is 2 + 1 + 1 = 4. The sum runs over the lines before the position, so
    // avoid it in work done at each keystroke unless a screen reader listens.
    int offsetOf(Position p) const {
        qsizetype offset = p.column;
        for (int line = 0; line < p.line; ++line) {
            offset += lineLength(line) + 1;
        }
        return static_cast<int>(offset);
    }
    Position positionOfOffset(int offset) const {
        Position p;
        qsizetype left = std::max(offset, 0);
        // The offset right after a line's last character still belongs to that line: with "ab" and
        // "cde", 2 gives {0, 2} and 3 gives {1, 0}. A negative offset counts as 0, and one past
        // the end gives the end of the text.
        while (p.line + 1 < lineCount() && left > lineLength(p.line)) {
            left -= lineLength(p.line) + 1;
            ++p.line;
        }
        p.column = static_cast<int>(std::min<qsizetype>(left, lineLength(p.line)));
        return p;
    }

    // Replaces the text from `from` to `to` with `text`; returns where the new text ends.
    Position replaceRange(Position from, Position to, const QString& text) {
        // A change of the whole text starts over with new storage rather than piling it up in
        // `extra`. The word marks and layouts of the list go with it; edit, undo and redo put back
        // the marks of a step that carries some.
        if (from == Position{} && to == endPosition()) {
            setContent(text);
            return endPosition();
        }
        // What stands before the range opens the first new line, and what stands after it closes
        // the last. Typing "x" at column 1 of "abc" makes the one new line "axbc".
        const QStringView prefix = lineView(from.line).left(from.column);
        const QStringView suffix = lineView(to.line).mid(to.column);
        std::vector<std::pair<qsizetype, qsizetype>> pieces;
        forEachLine(text,
                    [&](qsizetype start, qsizetype length) { pieces.emplace_back(start, length); });
        QString added;
        std::vector<Line> fresh;
        fresh.reserve(pieces.size());
        // The starts already count from the end of `extra`, yet the characters gather in `added`
        // first: prefix and suffix may be views into `extra`, and appending to it could move its
        // buffer under them.
        const qsizetype offset = extra.size();
        auto add = [&](QStringView a, QStringView b, QStringView c) {
            fresh.push_back({-(offset + added.size()) - 1, a.size() + b.size() + c.size()});
            added += a;
            added += b;
            added += c;
        };
        const QStringView all(text);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const QStringView piece = all.mid(pieces[i].first, pieces[i].second);
            add(i == 0 ? prefix : QStringView(), piece,
                i + 1 == pieces.size() ? suffix : QStringView());
        }
        const Position end{from.line + static_cast<int>(pieces.size()) - 1,
                           static_cast<int>(pieces.back().second) +
                               (pieces.size() == 1 ? from.column : 0)};
        extra += added; // the views into extra are not used after this
        const auto first = lines.begin() + from.line;
        const std::size_t old = static_cast<std::size_t>(to.line - from.line + 1);
        // Lines that exist before and after the change are overwritten in place, and the
        // difference alone is inserted or erased. An edit within one line therefore shifts nothing
        // in the table, however long the list is.
        const std::size_t common = std::min(old, fresh.size());
        std::copy(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(common), first);
        if (fresh.size() > old) {
            lines.insert(first + static_cast<std::ptrdiff_t>(old),
                         fresh.begin() + static_cast<std::ptrdiff_t>(common), fresh.end());
        } else if (fresh.size() < old) {
            lines.erase(first + static_cast<std::ptrdiff_t>(common),
                        first + static_cast<std::ptrdiff_t>(old));
        }
        pristine = false;
        if (pieces.size() > 64) {
            estimateWidth(); // a paste of many lines: as wide as setPlainText would know
        }
        // The layouts of the lines around the edit stay good: a keystroke lays out one line.
        const int shift = static_cast<int>(fresh.size()) - static_cast<int>(old);
        std::unordered_map<int, std::unique_ptr<QTextLayout>> kept;
        for (auto& [line, layout] : layouts) {
            if (line < from.line) {
                kept.emplace(line, std::move(layout));
            } else if (line > to.line) {
                kept.emplace(line + shift, std::move(layout));
            }
        }
        layouts.swap(kept);
        // The index goes through the same overwrite, insert and erase as the line table, and must,
        // for the two are read with the same line number. Columns of marks on a changed line no
        // longer hold, hence the -1.
        if (!wordMarkIndex.empty()) {
            const auto marks = wordMarkIndex.begin() + from.line;
            std::fill(marks, marks + static_cast<std::ptrdiff_t>(common), -1);
            if (fresh.size() > old) {
                wordMarkIndex.insert(marks + static_cast<std::ptrdiff_t>(old), fresh.size() - old,
                                     -1);
            } else if (fresh.size() < old) {
                wordMarkIndex.erase(marks + static_cast<std::ptrdiff_t>(common),
                                    marks + static_cast<std::ptrdiff_t>(old));
            }
        }
        // Edited lines pile up in extra: once it outgrows the text, start again from one
        // string.
        if (extra.size() > (qsizetype(1) << 16) && extra.size() > base.size()) {
            joined();
        }
        return end;
    }

    // --- word marks ---

    static bool markBefore(const WordMark& a, const WordMark& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    }

    void dropWordMarks() {
        wordMarkStore.clear();
        wordMarkIndex.clear();
    }

    // The marks of one line.
    std::pair<const WordMark*, const WordMark*> wordMarksOf(int line) const {
        // The first mark comes from the index, and the group ends where the stored line number
        // changes. That number is compared with its neighbours and never with `line`, because the
        // line may have moved since. A line without marks gives two null pointers, an empty range.
        // The pointers hold until the store changes.
        if (wordMarkIndex.empty() || wordMarkIndex[static_cast<std::size_t>(line)] < 0) {
            return {nullptr, nullptr};
        }
        const WordMark* first =
            wordMarkStore.data() + wordMarkIndex[static_cast<std::size_t>(line)];
        const WordMark* end = wordMarkStore.data() + wordMarkStore.size();
        const WordMark* last = first;
        while (last != end && last->line == first->line) {
            ++last;
        }
        return {first, last};
    }

    // Copies that outlast a change to the store, with the line's present number in place of the
    // stored one.
    std::vector<WordMark> lineWordMarks(int line) const {
        const auto [first, last] = wordMarksOf(line);
        std::vector<WordMark> marks(first, last);
        for (WordMark& mark : marks) {
            mark.line = line;
        }
        return marks;
    }

    // Gives a line these marks (their own line numbers aside), which were made for the text
    // it has now. They go at the end of the store as a group of their own: its line number
    // differs from the group before, where that group's walk in wordMarksOf stops. The marks
    // the line had stay in the store unused until the next setWordMarks.
    void putLineWordMarks(int line, const std::vector<WordMark>& marks) {
        // Setting the whole text empties the index, so it is made again here with no marks on the
        // other lines, unless there is nothing to store.
        if (wordMarkIndex.empty()) {
            if (marks.empty()) {
                return;
            }
            wordMarkIndex.assign(static_cast<std::size_t>(lineCount()), -1);
        }
        int& index = wordMarkIndex[static_cast<std::size_t>(line)];
        if (marks.empty()) {
            index = -1;
            return;
        }
        // The number merely has to differ from the group before: after a last group numbered 7
        // this one gets 8, even when the line is 2. Readers such as lineWordMarks put the real
        // line number in.
        const int group = wordMarkStore.empty() ? 0 : wordMarkStore.back().line + 1;
        index = static_cast<int>(wordMarkStore.size());
        for (WordMark mark : marks) {
            mark.line = group;
            wordMarkStore.push_back(std::move(mark));
        }
    }

    // A mark's word in viewport coordinates.
    QRect wordRect(const WordMark& mark) {
        // In right-to-left text the end of a word lies left of its start, hence the minimum and
        // maximum. The rectangle is made from its corner points, which QRect counts as inside, so
        // the bottom is one less than the top plus the height.
        const qreal a = xOf({mark.line, mark.column});
        const qreal b = xOf({mark.line, mark.column + mark.length});
        const int left = textLeft();
        const int top = topOf(mark.line);
        return {QPoint(left + qFloor(std::min(a, b)), top),
                QPoint(left + qCeil(std::max(a, b)), top + lineHeight - 1)};
    }

    // --- word choices ---

    // The mark of a line that starts at a column, if it is still there.
    std::optional<WordMark> markStartingAt(Position p) const {
        for (const WordMark& mark : lineWordMarks(p.line)) {
            if (mark.column == p.column) {
                return mark;
            }
        }
        return std::nullopt;
    }

    // A plain left press: whether its release is a click on a word with choices.
    void noteChoicePress(QPoint point) {
        // A new press calls off choices still waiting from an earlier click. A word without
        // choices leaves choicePress false, and its release then starts no timer.
        choiceTimer.stop();
        choicePress = false;
        if (const std::optional<WordMark> mark = q->wordMarkAt(point);
            mark && !wordChoices(*q, *mark).empty()) {
            choicePress = true;
            choicePoint = point;
            choiceMark = {mark->line, mark->column};
        }
    }
    void noteChoiceRelease(QPoint point) {
        // A press that selected text or moved as far as a drag is not a click. The timer runs for
        // the double-click time, during which mouseDoubleClickEvent, a key or the loss of focus
        // can still stop it.
        if (choicePress && !hasSelection() &&
            (point - choicePoint).manhattanLength() < QApplication::startDragDistance()) {
            choiceTimer.start(QApplication::doubleClickInterval(), q);
        }
        choicePress = false;
    }
    // The click's word may have moved or gone since (a scroll, an edit by a call).
    void showChoices() {
        choiceTimer.stop();
        const std::optional<WordMark> mark = markStartingAt(choiceMark);
        if (!mark || hasSelection() || !q->isVisible()) {
            return;
        }
        const QRect word = wordRect(*mark);
        if (word.intersects(q->viewport()->rect())) {
            popUpWordChoices(*q, *mark, q->viewport()->mapToGlobal(word.bottomLeft()));
        }
    }

    // Where a context menu asked from the keyboard opens, in viewport coordinates: in the
    // middle of the mark the cursor is in or at the end of, else at the cursor.
    QPoint keyboardMenuPoint() {
        // The test includes the column right after the word, where the cursor stands when the word
        // was just passed. The point returned must lie inside the mark, since contextMenuEvent
        // finds the mark again by that point.
        for (const WordMark& mark : lineWordMarks(cursor.line)) {
            if (cursor.column >= mark.column && cursor.column <= mark.column + mark.length) {
                return wordRect(mark).center();
            }
        }
        return cursorRect().center();
    }

    // The mark's format, in colours that read on the list's own background, light or dark.
    QTextCharFormat wordMarkFormat(WordMarkKind kind) const {
        // Worked out at each paint and not stored, so a change of theme needs a repaint and
        // nothing else. A base colour of lightness below 128, the middle of the scale, counts as
        // dark.
        const bool dark = q->palette().color(QPalette::Base).lightness() < 128;
        QTextCharFormat format;
        if (kind == WordMarkKind::Changed) {
            format.setFontUnderline(true);
            format.setUnderlineColor(dark ? QColor(96, 208, 96) : QColor(0, 128, 0));
        } else {
            format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            const QColor colour = dark ? QColor(255, 176, 64) : QColor(214, 96, 0);
            format.setUnderlineColor(colour);
            QColor soft = colour;
            soft.setAlpha(dark ? 72 : 56);
            format.setBackground(soft);
        }
        return format;
    }

    // --- layout and geometry ---

    void dropLayouts() { layouts.clear(); }

    void updateMetrics() {
        // Measures a laid-out line with its leading, as layoutOf lays them out, and rounds up, so
        // that rows of whole pixels do not cut a line: 13.2 gives 14. controlMarks has to be set
        // before estimateWidth, which measures with it; until this method has run, nothing can be
        // laid out.
        QTextLayout probe(QStringLiteral("X"), q->font());
        probe.beginLayout();
        QTextLine line = probe.createLine();
        line.setLeadingIncluded(true);
        probe.endLayout();
        lineHeight = std::max(1, qCeil(line.height()));
        controlMarks.emplace(q->font(), lineHeight);
        dropLayouts();
        widestLaidOut = 0;
        estimateWidth();
    }

    // The widest line without laying all of them out: the few with the most characters.
    void estimateWidth() {
        // In a proportional font the line with the most characters need not be the widest, so
        // eight candidates are measured. The list stays sorted with its shortest first, and a line
        // no longer than that one costs a single comparison.
        constexpr std::size_t kMeasured = 8;
        std::vector<std::pair<qsizetype, int>> longest; // (length, line), shortest first
        for (int i = 0; i < lineCount(); ++i) {
            const qsizetype length = lines[static_cast<std::size_t>(i)].length;
            if (longest.size() < kMeasured) {
                longest.emplace_back(length, i);
                std::sort(longest.begin(), longest.end());
            } else if (length > longest.front().first) {
                longest.front() = {length, i};
                std::sort(longest.begin(), longest.end());
            }
        }
        widestEstimate = 0;
        for (const auto& [length, line] : longest) {
            if (length > 0) {
                widestEstimate = std::max(widestEstimate, controlMarks->lineWidth(lineView(line)));
            }
        }
    }

    QTextLayout& layoutOf(int line) {
        // The reference holds until a call for another line finds the cache full, or until an edit
        // of the line or a change of font drops the layout. Do not keep it while asking for other
        // lines.
        const auto found = layouts.find(line);
        if (found != layouts.end()) {
            return *found->second;
        }
        if (static_cast<qsizetype>(layouts.size()) >= kLayoutCacheLimit) {
            layouts.clear();
        }
        const QStringView text = lineView(line);
        auto layout = std::make_unique<QTextLayout>(controlMarks->layoutText(text), q->font());
        layout->setFormats(controlMarks->layoutFormats(text));
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        // Plain AlignLeft would mean the side where reading starts, and a right-to-left line would
        // go to the far end of the very wide line set below. AlignAbsolute keeps such lines at the
        // left edge too.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTabStopDistance(kTabStop);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine textLine = layout->createLine();
        if (textLine.isValid()) {
            textLine.setLeadingIncluded(true);
            textLine.setLineWidth(1e6);
            textLine.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        if (textLine.isValid()) {
            // Laying out a line can raise the widest width, and with it the horizontal range.
            // ensureCursorVisible and paintEvent therefore compare widest() before and after, and
            // update the scroll bars when it grew.
            widestLaidOut = std::max(widestLaidOut, textLine.naturalTextWidth());
        }
        return *layouts.emplace(line, std::move(layout)).first->second;
    }

    // The x counts from the text's own left edge; textLeft() has to be added for a place in the
    // viewport. columnAtX goes the other way and expects the same kind of x.
    qreal xOf(Position p) {
        QTextLayout& layout = layoutOf(p.line);
        if (layout.lineCount() == 0) {
            return 0;
        }
        return layout.lineAt(0).cursorToX(p.column);
    }
    int columnAtX(int line, qreal x) {
        QTextLayout& layout = layoutOf(line);
        if (layout.lineCount() == 0) {
            return 0;
        }
        // Picks the gap between characters that is nearest to x, so a click on the right half of a
        // letter puts the cursor after it.
        return layout.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    }

    int firstLine() const { return q->verticalScrollBar()->value(); }
    int viewportHeight() const { return q->viewport()->height(); }
    int viewportWidth() const { return q->viewport()->width(); }
    // A line's top in the viewport: the first line of the text keeps the top margin.
    int topOf(int line) const {
        const int first = firstLine();
        return (first == 0 ? kMargin : 0) + (line - first) * lineHeight;
    }
    int textLeft() const { return kMargin - q->horizontalScrollBar()->value(); }

    // The lines the scroll bar's page covers, counted as QPlainTextEdit does from the
    // bottom: the last line also needs the bottom margin and a pixel.
    int pageLines() const { return std::max(1, (viewportHeight() - 2 * kMargin - 1) / lineHeight); }

    int widest() const { return static_cast<int>(std::max(widestLaidOut, widestEstimate)); }

    // The vertical value is the number of the first line shown, so its range ends where the last
    // page starts: a viewport of 100 px with lines of 14 has a page of (100 - 9) / 14 = 6, and 20
    // lines give a range of 0 to 14. A value beyond a shortened range is pulled in by the bar
    // itself.
    void updateScrollBars() {
        QScrollBar* vertical = q->verticalScrollBar();
        const int page = pageLines();
        vertical->setRange(0, std::max(0, lineCount() - page));
        vertical->setPageStep(page);
        vertical->setSingleStep(1);
        QScrollBar* horizontal = q->horizontalScrollBar();
        const int width = viewportWidth();
        horizontal->setRange(0, std::max(0, widest() + 2 * kMargin - width));
        horizontal->setPageStep(width);
        horizontal->setSingleStep(kHorizontalStep);
    }

    int lineAtY(int y) const {
        const int first = firstLine();
        const int top = first == 0 ? kMargin : 0;
        if (y < top) {
            return first == 0 ? -1 : first - 1 - (top - y - 1) / lineHeight;
        }
        return first + (y - top) / lineHeight;
    }

    Position positionAtPoint(QPoint point) {
        // Points above or below the text count as on its first or last line, which lets a drag run
        // past either end.
        const int line = std::clamp(lineAtY(point.y()), 0, lineCount() - 1);
        return {line, columnAtX(line, point.x() - textLeft())};
    }

    // The boxes over a line's marks, in the selected text's colour where selected.
    void paintControlMarks(QPainter& painter, int line, QPointF origin, int selectedFrom,
                           int selectedTo, const QRect& area, const QColor& text,
                           const QColor& selectedText) {
        const QStringView view = lineView(line);
        if (!ControlMarks::hasMarks(view)) {
            return;
        }
        // paintEvent still holds a reference to this line's layout. The call finds it in the
        // cache, and so cannot clear the cache under that reference.
        const QTextLine textLine = layoutOf(line).lineAt(0);
        for (int column = 0; column < view.size(); ++column) {
            if (!ControlMarks::isMark(view[column])) {
                continue;
            }
            // Its two edges, in either order: in right-to-left text the right one comes first.
            const qreal a = textLine.cursorToX(column);
            const qreal b = textLine.cursorToX(column + 1);
            const QRectF cell(origin.x() + std::min(a, b), origin.y(), std::abs(b - a), lineHeight);
            if (!cell.intersects(area)) {
                continue;
            }
            const bool selected = column >= selectedFrom && column < selectedTo;
            controlMarks->paint(painter, cell, view[column], selected ? selectedText : text);
        }
    }

    QRect cursorRect() {
        const int x = textLeft() + qRound(xOf(cursor));
        return {x, topOf(cursor.line), 1, lineHeight};
    }

    void ensureCursorVisible() {
        QScrollBar* vertical = q->verticalScrollBar();
        if (cursor.line < firstLine()) {
            vertical->setValue(cursor.line);
        } else if (topOf(cursor.line) + lineHeight > viewportHeight()) {
            vertical->setValue(cursor.line - std::max(1, viewportHeight() / lineHeight) + 1);
        }
        // Finding the cursor's x may lay its line out for the first time and show it to be wider
        // than any before. The range must grow before the value is set, or the bar would cut the
        // value off and leave the cursor out of sight.
        const qreal before = widest();
        const int x = kMargin + qRound(xOf(cursor));
        if (widest() > before) {
            updateScrollBars();
        }
        QScrollBar* horizontal = q->horizontalScrollBar();
        const int shown = x - horizontal->value();
        if (shown < kMargin) {
            horizontal->setValue(x - kMargin);
        } else if (shown > viewportWidth() - 3) {
            horizontal->setValue(x - viewportWidth() + 3);
        }
    }

    // --- selection ---

    bool hasSelection() const { return cursor != anchor; }
    Position selectionStart() const { return std::min(cursor, anchor); }
    Position selectionEnd() const { return std::max(cursor, anchor); }

    bool isMarked(int line) const {
        return std::binary_search(sortedMarks.begin(), sortedMarks.end(), line);
    }

    Before before() const { return {cursor, anchor, undoAvailable(), redoAvailable()}; }
    bool undoAvailable() const { return doneSteps > 0; }
    bool redoAvailable() const { return doneSteps < steps.size(); }

    // The signals and the repaint after an operation that started at `was`.
    void finish(const Before& was, bool textChanged, bool scrollToCursor = true,
                bool cursorSignal = true) {
        // The range of the scroll bars must fit the new text before ensureCursorVisible sets their
        // values. The signals come after the state is complete, since a slot may read the list or
        // change it again.
        if (textChanged) {
            updateScrollBars();
        }
        if (scrollToCursor) {
            ensureCursorVisible();
        }
        restartCaret();
        q->viewport()->update();
        const bool hadSelection = was.cursor != was.anchor;
        const bool selectionNow = hasSelection();
        // The ends are compared, not cursor and anchor: a selection with the two swapped is the
        // same selection. Without one before or after, a moved cursor does not count as a change
        // of selection.
        const bool selectionMoved =
            (hadSelection || selectionNow) &&
            (std::min(was.cursor, was.anchor) != selectionStart() ||
             std::max(was.cursor, was.anchor) != selectionEnd() || hadSelection != selectionNow);
        if (QAccessible::isActive()) {
            if (pendingChange) {
                QAccessibleTextUpdateEvent event(q, pendingChange->offset, pendingChange->removed,
                                                 pendingChange->inserted);
                QAccessible::updateAccessibility(&event);
            }
            if (was.cursor != cursor || textChanged) {
                QAccessibleTextCursorEvent event(q, offsetOf(cursor));
                QAccessible::updateAccessibility(&event);
            }
            if (selectionMoved) {
                QAccessibleTextSelectionEvent event(q, offsetOf(selectionStart()),
                                                    offsetOf(selectionEnd()));
                QAccessible::updateAccessibility(&event);
            }
        }
        // Cleared before the first signal, so that a slot which moves the cursor, and so gets here
        // again, does not announce the same change twice.
        pendingChange.reset();
        if (textChanged) {
            Q_EMIT q->textChanged();
        }
        // An edit moves the cursor through the text even when it ends where it was, and a
        // text box says so.
        if ((was.cursor != cursor || textChanged) && cursorSignal) {
            Q_EMIT q->cursorPositionChanged();
        }
        if (selectionMoved) {
            Q_EMIT q->selectionChanged();
            // While the mouse drags, the selection changes at each move; the clipboard is left for
            // the release to write once.
            if (selectionNow && QGuiApplication::clipboard()->supportsSelection() &&
                mouseSelecting == false) {
                QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
            }
        }
        if (hadSelection != selectionNow) {
            Q_EMIT q->copyAvailable(selectionNow);
        }
        if (was.undo != undoAvailable()) {
            Q_EMIT q->undoAvailable(undoAvailable());
        }
        if (was.redo != redoAvailable()) {
            Q_EMIT q->redoAvailable(redoAvailable());
        }
    }

    QString selectedText() const { return textBetween(selectionStart(), selectionEnd()); }

    void noteChange(Position from, const QString& removed, const QString& inserted) {
        // Counting the offset walks the lines above, so this is done for a listening screen reader
        // and skipped otherwise. finish sends the change and forgets it.
        if (QAccessible::isActive()) {
            pendingChange = Change{offsetOf(from), removed, inserted};
        }
    }

    // --- editing ---

    static bool merges(const Step& last, const Step& next) {
        if (last.kind != next.kind) {
            return false;
        }
        // Typing joins where the last text ended: "a" at column 0, then "b" at column 1. Backspace
        // runs leftwards: in "abc" it takes "c" from column 2, then "b" from column 1, whose end
        // is column 2 again. Delete stays at one place while the text comes to it.
        switch (next.kind) {
        case Kind::Typing:
            return next.removed.isEmpty() && endOf(last.from, last.inserted) == next.from;
        case Kind::Backspace:
            return last.inserted.isEmpty() && next.inserted.isEmpty() &&
                   endOf(next.from, next.removed) == last.from;
        case Kind::Delete:
            return last.inserted.isEmpty() && next.inserted.isEmpty() && next.from == last.from;
        case Kind::Other:
            break;
        }
        return false;
    }

    // Replaces from … to with text as the user's edit: one undo step (or part of the last
    // one), the cursor after the new text; with `lineMarks`, its line gets their marks after.
    void edit(Position from, Position to, const QString& text, Kind kind,
              std::shared_ptr<const LineMarks> lineMarks = nullptr) {
        // Backspace at the start of the text and Delete at its end arrive with an empty range:
        // they leave no undo step and send no signal.
        if (from == to && text.isEmpty()) {
            return;
        }
        const Before was = before();
        // The removed text is kept only for undo and screen readers.
        const QString removed =
            undoEnabled || QAccessible::isActive() ? textBetween(from, to) : QString();
        if (undoEnabled) {
            Step step{from, removed, text, cursor, anchor, kind, lineMarks};
            // Steps undone before this edit can no longer be redone, as the text they fit is gone.
            // Cutting them off also makes steps.back() the last step done, which the merge below
            // needs.
            steps.resize(doneSteps);
            if (mayMerge && !steps.empty() && merges(steps.back(), step)) {
                Step& last = steps.back();
                // The grown step keeps the cursor and anchor of its first part, so one undo goes
                // back to before the whole run. For Backspace the start moves left and the text
                // goes in front: after "c" and then "b", the step holds "bc".
                if (kind == Kind::Typing) {
                    last.inserted += text;
                } else if (kind == Kind::Backspace) {
                    last.from = from;
                    last.removed.prepend(removed);
                } else {
                    last.removed += removed;
                }
            } else {
                steps.push_back(std::move(step));
                doneSteps = steps.size();
            }
            mayMerge = kind != Kind::Other;
        }
        noteChange(from, removed, text);
        cursor = anchor = replaceRange(from, to, text);
        // Must come after replaceRange, which has just taken the marks from the line or, for a
        // change of the whole text, from the list.
        if (lineMarks) {
            putLineWordMarks(lineMarks->line, lineMarks->after);
        }
        preferredX = -1;
        finish(was, true);
    }

    void insertAtCursor(const QString& text, Kind kind) {
        edit(selectionStart(), selectionEnd(), text, kind);
    }

    void undo() {
        if (!undoAvailable()) {
            return;
        }
        const Before was = before();
        const Step& step = steps[--doneSteps];
        // The later steps are undone by now, so the text at step.from is exactly what this step
        // inserted, and its end gives the range to take out.
        const Position end = endOf(step.from, step.inserted);
        noteChange(step.from, step.inserted, step.removed);
        replaceRange(step.from, end, step.removed);
        if (step.lineMarks) {
            putLineWordMarks(step.lineMarks->line, step.lineMarks->before);
        }
        cursor = clamp(step.cursorBefore);
        anchor = clamp(step.anchorBefore);
        mayMerge = false;
        preferredX = -1;
        finish(was, true);
    }

    void redo() {
        if (!redoAvailable()) {
            return;
        }
        const Before was = before();
        // The counter moves on before finish runs, because finish reads it to tell whether undo
        // and redo have become available or not.
        const Step& step = steps[doneSteps++];
        const Position end = endOf(step.from, step.removed);
        noteChange(step.from, step.removed, step.inserted);
        cursor = anchor = replaceRange(step.from, end, step.inserted);
        if (step.lineMarks) {
            putLineWordMarks(step.lineMarks->line, step.lineMarks->after);
        }
        mayMerge = false;
        preferredX = -1;
        finish(was, true);
    }

    void clearHistory() {
        steps.clear();
        doneSteps = 0;
        mayMerge = false;
    }

    // --- cursor moves ---

    Position nextCharacter(Position p) {
        // From the end of a line the step leads to the start of the next, and at the end of the
        // text it stays put. Within a line the layout decides, so a letter goes together with its
        // combining accents, unlike in previousCodePoint.
        if (p.column >= lineLength(p.line)) {
            return p.line + 1 < lineCount() ? Position{p.line + 1, 0} : p;
        }
        return {p.line, layoutOf(p.line).nextCursorPosition(p.column)};
    }
    Position previousCharacter(Position p) {
        if (p.column == 0) {
            return p.line > 0 ? Position{p.line - 1, lineLength(p.line - 1)} : p;
        }
        return {p.line, layoutOf(p.line).previousCursorPosition(p.column)};
    }
    // One code point back, as Backspace removes: an accent typed on a letter goes alone.
    Position previousCodePoint(Position p) const {
        if (p.column == 0) {
            return p.line > 0 ? Position{p.line - 1, lineLength(p.line - 1)} : p;
        }
        const QStringView text = lineView(p.line);
        int column = p.column - 1;
        // A character outside the basic plane takes two units, a high and a low surrogate. Both go
        // together, since one left alone would be no valid text.
        if (column > 0 && text[column].isLowSurrogate() && text[column - 1].isHighSurrogate()) {
            --column;
        }
        return {p.line, column};
    }
    // The words are those of the line's own text: a mark is laid out as a space, which would
    // end a word where the line's character does not.
    int wordMove(int line, int column, bool forward) {
        const QStringView text = lineView(line);
        if (!ControlMarks::hasMarks(text)) {
            QTextLayout& layout = layoutOf(line);
            return forward ? layout.nextCursorPosition(column, QTextLayout::SkipWords)
                           : layout.previousCursorPosition(column, QTextLayout::SkipWords);
        }
        // Its boundaries only: nothing is laid out.
        QTextLayout words(text.toString(), q->font());
        return forward ? words.nextCursorPosition(column, QTextLayout::SkipWords)
                       : words.previousCursorPosition(column, QTextLayout::SkipWords);
    }
    Position nextWord(Position p) {
        if (p.column >= lineLength(p.line)) {
            return p.line + 1 < lineCount() ? Position{p.line + 1, 0} : p;
        }
        return {p.line, wordMove(p.line, p.column, true)};
    }
    Position previousWord(Position p) {
        if (p.column == 0) {
            return p.line > 0 ? Position{p.line - 1, lineLength(p.line - 1)} : p;
        }
        return {p.line, wordMove(p.line, p.column, false)};
    }

    // The word around a position, for a double click: its start and end.
    std::pair<Position, Position> wordAt(Position p) const {
        const QString text = lineView(p.line).toString();
        if (text.isEmpty()) {
            return {p, p};
        }
        // For a position inside a word the finder gives the boundaries on either side: in "foo
        // bar", column 5 gives 4 to 7. A position that is itself a boundary counts as the start,
        // so column 4 gives the same word.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        finder.setPosition(std::min(p.column, static_cast<int>(text.size())));
        qsizetype start = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
        if (start < 0) {
            start = 0;
        }
        finder.setPosition(start);
        qsizetype end = finder.toNextBoundary();
        if (end < 0) {
            end = text.size();
        }
        // A click just after a word selects that word, as a text box does.
        if (start == p.column && start > 0 && (end == start || text[start].isSpace())) {
            // In "foo bar", column 3 stands before the space and gives 0 to 3 here; column 7 is
            // the end of the line, where `end` equals `start`, and gives 4 to 7. The test for the
            // end of the line comes first, as there is no character at `start` to look at then.
            finder.setPosition(start);
            const qsizetype previous = finder.toPreviousBoundary();
            if (previous >= 0 && !text[previous].isSpace()) {
                end = start;
                start = previous;
            }
        }
        return {{p.line, static_cast<int>(start)}, {p.line, static_cast<int>(end)}};
    }

    void restartCaret() {
        // The caret shows at once after each operation, and then blinks in halves of the flash
        // time: 1000 ms give 500 on and 500 off. A flash time of 0 starts no timer and leaves it
        // shown steadily.
        caretShown = true;
        caretTimer.stop();
        const int flash = QApplication::cursorFlashTime();
        if (!readOnly && q->hasFocus() && flash > 0) {
            caretTimer.start(flash / 2, q);
        }
    }

    void move(Move how, bool keepAnchor) {
        const Before was = before();
        Position target = cursor;
        bool keepX = false;
        if (!keepAnchor && hasSelection() && (how == Move::Left || how == Move::Right)) {
            // Left and Right end a selection at its side, as a text box does.
            target = how == Move::Left ? selectionStart() : selectionEnd();
        } else {
            switch (how) {
            case Move::Left:
                target = previousCharacter(cursor);
                break;
            case Move::Right:
                target = nextCharacter(cursor);
                break;
            case Move::WordLeft:
                target = previousWord(cursor);
                break;
            case Move::WordRight:
                target = nextWord(cursor);
                break;
            case Move::Up:
            case Move::Down:
            case Move::PageUp:
            case Move::PageDown: {
                const int step = how == Move::Up || how == Move::Down ? 1 : pageLines();
                const bool down = how == Move::Down || how == Move::PageDown;
                const int line =
                    std::clamp(cursor.line + (down ? step : -step), 0, lineCount() - 1);
                if (line == cursor.line && step == 1) {
                    break; // Up on the first line and Down on the last stay put
                }
                // Taken at the first vertical move and kept for the following ones, so the way
                // through a short line leads back to the old x. Other moves and edits set it to -1
                // again.
                if (preferredX < 0) {
                    preferredX = xOf(cursor);
                }
                target = {line, columnAtX(line, preferredX)};
                if (step > 1) {
                    // The view scrolls by as many lines as the cursor moved, and so the cursor
                    // keeps its row on the screen where the range allows it.
                    const int first = firstLine();
                    q->verticalScrollBar()->setValue(first + (down ? step : -step));
                }
                keepX = true;
                break;
            }
            case Move::LineStart:
                target.column = 0;
                break;
            case Move::LineEnd:
                target.column = lineLength(cursor.line);
                break;
            case Move::DocumentStart:
                target = {};
                break;
            case Move::DocumentEnd:
                target = endPosition();
                break;
            }
        }
        cursor = target;
        if (!keepAnchor) {
            anchor = cursor;
        }
        if (!keepX) {
            preferredX = -1;
        }
        // A key that moved nothing, such as Right at the end of the text, does not break a run of
        // typing into two undo steps.
        mayMerge = mayMerge && was.cursor == cursor;
        finish(was, false);
    }

    void setCursor(Position p, bool keepAnchor) {
        const Before was = before();
        cursor = clamp(p);
        if (!keepAnchor) {
            anchor = cursor;
        }
        preferredX = -1;
        finish(was, false);
    }

    void extendMouseSelection(QPoint point) {
        const Position p = positionAtPoint(point);
        if (!wordSelecting) {
            setCursor(p, true);
            return;
        }
        const Before was = before();
        // Chooses the side of the first word to hold. After a double click on "bar" in "foo bar
        // baz" (4 to 7), a drag to column 1 selects from 7 back to 0, and one to column 9 selects
        // from 4 to 11: "bar" is inside both times.
        const auto [start, end] = wordAt(p);
        if (p < wordStart) {
            anchor = wordEnd;
            cursor = start;
        } else {
            anchor = wordStart;
            cursor = std::max(end, wordEnd);
        }
        preferredX = -1;
        finish(was, false);
    }

    void selectAll() {
        // The view stays where it is, and cursorPositionChanged is not sent although the cursor
        // goes to the end; the change of selection is announced as usual.
        const Before was = before();
        anchor = {};
        cursor = endPosition();
        finish(was, false, false, false);
    }
};

// Screen readers' view of the list: its text with LF between lines, the cursor and the
// selection as offsets into it.
class LineListEditAccessible : public QAccessibleWidget,
                               public QAccessibleTextInterface,
                               public QAccessibleEditableTextInterface {
public:
    explicit LineListEditAccessible(LineListEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    LineListEdit* edit() const { return static_cast<LineListEdit*>(widget()); }
    LineListEdit::Impl& d() const { return *edit()->d; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        // The editing interface is offered while the list is editable, so the answer can change
        // with setReadOnly. replaceText checks again for a reader that kept the pointer.
        if (type == QAccessible::EditableTextInterface && !edit()->isReadOnly()) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.readOnly = edit()->isReadOnly();
        state.editable = !edit()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return edit()->toPlainText();
        }
        return QAccessibleWidget::text(t);
    }

    void selection(int index, int* start, int* end) const override {
        if (index != 0 || !d().hasSelection()) {
            *start = *end = 0;
            return;
        }
        *start = d().offsetOf(d().selectionStart());
        *end = d().offsetOf(d().selectionEnd());
    }
    int selectionCount() const override { return d().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) {
            // Setting the cursor where it already is, without keeping the anchor, empties the
            // selection and leaves the cursor in place.
            edit()->setCursorPosition(edit()->cursorPosition());
        }
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) {
            return;
        }
        // The first call puts the anchor at `start`, the second moves the cursor alone to `end`.
        // Signals, scrolling and repaint come from setCursorPosition, twice.
        edit()->setCursorPosition(d().positionOfOffset(start));
        edit()->setCursorPosition(d().positionOfOffset(end), true);
    }
    int cursorPosition() const override { return d().offsetOf(d().cursor); }
    void setCursorPosition(int position) override {
        edit()->setCursorPosition(d().positionOfOffset(position));
    }
    QString text(int start, int end) const override {
        if (end < start) {
            return {};
        }
        return d().textBetween(d().positionOfOffset(start), d().positionOfOffset(end));
    }
    int characterCount() const override { return d().offsetOf(d().endPosition()); }
    QRect characterRect(int offset) const override {
        LineListEdit::Impl& impl = d();
        const Position p = impl.positionOfOffset(offset);
        const qreal x = impl.xOf(p);
        // The width reaches to the next column's x and is at least 1 px. At the end of a line,
        // where no character follows, the rectangle is 1 px wide.
        const qreal next =
            p.column < impl.lineLength(p.line) ? impl.xOf({p.line, p.column + 1}) : x + 1;
        const QRect rect(impl.textLeft() + qFloor(x), impl.topOf(p.line),
                         std::max(1, qCeil(next - x)), impl.lineHeight);
        return QRect(edit()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = edit()->viewport()->mapFromGlobal(point);
        return d().offsetOf(edit()->positionAt(local));
    }
    void scrollToSubstring(int start, int end) override {
        // Scrolls by moving the cursor, to the end first and to the start last, so that the start
        // is in view even when the whole stretch does not fit.
        edit()->setCursorPosition(d().positionOfOffset(end));
        edit()->setCursorPosition(d().positionOfOffset(start));
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        if (edit()->isReadOnly()) {
            return;
        }
        // The offsets are put in order, since textBetween and replaceRange need the earlier
        // position first. Going through edit gives the change an undo step and the usual signals.
        const Position from = d().positionOfOffset(std::min(start, end));
        const Position to = d().positionOfOffset(std::max(start, end));
        d().edit(from, to, text, LineListEdit::Impl::Kind::Other);
    }
};

namespace {

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // Qt tries the class names from an object's own up through its base classes, so a class
    // derived from the list gets this interface too. A null answer lets Qt go on with its other
    // factories.
    if (className == QLatin1String(LineListEdit::staticMetaObject.className()) &&
        object->isWidgetType()) {
        return new LineListEditAccessible(static_cast<LineListEdit*>(object));
    }
    return nullptr;
}

} // namespace

LineListEdit::LineListEdit(QWidget* parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Impl>(this)) {
    // A static's initialiser runs once, so the factory is installed with the first list and not
    // again with each one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The metrics come first: the scroll bars divide by the line height and need the widths
    // measured here.
    d->updateMetrics();
    d->updateScrollBars();
}

// Stays in this file, after the definition of Impl: the unique_ptr needs the complete type to
// delete it.
LineListEdit::~LineListEdit() = default;

void LineListEdit::setPlainText(const QString& text) {
    const Impl::Before was = d->before();
    // The old text has to be fetched before setContent drops it, and joining it is left out unless
    // a screen reader listens.
    d->noteChange({}, QAccessible::isActive() ? toPlainText() : QString(), text);
    d->setContent(text);
    // The old steps refer to positions in the text just replaced. finish, comparing with `was`,
    // then reports that undo and redo are gone.
    d->clearHistory();
    d->cursor = d->anchor = {};
    d->preferredX = -1;
    d->marks.clear();
    d->sortedMarks.clear();
    d->widestLaidOut = 0;
    d->estimateWidth();
    d->updateScrollBars();
    // The list opens at its top left corner. finish is told not to scroll to the cursor, which is
    // at the start anyway.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    d->finish(was, true, false);
}

QString LineListEdit::toPlainText() const {
    // Constant for the caller, although joined() may rebuild the storage: the text stays the same,
    // but views from lineView do not survive. Calls with no edit between them share one string.
    return d->joined();
}

void LineListEdit::replaceAllText(const QString& text) {
    const Impl::Before was = d->before();
    // Both scroll values are saved before the change and set again after it, because
    // updateScrollBars may pull them in for the new text. Where that is shorter, the bars limit
    // the values again.
    const int first = firstVisibleLine();
    const int horizontal = horizontalScrollBar()->value();
    const Position cursor = d->cursor;
    const QString old = toPlainText();
    if (d->undoEnabled) {
        // One step from the start holds both whole texts, so its undo covers the full range and
        // takes the setContent path of replaceRange. The word marks are not part of the step and
        // do not come back with it.
        d->steps.resize(d->doneSteps);
        d->steps.push_back({{}, old, text, d->cursor, d->anchor, Impl::Kind::Other});
        d->doneSteps = d->steps.size();
        d->mayMerge = false;
    }
    d->noteChange({}, old, text);
    d->setContent(text);
    d->marks.clear();
    d->sortedMarks.clear();
    d->widestLaidOut = 0;
    d->estimateWidth();
    d->cursor = d->anchor = d->clamp(cursor);
    d->preferredX = -1;
    d->updateScrollBars();
    verticalScrollBar()->setValue(first);
    horizontalScrollBar()->setValue(horizontal);
    d->finish(was, true, false);
}

void LineListEdit::clear() {
    setPlainText(QString());
}

int LineListEdit::lineCount() const {
    return d->lineCount();
}

QString LineListEdit::lineText(int line) const {
    if (line < 0 || line >= d->lineCount()) {
        return {};
    }
    return d->lineView(line).toString();
}

void LineListEdit::setReadOnly(bool readOnly) {
    if (d->readOnly == readOnly) {
        return;
    }
    d->readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    d->restartCaret();
    viewport()->update();
    if (QAccessible::isActive()) {
        // In this event a set flag says that the state has changed, not that it is now on; a
        // screen reader asks state() for the new value.
        QAccessible::State changed;
        changed.readOnly = true;
        changed.editable = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool LineListEdit::isReadOnly() const {
    return d->readOnly;
}

void LineListEdit::setUndoRedoEnabled(bool enabled) {
    if (d->undoEnabled == enabled) {
        return;
    }
    // Turning undo on or off forgets the steps either way: edits made while it was off are not
    // recorded, and older steps would no longer fit the text. The availability is read before
    // clearing, to know which signals are due.
    const Impl::Before was = d->before();
    d->undoEnabled = enabled;
    d->clearHistory();
    if (was.undo) {
        Q_EMIT undoAvailable(false);
    }
    if (was.redo) {
        Q_EMIT redoAvailable(false);
    }
}

bool LineListEdit::isUndoRedoEnabled() const {
    return d->undoEnabled;
}

bool LineListEdit::isUndoAvailable() const {
    return d->undoAvailable();
}

bool LineListEdit::isRedoAvailable() const {
    return d->redoAvailable();
}

void LineListEdit::setTabChangesFocus(bool changesFocus) {
    d->tabChangesFocus = changesFocus;
}

bool LineListEdit::tabChangesFocus() const {
    return d->tabChangesFocus;
}

LineListEdit::Position LineListEdit::cursorPosition() const {
    return d->cursor;
}

LineListEdit::Position LineListEdit::anchorPosition() const {
    return d->anchor;
}

void LineListEdit::setCursorPosition(Position position, bool keepAnchor) {
    d->setCursor(position, keepAnchor);
}

bool LineListEdit::hasSelection() const {
    return d->hasSelection();
}

QString LineListEdit::selectedText() const {
    return d->selectedText();
}

void LineListEdit::setLineMarks(std::vector<int> lines, const QColor& background) {
    d->sortedMarks = lines;
    std::sort(d->sortedMarks.begin(), d->sortedMarks.end());
    d->sortedMarks.erase(std::unique(d->sortedMarks.begin(), d->sortedMarks.end()),
                         d->sortedMarks.end());
    d->marks = std::move(lines);
    d->markColour = background;
    viewport()->update();
}

const std::vector<int>& LineListEdit::lineMarks() const {
    return d->marks;
}

void LineListEdit::setWordMarks(std::vector<WordMark> marks) {
    // Marks outside the text are dropped and those past the end of their line cut to it: on a line
    // of 10 characters, a mark at 8 of length 5 keeps length 2. The painting and hit tests rely on
    // marks that lie within their lines.
    std::erase_if(marks, [this](WordMark& mark) {
        if (mark.line < 0 || mark.line >= d->lineCount() || mark.column < 0 || mark.length <= 0) {
            return true;
        }
        const int length = d->lineLength(mark.line);
        if (mark.column >= length) {
            return true;
        }
        mark.length = std::min(mark.length, length - mark.column);
        return false;
    });
    // Lists that arrive in order skip the sort. A stable sort keeps marks that start at the same
    // place in the caller's order.
    if (!std::is_sorted(marks.begin(), marks.end(), Impl::markBefore)) {
        std::stable_sort(marks.begin(), marks.end(), Impl::markBefore);
    }
    d->dropWordMarks();
    if (!marks.empty()) {
        d->wordMarkIndex.assign(static_cast<std::size_t>(d->lineCount()), -1);
        for (std::size_t i = marks.size(); i-- > 0;) {
            d->wordMarkIndex[static_cast<std::size_t>(marks[i].line)] = static_cast<int>(i);
        }
        d->wordMarkStore = std::move(marks);
    }
    viewport()->update();
}

std::vector<LineListEdit::WordMark> LineListEdit::wordMarks() const {
    std::vector<WordMark> marks;
    for (int line = 0; line < static_cast<int>(d->wordMarkIndex.size()); ++line) {
        const auto [first, last] = d->wordMarksOf(line);
        for (const WordMark* mark = first; mark != last; ++mark) {
            marks.push_back(*mark);
            marks.back().line = line;
        }
    }
    return marks;
}

void LineListEdit::clearWordMarks() {
    if (!d->wordMarkStore.empty()) {
        d->dropWordMarks();
        viewport()->update();
    }
}

std::optional<LineListEdit::WordMark> LineListEdit::wordMarkAt(const QPoint& viewportPoint) const {
    const int line = lineAt(viewportPoint);
    if (line < 0) {
        return std::nullopt;
    }
    const auto [first, last] = d->wordMarksOf(line);
    // The pointer's x is turned into the text's own, as xOf counts. The far edge of a mark is not
    // part of it, so of two marks side by side just one answers.
    const qreal x = viewportPoint.x() - d->textLeft();
    for (auto mark = first; mark != last; ++mark) {
        const qreal left = d->xOf({line, mark->column});
        const qreal right = d->xOf({line, mark->column + mark->length});
        if (x >= std::min(left, right) && x < std::max(left, right)) {
            WordMark found = *mark;
            found.line = line; // the store keeps the line it was set on
            return found;
        }
    }
    return std::nullopt;
}

bool LineListEdit::replaceMarkedWord(const WordMark& mark, const QString& word) {
    // A word with a break in it would turn one line into several, and the marks kept for undo
    // belong to a single line.
    if (d->readOnly || mark.line < 0 || mark.line >= d->lineCount() || word.isEmpty() ||
        word.contains(u'\n') || word.contains(u'\r')) {
        return false;
    }
    std::vector<WordMark> before = d->lineWordMarks(mark.line);
    // The mark handed in may be out of date, as the choices are shown some time before one is
    // picked. Its start and length must still match a mark of the line, or nothing changes.
    const auto found = std::find_if(before.begin(), before.end(), [&](const WordMark& m) {
        return m.column == mark.column && m.length == mark.length;
    });
    if (found == before.end()) {
        return false;
    }
    const QString old = d->lineView(mark.line).mid(mark.column, mark.length).toString();
    std::vector<WordMark> after = before;
    WordMark& chosen = after[static_cast<std::size_t>(found - before.begin())];
    // Marks after the word move by the difference in length: in "teh cat", replacing "teh" (3)
    // with "there" (5) moves the mark of "cat" from 4 to 4 + 5 - 3 = 6. The chosen mark itself is
    // not moved, since the test is strictly greater.
    for (WordMark& later : after) {
        if (later.column > mark.column) {
            later.column += static_cast<int>(word.size()) - mark.length;
        }
    }
    chosen.length = static_cast<int>(word.size());
    chosen.kind = WordMarkKind::Changed;
    chosen.toolTip = old;
    chosen.alternatives.clear();
    auto marks = std::make_shared<Impl::LineMarks>(
        Impl::LineMarks{mark.line, std::move(before), std::move(after)});
    // Both sets of marks travel with the undo step: edit sets the later one now, undo brings back
    // the earlier and redo the later again.
    d->edit({mark.line, mark.column}, {mark.line, mark.column + mark.length}, word,
            Impl::Kind::Other, std::move(marks));
    return true;
}

int LineListEdit::lineAt(const QPoint& viewportPoint) const {
    // Unlike positionAt, which takes the nearest line, this answers -1 beside the text, so that
    // empty space below the last line is not taken for that line.
    const int line = d->lineAtY(viewportPoint.y());
    return line >= 0 && line < d->lineCount() ? line : -1;
}

LineListEdit::Position LineListEdit::positionAt(const QPoint& viewportPoint) const {
    return d->positionAtPoint(viewportPoint);
}

QRect LineListEdit::lineRect(int line) const {
    if (line < 0 || line >= d->lineCount()) {
        return {};
    }
    return {0, d->topOf(line), viewport()->width(), d->lineHeight};
}

int LineListEdit::firstVisibleLine() const {
    return d->firstLine();
}

QMenu* LineListEdit::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    const auto label = [](const char* text, QKeySequence::StandardKey key) {
        // The captions are looked up under Qt's own text control, so Qt's translations of a text
        // box's menu serve here too.
        QString shown = QCoreApplication::translate("QWidgetTextControl", text);
        const QKeySequence sequence(key);
        // The shortcut is part of the caption, after a tab, and is not set on the action:
        // keyPressEvent does the work, and the menu merely shows the key.
        if (!sequence.isEmpty()) {
            shown += u'\t' + sequence.toString(QKeySequence::NativeText);
        }
        return shown;
    };
    const auto add = [&](const char* text, QKeySequence::StandardKey key, const char* name,
                         bool enabled, auto slot) {
        QAction* action = menu->addAction(label(text, key));
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    const bool editable = !d->readOnly;
    const bool selection = d->hasSelection();
    if (editable) {
        add("&Undo", QKeySequence::Undo, "edit-undo", d->undoEnabled && d->undoAvailable(),
            &LineListEdit::undo);
        add("&Redo", QKeySequence::Redo, "edit-redo", d->undoEnabled && d->redoAvailable(),
            &LineListEdit::redo);
        menu->addSeparator();
        add("Cu&t", QKeySequence::Cut, "edit-cut", selection, &LineListEdit::cut);
    }
    add("&Copy", QKeySequence::Copy, "edit-copy", selection, &LineListEdit::copy);
    if (editable) {
        const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
        add("&Paste", QKeySequence::Paste, "edit-paste", clip != nullptr && clip->hasText(),
            &LineListEdit::paste);
        add("Delete", QKeySequence::UnknownKey, "delete", selection,
            [this] { d->insertAtCursor(QString(), Impl::Kind::Other); });
    }
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, "select-all",
        d->lineCount() > 1 || d->lineLength(0) > 0, &LineListEdit::selectAll);
    return menu;
}

void LineListEdit::undo() {
    d->undo();
}

void LineListEdit::redo() {
    d->redo();
}

void LineListEdit::cut() {
    if (d->readOnly || !d->hasSelection()) {
        return;
    }
    // The text has to reach the clipboard before the next line removes it. The removal is a step
    // of its own in the undo history.
    copy();
    d->insertAtCursor(QString(), Impl::Kind::Other);
}

void LineListEdit::copy() {
    if (d->hasSelection()) {
        QGuiApplication::clipboard()->setText(d->selectedText());
    }
}

void LineListEdit::paste() {
    if (d->readOnly) {
        return;
    }
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty()) {
        insertPlainText(text);
    }
}

void LineListEdit::selectAll() {
    d->selectAll();
}

void LineListEdit::insertPlainText(const QString& text) {
    // Puts the text in place of the selection, if there is one. Read-only is not looked at here;
    // paste and the middle click check it before they call.
    d->insertAtCursor(text, Impl::Kind::Other);
}

bool LineListEdit::event(QEvent* event) {
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        // Qt asks at the cursor in the widget's coordinates; a click's come in the viewport's.
        auto* asked = static_cast<QContextMenuEvent*>(event);
        // The new event carries a place in viewport coordinates, inside a marked word if the
        // cursor is at one, where contextMenuEvent then finds the mark. The outcome is copied back
        // to the event Qt sent, since Qt looks at that one.
        const QPoint at = d->keyboardMenuPoint();
        QContextMenuEvent atCursor(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at),
                                   asked->modifiers());
        const bool handled = QAbstractScrollArea::event(&atCursor);
        asked->setAccepted(atCursor.isAccepted());
        return handled;
    }
    if (event->type() == QEvent::ShortcutOverride && !d->readOnly) {
        // The keys the list acts on are its own while it has the focus, as in a text box:
        // the window's shortcuts do not take them (Ctrl+Shift+Z is Redo here).
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        // Accepting this event tells Qt to deliver the key as an ordinary press rather than
        // trigger a shortcut. keyPressEvent then does the work.
        if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier ||
            modifiers == Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Delete:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Tab:
                key->accept();
                break;
            default:
                // Qt numbers its keys without a character from Key_Escape upwards, so a key below
                // it types a character.
                if (key->key() < Qt::Key_Escape) {
                    key->accept();
                }
                break;
            }
        } else {
            static const QKeySequence::StandardKey own[] = {
                QKeySequence::Copy,
                QKeySequence::Paste,
                QKeySequence::Cut,
                QKeySequence::Redo,
                QKeySequence::Undo,
                QKeySequence::MoveToNextWord,
                QKeySequence::MoveToPreviousWord,
                QKeySequence::MoveToStartOfDocument,
                QKeySequence::MoveToEndOfDocument,
                QKeySequence::SelectNextWord,
                QKeySequence::SelectPreviousWord,
                QKeySequence::SelectStartOfLine,
                QKeySequence::SelectEndOfLine,
                QKeySequence::SelectStartOfBlock,
                QKeySequence::SelectEndOfBlock,
                QKeySequence::SelectStartOfDocument,
                QKeySequence::SelectEndOfDocument,
                QKeySequence::SelectAll,
                QKeySequence::DeleteStartOfWord,
                QKeySequence::DeleteEndOfWord,
            };
            if (std::any_of(std::begin(own), std::end(own),
                            [key](QKeySequence::StandardKey k) { return key->matches(k); })) {
                key->accept();
            }
        }
        // The event counts as handled either way; whether the window's shortcut may have the key
        // is told by accept() alone.
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void LineListEdit::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPalette& colours = palette();
    const QPalette::ColorGroup textGroup = !isEnabled()       ? QPalette::Disabled
                                           : isActiveWindow() ? QPalette::Active
                                                              : QPalette::Inactive;
    // The selection's colours follow the focus of the list, while the text's follow its window: a
    // list without the focus in an active window shows its selection in the inactive colours.
    const QPalette::ColorGroup selectionGroup = !isEnabled() ? QPalette::Disabled
                                                : hasFocus() ? QPalette::Active
                                                             : QPalette::Inactive;
    QTextCharFormat selectionFormat;
    selectionFormat.setBackground(colours.brush(selectionGroup, QPalette::Highlight));
    selectionFormat.setForeground(colours.brush(selectionGroup, QPalette::HighlightedText));
    const QPen textPen(colours.color(textGroup, QPalette::Text));
    const QTextCharFormat wordFormats[2] = {d->wordMarkFormat(WordMarkKind::Changed),
                                            d->wordMarkFormat(WordMarkKind::Ambiguous)};

    const qreal widestBefore = d->widest();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int left = d->textLeft();
    const bool selection = d->hasSelection();
    const Position start = d->selectionStart();
    const Position end = d->selectionEnd();
    const bool caret = !d->readOnly && hasFocus() && d->caretShown;
    // A mark spans the document's width as QPlainTextEdit's full-width selections did, the
    // lists' look until now: from the text's left edge to 3 px short of the document's right
    // one, within the viewport.
    const int documentWidth = std::max(width, d->widest() + 2 * kMargin);
    // For a viewport 200 px wide and a widest line of 300, the document is 308 wide. Unscrolled,
    // the mark fills up to pixel 199; scrolled to the end, by 108, it stops at 308 - 108 - 3 =
    // 197. QRect's corner points are inside it, hence the width minus 1.
    const int markLeft = std::max(0, left);
    const int markRight = std::min(width - 1, documentWidth - horizontalScrollBar()->value() - 3);
    for (int line = d->firstLine(), top = d->topOf(line); line < d->lineCount() && top < height;
         ++line, top += d->lineHeight) {
        const QRect rect(0, top, width, d->lineHeight);
        if (!rect.intersects(area)) {
            continue;
        }
        const QRect markRect(QPoint(markLeft, top), QPoint(markRight, top + d->lineHeight - 1));
        // The line's background is filled before its text is drawn, or it would cover the letters.
        if (d->isMarked(line)) {
            painter.fillRect(markRect, d->markColour);
        }
        // This reference is used down to the drawing of the caret. Nothing in between may ask for
        // another line's layout, since that could clear the cache.
        QTextLayout& layout = d->layoutOf(line);
        QList<QTextLayout::FormatRange> selections;
        int selectedFrom = 0;
        int selectedTo = 0;
        if (selection && line >= start.line && line <= end.line) {
            selectedFrom = line == start.line ? start.column : 0;
            // A selected line end shows as a little selected space after the text.
            selectedTo = line == end.line ? end.column : d->lineLength(line) + 1;
        }
        // The word marks go under the selection, which paints over what it covers; their
        // selected parts are painted again after it, in its colours with their underline.
        const auto [marksFrom, marksTo] = d->wordMarksOf(line);
        for (auto mark = marksFrom; mark != marksTo; ++mark) {
            const QTextCharFormat& format =
                wordFormats[mark->kind == WordMarkKind::Changed ? 0 : 1];
            selections.append({mark->column, mark->length, format});
        }
        // The ranges are painted in the order of the list, later ones over earlier. An empty range
        // is left out, as when the selection ends at column 0 of this line.
        if (selectedTo > selectedFrom) {
            selections.append({selectedFrom, selectedTo - selectedFrom, selectionFormat});
            for (auto mark = marksFrom; mark != marksTo; ++mark) {
                const int from = std::max(mark->column, selectedFrom);
                const int to = std::min(mark->column + mark->length, selectedTo);
                if (to > from) {
                    QTextCharFormat format =
                        wordFormats[mark->kind == WordMarkKind::Changed ? 0 : 1];
                    format.merge(selectionFormat);
                    // The mark's colour may not read on the selection's: its line, straight
                    // or wavy, in the selected text's colour says the same.
                    format.setUnderlineColor(selectionFormat.foreground().color());
                    selections.append({from, to - from, format});
                }
            }
        }
        painter.setPen(textPen);
        layout.draw(&painter, QPointF(left, top), selections, area);
        d->paintControlMarks(painter, line, QPointF(left, top), selectedFrom, selectedTo, area,
                             textPen.color(),
                             colours.color(selectionGroup, QPalette::HighlightedText));
        if (caret && line == d->cursor.line) {
            layout.drawCursor(&painter, QPointF(left, top), d->cursor.column, 1);
        }
    }
    // Queued until the paint is over, because a new range can show or hide a scroll bar and so
    // resize the viewport being painted.
    if (d->widest() > widestBefore) {
        // Lines laid out for the first time may be wider than any seen before.
        QMetaObject::invokeMethod(
            this, [this] { d->updateScrollBars(); }, Qt::QueuedConnection);
    }
}

void LineListEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    d->updateScrollBars();
}

void LineListEdit::keyPressEvent(QKeyEvent* event) {
    // The key counts as used from the start, and the last statement takes that back when no branch
    // wanted it. Choices waiting after a click are called off, since the key may change the text
    // or the cursor under them.
    event->accept();
    d->choiceTimer.stop();
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The context menu's key on other desktops; Qt's platforms send the Menu key's own.
        QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(), QPoint(),
                                event->modifiers());
        // Passes through event(), which knows a keyboard request by its reason and fills in the
        // place, so the empty points given here do not matter.
        QCoreApplication::sendEvent(this, &asked);
        return;
    }
    // Select All and Copy come before the read-only branch because they work there as well; what
    // follows that branch may change the text or move the cursor.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (d->readOnly) {
        // Keys scroll the view, as in a read-only text box.
        QScrollBar* vertical = verticalScrollBar();
        if (event->key() == Qt::Key_Space) {
            vertical->triggerAction(event->modifiers() & Qt::ShiftModifier
                                        ? QAbstractSlider::SliderPageStepSub
                                        : QAbstractSlider::SliderPageStepAdd);
        } else if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
            vertical->triggerAction(QAbstractSlider::SliderToMinimum);
        } else if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier) {
            vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        } else {
            QAbstractScrollArea::keyPressEvent(event);
        }
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        undo();
        return;
    }
    if (event->matches(QKeySequence::Redo)) {
        redo();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    using Move = Impl::Move;
    // Searched from the top, the first match deciding. The line and block forms lead to the same
    // moves, since a line here is never wrapped. The flag tells whether the anchor stays, that is,
    // whether the move selects.
    static const struct {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    } moves[] = {
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::MoveToNextWord, Move::WordRight, false},
        {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::MoveToStartOfLine, Move::LineStart, false},
        {QKeySequence::MoveToEndOfLine, Move::LineEnd, false},
        {QKeySequence::MoveToStartOfBlock, Move::LineStart, false},
        {QKeySequence::MoveToEndOfBlock, Move::LineEnd, false},
        {QKeySequence::MoveToStartOfDocument, Move::DocumentStart, false},
        {QKeySequence::MoveToEndOfDocument, Move::DocumentEnd, false},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::SelectNextWord, Move::WordRight, true},
        {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::SelectStartOfLine, Move::LineStart, true},
        {QKeySequence::SelectEndOfLine, Move::LineEnd, true},
        {QKeySequence::SelectStartOfBlock, Move::LineStart, true},
        {QKeySequence::SelectEndOfBlock, Move::LineEnd, true},
        {QKeySequence::SelectStartOfDocument, Move::DocumentStart, true},
        {QKeySequence::SelectEndOfDocument, Move::DocumentEnd, true},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
    };
    for (const auto& entry : moves) {
        if (event->matches(entry.key)) {
            d->move(entry.move, entry.select);
            return;
        }
    }
    using Kind = Impl::Kind;
    if (event->matches(QKeySequence::DeleteStartOfWord) ||
        event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!d->hasSelection()) {
            // The cursor is one end of the range and the word's edge the other, before or after
            // it, so the two are put in order for edit.
            const Position to = event->matches(QKeySequence::DeleteStartOfWord)
                                    ? d->previousWord(d->cursor)
                                    : d->nextWord(d->cursor);
            d->edit(std::min(to, d->cursor), std::max(to, d->cursor), QString(), Kind::Other);
        } else {
            d->insertAtCursor(QString(), Kind::Other);
        }
        return;
    }
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        if (d->hasSelection()) {
            d->insertAtCursor(QString(), Kind::Other);
        } else {
            // Takes one code point back, while Delete below takes a whole cursor step forward: of
            // a letter with a combining accent, Backspace removes the accent alone and Delete
            // both. At the start of a line the range spans the break, and the two lines become
            // one.
            d->edit(d->previousCodePoint(d->cursor), d->cursor, QString(), Kind::Backspace);
        }
        return;
    }
    if (event->matches(QKeySequence::Delete)) {
        if (d->hasSelection()) {
            d->insertAtCursor(QString(), Kind::Other);
        } else {
            d->edit(d->cursor, d->nextCharacter(d->cursor), QString(), Kind::Delete);
        }
        return;
    }
    if (event->matches(QKeySequence::InsertParagraphSeparator) ||
        event->matches(QKeySequence::InsertLineSeparator)) {
        d->insertAtCursor(QStringLiteral("\n"), Kind::Other);
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl by itself or with Shift makes a command, not text. Ctrl with Alt is let through,
    // because AltGr can arrive as that pair and types characters on many keyboards.
    const bool control =
        modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    const QString text = event->text();
    if (!control && isTypeable(text) && (text != QStringLiteral("\t") || !d->tabChangesFocus)) {
        d->insertAtCursor(text, Kind::Typing);
        return;
    }
    // Keys not used here go on to the parent widget, such as a window that closes on Escape.
    event->ignore();
}

void LineListEdit::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Qt sends the third press of a triple click as an ordinary one, so it is recognised by the
    // time and the distance from the double click.
    if (event->button() == Qt::LeftButton && d->tripleClickTimer.isActive() &&
        (point - d->doubleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        d->tripleClickTimer.stop();
        const Impl::Before was = d->before();
        const int line = d->positionAtPoint(point).line;
        d->anchor = {line, 0};
        d->cursor = {line, d->lineLength(line)};
        // Cleared before finish, so that finish itself writes the selection clipboard: the release
        // of this press finds mouseSelecting false and does nothing.
        d->mouseSelecting = false;
        d->wordSelecting = false;
        d->preferredX = -1;
        d->finish(was, false);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        d->mouseSelecting = true;
        d->wordSelecting = false;
        d->lastMousePoint = point;
        // The cursor goes first, and without Shift any selection ends with it, so the release can
        // tell by hasSelection whether the press became a drag.
        d->setCursor(d->positionAtPoint(point), event->modifiers() & Qt::ShiftModifier);
        if (event->modifiers() == Qt::NoModifier) {
            d->noteChoicePress(point);
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton && !d->readOnly &&
        QGuiApplication::clipboard()->supportsSelection()) {
        // The cursor moves to the pressed place even when the selection clipboard is empty; the
        // paste then happens there and not at the old cursor.
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
        d->setCursor(d->positionAtPoint(point), false);
        if (!text.isEmpty()) {
            insertPlainText(text);
        }
        event->accept();
        return;
    }
    event->ignore();
}

void LineListEdit::mouseMoveEvent(QMouseEvent* event) {
    if (!d->mouseSelecting || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    d->lastMousePoint = point;
    // Moves stop coming when the pointer rests outside the viewport, so a timer goes on scrolling
    // and extending from lastMousePoint until it returns or the button is released.
    if (viewport()->rect().contains(point)) {
        d->autoScrollTimer.stop();
    } else if (!d->autoScrollTimer.isActive()) {
        d->autoScrollTimer.start(kAutoScrollInterval, this);
    }
    d->extendMouseSelection(point);
    event->accept();
}

void LineListEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !d->mouseSelecting) {
        event->ignore();
        return;
    }
    d->mouseSelecting = false;
    d->wordSelecting = false;
    d->autoScrollTimer.stop();
    d->noteChoiceRelease(event->position().toPoint());
    // Written once here for the whole drag. A click that selected nothing leaves the clipboard as
    // it was.
    if (d->hasSelection() && QGuiApplication::clipboard()->supportsSelection()) {
        QGuiApplication::clipboard()->setText(d->selectedText(), QClipboard::Selection);
    }
    event->accept();
}

void LineListEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The first click's release may have started the timer for the word's choices; the second
    // click means the word is to be selected instead.
    d->choiceTimer.stop();
    const Position p = d->positionAtPoint(event->position().toPoint());
    const auto [start, end] = d->wordAt(p);
    const Impl::Before was = d->before();
    d->anchor = start;
    d->cursor = end;
    d->wordStart = start;
    d->wordEnd = end;
    d->wordSelecting = true;
    // Set before finish, which then leaves the selection clipboard to the release, and so that a
    // drag with the button still held extends by words.
    d->mouseSelecting = true;
    d->preferredX = -1;
    d->doubleClickPoint = event->position().toPoint();
    d->tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    d->finish(was, false);
    event->accept();
}

void LineListEdit::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    d->restartCaret();
    viewport()->update();
}

void LineListEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    d->caretTimer.stop();
    d->choiceTimer.stop();
    viewport()->update();
}

void LineListEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() == d->caretTimer.timerId()) {
        d->caretShown = !d->caretShown;
        // A blink repaints the caret and one pixel on either side, not the whole list.
        viewport()->update(d->cursorRect().adjusted(-1, 0, 1, 0));
        return;
    }
    if (event->timerId() == d->tripleClickTimer.timerId()) {
        d->tripleClickTimer.stop();
        return;
    }
    if (event->timerId() == d->choiceTimer.timerId()) {
        d->showChoices();
        return;
    }
    if (event->timerId() == d->autoScrollTimer.timerId()) {
        const QPoint point = d->lastMousePoint;
        const QRect inside = viewport()->rect();
        // Above and below are tested apart from left and right, so a pointer beyond a corner
        // scrolls both ways at once.
        if (point.y() < inside.top()) {
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        } else if (point.y() > inside.bottom()) {
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        }
        if (point.x() < inside.left()) {
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        } else if (point.x() > inside.right()) {
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        }
        // The pointer has not moved but the text has, so the same point now lies on another
        // position and the selection grows with each scroll step.
        d->extendMouseSelection(point);
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void LineListEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (d->readOnly) {
        event->ignore();
        return;
    }
    // An event that merely updates the text being composed has neither a commit nor a replacement
    // and changes nothing here.
    if (event->replacementLength() > 0 || !event->commitString().isEmpty()) {
        Position from = d->selectionStart();
        Position to = d->selectionEnd();
        if (event->replacementLength() > 0 && !d->hasSelection()) {
            const int line = d->cursor.line;
            // The start counts from the cursor and may be negative: at column 8, a start of -2 and
            // a length of 2 replace columns 6 to 8. Clamping keeps the range within the cursor's
            // line. A selection takes precedence and is replaced instead.
            from = d->clamp({line, d->cursor.column + event->replacementStart()});
            to = d->clamp({line, from.column + event->replacementLength()});
        }
        // Counted as typing, so characters committed one after another are undone together, as
        // typed ones are.
        d->edit(from, to, event->commitString(), Impl::Kind::Typing);
    }
    event->accept();
}

QVariant LineListEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return !d->readOnly;
    case Qt::ImCursorRectangle:
        // cursorRect is in viewport coordinates, and the input method asks for the widget's, hence
        // the shift by the viewport's place.
        return d->cursorRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImSurroundingText:
        // An input method sees the cursor's line as if it were the whole text, which is why the
        // cursor and anchor positions are plain columns.
        return d->lineView(d->cursor.line).toString();
    case Qt::ImCursorPosition:
        return d->cursor.column;
    case Qt::ImAnchorPosition:
        // An anchor on another line is outside what the input method sees, so it is given as the
        // near end of this line: 0 when it lies above, the line's length when below.
        return d->anchor.line == d->cursor.line
                   ? d->anchor.column
                   : (d->anchor < d->cursor ? 0 : d->lineLength(d->cursor.line));
    case Qt::ImCurrentSelection:
        return d->selectedText();
    case Qt::ImHints:
        return static_cast<int>(inputMethodHints());
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void LineListEdit::scrollContentsBy(int, int) {
    viewport()->update();
}

void LineListEdit::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        // A new font changes the line height, the widths and the layouts, and the page and ranges
        // of the scroll bars follow from these, so the bars come second.
        d->updateMetrics();
        d->updateScrollBars();
        viewport()->update();
        break;
    case QEvent::PaletteChange:
    case QEvent::ActivationChange:
    case QEvent::EnabledChange:
        viewport()->update();
        break;
    default:
        break;
    }
}

bool LineListEdit::focusNextPrevChild(bool next) {
    // False tells Qt that Tab moves no focus, and the key then reaches keyPressEvent, which types
    // it. A read-only list cannot take a tab and passes the focus on in any case.
    if (!d->tabChangesFocus && !d->readOnly) {
        return false;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool LineListEdit::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The event comes through the viewport, so its position can be used for the hit test as it
        // is. Without a mark or a tip text, the base class handles it.
        const std::optional<WordMark> mark = wordMarkAt(help->pos());
        if (mark && !mark->toolTip.isEmpty()) {
            // The word's rectangle: the tip goes when the pointer leaves the word.
            QToolTip::showText(help->globalPos(), mark->toolTip, viewport(), d->wordRect(*mark));
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LineListEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // The word's choices go in front of the menu's first entry. The point works for a click and
    // for the keyboard alike, as event() has put the latter inside the word.
    if (const std::optional<WordMark> mark = wordMarkAt(event->pos())) {
        insertWordChoices(*menu, *this, *mark, menu->actions().value(0));
    }
    // popup returns at once, while the menu is still open, so the menu cannot be deleted here and
    // does it by itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace l2h::ui
