#pragma once

#include "platform/wayland/output_grabber.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/wayland_connection.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace kestrum::platform::wayland {

// Whole outputs through the compositor's screencopy protocol
// (zwlr_screencopy_manager_v1, wlroots compositors): the compositor copies
// its next frame of the output into a shared-memory buffer of ours. No
// dialog, no pointer unless asked for, physical pixels as shown.
class ScreencopyGrabber : public OutputGrabber {
public:
    explicit ScreencopyGrabber(std::shared_ptr<WaylandConnection> connection,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~ScreencopyGrabber() override;

    QString name() const override { return QStringLiteral("screencopy"); }
    Result<QImage> grabOutput(const Screen& screen, bool withPointer) override;

    struct Frame;

private:
    std::shared_ptr<WaylandConnection> connection_;
    std::chrono::milliseconds timeout_;
    // One copy at a time: copies of an output share its buffer, which must
    // be read out before the compositor writes the next frame into it.
    std::mutex grabMutex_;
    std::map<QString, std::unique_ptr<ShmBuffer>> buffers_;  // by output name; queue thread only
};

}  // namespace kestrum::platform::wayland
