#pragma once

#include "core/services/service_error.h"

#include <QCoroTask>
#include <QDebug>
#include <QString>

#include <exception>

namespace kestrum::app {

// Runs task without anyone awaiting it. A failure would otherwise vanish with
// the task, so it is logged after what ("DashboardScreen: Permission check failed: ...").
template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString what)
{
    try {
        co_await task;
    } catch (const ServiceError& e) {
        qWarning().noquote() << what + QStringLiteral(": ") + e.message();
    } catch (const std::exception& e) {
        qWarning().noquote() << what + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
}

// The text of the exception being handled, for notices and log lines.
inline QString currentErrorText()
{
    try {
        throw;
    } catch (const ServiceError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace kestrum::app
