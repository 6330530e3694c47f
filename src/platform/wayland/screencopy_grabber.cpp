/*
 * Captures one output through the wlr-screencopy protocol into shared memory and returns it as an
 * image. grabOutput() starts the request on the connection's queue thread and sleeps on the
 * Frame's condition variable while the listener callbacks carry it on. The compositor first offers
 * buffer layouts, copy() picks one and requests the copy, and ready or failed ends the wait
 * through finish(). Buffers are kept for each output and reused by later grabs, so grabMutex_
 * admits one grab at a time.
 */
#include "platform/wayland/screencopy_grabber.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <condition_variable>

namespace kestrum::platform::wayland {

// One capture_output request in flight. The listener data points here; the
// waiting thread keeps it alive until the queue thread has destroyed the
// frame object, after which no event can reach it.
struct ScreencopyGrabber::Frame {
    ScreencopyGrabber* grabber = nullptr;
    QString outputName;
    zwlr_screencopy_frame_v1* frame = nullptr;
    // In the order the compositor announced them, which copy() takes as the order of preference.
    std::vector<ShmLayout> offered;
    // Not owned: it points into the grabber's buffers_. Non-null also means that the copy has been
    // requested.
    ShmBuffer* buffer = nullptr;
    bool yInvert = false;

    // Guards done and error. The other results, such as yInvert, are written before finish() takes
    // this lock, so the waiting thread sees them once it has seen done.
    std::mutex mutex;
    std::condition_variable settled;
    bool done = false;
    Error error;

    // The first outcome stands and later ones are ignored. An error without a message means
    // success, so a failure must carry a text.
    void finish(Error failure = {})
    {
        std::lock_guard lock(mutex);
        if (done)
            return;
        done = true;
        error = std::move(failure);
        settled.notify_all();
    }
    void destroyFrame()
    {
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
        // Cleared so that a second call, such as the one after a timeout, does not destroy the
        // proxy twice.
        frame = nullptr;
    }
    void copy();
};

namespace {

using Frame = ScreencopyGrabber::Frame;

// Callbacks for a frame, run on the queue thread with the Frame as data. The empty ones are needed
// too, because libwayland aborts when an event meets a null listener entry.
const zwlr_screencopy_frame_v1_listener kFrameListener = {
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1* proxy, uint32_t format, uint32_t width, uint32_t height,
           uint32_t stride) {
            auto* frame = static_cast<Frame*>(data);
            frame->offered.push_back({format, int(width), int(height), int(stride)});
            // Before version 3 the one buffer event is all there is.
            if (zwlr_screencopy_frame_v1_get_version(proxy) < ZWLR_SCREENCOPY_FRAME_V1_BUFFER_DONE_SINCE_VERSION)
                frame->copy();
        },
    .flags = [](void* data, zwlr_screencopy_frame_v1*,
                uint32_t flags) { static_cast<Frame*>(data)->yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT; },
    .ready =
        [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
            auto* frame = static_cast<Frame*>(data);
            // Must come before finish(): that wakes the waiting thread, which may then release the
            // Frame while the proxy still points to it.
            frame->destroyFrame();
            frame->finish();
        },
    .failed =
        [](void* data, zwlr_screencopy_frame_v1*) {
            auto* frame = static_cast<Frame*>(data);
            frame->destroyFrame();
            frame->finish(Error{QStringLiteral("The compositor could not copy output %1").arg(frame->outputName)});
        },
    .damage = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    .buffer_done = [](void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->copy(); },
    .hotspot = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t) {},
};

}  // namespace

// Chooses a layout, makes sure there is a buffer for it and asks for the copy. Each failure
// destroys the proxy first and finishes second, as the callbacks do.
void ScreencopyGrabber::Frame::copy()
{
    // Allows one copy for a frame, even if further buffer events arrive. Reading done without the
    // lock works because finish() is called on this same thread.
    if (buffer || done)
        return;
    if (offered.empty()) {
        destroyFrame();
        finish(Error{QStringLiteral("The compositor offers output %1 in no shared-memory buffer").arg(outputName)});
        return;
    }
    const ShmLayout* chosen = nullptr;
    // The first readable format wins; later offers are not compared with it.
    for (const ShmLayout& layout : offered) {
        if (canReadShmFormat(layout.format)) {
            chosen = &layout;
            break;
        }
    }
    if (!chosen) {
        QStringList names;
        for (const ShmLayout& layout : offered)
            names << shmFormatName(layout.format);
        destroyFrame();
        finish(Error{QStringLiteral("The compositor offers output %1 only in pixel format %2, which Kestrum cannot read")
                         .arg(outputName, names.join(QLatin1String(", ")))});
        return;
    }
    // Creates an empty slot the first time an output is grabbed. The reference lets the code below
    // fill or replace it in place.
    std::unique_ptr<ShmBuffer>& kept = grabber->buffers_[outputName];
    // A buffer is reused only if format, width, height and stride all match. An output going from
    // 1920×1080 to 1280×720 thus gets a new one.
    if (!kept || !(kept->layout() == *chosen)) {
        // Frees the old buffer first, so that two are not held at once. If creation fails the slot
        // stays empty and the next grab tries again.
        kept.reset();
        auto made = ShmBuffer::create(grabber->connection_->shm(), *chosen);
        if (!made) {
            destroyFrame();
            finish(made.error());
            return;
        }
        kept = std::move(made.value());
    }
    buffer = kept.get();
    zwlr_screencopy_frame_v1_copy(frame, buffer->buffer());
}

