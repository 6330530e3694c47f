#pragma once

#include "platform/content.h"
#include "platform/wayland/pipewire/pipewire_stream.h"
#include "platform/wayland/portal/screencast_session.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace kestrum::platform::wayland {

// A window the desktop's chooser picked for a recording, with its screen-cast
// session and stream still open: a new session would show the chooser again.
struct WindowCast {
    uint32_t windowId = 0;
    // Declared before the stream, so that the stream stops before the session closes.
    std::unique_ptr<portal::ScreenCastSession> session;
    std::unique_ptr<pipewire::PipeWireStream> stream;
    QImage firstFrame;
};

// Keeps the window cast of the last recording pick from the pick until the
// recording takes it over. One at a time: a newer pick closes the older one.
// Thread-safe.
class PickedWindowCasts {
public:
    // Far above the ids of sway's tree, so that the two never meet.
    static constexpr uint32_t kFirstId = 0xf0000000u;
    static bool isPickedId(uint32_t windowId) { return windowId >= kFirstId; }

    // Keeps the cast under a fresh id and answers it.
    uint32_t keep(WindowCast cast);
    // The kept window as the shareable content lists it.
    std::optional<ShareableWindow> listed() const;
    // The kept cast if it is this window's; nothing stays kept.
    std::optional<WindowCast> take(uint32_t windowId);

private:
    mutable std::mutex mutex_;
    std::optional<WindowCast> kept_;
    uint32_t nextId_ = kFirstId;
};

}  // namespace kestrum::platform::wayland
