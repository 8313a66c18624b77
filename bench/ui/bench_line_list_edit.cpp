// The lists' text box against the QPlainTextEdit it replaces, on the offscreen screen, at
// 10,000, 100,000 and 1,000,000 lines of about 30 characters:
// - setPlainText, then the first paint;
// - toPlainText right after setPlainText, after one edit, and after one more edit while the
//   previous read is still held by the caller;
// - one keystroke typed into the middle line, until it is painted;
// - the memory the widget holds once the caller's copy of the text is gone, against the
//   text's own UTF-16 bytes;
// - at the largest count, with two word marks on every line (one of them with a tip, as the
//   spelling stage leaves them): setWordMarks, a paint, a keystroke on a marked line and a
//   line break above most marks (which moves them all).
// Each figure is the median of a few runs; the goals are printed with MET or MISSED.
//
//   bench_line_list_edit [counts=10000,100000,1000000] [--no-plain]
//
// --no-plain leaves QPlainTextEdit out (it takes seconds a run at a million lines).
#include "bench/bench_support.h"
#include "gui/common/line_list_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using l2h::bench::Clock;
using l2h::bench::median;
using l2h::bench::memoryMegabytes;
using l2h::bench::millisecondsSince;
using l2h::bench::verdict;
using l2h::ui::LineListEdit;

