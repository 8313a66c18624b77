// What the windows ask of the desktop — message boxes, the folder chooser, ending
// the program at once, the clipboard, the browser and the user's language. The program uses
// DesktopPlatform; tests install a scripted fake. A seam for tests, kept small on purpose.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace l2h::ui {

// The message-box styles the program uses.
enum class MessageStyle {
    Critical = 16,    // critical icon, OK
    Exclamation = 48, // exclamation icon, OK
    Information = 64, // information icon, OK
};

class Platform {
public:
    virtual ~Platform() = default;

    // A modal message box captioned with the title string.
    virtual void showMessage(QWidget* parent, const QString& text, MessageStyle style) = 0;
    // Information icon, Yes and No (style 68); true for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& text) = 0;
    // A modal folder chooser opened in `startFolder`; "" when the user declines.
    virtual QString chooseFolder(QWidget* parent, const QString& title,
                                 const QString& startFolder) = 0;
    // Ends the program at once: no further events, no closing handlers. A test's fake records
    // the call and returns, so callers return right after calling it.
    virtual void endProgram(int exitCode) = 0;

    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;
    // Opens the address in the user's default browser; false when that failed.
    virtual bool openUrl(const QUrl& url) = 0;
    // The user's locale name as the environment gives it (LC_ALL, LC_MESSAGES, LANG).
    virtual QString userLocaleName() = 0;
};

// The real desktop: QMessageBox, QFileDialog, QClipboard, QDesktopServices.
class DesktopPlatform : public Platform {
public:
    void showMessage(QWidget* parent, const QString& text, MessageStyle style) override;
    bool askYesNo(QWidget* parent, const QString& text) override;
    QString chooseFolder(QWidget* parent, const QString& title,
                         const QString& startFolder) override;
    void endProgram(int exitCode) override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;
    bool openUrl(const QUrl& url) override;
    QString userLocaleName() override;
};

// The title string as a QString.
QString titleString();

// The width a message box captioned `title` needs for a window manager to show the whole
// caption (the message boxes of DesktopPlatform are at least this wide).
int messageBoxWidth(const QString& title, const QWidget* box);

} // namespace l2h::ui
