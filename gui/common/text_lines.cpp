#include "gui/common/text_lines.h"

#include "core/convert/text.h"

#include <algorithm>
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
QString toProgramText(const QString& widgetText) {
    // Every LF becomes CR LF; a CR LF already there stays one line end.
    const qsizetype size = widgetText.size();
    const QChar* in = widgetText.constData();
    const qsizetype breaks = widgetText.count(QLatin1Char('\n'));
    if (breaks == 0) {
        return widgetText;
    }
    QString text(size + breaks, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = in[i];
        if (c == u'\r' && i + 1 < size && in[i + 1] == u'\n') {
            continue;
        }
        if (c == u'\n') {
            *out++ = u'\r';
        }
        *out++ = c;
    }
    text.truncate(out - text.constData());
    return text;
}

QString toWidgetText(const QString& programText) {
    // A CR before an LF goes; a CR alone stays.
    const qsizetype size = programText.size();
    const QChar* in = programText.constData();
    qsizetype i = 0;
    while (i + 1 < size && !(in[i] == u'\r' && in[i + 1] == u'\n')) {
        ++i;
    }
    if (i + 1 >= size) {
        return programText;
    }
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    std::copy(in, in + i, out);
    out += i;
    for (; i < size; ++i) {
        if (in[i] == u'\r' && i + 1 < size && in[i + 1] == u'\n') {
            continue;
        }
        *out++ = in[i];
    }
    text.truncate(out - text.constData());
    return text;
}

QString lineEnd() {
    return fromView(kLineEnd);
}

QString trimSpaces(const QString& text) {
    return fromView(l2h::trimSpaces(viewOf(text)));
}

} // namespace l2h::ui
