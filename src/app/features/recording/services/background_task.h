#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <utility>

namespace kestrum::app {

// Runs work on the shared thread pool; the future gives the text of what
// work threw (a ServiceError's message or what()), or an empty text when it
// succeeded. Await it with QCoro (co_await future).
template <typename Work>
QFuture<QString> runInBackground(Work work)
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        QString failure;
        try {
            work();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            if (failure.isEmpty())
                failure = QStringLiteral("unknown error");
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        promise->addResult(failure);
        promise->finish();
    });
    return future;
}

}  // namespace kestrum::app
