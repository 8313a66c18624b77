#include "gui/common/fixed_colours.h"

#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cstdlib>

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

// Draws a frame as its base style does, less the shade inside it: the frame is drawn alone on
// a clear picture, where the shade is the colour the middle of its lower part has, and every
// pixel of about that colour is cleared before the picture is shown.
class UnshadedFrameStyle final : public QProxyStyle {
public:
    explicit UnshadedFrameStyle(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox || option->rect.isEmpty()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QImage picture(option->rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QStyleOptionFrame frame;
        if (const auto* given = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            frame = *given;
        } else {
            frame.QStyleOption::operator=(*option);
        }
        frame.rect.moveTo(0, 0);
        {
            QPainter onPicture(&picture);
            QProxyStyle::drawPrimitive(element, &frame, &onPicture, widget);
        }
        const QRgb shade = picture.pixel(picture.width() / 2, picture.height() * 3 / 4);
        if (qAlpha(shade) != 0) {
            const auto near = [shade](QRgb pixel) {
                return std::abs(qRed(pixel) - qRed(shade)) <= 2 &&
                       std::abs(qGreen(pixel) - qGreen(shade)) <= 2 &&
                       std::abs(qBlue(pixel) - qBlue(shade)) <= 2 &&
                       std::abs(qAlpha(pixel) - qAlpha(shade)) <= 2;
            };
            for (int y = 0; y < picture.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    if (near(line[x])) {
                        line[x] = 0;
                    }
                }
            }
        }
        painter->drawImage(option->rect.topLeft(), picture);
    }
};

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

void keepFrameUnshaded(QGroupBox* frame) {
    // A style of the frame's own kind as the base: a proxy owns its base, and the application's
    // style is not the frame's to give away.
    QStyle* base = QStyleFactory::create(frame->style()->name());
    if (base == nullptr) {
        return;
    }
    auto* style = new UnshadedFrameStyle(base);
    style->setParent(frame);
    frame->setStyle(style);
}

} // namespace l2h::ui
