// The program's start-up: the single-instance rule, the alphabet table, and the main window.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class QLockFile;

namespace l2h::ui {

class MainWindow;
class Platform;
struct AppContext;

// What the program prints for a command line it answers without a window: "--help" or
// "--version" as the only argument. Nothing for every other command line, which names the
// folder to open. Looked at before the QApplication exists, so it needs no display.
std::optional<std::string> commandLineReply(int argc, const char* const* argv);

// The program's QApplication. The last line of defence: an exception that escapes an event
// handler is shown in the program's message box (errorMessage below) and the program goes on,
// where Qt would end it. Handlers catch their own errors; this is for the ones they miss.
class Application : public QApplication {
    Q_OBJECT
public:
    // `platform` shows the message; it must outlive the application.
    Application(int& argc, char** argv, Platform& platform);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const std::exception_ptr& error);

    Platform& m_platform;
    bool m_reporting = false;
};

// Where the lock that marks a running copy lives: the user's runtime folder, which only the
// user can enter (a folder of the user's own in the temporary folder when there is none).
QString instanceLockPath();

// The local socket beside the lock `lockPath` (".lock" becomes ".socket") through which a
// second start asks the running copy to show its window.
QString instanceSocketPath(const QString& lockPath);

// The running copy's side: listens on `socketPath` and brings `window` to the front for each
// second start. Only the lock's holder calls it, so a socket found there was left by a copy
// that is no longer running and is replaced. The socket is the user's only. The server is a
// child of `window`. False when it cannot listen; the program then runs without it.
bool listenForSecondStarts(MainWindow& window, const QString& socketPath);

// The second start's side: asks the copy listening on `socketPath` to show its window, and
// waits no more than a moment for the request to be sent. False when no copy listens.
bool askRunningCopyToShow(const QString& socketPath);

// The command line as the program reads it: all arguments after the program's name joined by
// single spaces.
QString joinCommandLine(const QStringList& arguments);

// The program's message for an error that ended an action: "description", CR LF, CR LF,
// "Error Code : N" (a file error also names its path, on a line of its own after the
// description). Errors without a number of their own get EIO's.
QString errorMessage(const std::exception_ptr& error);

// Runs start-up: takes `instanceLock` (a lock left by a copy that is no longer running is
// taken over) and listens beside it for second starts, fills the table from context.alphabetPath
// (the default place of lng.dat when empty), creates and shows the main window. Returns the shown
// window, or nullptr once start-up has shown its message and ended the program through
// context.platform: another copy runs (it is asked to show its window, then the title string and "
// is running!"; a folder on the command line is not passed on), or the table or the window failed
// (the description, CR LF, CR LF, "Error Code : " and the number).
std::unique_ptr<MainWindow> startApplication(AppContext& context, QLockFile& instanceLock);

} // namespace l2h::ui
