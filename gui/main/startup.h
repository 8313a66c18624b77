// The program's start-up: the single-instance rule, the alphabet table, and the main window.
#pragma once

#include <QApplication>
#include <QByteArray>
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
// second start asks the running copy to show its window and open its folder.
QString instanceSocketPath(const QString& lockPath);

// What a second start asks of the running copy. On the socket it is a few ASCII lines: an
// optional "folder " line (the path's bytes, percent-encoded), an optional "token " line, then
// "show"; the running copy answers "ok" once its window is in front.
struct ShowRequest {
    QString folder;             // an absolute path, or empty: only show the window
    QByteArray activationToken; // the desktop's XDG_ACTIVATION_TOKEN for the second start
    bool operator==(const ShowRequest&) const = default;
};

// The largest request the running copy reads; a longer one is dropped unread.
inline constexpr int kMaxShowRequestBytes = 16 * 1024;

// A token as the desktop hands it out: 1 to 512 printable ASCII characters, no space. Other
// text is no token and is never passed on.
bool isActivationToken(const QByteArray& token);

QByteArray encodeShowRequest(const ShowRequest& request);
// The request in `bytes`, which end with its "show" line; nothing when it is not one (an
// unknown or repeated line, a folder that is not absolute or holds a NUL byte, a path or token
// too long, text after "show"). Reads no file.
std::optional<ShowRequest> parseShowRequest(const QByteArray& bytes);

// The running copy's side: listens on `socketPath` and, for each second start, brings `window`
// to the front (using the second start's activation token, so that a Wayland desktop lets it
// take the focus) and then loads the folder it names, as the command line does: the
// sub-folder question, the load. While the program shows a modal window or a menu the folder
// waits until it closes; when several arrive meanwhile the last one is loaded. Only the lock's
// holder calls it, so a socket found there was left by a copy that is no longer running and is
// replaced. The socket is the user's only. The server is a child of `window`; a failed load is
// shown through `platform`. False when it cannot listen; the program then runs without it.
bool listenForSecondStarts(MainWindow& window, Platform& platform, const QString& socketPath);

// The second start's side: asks the copy listening on `socketPath` to show its window (and
// load `request`'s folder), and waits no more than a moment for it to answer. A copy that
// does not listen yet is tried again for up to a second. False when no copy listens.
bool askRunningCopyToShow(const QString& socketPath, const ShowRequest& request = {});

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
// context.platform: another copy runs (it is asked to show its window and to open the folder on
// the command line, if that is a folder, with the second start's activation token; then the
// title string and " is running!"), or the table or the window failed (the description, CR LF,
// CR LF, "Error Code : " and the number).
std::unique_ptr<MainWindow> startApplication(AppContext& context, QLockFile& instanceLock);

} // namespace l2h::ui