// Lines as the lists hold them: a running number and a few Greeklish words, ~30 characters.
QString makeText(int lines) {
    static const char* const words[] = {"kalimera", "psaxno", "ta",    "ksila", "thalassa",
                                        "ouranos",  "mikro",  "spiti", "nero",  "ellada"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
    QString text;
    text.reserve(static_cast<qsizetype>(lines) * 32);
    for (int i = 0; i < lines; ++i) {
        if (i > 0) {
            text += u'\n';
        }
        text += QString::number(i);
        while (text.size() - text.lastIndexOf(u'\n') < 26) {
            text += u' ';
            text += QLatin1String(words[word(random)]);
        }
        text += QLatin1String(".mp3");
    }
    return text;
}

struct Figures {
    double setMs = 0;
    double paintMs = 0;
    double readMs = 0;
    double readAfterEditMs = 0;
    double readHeldMs = 0;
    double keyMs = 0;
    double bytesPerLine = 0;
};

void typeKey(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(target, &release);
}

// Runs the measures on a widget through the calls that differ between the two.
struct Subject {
    std::function<void(const QString&)> set;
    std::function<QString()> read;
    std::function<void(int line)> putCursorOn;
    QAbstractScrollArea* widget;
};

Figures measure(Subject& subject, const QString& source, int lines, int runs) {
    std::vector<double> set, paint, read, readEdited, readHeld, key;
    for (int run = 0; run < runs; ++run) {
        QString text = source;
        text.detach(); // a string of the widget's own, as the window's are
        subject.set(QString());
        QApplication::processEvents();
        auto start = Clock::now();
        subject.set(text);
        set.push_back(millisecondsSince(start));
        start = Clock::now();
        subject.widget->viewport()->repaint();
        paint.push_back(millisecondsSince(start));
        {
            // Read and dropped, as the window does with it: the widget's string is its own
            // again for the read after the edit.
            start = Clock::now();
            const QString back = subject.read();
            read.push_back(millisecondsSince(start));
            if (back.size() != text.size()) {
                std::printf("warning: the text came back with %lld characters of %lld\n",
                            static_cast<long long>(back.size()),
                            static_cast<long long>(text.size()));
            }
        }
        text = QString();
        subject.putCursorOn(lines / 2);
        subject.widget->viewport()->repaint();
        start = Clock::now();
        typeKey(subject.widget);
        subject.widget->viewport()->repaint();
        key.push_back(millisecondsSince(start));
        start = Clock::now();
        const QString edited = subject.read();
        readEdited.push_back(millisecondsSince(start));
        // Once more with that read still held: the widget cannot join in its own string.
        typeKey(subject.widget);
        start = Clock::now();
        const QString again = subject.read();
        readHeld.push_back(millisecondsSince(start));
    }
    Figures figures;
    figures.setMs = median(set);
    figures.paintMs = median(paint);
    figures.readMs = median(read);
    figures.readAfterEditMs = median(readEdited);
    figures.readHeldMs = median(readHeld);
    figures.keyMs = median(key);
    return figures;
}

// Setting, painting and editing with word marks on every line, against the same lines plain.
struct MarkFigures {
    double setMs = 0;
    double paintMs = 0;
    double plainPaintMs = 0;
    double keyMs = 0;
    double breakMs = 0;
    std::size_t marks = 0;
};

MarkFigures measureWordMarks(LineListEdit& edit, const QString& source, int lines, int runs) {
    using Mark = LineListEdit::WordMark;
    std::vector<Mark> marks;
    marks.reserve(static_cast<std::size_t>(lines) * 2);
    for (int line = 0; line < lines; ++line) {
        marks.push_back({line, 0, 2, LineListEdit::WordMarkKind::Changed, QString()});
        marks.push_back(
            {line, 3, 5, LineListEdit::WordMarkKind::Ambiguous, QStringLiteral("one\ntwo")});
    }
    std::vector<double> set, paint, plainPaint, key, lineBreak;
    for (int run = 0; run < runs; ++run) {
        edit.setPlainText(source);
        edit.setCursorPosition({lines / 2, 3});
        QApplication::processEvents();
        auto start = Clock::now();
        edit.viewport()->repaint();
        plainPaint.push_back(millisecondsSince(start));
        std::vector<Mark> copy = marks;
        start = Clock::now();
        edit.setWordMarks(std::move(copy));
        set.push_back(millisecondsSince(start));
        start = Clock::now();
        edit.viewport()->repaint();
        paint.push_back(millisecondsSince(start));
        start = Clock::now();
        typeKey(&edit);
        edit.viewport()->repaint();
        key.push_back(millisecondsSince(start));
        edit.setCursorPosition({1, 3});
        QApplication::processEvents();
        start = Clock::now();
        edit.insertPlainText(QStringLiteral("\n"));
        edit.viewport()->repaint();
        lineBreak.push_back(millisecondsSince(start));
    }
    return {median(set), median(paint),     median(plainPaint),
            median(key), median(lineBreak), marks.size()};
}

// The memory a widget holds for the text, once the caller's string is gone.
double bytesHeld(Subject& subject, const QString& source, int lines) {
    subject.set(QString());
    QApplication::processEvents();
    malloc_trim(0);
    const double before = memoryMegabytes("VmRSS");
    {
        QString text = source;
        text.detach();
        subject.set(text);
        subject.widget->viewport()->repaint();
    }
    malloc_trim(0);
    const double held = memoryMegabytes("VmRSS") - before;
    subject.set(QString());
    return held * 1024 * 1024 / lines;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    l2h::bench::warnUnlessRelease();
    std::vector<int> counts = {10000, 100000, 1000000};
    bool withPlain = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-plain") == 0) {
            withPlain = false;
        } else {
            counts.clear();
            std::stringstream list(argv[i]);
            std::string item;
            while (std::getline(list, item, ',')) {
                counts.push_back(std::stoi(item));
            }
        }
    }

    LineListEdit lines;
    lines.resize(400, 600);
    lines.show();
    Subject ours{[&](const QString& t) { lines.setPlainText(t); },
                 [&] { return lines.toPlainText(); },
                 [&](int line) {
                     lines.setCursorPosition({line, 3});
                 },
                 &lines};
    QPlainTextEdit plain;
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.resize(400, 600);
    if (withPlain) {
        plain.show();
    }
    Subject theirs{[&](const QString& t) { plain.setPlainText(t); },
                   [&] { return plain.toPlainText(); },
                   [&](int line) {
                       QTextCursor cursor(plain.document()->findBlockByNumber(line));
                       cursor.setPosition(cursor.position() + 3);
                       plain.setTextCursor(cursor);
                   },
                   &plain};
    lines.setFocus();
    QApplication::processEvents();

    struct Row {
        int count;
        double utf16PerLine;
        Figures ours;
        double oursBytes;
        Figures plain;
        double plainBytes;
    };
    std::vector<Row> rows;
    std::printf("%9s %-14s %9s %9s %9s %9s %9s %9s %11s\n", "lines", "widget", "set ms", "paint ms",
                "read ms", "read* ms", "read** ms", "key ms", "bytes/line");
    for (const int count : counts) {
        const QString text = makeText(count);
        Row row{count, double(text.size()) * 2 / count, {}, 0, {}, 0};
        const int runs = count >= 1000000 ? 3 : 5;
        row.oursBytes = bytesHeld(ours, text, count);
        row.ours = measure(ours, text, count, runs);
        lines.setPlainText(QString());
        if (withPlain) {
            row.plainBytes = bytesHeld(theirs, text, count);
            row.plain = measure(theirs, text, count, count >= 1000000 ? 1 : 3);
            plain.setPlainText(QString());
        }
        const auto print = [&](const char* name, const Figures& f, double bytes) {
            std::printf("%9d %-14s %9.1f %9.1f %9.2f %9.1f %9.1f %9.2f %11.0f\n", count, name,
                        f.setMs, f.paintMs, f.readMs, f.readAfterEditMs, f.readHeldMs, f.keyMs,
                        bytes);
        };
        print("LineListEdit", row.ours, row.oursBytes);
        if (withPlain) {
            print("QPlainTextEdit", row.plain, row.plainBytes);
        }
        std::printf("%9s (the text: %.0f UTF-16 bytes a line; read* = toPlainText after a "
                    "keystroke, read** = the same while the last read is held)\n",
                    "", row.utf16PerLine);
        rows.push_back(row);
    }

    const int largest = *std::max_element(counts.begin(), counts.end());
    const MarkFigures marks = measureWordMarks(lines, makeText(largest), largest, 3);
    lines.setPlainText(QString());
    std::printf("\nword marks, %zu on %d lines: set %.1f ms, paint %.1f ms (%.1f ms without), "
                "key on a marked line %.2f ms, line break above them %.1f ms\n",
                marks.marks, largest, marks.setMs, marks.paintMs, marks.plainPaintMs, marks.keyMs,
                marks.breakMs);

    std::printf("\ngoals:\n");
    for (const Row& row : rows) {
        if (row.count != 1000000) {
            continue;
        }
        const Figures& f = row.ours;
        std::printf("  setPlainText at 1M %.1f ms < 150 ms (aim 50 ms): %s\n", f.setMs,
                    verdict(f.setMs < 150));
        std::printf("  toPlainText at 1M %.2f ms, after an edit %.1f ms (%.1f ms with the last "
                    "read held) < 150 ms: %s\n",
                    f.readMs, f.readAfterEditMs, f.readHeldMs,
                    verdict(f.readMs < 150 && f.readAfterEditMs < 150 && f.readHeldMs < 150));
        const double limit = 2 * row.utf16PerLine + 16;
        std::printf("  memory at 1M %.0f bytes a line < 2 x %.0f + 16 = %.0f: %s\n", row.oursBytes,
                    row.utf16PerLine, limit, verdict(row.oursBytes < limit));
        std::printf("  word marks at 1M: set %.1f ms < 150 ms, paint %.1f ms < %.1f ms + 5 ms, "
                    "key %.2f ms and line break %.1f ms < 16 ms: %s\n",
                    marks.setMs, marks.paintMs, marks.plainPaintMs, marks.keyMs, marks.breakMs,
                    verdict(marks.setMs < 150 && marks.paintMs < marks.plainPaintMs + 5 &&
                            marks.keyMs < 16 && marks.breakMs < 16));
        if (withPlain) {
            std::printf("  against QPlainTextEdit at 1M: set %.0f x faster, read %.0f x, key "
                        "%.1f x, memory %.1f x less\n",
                        row.plain.setMs / f.setMs, row.plain.readMs / std::max(f.readMs, 0.01),
                        row.plain.keyMs / std::max(f.keyMs, 0.01),
                        row.plainBytes / std::max(row.oursBytes, 1.0));
        }
    }
    return 0;
}
