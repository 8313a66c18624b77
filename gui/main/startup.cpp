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

namespace {

void failStartup(AppContext& context, int code, const QString& description) {
    context.platform->showMessage(
        nullptr, description + QStringLiteral("\r\n\r\nError Code : ") + QString::number(code),
        MessageStyle::Exclamation);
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
    } catch (const FileError& error) {
        failStartup(context, error.code(), QString::fromStdString(error.description()));
    } catch (const std::system_error& error) {
        failStartup(context, error.code().value(), QString::fromLocal8Bit(error.what()));
    } catch (const std::bad_alloc&) {
        failStartup(context, ENOMEM, QString::fromStdString(errnoDescription(ENOMEM)));
    } catch (const std::exception& error) {
        failStartup(context, EIO, QString::fromLocal8Bit(error.what()));
    }
    return nullptr;
}

} // namespace l2h::ui
