/*
 * Writes a text colour and its background into a widget's palette as one pair, for labels, windows
 * and text boxes.
 */
#include "gui/common/fixed_colours.h"

#include <QPalette>
#include <QWidget>

namespace l2h::ui {

namespace {

void setColours(QWidget* widget, QPalette::ColorRole textRole, const QColor& text,
                QPalette::ColorRole backgroundRole, const QColor& background) {
    // Starts from the widget's current palette, so that roles set earlier survive: a text box sets
    // two pairs in turn.
    QPalette palette = widget->palette();
    palette.setColor(textRole, text);
    palette.setColor(backgroundRole, background);
    widget->setPalette(palette);
}

} // namespace

void setFixedColours(QWidget* widget, const QColor& text, const QColor& background, Fill fill) {
    setColours(widget, QPalette::WindowText, text, QPalette::Window, background);
    if (fill == Fill::Own) {
        widget->setAutoFillBackground(true);
    }
}

void setFixedTextBoxColours(QWidget* box, const QColor& text, const QColor& background) {
    setColours(box, QPalette::Text, text, QPalette::Base, background);
    setColours(box, QPalette::HighlightedText, QColor(kFixedSelectedText), QPalette::Highlight,
               QColor(kFixedSelection));
}

void keepWindowLight(QWidget* window) {
    // Lightness runs from 0 to 255: a window at 239 keeps its theme, one at 40 is recoloured.
    if (window->palette().color(QPalette::Window).lightness() >= 128) {
        return;
    }
    setFixedColours(window, Qt::black, QColor(239, 239, 239));
}

} // namespace l2h::ui
