#include "gui/common/platform.h"

#include "gui/common/text_lines.h"
#include "gui/common/title.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcessEnvironment>

#include <cstdlib>
#include <unistd.h>

namespace l2h::ui {

namespace {

// The program's messages break lines with CR LF; a label breaks them at LF alone.
QString displayText(const QString& text) {
    QString shown = text;
    shown.replace(lineEnd(), QStringLiteral("\n"));
    return shown;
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
    box.exec();
}

bool DesktopPlatform::askYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, titleString(), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

QString DesktopPlatform::chooseFolder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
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
