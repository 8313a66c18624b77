// The program's multi-line texts end every line with CR LF; the lists keep LF only.
// toProgramText and toWidgetText are the only crossing between the two forms. The core's text
// rules, for QString, live here too.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace l2h::ui {

// Widget text (LF) to program text (CR LF).
QString toProgramText(const QString& widgetText);
// The same as the core's text, without a QString of it first.
std::u16string toProgramString(QStringView widgetText);
// The same into `text`, whose buffer is kept when it is large enough (and given back when
// it is far larger than needed).
void toProgramString(QStringView widgetText, std::u16string& text);
// Program text (CR LF) to widget text (LF).
QString toWidgetText(const QString& programText);
// The same from the core's text, without a QString of it first.
QString toWidgetText(std::u16string_view programText);

// The core's line end (CR LF) as a QString.
QString lineEnd();
// The core's trimSpaces: leading and trailing U+0020 removed, nothing else.
QString trimSpaces(const QString& text);

} // namespace l2h::ui
