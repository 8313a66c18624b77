// A dark desktop theme for the windows: the screenshot programs' --dark, and the tests that
// the areas with fixed colours stay readable under it.
#pragma once

#include "gui/common/line_list_edit.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QStringList>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace l2h::test {

// Light text on dark grey, as dark themes give it.
inline QPalette darkPalette() {
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor disabled(127, 127, 127);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(42, 130, 218));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    return palette;
}

// The dark theme for as long as it lives (Fusion draws with the palette it is given).
class DarkTheme {
public:
    DarkTheme() : m_palette(QApplication::palette()) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
    ~DarkTheme() { QApplication::setPalette(m_palette); }
    DarkTheme(const DarkTheme&) = delete;
    DarkTheme& operator=(const DarkTheme&) = delete;

private:
    QPalette m_palette;
};

// The contrast ratio of two colours as the web's accessibility rules define it: 1 for none,
// 21 for black on white; text wants at least 3 to be readable.
inline double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What shows behind `widget`: its own background when it paints one, else its parent's.
inline QColor shownBackground(const QWidget* widget) {
    while (!widget->autoFillBackground() && !widget->isWindow()) {
        widget = widget->parentWidget();
    }
    return widget->palette().color(widget->backgroundRole());
}

// The controls of `window` (the window included) whose text is hard to read on what shows
// behind it: labels, frames, option buttons and check boxes (window text), text boxes (text
// on base), buttons and lists (button text on button). Disabled controls are left out: their
// text is meant to look faint. Each as "name: text on background".
inline QStringList unreadableText(const QWidget& window) {
    QStringList unreadable;
    const auto check = [&](const QWidget* widget, QPalette::ColorRole textRole,
                           const QColor& background) {
        const QColor text = widget->palette().color(textRole);
        if (contrast(text, background) < 3.0) {
            unreadable << QStringLiteral("%1: %2 on %3")
                              .arg(widget->objectName(), text.name(), background.name());
        }
    };
    QList<const QWidget*> widgets{&window};
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        widgets << child;
    }
    for (const QWidget* widget : widgets) {
        if (!widget->isEnabled()) {
            continue;
        }
        const auto* label = qobject_cast<const QLabel*>(widget);
        if (widget == &window || qobject_cast<const QGroupBox*>(widget) ||
            qobject_cast<const QRadioButton*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
            (label != nullptr && !label->text().isEmpty())) {
            check(widget, QPalette::WindowText, shownBackground(widget));
        } else if (qobject_cast<const QLineEdit*>(widget) ||
                   qobject_cast<const ui::LineListEdit*>(widget)) {
            check(widget, QPalette::Text, widget->palette().color(QPalette::Base));
        } else if (qobject_cast<const QAbstractButton*>(widget) ||
                   qobject_cast<const QComboBox*>(widget)) {
            check(widget, QPalette::ButtonText, widget->palette().color(QPalette::Button));
        }
    }
    return unreadable;
}

} // namespace l2h::test
