#pragma once

#include "platform/screens.h"
#include "platform/wayland/wayland_connection.h"

#include <memory>
#include <mutex>

namespace kestrum::platform::wayland {

// The screens of the compositor's outputs, laid out by layoutScreens (exact
// scales, native geometry in the layout at its highest scale). Names are the
// outputs' names, which Qt's Wayland screens carry too. Qt's screens give no
// scale here: Qt 6.4 knows only whole device pixel ratios.
class WaylandScreenSource : public ScreenSource {
    Q_OBJECT
public:
    explicit WaylandScreenSource(std::shared_ptr<WaylandConnection> connection, QObject* parent = nullptr);
    ~WaylandScreenSource() override;

    ScreenList screens() const override;

    // Rebuilds the snapshot now; emits screensChanged when it differs.
    void refresh();

private:
    std::shared_ptr<WaylandConnection> connection_;
    int subscription_ = 0;
    mutable std::mutex mutex_;
    ScreenList screens_;
};

}  // namespace kestrum::platform::wayland
