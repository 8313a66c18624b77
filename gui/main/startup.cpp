#include "gui/main/startup.h"

#include "core/alphabet/alphabet_file.h"
#include "core/system/file_error.h"
#include "gui/common/app_context.h"
#include "gui/common/platform.h"
#include "gui/main/main_window.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <new>
#include <system_error>

namespace l2h::ui {

QString instanceLockPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return QDir(folder).filePath(QStringLiteral("latin2hellas.lock"));
}

QString joinCommandLine(const QStringList& arguments) {
    return arguments.mid(1).join(QLatin1Char(' '));
}

QString errorMessage(const std::exception_ptr& error) {
    const auto withCode = [](const QString& description, int code) {
        return description + QStringLiteral("\r\n\r\nError Code : ") + QString::number(code);
    };
    try {
        std::rethrow_exception(error);
    } catch (const FileError& e) {
        // The path says which file: the user's lng.dat or the folder made for it.
        return QString::fromStdU16String(alphabetFileErrorMessage(e));
    } catch (const std::system_error& e) {
        return withCode(QString::fromLocal8Bit(e.what()), e.code().value());
    } catch (const std::bad_alloc&) {
        return withCode(QString::fromStdString(errnoDescription(ENOMEM)), ENOMEM);
    } catch (const std::exception& e) {
        return withCode(QString::fromLocal8Bit(e.what()), EIO);
    } catch (...) {
        return withCode(QString::fromStdString(errnoDescription(EIO)), EIO);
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
        return window;
    } catch (...) {
        failStartup(context, errorMessage(std::current_exception()));
    }
    return nullptr;
}

} // namespace l2h::ui
