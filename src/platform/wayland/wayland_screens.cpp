#include "platform/wayland/wayland_screens.h"

#include "platform/wayland/output_layout.h"

#include <QLoggingCategory>
#include <QMetaObject>

namespace kestrum::platform::wayland {

namespace {
Q_LOGGING_CATEGORY(lcScreens, "kestrum.platform.screens")
}

WaylandScreenSource::WaylandScreenSource(std::shared_ptr<WaylandConnection> connection, QObject* parent)
    : ScreenSource(parent), connection_(std::move(connection))
{
    // The connection reports changes on its queue thread; the rebuild and the
    // signal happen on this object's thread. A change still queued when this
    // object goes away is dropped with it.
    subscription_ = connection_->subscribe(
        [this] { QMetaObject::invokeMethod(this, &WaylandScreenSource::refresh, Qt::QueuedConnection); });
    refresh();
}

WaylandScreenSource::~WaylandScreenSource()
{
    connection_->unsubscribe(subscription_);
}

ScreenList WaylandScreenSource::screens() const
{
    std::lock_guard lock(mutex_);
    return screens_;
}

void WaylandScreenSource::refresh()
{
    const std::vector<OutputInfo> outputs = connection_->outputs();
    ScreenList fresh;
    if (!outputs.empty()) {
        std::vector<QString> unexact;
        const ScreenList laidOut = layoutScreens(outputs, &unexact);
        for (const QString& name : unexact)
            qCWarning(lcScreens, "Output %s: no scale of k/120 turns its pixels into its logical size; using the ratio "
                                 "of the heights",
                      qPrintable(name));
        // Qt places its Wayland screens at their logical positions.
        fresh = ScreenList(laidOut.all(), QPointF(outputs.front().logicalPosition));
    } else if (!connection_->ok()) {
        qCWarning(lcScreens, "No screens: %s", qPrintable(connection_->error().message));
    }
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = !(fresh == screens_);
        screens_ = std::move(fresh);
    }
    if (changed)
        emit screensChanged();
}

}  // namespace kestrum::platform::wayland
