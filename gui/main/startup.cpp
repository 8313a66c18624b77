#include "gui/main/startup.h"

#include "core/alphabet/alphabet_file.h"
#include "core/system/file_error.h"
#include "gui/common/app_context.h"
#include "gui/common/handler_guard.h"
#include "gui/common/platform.h"
#include "gui/main/main_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include "build_settings.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace l2h::ui {

namespace {

constexpr char kShowLine[] = "show\n";
constexpr char kFolderKey[] = "folder ";
constexpr char kTokenKey[] = "token ";
constexpr char kAnswer[] = "ok\n";
// How long a second start waits to hand over its request and for the answer.
constexpr int kRequestTimeoutMs = 1000;
// How often a second start tries again to reach a running copy that does not listen yet.
constexpr int kConnectRetryMs = 50;
// How long the running copy waits for a whole request on a connection.
constexpr int kConnectionTimeoutMs = 3000;
// How often a folder that waits for a modal window to close looks again.
constexpr int kWaitingFolderPollMs = 100;
constexpr qsizetype kMaxTokenBytes = 512;
// PATH_MAX less the NUL: no longer path can be opened.
constexpr qsizetype kMaxFolderBytes = 4095;

const char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";

bool isPrintableWord(QByteArrayView text) {
    for (const char c : text) {
        if (c < 0x21 || c > 0x7e) {
            return false;
        }
    }
    return !text.isEmpty();
}

bool isFolder(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder given by the second start's command line, as an absolute path; empty when it
// names no folder (a file would end the running copy's load with an error). Relative to the
// second start's own working folder, which the running copy does not share.
QString absoluteFolder(const QString& commandLine) {
    if (commandLine.isEmpty()) {
        return QString();
    }
    const QString path = QFileInfo(commandLine).absoluteFilePath();
    return isFolder(path) ? path : QString();
}

// Takes the second starts' connections. A folder is loaded once the program shows no modal
// window nor menu: a load inside another window's event loop (the rename's progress, a
// question) would change the lists under it.
class SecondStartServer : public QLocalServer {
public:
    SecondStartServer(MainWindow& window, Platform& platform)
        : QLocalServer(&window), m_window(&window), m_platform(platform) {
        m_waitingFolderTimer.setInterval(kWaitingFolderPollMs);
        QObject::connect(&m_waitingFolderTimer, &QTimer::timeout, this,
                         [this] { loadWaitingFolder(); });
        QObject::connect(this, &QLocalServer::newConnection, this, [this] { takeConnections(); });
    }

private:
    void takeConnections() {
        while (QLocalSocket* connection = nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection,
                             &QObject::deleteLater);
            QObject::connect(connection, &QObject::destroyed, this,
                             [this, connection] { m_received.remove(connection); });
            // One that never sends a whole request is not kept.
            QTimer::singleShot(kConnectionTimeoutMs, connection,
                               [this, connection] { drop(connection); });
            QObject::connect(connection, &QLocalSocket::readyRead, this,
                             [this, connection] { read(connection); });
        }
    }

    void read(QLocalSocket* connection) {
        QByteArray& received = m_received[connection];
        received += connection->read(kMaxShowRequestBytes + 1 - received.size());
        if (received.size() > kMaxShowRequestBytes) {
            drop(connection);
            return;
        }
        if (received != kShowLine && !received.endsWith(QByteArray("\n") + kShowLine)) {
            return; // not all of it yet
        }
        const std::optional<ShowRequest> request = parseShowRequest(received);
        if (!request) {
            drop(connection);
            return;
        }
        // One request a connection: what follows it is not read.
        QObject::disconnect(connection, &QLocalSocket::readyRead, this, nullptr);
        m_received.remove(connection);
        show(*request);
        connection->write(kAnswer);
        connection->disconnectFromServer();
    }

    void drop(QLocalSocket* connection) {
        connection->abort();
        connection->deleteLater();
    }

    void show(const ShowRequest& request) {
        if (!m_window) {
            return;
        }
        // Qt's Wayland activation reads the token from the environment when the window asks
        // to be activated and spends it; it is never left for a later activation.
        const bool withToken = !request.activationToken.isEmpty();
        if (withToken) {
            qputenv(kTokenVariable, request.activationToken);
        }
        m_window->bringToFront();
        if (withToken) {
            qunsetenv(kTokenVariable);
        }
        // Checked again here: the request is only what another process says.
        if (!request.folder.isEmpty() && isFolder(request.folder)) {
            m_waitingFolder = request.folder;
            // From the event loop, once this connection has had its answer.
            m_waitingFolderTimer.start(0);
        }
    }

    void loadWaitingFolder() {
        if (QApplication::activeModalWidget() != nullptr ||
            QApplication::activePopupWidget() != nullptr) {
            m_waitingFolderTimer.setInterval(kWaitingFolderPollMs);
            return;
        }
        m_waitingFolderTimer.stop();
        const QString folder = std::exchange(m_waitingFolder, QString());
        if (!m_window || folder.isEmpty()) {
            return;
        }
        guardHandler(m_window.data(), m_platform, [&] { m_window->loadFolderFromOutside(folder); });
    }

    QPointer<MainWindow> m_window;
    Platform& m_platform;
    QHash<QLocalSocket*, QByteArray> m_received;
    QString m_waitingFolder;
    QTimer m_waitingFolderTimer;
};

// A folder of the user's own in the shared temporary folder, made if need be: no other user
// may have made it first or be able to enter it, or the lock and the socket could be another
// user's. "" when it is not so.
QString ownTemporaryFolder() {
    const QString folder =
        QDir(QDir::tempPath()).filePath(QStringLiteral("latin2hellas-%1").arg(::getuid()));
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), S_IRWXU);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return QString();
    }
    return folder;
}

} // namespace

