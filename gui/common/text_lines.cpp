#include "gui/common/text_lines.h"

#include "core/convert/text.h"

#include <cstring>
#include <string_view>

namespace l2h::ui {

namespace {

std::u16string_view viewOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

QString fromView(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Both crossings are one pass over the text into a buffer sized once: QString::replace moves
// the rest of the text for every batch of matches, which grows with the square of a list.
// Towards the program, the text is copied a line at a time between the LFs that Qt's
// vectorised search finds, so a million lines cost little more than one copy of the text.
template <typename Append> void eachProgramPiece(QStringView widgetText, Append&& append) {
    // Every LF becomes CR LF; a CR LF already there stays one line end.
    const char16_t* in = widgetText.utf16();
    const qsizetype size = widgetText.size();
    qsizetype from = 0;
    while (from < size) {
        const qsizetype lf = widgetText.indexOf(u'\n', from);
        if (lf < 0) {
            append(in + from, size - from);
            return;
        }
        if (lf > 0 && in[lf - 1] == u'\r') {
            append(in + from, lf + 1 - from);
        } else {
            append(in + from, lf - from);
            append(u"\r\n", 2);
        }
        from = lf + 1;
    }
}

QString toProgramText(const QString& widgetText) {
    const qsizetype breaks = widgetText.count(QLatin1Char('\n'));
    if (breaks == 0) {
        return widgetText;
    }
    QString text;
    text.reserve(widgetText.size() + breaks);
    eachProgramPiece(widgetText, [&text](const char16_t* piece, qsizetype length) {
        text.append(reinterpret_cast<const QChar*>(piece), length);
    });
    return text;
}

std::u16string toProgramString(QStringView widgetText) {
    std::u16string text;
    toProgramString(widgetText, text);
    return text;
}

void toProgramString(QStringView widgetText, std::u16string& text) {
    const auto size = static_cast<std::size_t>(widgetText.size() + widgetText.count(u'\n'));
    text.clear();
    if (text.capacity() > 2 * size + 4096) {
        std::u16string().swap(text);
    }
    text.reserve(size);
    eachProgramPiece(widgetText, [&text](const char16_t* piece, qsizetype length) {
        text.append(piece, static_cast<std::size_t>(length));
    });
}

QString toWidgetText(std::u16string_view programText) {
    // A CR before an LF goes; a CR alone stays. The text between CRs, which Qt's vectorised
    // search finds, is copied whole.
    const std::size_t size = programText.size();
    const char16_t* in = programText.data();
    const QStringView view(in, static_cast<qsizetype>(size));
    QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    const auto* start = out;
    std::size_t from = 0;
    while (from < size) {
        const qsizetype found = view.indexOf(u'\r', static_cast<qsizetype>(from));
        const std::size_t cr = found < 0 ? size : static_cast<std::size_t>(found);
        std::memcpy(out, in + from, (cr - from) * sizeof(char16_t));
        out += cr - from;
        if (cr == size) {
            break;
        }
        if (cr + 1 >= size || in[cr + 1] != u'\n') {
            *out++ = u'\r';
        }
        from = cr + 1;
    }
    text.truncate(out - start);
    return text;
}

QString toWidgetText(const QString& programText) {
    if (!programText.contains(lineEnd())) {
        return programText;
    }
    return toWidgetText(viewOf(programText));
}

QString lineEnd() {
    return fromView(kLineEnd);
}

QString trimSpaces(const QString& text) {
    return fromView(l2h::trimSpaces(viewOf(text)));
}

} // namespace l2h::ui
