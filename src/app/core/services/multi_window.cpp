/*
 * Creates overlay windows that each run their own engine view, and passes method calls between
 * windows over channels named after their identifiers. The map holds guarded pointers, while the
 * windows delete themselves on close. Their destruction drives the cleanup: the map entry goes,
 * then the message handler, and then windowClosed is emitted.
 */
#include "core/services/multi_window.h"

#include "engine_view.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>

namespace kestrum::app {

MultiWindow& MultiWindow::instance()
{
    static MultiWindow* shared = new MultiWindow(QCoreApplication::instance());
    return *shared;
}

MultiWindow::MultiWindow(QObject* parent) : QObject(parent) {}

QString MultiWindow::channelName(int64_t windowId)
{
    return QStringLiteral("com.kestrum.multi_window/%1").arg(windowId);
}

int64_t MultiWindow::createWindow(const QJsonObject& arguments, const QRect& frame)
{
    // Identifiers only count up and are not reused after a close, so an old one cannot reach a
    // newer window.
    const int64_t id = nextId_++;
    const QStringList engineArguments{QStringLiteral("multi_window"), QString::number(id),
                                      QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))};
    // Owned by the facility until closed; a closed window deletes itself.
    auto* view = new EngineView(engineArguments);
    // Turns close() into deletion, which triggers the destroyed handler below and with it the
    // cleanup.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                         Qt::Tool);
    view->setWindowTitle(QStringLiteral("Kestrum Screen Overlay %1").arg(id));
    view->setGeometry(frame);
    windows_.insert(id, view);
    // By the time this signal arrives the EngineView part is already destroyed, so the handler
    // works from the captured id alone.
    connect(view, &QObject::destroyed, this, [this, id] {
        windows_.remove(id);
        setMethodHandler(id, {});
        emit windowClosed(id);
    });
    // Shown once its entry has built the root, so nothing blank flashes up
    // and an overlay can still see what lies under it.
    connect(view, &EngineView::rootChanged, view, [view] { view->show(); }, Qt::SingleShotConnection);
    return id;
}

// An unknown id yields a null QPointer, so it gives nullptr just like a closed window.
QWidget* MultiWindow::window(int64_t id) const { return windows_.value(id).data(); }

QList<int64_t> MultiWindow::windowIds() const
{
    QList<int64_t> ids;
    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it)
        if (it.value())
            ids << it.key();
    // QHash has no fixed order; sorting makes it the order of creation.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void MultiWindow::closeWindow(int64_t id)
{
    if (QWidget* view = window(id))
        view->close();
}

void MultiWindow::closeAll()
{
    // windowIds() returns a separate list, so entries that vanish from the map during closing do
    // not disturb the loop.
    for (const int64_t id : windowIds())
        closeWindow(id);
}

void MultiWindow::setMethodHandler(int64_t windowId, Handler handler)
{
    channel::MethodChannel(channelName(windowId)).setMethodCallHandler(std::move(handler));
}

QCoro::Task<channel::MethodResponse> MultiWindow::invokeMethod(int64_t targetId, QString method,
                                                               channel::Value arguments)
{
    // The channel and the by-value parameters live in the coroutine frame, so they last while the
    // call is suspended.
    const channel::MethodChannel target(channelName(targetId));
    co_return co_await target.invoke(std::move(method), std::move(arguments));
}

}  // namespace kestrum::app
