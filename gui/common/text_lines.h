// The program's multi-line texts end every line with CR LF; QPlainTextEdit keeps LF only.
// These two functions are the only crossing between the two forms.
#pragma once

#include <QString>

namespace l2h::ui {

// Widget text (LF) to program text (CR LF).
QString toProgramText(const QString& widgetText);
// Program text (CR LF) to widget text (LF).
QString toWidgetText(const QString& programText);

} // namespace l2h::ui
