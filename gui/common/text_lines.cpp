#include "gui/common/text_lines.h"

namespace l2h::ui {

QString toProgramText(const QString& widgetText) {
    QString text = widgetText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QString toWidgetText(const QString& programText) {
    QString text = programText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace l2h::ui
