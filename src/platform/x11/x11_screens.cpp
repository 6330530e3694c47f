/*
 * Keeps a snapshot of the server's monitors joined with Qt's scale factors. Qt's screen signals
 * lead to scheduleRefresh, which folds a burst of them into one refresh on the next pass of the
 * event loop. refresh builds a new list, swaps it in under the mutex and announces it only if it
 * differs. Readers get a copy under the same mutex.
 */
#include "platform/x11/x11_screens.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

namespace kestrum::platform::x11 {

namespace {
Q_LOGGING_CATEGORY(lcScreens, "kestrum.platform.screens")
}

ScreenList buildScreenList(const std::vector<Monitor>& monitors, const ScaleLookup& scaleOf)
{
    if (monitors.empty())
        return {};
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    // With no monitor marked as primary the first one takes the role, so there is always an origin
    // to measure from.
    if (primary == monitors.end())
        primary = monitors.begin();
    const QPoint origin = primary->geometry.topLeft();
    std::vector<Screen> screens;
    for (const Monitor& m : monitors) {
        Screen s;
        s.displayId = m.id;
        s.name = m.name;
        s.nativeGeometry = m.geometry;
        s.scaleFactor = scaleOf ? scaleOf(m.name) : 1.0;
        // Written as a negation so that NaN is replaced as well as zero and negative values.
        if (!(s.scaleFactor > 0))
            s.scaleFactor = 1.0;
        // Only the size is divided by the scale; the offset stays in pixels. With a primary of
        // 3840x2160 at (1920, 0) and scale 2, its frame is (0, 0) 1920x1080, and a monitor at (0,
        // 0) starts at (-1920, 0).
        s.topLeftFrame = QRectF(QPointF(m.geometry.topLeft() - origin), QSizeF(m.geometry.size()) / s.scaleFactor);
        // Comparing addresses marks exactly one screen, even if several monitors claim to be
        // primary or none does.
        s.primary = &m == &*primary;
        screens.push_back(std::move(s));
    }
    return ScreenList(std::move(screens), QPointF(origin));
}

X11ScreenSource::X11ScreenSource(ConnectionHolder& connection, QObject* parent)
    : ScreenSource(parent), connection_(connection)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (QScreen* s : QGuiApplication::screens())
            watch(s);
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
            watch(s);
            scheduleRefresh();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &X11ScreenSource::scheduleRefresh);
        connect(app, &QGuiApplication::primaryScreenChanged, this, &X11ScreenSource::scheduleRefresh);
    }
    // Fills the snapshot before the constructor returns, so screens() has an answer without
    // waiting for the event loop.
    refresh();
}

void X11ScreenSource::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &X11ScreenSource::scheduleRefresh);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &X11ScreenSource::scheduleRefresh);
}

void X11ScreenSource::scheduleRefresh()
{
    // Qt reports one change as several signals; rebuild once after them.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change signalled during refresh() schedules
        // another one.
        refreshPending_ = false;
        refresh();
    });
}

ScreenList X11ScreenSource::screens() const
{
    std::lock_guard lock(mutex_);
    return screens_;
}

void X11ScreenSource::refresh()
{
    // Stays empty if the connection or the monitor query fails, and then replaces the earlier
    // list.
    ScreenList fresh;
    auto connection = connection_.get();
    if (connection) {
        auto monitors = queryMonitors(*connection.value());
        if (monitors) {
            const bool haveApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
            fresh = buildScreenList(monitors.value(), [haveApp](const QString& name) {
                if (!haveApp)
                    return 1.0;
                for (QScreen* s : QGuiApplication::screens()) {
                    if (s->name() == name)
                        return s->devicePixelRatio();
                }
                QScreen* primary = QGuiApplication::primaryScreen();
                return primary ? primary->devicePixelRatio() : 1.0;
            });
        } else {
            qCWarning(lcScreens, "Cannot list monitors: %s", qPrintable(monitors.error().message));
        }
    } else {
        qCWarning(lcScreens, "No screens: %s", qPrintable(connection.error().message));
    }
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = !(fresh == screens_);
        screens_ = std::move(fresh);
    }
    // Emitted after the lock is released: a directly connected slot may call screens(), which
    // takes the same non-recursive mutex.
    if (changed)
        emit screensChanged();
}

}  // namespace kestrum::platform::x11
