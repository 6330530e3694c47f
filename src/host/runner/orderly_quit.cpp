/*
 * Holds back quit events sent to the application object while a request on the commands channel
 * finishes the recording. The event filter starts that request together with a time limit.
 * Whichever ends first calls quitNow, which opens the filter and quits again.
 */
#include "host/runner/orderly_quit.h"

#include "channel/contracts/commands_contract.h"
#include "core/services/detached_task.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace kestrum::host {

namespace commands = contracts::commands;

OrderlyQuit::OrderlyQuit(channel::Messenger& messenger, QObject* parent)
    : QObject(parent), channel_(commands::kChannel, messenger)
{
    QCoreApplication::instance()->installEventFilter(this);
}

OrderlyQuit::~OrderlyQuit()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool OrderlyQuit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || released_)
        return QObject::eventFilter(watched, event);
    // Later quit events are held back as well while this waits, but they start no second request
    // or timer.
    if (!finishing_) {
        finishing_ = true;
        QTimer::singleShot(kFinishLimit, this, [this] {
            qWarning("The recording did not finish within %lld s; quitting anyway",
                     static_cast<long long>(kFinishLimit.count()));
            quitNow();
        });
        app::runDetached(finishThenQuit(), QStringLiteral("OrderlyQuit: Finishing failed"));
    }
    return true;
}

QCoro::Task<> OrderlyQuit::finishThenQuit()
{
    // This object may be destroyed while the call is pending, so its members are off limits after
    // the await until self is checked.
    QPointer<OrderlyQuit> self(this);
    auto call = channel_.invoke(commands::method::finishBeforeQuit);
    const channel::MethodResponse response = co_await call;
    if (!self)
        co_return;
    if (response.isSuccess()) {
        if (const auto path = commands::StopAnswer::fromAnswer(response.value()).path)
            qInfo().noquote() << QStringLiteral("Finished the recording before quitting: ") + *path;
    } else if (response.isError()) {
        qWarning().noquote() << QStringLiteral("Finishing the recording before quitting failed: ")
                                    + response.error().message;
    }
    quitNow();
}

void OrderlyQuit::quitNow()
{
    // The time limit and the answer can both end up here; the second finds released_ set and does
    // nothing.
    if (released_)
        return;
    // Set before quit(), as the filter would otherwise swallow this quit too.
    released_ = true;
    QCoreApplication::quit();
}

}  // namespace kestrum::host
