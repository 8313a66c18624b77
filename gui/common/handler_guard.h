// Keeps exceptions inside the event handlers: one that reaches Qt's event loop ends the
// program. A handler's work runs through guardHandler, and whatever it throws is shown as
// "Error N (description)", the form of the folder-load errors, instead.
#pragma once

#include "core/system/file_error.h"
#include "gui/common/platform.h"

#include <QString>

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

class QWidget;

namespace l2h::ui {

struct HandlerFailure {
    int code = 0;
    QString description;
};

// What `thrown` holds, as an errno value and its text (EIO for what carries no errno).
inline HandlerFailure describeFailure(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const FileError& error) {
        QString description = QString::fromStdString(error.description());
        if (!error.path().empty()) {
            description += QStringLiteral(": ") + QString::fromStdString(error.path().string());
        }
        return {error.code(), description};
    } catch (const std::system_error& error) {
        return {error.code().value(), QString::fromLocal8Bit(error.what())};
    } catch (const std::bad_alloc&) {
        return {ENOMEM, QString::fromStdString(errnoDescription(ENOMEM))};
    } catch (const std::exception& error) {
        return {EIO, QString::fromLocal8Bit(error.what())};
    } catch (...) {
        return {EIO, QString::fromStdString(errnoDescription(EIO))};
    }
}

inline QString failureMessage(const HandlerFailure& failure) {
    return QStringLiteral("Error %1 (%2)").arg(failure.code).arg(failure.description);
}

// Runs `work`; true when it returned, false when it threw: then `beforeMessage` runs and the
// failure is shown in a critical message box over `parent`.
template <typename Work, typename BeforeMessage>
bool guardHandler(QWidget* parent, Platform& platform, Work&& work, BeforeMessage&& beforeMessage) {
    try {
        work();
        return true;
    } catch (...) {
        const HandlerFailure failure = describeFailure(std::current_exception());
        try {
            beforeMessage();
            platform.showMessage(parent, failureMessage(failure), MessageStyle::Critical);
        } catch (...) {
            // Nothing more can be said: the handler still returns.
        }
        return false;
    }
}

template <typename Work> bool guardHandler(QWidget* parent, Platform& platform, Work&& work) {
    return guardHandler(parent, platform, work, [] {});
}

} // namespace l2h::ui