ScreencopyGrabber::ScreencopyGrabber(std::shared_ptr<WaylandConnection> connection, std::chrono::milliseconds timeout)
    : connection_(std::move(connection)), timeout_(timeout)
{
}

ScreencopyGrabber::~ScreencopyGrabber()
{
    // Waits for a grab in progress, which still uses the buffers.
    std::lock_guard lock(grabMutex_);
    // Buffers are Wayland objects: destroyed where the others are used. With
    // the queue thread gone nothing else touches them.
    if (!connection_->run([this] { buffers_.clear(); }))
        buffers_.clear();
}

Result<QImage> ScreencopyGrabber::grabOutput(const Screen& screen, bool withPointer)
{
    // Held until the image has been made from the buffer, since the next grab of the same output
    // would overwrite it.
    std::lock_guard grabLock(grabMutex_);
    if (!connection_->ok())
        return connection_->error();
    auto frame = std::make_shared<Frame>();
    frame->grabber = this;
    frame->outputName = screen.name;
    // Stays 0, no transform, when the output is not in the list; the lambda below then reports it
    // as gone if it is still missing.
    int transform = 0;
    for (const OutputInfo& output : connection_->outputs()) {
        if (output.name == screen.name)
            transform = output.transform;
    }
    Error startError;
    // The lambda writes to locals by reference, so this relies on run() having finished it when it
    // returns true.
    const bool ran = connection_->run([&] {
        // Buffers of outputs that went away are not needed again.
        for (auto it = buffers_.begin(); it != buffers_.end();)
            it = connection_->outputNamed(it->first) ? std::next(it) : buffers_.erase(it);
        if (!connection_->screencopyManager()) {
            startError.message = QStringLiteral("The compositor does not offer the screencopy protocol");
            return;
        }
        wl_output* output = connection_->outputNamed(screen.name);
        if (!output) {
            startError.message = QStringLiteral("Output %1 is gone").arg(screen.name);
            return;
        }
        frame->frame = zwlr_screencopy_manager_v1_capture_output(connection_->screencopyManager(),
                                                                 withPointer ? 1 : 0, output);
        // Added in the same step as the request: events are handled on this thread too, so none
        // can be dispatched before the listener is in place.
        zwlr_screencopy_frame_v1_add_listener(frame->frame, &kFrameListener, frame.get());
    });
    if (!ran)
        return connection_->ok() ? Error{QStringLiteral("The Wayland connection is closing")} : connection_->error();
    if (!startError.message.isEmpty())
        return startError;

    bool settled = false;
    {
        std::unique_lock lock(frame->mutex);
        // The predicate covers spurious wake-ups and a frame that finished before the wait began.
        settled = frame->settled.wait_for(lock, timeout_, [&] { return frame->done; });
    }
    if (!settled) {
        // Withdraw the request, so that nothing arrives for it later.
        connection_->run([&] { frame->destroyFrame(); });
        if (!connection_->ok())
            return connection_->error();
        return Error{QStringLiteral("the compositor did not deliver output %1 within %2 s")
                         .arg(screen.name)
                         .arg(double(timeout_.count()) / 1000.0)};
    }
    // Tested before the buffer is used, because a failed frame may have none. A ready frame has
    // one, as the event follows the request made in copy().
    if (!frame->error.message.isEmpty())
        return frame->error;
    // The buffer is ours until the next copy, which waits for this lock.
    return imageFromShm(frame->buffer->data(), frame->buffer->size(), frame->buffer->layout(), frame->yInvert,
                        transform);
}

}  // namespace kestrum::platform::wayland
