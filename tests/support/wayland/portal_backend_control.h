#pragma once

#include <QImage>
#include <QJsonArray>
#include <QSize>
#include <QString>

#include <optional>

// The rig's test ScreenCast backend (scripts/wayland/test_portal_backend.py),
// steered over the session bus, and the picture it serves.
namespace kestrum::test::wayland {

class PortalBackendControl {
public:
    static constexpr int kMonitor = 1;
    static constexpr int kWindow = 2;

    // Back to the defaults (every source type, answers 0, no calls).
    void reset();
    // The source types it offers. The portal frontend reads them when it
    // starts: restartFrontend() makes a change seen.
    void setSourceTypes(uint types);
    void setNextResponse(const QString& method, uint code);
    void hang(const QString& method);
    void closeStreams();
    // Streams started from now on count their frames in the top row of blocks
    // (countedFrame() reads it) at kCountingRate frames a second.
    void setCounter(bool counting);
    // Window streams started from now on come from test_cast_source, which
    // resizeWindows() and pauseWindows() steer; else they show the still picture.
    void setResizableWindows(bool resizable);
    // A Start whose session was to restore an earlier choice fails (2), as
    // for a token the desktop has revoked.
    void refuseRestore(bool refusing);
    // Running window streams change to this size, as a resized window, and
    // window streams started from now on start at it.
    void resizeWindows(QSize size);
    // Running window streams send nothing until resumed, as a desktop that
    // sends frames only when the window changes.
    void pauseWindows(bool paused);
    // Running window streams turn white from their next frame on.
    void showMarker();
    // Every call received since the last reset: objects with "method" and "options".
    QJsonArray calls();
    // The calls of one method.
    QJsonArray callsOf(const QString& method);
    int runningStreams();

    // Restarts the rig's portal frontend (scripts/wayland-rig restart-portal).
    static void restartFrontend();

    // The picture every stream shows, in its pixels.
    static QSize streamSize() { return {800, 450}; }
    static QImage streamPicture(QSize size = streamSize());
    static constexpr int kCountingRate = 30;
    static constexpr int kCountingModulo = 64;
    // The number a counting stream's frame shows (modulo kCountingModulo), read from its
    // picture at the stream's size; nullopt where the blocks are not black or white.
    static std::optional<int> countedFrame(const QImage& frame);
};

}  // namespace kestrum::test::wayland
