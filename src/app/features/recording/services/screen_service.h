#pragma once

#include "features/recording/models/screen_info.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace kestrum::app {

class ScreenCaptureService;

// One display as the platform's display enumerator reports it.
struct EnumeratedDisplay {
    QString id;
    QString name;  // empty when the display has none
    QSizeF size;
    std::optional<QPointF> visiblePosition;
};

// The platform's display enumerator; either call may throw.
struct DisplayEnumerator {
    std::function<QList<EnumeratedDisplay>()> allDisplays;
    std::function<EnumeratedDisplay()> primaryDisplay;

    // QScreen's view: identifiers are the screens' names, positions are the
    // available areas' corners relative to the primary screen's top-left
    // corner; without screens there is no primary and primaryDisplay() throws.
    static DisplayEnumerator fromQScreens();
};

// The recording flow's screens: the host's displays, falling back to the
// platform's display enumerator and finally to placeholder screens, and the
// host's interactive picks reshaped. Nothing here throws.
class ScreenService {
public:
    explicit ScreenService(ScreenCaptureService& captureService,
                           DisplayEnumerator enumerator = DisplayEnumerator::fromQScreens());

    QCoro::Task<QList<ScreenInfo>> getAvailableScreens();
    // The first primary screen, else the first screen; none for no screens.
    QCoro::Task<std::optional<ScreenInfo>> getPrimaryScreen();

    // None when cancelled, on any error, or when the pick is not of the expected type.
    QCoro::Task<std::optional<ScreenInfo>> selectScreenInteractively();
    // {"windowId" (integer or null), "name", "x", "y", "width", "height"}
    QCoro::Task<std::optional<QVariantMap>> selectWindowInteractively();
    // {"displayId" (integer or null), "x", "y", "width", "height"}
    QCoro::Task<std::optional<QVariantMap>> selectAreaInteractively();

    // Used only when every way of listing displays failed.
    static QList<ScreenInfo> _getMockScreens();
    // The integer identifier of an enumerator display: a stable hash of its identifier text.
    static int64_t hashDisplayId(const QString& id);

private:
    QList<ScreenInfo> _fallbackScreens();

    ScreenCaptureService& captureService_;
    DisplayEnumerator enumerator_;
};

}  // namespace kestrum::app
