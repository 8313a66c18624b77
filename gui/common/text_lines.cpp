#include "gui/common/text_lines.h"

#include "core/convert/text.h"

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

QString toProgramText(const QString& widgetText) {
    QString text = widgetText;
    text.replace(lineEnd(), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), lineEnd());
    return text;
}

QString toWidgetText(const QString& programText) {
    QString text = programText;
    text.replace(lineEnd(), QStringLiteral("\n"));
    return text;
}

QString lineEnd() {
    return fromView(kLineEnd);
}

QString trimSpaces(const QString& text) {
    return fromView(l2h::trimSpaces(viewOf(text)));
}

} // namespace l2h::ui
