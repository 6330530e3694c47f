/*
 * Sets up a WaylandCapturer over a connection of its own, with the capture path fixed by the
 * caller. The connection feeds the screen source, and both feed the callback that chooses the
 * grabber.
 */
#pragma once

#include "platform/screens.h"
#include "platform/wayland/grabber_choice.h"
#include "platform/wayland/wayland_capturer.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_screens.h"

#include <QProcessEnvironment>

#include <memory>
#include <optional>

namespace kestrum::bench {

// Kestrum's Wayland capture with one path forced (KESTRUM_WAYLAND_CAPTURE:
// screencopy or portal), on a connection of its own, put together as the
// Wayland platform does it.
class WaylandCapturePath {
public:
    // Both lambdas hold this, so the object must stay in place while the capturer may call them.
    explicit WaylandCapturePath(const QString& forced)
        : capturer_(screens_, [this, forced] {
              // A copy, so the process's own environment stays unchanged.
              QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
              env.insert(QStringLiteral("KESTRUM_WAYLAND_CAPTURE"), forced);
              return platform::wayland::chooseGrabber(env, connection_, [this] { return screens_.screens(); });
          })
    {
    }

    std::optional<platform::Screen> screenNamed(const QString& name) const
    {
        for (const platform::Screen& s : screens_.screens())
            if (s.name == name)
                return s;
        return std::nullopt;
    }
    platform::wayland::WaylandCapturer& capturer() { return capturer_; }

private:
    // Members are built in this order: screens_ needs the connection, and capturer_ needs
    // screens_.
    std::shared_ptr<platform::wayland::WaylandConnection> connection_ =
        std::make_shared<platform::wayland::WaylandConnection>();
    platform::wayland::WaylandScreenSource screens_{connection_};
    platform::wayland::WaylandCapturer capturer_;
};

}  // namespace kestrum::bench
