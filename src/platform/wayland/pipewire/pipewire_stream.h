#pragma once

#include "platform/result.h"
#include "platform/wayland/unique_fd.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kestrum::platform::wayland::pipewire {

namespace detail {
struct StreamState;
}

struct VideoFrame {
    QImage image;  // Format_RGB32, or Format_ARGB32_Premultiplied for formats with alpha; a copy
    std::chrono::steady_clock::time_point arrivedAt;
    // When the desktop showed it: its buffer's presentation time where the
    // buffer has one (PresentationClock), else its arrival.
    std::chrono::steady_clock::time_point shownAt;
};

// A video stream from one PipeWire node, received on a thread of its own
// ("pipewire.queue") over a remote the caller hands over (the ScreenCast
// portal's OpenPipeWireRemote). Only shared-memory buffers in BGRx, BGRA,
// RGBx or RGBA are taken; DMA-BUF is never offered, so a desktop that can
// only send those fails the negotiation with the reason.
//
// Until sinks are set, frames are kept one at a time for firstFrame(); a
// recording sets sinks and gets every later frame.
class PipeWireStream {
public:
    using FrameSink = std::function<void(const VideoFrame&)>;  // on pipewire.queue
    using EndSink = std::function<void(const QString& reason)>;  // on pipewire.queue, once

    // size: the size the desktop announced for the stream, asked for exactly;
    // empty for any size.
    static Result<std::unique_ptr<PipeWireStream>> connect(UniqueFd remote, uint32_t nodeId, QSize size);

    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Blocks until a frame has arrived, the stream has ended or the timeout
    // has passed; the error says which.
    Result<VideoFrame> firstFrame(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Every frame from now on goes to onFrame, the end to onEnd. A stream
    // that has already ended calls onEnd at once, on the caller's thread.
    void setSinks(FrameSink onFrame, EndSink onEnd);

    // The size and SPA format agreed on; empty before the negotiation.
    QSize negotiatedSize() const;

    // Disconnects; no sink is called once it returns. Idempotent.
    void stop();

private:
    PipeWireStream();

    std::unique_ptr<detail::StreamState> state_;
};

}  // namespace kestrum::platform::wayland::pipewire