QString instanceLockPath() {
    // Qt gives the runtime folder only when it is the user's own and closed to others.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = ownTemporaryFolder();
    }
    if (folder.isEmpty()) {
        // The lock cannot be made: the program runs without the single-instance rule.
        return QString();
    }
    return QDir(folder).filePath(QStringLiteral("latin2hellas.lock"));
}

QString instanceSocketPath(const QString& lockPath) {
    QString path = lockPath;
    if (path.endsWith(QStringLiteral(".lock"))) {
        path.chop(5);
    }
    return path + QStringLiteral(".socket");
}

bool isActivationToken(const QByteArray& token) {
    return token.size() <= kMaxTokenBytes && isPrintableWord(token);
}

QByteArray encodeShowRequest(const ShowRequest& request) {
    QByteArray bytes;
    if (!request.folder.isEmpty()) {
        // Percent-encoded, the path's bytes are one line of printable ASCII whatever it holds.
        bytes += kFolderKey +
                 QFile::encodeName(request.folder).toPercentEncoding(QByteArrayLiteral("/")) + '\n';
    }
    if (!request.activationToken.isEmpty()) {
        bytes += kTokenKey + request.activationToken + '\n';
    }
    return bytes + kShowLine;
}

std::optional<ShowRequest> parseShowRequest(const QByteArray& bytes) {
    if (bytes.size() > kMaxShowRequestBytes || !bytes.endsWith('\n')) {
        return std::nullopt;
    }
    QList<QByteArray> lines = bytes.first(bytes.size() - 1).split('\n');
    if (lines.takeLast() != QByteArrayLiteral("show")) {
        return std::nullopt;
    }
    ShowRequest request;
    bool hasFolder = false;
    bool hasToken = false;
    for (const QByteArray& line : lines) {
        if (line.startsWith(kFolderKey) && !hasFolder) {
            hasFolder = true;
            const QByteArray encoded = line.mid(qstrlen(kFolderKey));
            const QByteArray path = QByteArray::fromPercentEncoding(encoded);
            if (!isPrintableWord(encoded) || !path.startsWith('/') || path.contains('\0') ||
                path.size() > kMaxFolderBytes) {
                return std::nullopt;
            }
            request.folder = QFile::decodeName(path);
        } else if (line.startsWith(kTokenKey) && !hasToken) {
            hasToken = true;
            request.activationToken = line.mid(qstrlen(kTokenKey));
            if (!isActivationToken(request.activationToken)) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return request;
}

bool listenForSecondStarts(MainWindow& window, Platform& platform, const QString& socketPath) {
    auto* server = new SecondStartServer(window, platform);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath);
    if (!server->listen(socketPath)) {
        std::fprintf(stderr, "latin2hellas: a second start cannot show this window: %s: %s\n",
                     QFile::encodeName(socketPath).constData(),
                     server->errorString().toLocal8Bit().constData());
        delete server;
        return false;
    }
    return true;
}

bool askRunningCopyToShow(const QString& socketPath, const ShowRequest& request) {
    QLocalSocket socket;
    // The running copy may still be starting: it holds the lock a moment before it listens.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(kRequestTimeoutMs)) {
            break;
        }
        if (waited.elapsed() >= kRequestTimeoutMs) {
            return false;
        }
        QThread::msleep(kConnectRetryMs);
    }
    socket.write(encodeShowRequest(request));
    const bool sent = socket.waitForBytesWritten(kRequestTimeoutMs);
    // The answer comes once the window is in front, so that the second start's message then
    // opens over it.
    if (sent) {
        socket.waitForReadyRead(kRequestTimeoutMs);
    }
    socket.disconnectFromServer();
    return sent;
}

