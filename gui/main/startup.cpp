#include "gui/main/startup.h"

#include "core/alphabet/alphabet_file.h"
#include "core/system/file_error.h"
#include "gui/common/app_context.h"
#include "gui/common/handler_guard.h"
#include "gui/common/platform.h"
#include "gui/main/main_window.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include "build_settings.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace l2h::ui {

namespace {

// What a second start sends: one line.
constexpr char kShowRequest[] = "show\n";
// How long a second start waits to hand over its request.
constexpr int kRequestTimeoutMs = 1000;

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

bool listenForSecondStarts(MainWindow& window, const QString& socketPath) {
    auto* server = new QLocalServer(&window);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath);
    if (!server->listen(socketPath)) {
        std::fprintf(stderr, "latin2hellas: a second start cannot show this window: %s: %s\n",
                     QFile::encodeName(socketPath).constData(),
                     server->errorString().toLocal8Bit().constData());
        delete server;
        return false;
    }
    QPointer<MainWindow> shown(&window);
    QObject::connect(server, &QLocalServer::newConnection, server, [server, shown] {
        while (QLocalSocket* connection = server->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection,
                             &QObject::deleteLater);
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [connection, shown] {
                if (!connection->canReadLine()) {
                    // A request is one short line; anything longer is not one.
                    if (connection->bytesAvailable() > 64) {
                        connection->abort();
                        connection->deleteLater();
                    }
                    return;
                }
                const QByteArray line = connection->readLine();
                if (line == kShowRequest && shown) {
                    shown->bringToFront();
                }
                connection->disconnectFromServer();
            });
        }
    });
    return true;
}

bool askRunningCopyToShow(const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kRequestTimeoutMs)) {
        return false;
    }
    socket.write(kShowRequest);
    const bool sent = socket.waitForBytesWritten(kRequestTimeoutMs);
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
            // The running window comes to the front; the message says why no other opens.
            askRunningCopyToShow(instanceSocketPath(instanceLock.fileName()));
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
        window->show();
        if (instanceLock.isLocked()) {
            listenForSecondStarts(*window, instanceSocketPath(instanceLock.fileName()));
        }
        return window;
    } catch (...) {
        failStartup(context, errorMessage(std::current_exception()));
    }
    return nullptr;
}

} // namespace l2h::ui
