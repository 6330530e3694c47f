#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace kestrum::platform {

// The display system Kestrum talks to, chosen once at start.
enum class Backend { X11, Wayland };

QString backendName(Backend backend);  // "x11", "wayland"

// What the environment asks for. Either a backend, with the reason for the
// log (and perhaps a warning), or the message and exit status to stop with.
struct BackendChoice {
    std::optional<Backend> backend;
    QString reason;
    QString warning;
    QString error;
    int exitCode = 0;
};

// KESTRUM_PLATFORM=x11|wayland forces a backend; otherwise a Wayland session
// (WAYLAND_DISPLAY) is preferred to an X11 one (DISPLAY), never left for
// XWayland unless forced (which is said in a warning).
BackendChoice chooseBackend(const QProcessEnvironment& env);

// The choice main() made; before it is recorded (tests), the backend Qt runs on.
void setSessionBackend(Backend backend);
Backend sessionBackend();

}  // namespace kestrum::platform