std::optional<std::string> commandLineReply(int argc, const char* const* argv) {
    if (argc != 2) {
        return std::nullopt;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        return std::string("latin2hellas ") + build::kVersion + "\n";
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        return std::string(
            "Usage: latin2hellas [FOLDER]\n"
            "       latin2hellas --help | --version\n"
            "\n"
            "Renames the files of a folder by transliterating their names between Greek typed\n"
            "in Latin letters and Greek letters, in a window.\n"
            "\n"
            "FOLDER     A folder to open when the window first appears. The arguments are\n"
            "           joined with single spaces into one path, so a path holding spaces\n"
            "           needs no quoting. A path that is not an existing folder is ignored;\n"
            "           a folder named --help or --version is given as ./--help.\n"
            "--help     Print this help and exit.\n"
            "--version  Print the version and exit.\n"
            "\n"
            "From a terminal, l2h does the same work without a window (l2h --help).\n");
    }
    return std::nullopt;
}

Application::Application(int& argc, char** argv, Platform& platform)
    : QApplication(argc, argv), m_platform(platform) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(std::current_exception());
    }
    return false;
}

void Application::report(const std::exception_ptr& error) {
    QString message;
    try {
        message = errorMessage(error);
    } catch (...) {
        message = QStringLiteral("Out of memory\r\n\r\nError Code : 12");
    }
    std::fprintf(stderr, "latin2hellas: an event handler failed: %s\n",
                 message.simplified().toLocal8Bit().constData());
    // The message box runs events of its own: an error raised while it is up (a paint that
    // fails each time) goes to standard error only, instead of stacking boxes without end.
    if (m_reporting) {
        return;
    }
    m_reporting = true;
    try {
        m_platform.showMessage(activeModalWidget(), message, MessageStyle::Exclamation);
    } catch (...) {
        std::fprintf(stderr, "latin2hellas: the message could not be shown\n");
    }
    m_reporting = false;
}

QString joinCommandLine(const QStringList& arguments) {
    return arguments.mid(1).join(QLatin1Char(' '));
}

QString errorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileError& e) {
        // The path says which file: the user's lng.dat or the folder made for it.
        return QString::fromStdU16String(alphabetFileErrorMessage(e));
    } catch (...) {
        const HandlerFailure failure = describeFailure(std::current_exception());
        return failure.description + QStringLiteral("\r\n\r\nError Code : ") +
               QString::number(failure.code);
    }
}

namespace {

void failStartup(AppContext& context, const QString& message) {
    context.platform->showMessage(nullptr, message, MessageStyle::Exclamation);
    context.platform->endProgram(1);
}

} // namespace

std::unique_ptr<MainWindow> startApplication(AppContext& context, QLockFile& instanceLock) {
    // The lock is held for the whole run, so it is never stale by age; a lock whose owner
    // is no longer running is stale and is taken over.
    instanceLock.setStaleLockTime(0);
    if (!instanceLock.tryLock(0)) {
        if (instanceLock.error() == QLockFile::LockFailedError) {
            // The running window comes to the front and opens the folder; the message says
            // why no other window opens. The desktop's token for this start goes to the
            // running window, which is the one to take the focus: this copy's own message
            // box must not spend it.
            ShowRequest request{absoluteFolder(context.commandLine), qgetenv(kTokenVariable)};
            qunsetenv(kTokenVariable);
            if (!isActivationToken(request.activationToken)) {
                request.activationToken.clear();
            }
            askRunningCopyToShow(instanceSocketPath(instanceLock.fileName()), request);
            context.platform->showMessage(nullptr, titleString() + QStringLiteral(" is running!"),
                                          MessageStyle::Critical);
            context.platform->endProgram(1);
            return nullptr;
        }
        // The runtime folder refused the lock file: one copy cannot be told from another,
        // so the program runs rather than refusing to start at all.
    }

    try {
        if (context.alphabetPath.empty()) {
            context.alphabetPath = defaultAlphabetFilePath();
        }
        loadAlphabetFile(context.table, context.record, context.alphabetPath);
        auto window = std::make_unique<MainWindow>(context);
        // Listening before the window shows: a second start made as soon as the window
        // appears finds the socket. Requests are read from the event loop, once it is shown.
        if (instanceLock.isLocked()) {
            listenForSecondStarts(*window, *context.platform,
                                  instanceSocketPath(instanceLock.fileName()));
        }
        window->show();
        return window;
    } catch (...) {
        failStartup(context, errorMessage(std::current_exception()));
    }
    return nullptr;
}

} // namespace l2h::ui
