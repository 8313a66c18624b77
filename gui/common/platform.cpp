#include "gui/common/platform.h"

#include "core/layout/layout_rules.h"
#include "gui/common/text_lines.h"
#include "gui/common/title.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QSpacerItem>

#include <cstdlib>
#include <unistd.h>

namespace l2h::ui {

int messageBoxWidth(const QString& title, const QWidget* box) {
    const QFontMetrics caption(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    return messageBoxWidthForTitle(caption.horizontalAdvance(title),
                                   static_cast<float>(box->logicalDpiX()));
}

namespace {

// The program's messages break lines with CR LF; a label breaks them at LF alone.
QString displayText(const QString& text) {
    QString shown = text;
    shown.replace(lineEnd(), QStringLiteral("\n"));
    return shown;
}

// A message box sizes itself to its text alone; a short text would leave it too narrow for the
// window manager to show the whole caption. A spacer as wide as the caption needs holds it
// open (the box takes no minimum width of its own).
void fitCaption(QMessageBox& box) {
    const int width = messageBoxWidth(box.windowTitle(), &box);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

} // namespace

QString titleString() {
    return QString::fromStdU16String(std::u16string(kTitle));
}

void DesktopPlatform::showMessage(QWidget* parent, const QString& text, MessageStyle style) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (style) {
    case MessageStyle::Critical:
        icon = QMessageBox::Critical;
        break;
    case MessageStyle::Exclamation:
        icon = QMessageBox::Warning;
        break;
    case MessageStyle::Information:
        icon = QMessageBox::Information;
        break;
    }
    QMessageBox box(icon, titleString(), displayText(text), QMessageBox::Ok, parent);
    // File names are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    fitCaption(box);
    box.exec();
}

bool DesktopPlatform::askYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, titleString(), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    fitCaption(box);
    return box.exec() == QMessageBox::Yes;
}

QString DesktopPlatform::chooseFolder(QWidget* parent, const QString& title,
                                      const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

void DesktopPlatform::endProgram(int exitCode) {
    // At once: no closing handlers, no further events. Nothing of ours is left open.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

void DesktopPlatform::setClipboardText(const QString& text) {
    QApplication::clipboard()->setText(text);
}

QString DesktopPlatform::clipboardText() {
    return QApplication::clipboard()->text();
}

bool DesktopPlatform::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QString DesktopPlatform::userLocaleName() {
    const auto env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = env.value(QString::fromLatin1(name));
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QString();
}

} // namespace l2h::ui
