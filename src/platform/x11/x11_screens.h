#pragma once

#include "platform/screens.h"
#include "platform/x11/connection.h"
#include "platform/x11/monitors.h"

#include <QMetaObject>

#include <functional>
#include <mutex>
#include <vector>

class QScreen;

namespace kestrum::platform::x11 {

// Scale factor of the Qt screen that shows a monitor: the QScreen of the same
// name, else the primary QScreen's, else 1.
using ScaleLookup = std::function<double(const QString& monitorName)>;

// Joins the monitors with their scale factors into a screen list: frames in
// points (native size ÷ scale), placed the way Qt places screens (the native
// top-left corner is kept), primary first.
ScreenList buildScreenList(const std::vector<Monitor>& monitors, const ScaleLookup& scaleOf);

// The screens of the X server, joined with Qt's screens for their scale
// factors, refreshed whenever Qt reports a change of screens.
class X11ScreenSource : public ScreenSource {
    Q_OBJECT
public:
    explicit X11ScreenSource(ConnectionHolder& connection, QObject* parent = nullptr);

    ScreenList screens() const override;

    // Rebuilds the snapshot now; emits screensChanged when it differs.
    void refresh();

private:
    void watch(QScreen* screen);
    void scheduleRefresh();

    ConnectionHolder& connection_;
    mutable std::mutex mutex_;
    ScreenList screens_;
    bool refreshPending_ = false;
};

}  // namespace kestrum::platform::x11
