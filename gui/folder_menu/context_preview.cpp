/*
 * Shows a fixed-size dialog with a picture and two clickable labels that install or remove the
 * file managers' folder-menu entry. MenuButtonLabel turns raw mouse events into clicked and
 * hovered signals; the dialog answers a hover by highlighting the label, and a move over its own
 * background clears the highlight again. A click runs install() or remove(), and both hand their
 * report to finish(), which shows either the errors or a confirmation that a timer hides.
 */
#include "gui/folder_menu/context_preview.h"

#include "gui/common/app_context.h"
#include "gui/common/twips.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QTimer>

namespace l2h::ui {

namespace {

const QColor kWhite(255, 255, 255);
const QColor kHoverBackground(192, 192, 255);
const QColor kInstallText(0, 0, 192);
const QColor kRemoveText(192, 0, 0);

// Qt substitutes another family where Tahoma is not installed, so the text widths can differ
// between desktops.
QFont labelFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

// Without auto-fill a child label would not paint its Window colour, and the highlight would stay
// invisible.
void setColours(QWidget* widget, const QColor& text, const QColor& background) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

// Mouse tracking delivers moves with no button held; without it hovered() would come only during a
// drag.
MenuButtonLabel::MenuButtonLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void MenuButtonLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
    }
    event->accept();
}

// A click needs a left press and a left release, both on the label; dragging off before letting go
// cancels it. The mark is cleared on the release of any button, so a right release in between also
// cancels. The signal comes last because its slot may open a modal message box, and by then the
// label's state is already settled.
void MenuButtonLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        Q_EMIT clicked();
    }
}

// Accepting the move keeps it from reaching the dialog, whose own handler would clear the
// highlight that hovered() just set.
void MenuButtonLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    Q_EMIT hovered();
}

ContexPreview::ContexPreview(AppContext& context, QWidget* parent, std::filesystem::path executable,
                             folder_menu::FileManagerDirs dirs)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_context(context), m_executable(std::move(executable)), m_dirs(std::move(dirs)) {
    setObjectName(QStringLiteral("ContexPreview"));
    setWindowTitle(QStringLiteral("[Settings] -- Explorer contex menu"));
    setColours(this, Qt::black, kWhite);
    // At 96 DPI a pixel is 15 twips, so 7830 by 5235 twips gives 522 by 349 pixels.
    setFixedSize(twipsX(this, 7830), twipsY(this, 5235));
    setMouseTracking(true);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(twipsRect(this, 240, 120, 3525, 4920));
    // The device pixel ratio is passed along so that the picture stays sharp on scaled screens.
    image->setPixmap(folderMenuPicture(image->size(), devicePixelRatioF()));

    const struct {
        const char* name;
        const char* text;
        QRect place;
    } buttons[2] = {
        {"Label1", "Yes.. please enable this functionality",
         twipsRect(this, 4080, 1920, 3495, 255)},
        {"Label2", "No... plz if is installed remove it..", twipsRect(this, 4200, 2520, 3255, 255)},
    };
    // The index ties things together: 0 installs and 1 removes, in m_labels, m_marks and the text
    // colours alike. The lambda captures i by value, as it outlives the loop.
    for (int i = 0; i < 2; ++i) {
        auto* label = new MenuButtonLabel(QString::fromLatin1(buttons[i].text), this);
        label->setObjectName(QString::fromLatin1(buttons[i].name));
        label->setGeometry(buttons[i].place);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(labelFont());
        m_labels[i] = label;
        paintLabel(i, false);
        connect(label, &MenuButtonLabel::hovered, this, [this, i] { hoverLabel(i); });
    }
    connect(m_labels[0], &MenuButtonLabel::clicked, this, &ContexPreview::install);
    connect(m_labels[1], &MenuButtonLabel::clicked, this, &ContexPreview::remove);

    m_confirmation = new QLabel(
        QStringLiteral(":) Your command executed... (: Plz... Donate for my work"), this);
    m_confirmation->setObjectName(QStringLiteral("Label3"));
    m_confirmation->setGeometry(twipsRect(this, 4200, 4560, 3255, 470));
    m_confirmation->setAlignment(Qt::AlignCenter);
    m_confirmation->setWordWrap(true);
    m_confirmation->setFont(labelFont());
    setColours(m_confirmation, QColor(255, 255, 0), QColor(192, 0, 192));
    // Hidden explicitly, or it would appear together with the dialog.
    m_confirmation->hide();

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(4000);
    m_timer->setTimerType(Qt::PreciseTimer);
    // The timer repeats by default; stopping it at the first tick makes it fire once per start and
    // lets finish() see it as inactive.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_confirmation->hide();
        m_timer->stop();
    });
}

// Sets colours only; the caller keeps m_marks in step.
void ContexPreview::paintLabel(int index, bool highlighted) {
    setColours(m_labels[index], index == 0 ? kInstallText : kRemoveText,
               highlighted ? kHoverBackground : kWhite);
}

void ContexPreview::hoverLabel(int index) {
    // The text colour stays; only the background and the mark change.
    m_marks[index] = true;
    QPalette palette = m_labels[index]->palette();
    palette.setColor(QPalette::Window, kHoverBackground);
    m_labels[index]->setPalette(palette);
}

// Moves arrive in a stream, so the palettes are touched only when a label is marked.
void ContexPreview::hoverBackground() {
    if (!m_marks[0] && !m_marks[1]) {
        return;
    }
    m_marks[0] = false;
    m_marks[1] = false;
    paintLabel(0, false);
    paintLabel(1, false);
}

void ContexPreview::mouseMoveEvent(QMouseEvent* event) {
    hoverBackground();
    QDialog::mouseMoveEvent(event);
}

// Centres after the base class, which may place the dialog itself. frameGeometry() includes the
// title bar, and availableGeometry() leaves out desktop panels.
void ContexPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ContexPreview::install() {
    finish(folder_menu::installFolderMenu(m_executable, m_dirs));
}

void ContexPreview::remove() {
    finish(folder_menu::removeFolderMenu(m_dirs));
}

// Common end of install() and remove(): errors go out as one message, one per line, and the
// confirmation is shown only for a report that is ok.
void ContexPreview::finish(const folder_menu::ImportReport& report) {
    if (!report.ok()) {
        // A failure is never shown as "executed": say what went wrong instead.
        QStringList lines;
        for (const std::string& error : report.errors) {
            lines << QString::fromStdString(error);
        }
        if (m_context.platform != nullptr) {
            m_context.platform->showMessage(this, lines.join(QStringLiteral("\r\n")),
                                            MessageStyle::Exclamation);
        }
        return;
    }
    m_confirmation->show();
    // Enabling a running timer does not restart it: the first tick hides the confirmation.
    if (!m_timer->isActive()) {
        // With the 4000 ms interval, a second success 3 seconds after the first keeps the
        // confirmation up for only 1 more second.
        m_timer->start();
    }
}

// exec() blocks until the dialog closes, so the window can live on the stack and hold the context
// by reference.
void openContextMenuWindow(QWidget* parent, AppContext& context) {
    ContexPreview window(context, parent);
    window.exec();
}

} // namespace l2h::ui
