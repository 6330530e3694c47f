/*
 * Merges Qt's screen signals and the window system's watch into two signals. Each source goes
 * through report, which sets a pending flag and emits from a zero timer, so a burst of changes
 * leads to one signal.
 */
#include "host/interactive/selection_watch.h"

#include "platform/platform_factory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace kestrum::host {

SelectionWatch::SelectionWatch(QObject* parent) : QObject(parent)
{
    if (qGuiApp) {
        // Only the screens present now are followed for geometry and DPI; one plugged in later is
        // itself reported through screenAdded.
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen);
        const auto changed = [this] { report(monitorsPending_, &SelectionWatch::monitorsChanged); };
        connect(qGuiApp, &QGuiApplication::screenAdded, this, changed);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed);
    }
    surroundings_ = platform::sharedWindowSystem().watchSurroundings();
    connect(surroundings_.get(), &platform::SurroundingsWatch::monitorsChanged, this,
            [this] { report(monitorsPending_, &SelectionWatch::monitorsChanged); });
    connect(surroundings_.get(), &platform::SurroundingsWatch::overlaysCovered, this,
            [this] { report(coveredPending_, &SelectionWatch::overlaysCovered); });
}

SelectionWatch::~SelectionWatch() = default;

void SelectionWatch::watchScreen(QScreen* screen)
{
    const auto changed = [this] { report(monitorsPending_, &SelectionWatch::monitorsChanged); };
    connect(screen, &QScreen::geometryChanged, this, changed);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, changed);
}

void SelectionWatch::report(bool& pending, void (SelectionWatch::*signal)())
{
    if (pending)
        return;
    pending = true;
    // With this as context the timer is dropped when the watch is destroyed, so the captured flag
    // reference cannot dangle.
    QTimer::singleShot(0, this, [this, &pending, signal] {
        // Cleared before emitting, so a change caused by a slot is queued anew instead of being
        // lost.
        pending = false;
        emit(this->*signal)();
    });
}

}  // namespace kestrum::host
