#include "platform/wayland/pipewire/pipewire_stream.h"

#include "platform/wayland/pipewire/pipewire_params.h"
#include "platform/wayland/pipewire/presentation_clock.h"
#include "platform/wayland/pixel_formats.h"
#include "platform/wayland/portal/portal_client.h"

#include <QLoggingCategory>

#include <pipewire/pipewire.h>
#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

namespace kestrum::platform::wayland::pipewire {

namespace {

Q_LOGGING_CATEGORY(lcPipeWire, "kestrum.platform.pipewire")

const QString kNoPicture = QStringLiteral("The desktop's screen-cast stream sent no picture within %1");

// The wl_shm code of the same byte order, so that one reader serves the
// compositor's buffers and PipeWire's.
std::optional<uint32_t> shmFormatOf(uint32_t videoFormat)
{
    switch (videoFormat) {
    case SPA_VIDEO_FORMAT_BGRx:
        return shm_format::XRGB8888;
    case SPA_VIDEO_FORMAT_BGRA:
        return shm_format::ARGB8888;
    case SPA_VIDEO_FORMAT_RGBx:
        return shm_format::XBGR8888;
    case SPA_VIDEO_FORMAT_RGBA:
        return shm_format::ABGR8888;
    default:
        return std::nullopt;
    }
}

const char* stateName(pw_stream_state state) { return pw_stream_state_as_string(state); }

}  // namespace

namespace detail {

// Everything the loop's callbacks touch. The callbacks run on the loop's
// thread with the loop's lock held; the caller's side takes that lock
// before it touches the stream or the sinks.
struct StreamState {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    pw_registry* registry = nullptr;
    uint32_t nodeId = 0;
    spa_hook coreListener{};
    spa_hook streamListener{};
    spa_hook registryListener{};
    bool stopped = false;

    // Under the loop's lock.
    uint32_t shmFormat = 0;
    QSize size;
    PresentationClock clock;
    std::optional<PresentationClock::Source> loggedTimeSource;
    PipeWireStream::FrameSink onFrame;
    PipeWireStream::EndSink onEnd;

    // Under mutex: what firstFrame() waits for.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<VideoFrame> frame;
    std::optional<QString> ended;

    void end(const QString& reason)
    {
        qCInfo(lcPipeWire, "Screen-cast stream ended: %s", qPrintable(reason));
        {
            std::lock_guard guard(mutex);
            if (ended)
                return;
            ended = reason;
        }
        changed.notify_all();
        if (onEnd) {
            auto sink = std::move(onEnd);
            onEnd = nullptr;
            sink(reason);
        }
    }

    void deliver(VideoFrame frame)
    {
        if (onFrame) {
            onFrame(frame);
            return;
        }
        {
            std::lock_guard guard(mutex);
            this->frame = std::move(frame);
        }
        changed.notify_all();
    }

    static void onCoreError(void* data, uint32_t id, int seq, int res, const char* message)
    {
        auto* self = static_cast<StreamState*>(data);
        qCWarning(lcPipeWire, "PipeWire error on object %u: %s (%d)", id, message, res);
        if (id == PW_ID_CORE)
            self->end(QStringLiteral("The connection to PipeWire failed: %1").arg(QString::fromUtf8(message)));
    }

    // The desktop ending a stream removes its node; the stream itself only
    // pauses, waiting to be linked again.
    static void onGlobalRemoved(void* data, uint32_t id)
    {
        auto* self = static_cast<StreamState*>(data);
        if (id == self->nodeId)
            self->end(QStringLiteral("The desktop ended the screen-cast stream"));
    }

    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error)
    {
        auto* self = static_cast<StreamState*>(data);
        qCDebug(lcPipeWire, "stream %s -> %s%s%s", stateName(old), stateName(state), error ? ": " : "",
                error ? error : "");
        if (state == PW_STREAM_STATE_ERROR)
            self->end(QStringLiteral("The screen-cast stream failed: %1")
                          .arg(error ? QString::fromUtf8(error) : QStringLiteral("no reason given")));
        else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED)
            self->end(QStringLiteral("The screen-cast stream was disconnected"));
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<StreamState*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        uint32_t format = 0, width = 0, height = 0;
        if (kestrum_pw_parse_video_format(param, &format, &width, &height) < 0) {
            pw_stream_set_error(self->stream, -EINVAL, "not raw video");
            return;
        }
        const auto shm = shmFormatOf(format);
        if (!shm || width == 0 || height == 0) {
            pw_stream_set_error(self->stream, -EINVAL, "unsupported video format");
            return;
        }
        self->shmFormat = *shm;
        self->size = QSize(int(width), int(height));
        qCInfo(lcPipeWire, "Screen-cast stream format: %s %ux%u", qPrintable(shmFormatName(*shm)), width, height);
        uint8_t buffer[512];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        const spa_pod* params[] = {kestrum_pw_shm_buffers(&builder), kestrum_pw_header_meta(&builder)};
        pw_stream_update_params(self->stream, params, 2);
    }

    static void onProcess(void* data)
    {
        auto* self = static_cast<StreamState*>(data);
        // Only the newest waiting buffer matters; older ones go back at once.
        pw_buffer* newest = nullptr;
        while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream)) {
            if (newest)
                pw_stream_queue_buffer(self->stream, newest);
            newest = next;
        }
        if (!newest)
            return;
        self->read(newest->buffer);
        pw_stream_queue_buffer(self->stream, newest);
    }

    void read(spa_buffer* buffer)
    {
        if (buffer->n_datas < 1 || size.isEmpty())
            return;
        const spa_data& plane = buffer->datas[0];
        // Buffers without picture (only a cursor moved) and damaged ones are
        // left out.
        if (!plane.data || !plane.chunk || plane.chunk->size == 0 || (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
            return;
        const uint32_t offset = plane.chunk->offset % std::max<uint32_t>(plane.maxsize, 1);
        const size_t available = plane.maxsize - offset;
        ShmLayout layout;
        layout.format = shmFormat;
        layout.width = size.width();
        layout.height = size.height();
        layout.stride = plane.chunk->stride > 0 ? plane.chunk->stride : size.width() * 4;
        auto image = imageFromShm(static_cast<const uchar*>(plane.data) + offset,
                                  std::min<size_t>(available, std::max<size_t>(plane.chunk->size, layout.byteSize())),
                                  layout, false, 0);
        if (!image) {
            qCWarning(lcPipeWire, "Screen-cast frame left out: %s", qPrintable(image.error().message));
            return;
        }
        const auto arrival = std::chrono::steady_clock::now();
        std::optional<int64_t> pts;
        if (const auto* header =
                static_cast<const spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header))))
            pts = header->pts;
        const auto shown = clock.shownAt(pts, arrival);
        if (loggedTimeSource != clock.source()) {
            loggedTimeSource = clock.source();
            qCInfo(lcPipeWire, "Screen-cast frames are timed by %s",
                   clock.source() == PresentationClock::Source::monotonic ? "their presentation time (monotonic clock)"
                   : clock.source() == PresentationClock::Source::sender  ? "their presentation time (sender's clock)"
                                                                          : "their arrival (no presentation time)");
        }
        deliver(VideoFrame{std::move(image).value(), arrival, shown});
    }

    void teardown()
    {
        if (!loop)
            return;
        pw_thread_loop_lock(loop);
        stopped = true;
        onFrame = nullptr;
        onEnd = nullptr;
        if (stream) {
            spa_hook_remove(&streamListener);
            pw_stream_destroy(stream);
            stream = nullptr;
        }
        if (registry) {
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
            registry = nullptr;
        }
        if (core) {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(core);
            core = nullptr;
        }
        pw_thread_loop_unlock(loop);
        pw_thread_loop_stop(loop);
        if (context)
            pw_context_destroy(context);
        context = nullptr;
        pw_thread_loop_destroy(loop);
        loop = nullptr;
    }
};

namespace {

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = &StreamState::onCoreError;
    return events;
}();

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = &StreamState::onGlobalRemoved;
    return events;
}();

const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &StreamState::onStateChanged;
    events.param_changed = &StreamState::onParamChanged;
    events.process = &StreamState::onProcess;
    return events;
}();

}  // namespace

}  // namespace detail

PipeWireStream::PipeWireStream() : state_(std::make_unique<detail::StreamState>()) {}

PipeWireStream::~PipeWireStream() { stop(); }

Result<std::unique_ptr<PipeWireStream>> PipeWireStream::connect(UniqueFd remote, uint32_t nodeId, QSize size)
{
    if (!remote.valid())
        return Error{QStringLiteral("No PipeWire connection to read the screen cast from")};
    // Safe to call again: later calls only count.
    pw_init(nullptr, nullptr);
    std::unique_ptr<PipeWireStream> stream(new PipeWireStream());
    detail::StreamState& s = *stream->state_;
    s.loop = pw_thread_loop_new("pipewire.queue", nullptr);
    if (!s.loop)
        return Error{QStringLiteral("PipeWire's thread could not be made")};
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    if (!s.context)
        return Error{QStringLiteral("PipeWire's context could not be made")};
    if (pw_thread_loop_start(s.loop) < 0)
        return Error{QStringLiteral("PipeWire's thread could not be started")};

    pw_thread_loop_lock(s.loop);
    // The core owns the descriptor from here, also when it fails.
    s.core = pw_context_connect_fd(s.context, remote.release(), nullptr, 0);
    if (!s.core) {
        const int error = errno;
        pw_thread_loop_unlock(s.loop);
        return Error{QStringLiteral("The desktop's PipeWire connection could not be used: %1")
                         .arg(QString::fromUtf8(std::strerror(error)))};
    }
    pw_core_add_listener(s.core, &s.coreListener, &detail::kCoreEvents, &s);
    s.nodeId = nodeId;
    s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
    if (s.registry)
        pw_registry_add_listener(s.registry, &s.registryListener, &detail::kRegistryEvents, &s);
    s.stream = pw_stream_new(s.core, "kestrum-screen-cast",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_NODE_NAME, "kestrum-screen-cast",
                                               nullptr));
    if (!s.stream) {
        pw_thread_loop_unlock(s.loop);
        return Error{QStringLiteral("PipeWire's stream could not be made")};
    }
    pw_stream_add_listener(s.stream, &s.streamListener, &detail::kStreamEvents, &s);
    uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    const uint32_t width = size.isEmpty() ? 0 : uint32_t(size.width());
    const uint32_t height = size.isEmpty() ? 0 : uint32_t(size.height());
    const spa_pod* params[] = {kestrum_pw_video_formats(&builder, width, height)};
    const int connected =
        pw_stream_connect(s.stream, PW_DIRECTION_INPUT, nodeId,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(s.loop);
    if (connected < 0)
        return Error{QStringLiteral("The screen-cast stream (node %1) could not be connected: %2")
                         .arg(nodeId)
                         .arg(QString::fromUtf8(std::strerror(-connected)))};
    qCDebug(lcPipeWire, "connecting to node %u", nodeId);
    return stream;
}

Result<VideoFrame> PipeWireStream::firstFrame(std::chrono::milliseconds timeout)
{
    detail::StreamState& s = *state_;
    std::unique_lock lock(s.mutex);
    s.changed.wait_for(lock, timeout, [&] { return s.frame.has_value() || s.ended.has_value(); });
    if (s.frame) {
        VideoFrame frame = std::move(*s.frame);
        s.frame.reset();
        return frame;
    }
    if (s.ended)
        return Error{*s.ended};
    return Error{kNoPicture.arg(portal::secondsText(timeout))};
}

void PipeWireStream::setSinks(FrameSink onFrame, EndSink onEnd)
{
    detail::StreamState& s = *state_;
    if (!s.loop) {
        if (onEnd)
            onEnd(QStringLiteral("The screen-cast stream was stopped"));
        return;
    }
    std::optional<QString> ended;
    pw_thread_loop_lock(s.loop);
    {
        std::lock_guard guard(s.mutex);
        ended = s.ended;
    }
    if (!ended) {
        s.onFrame = std::move(onFrame);
        s.onEnd = std::move(onEnd);
    }
    pw_thread_loop_unlock(s.loop);
    if (ended && onEnd)
        onEnd(*ended);
}

QSize PipeWireStream::negotiatedSize() const
{
    if (!state_->loop)
        return {};
    pw_thread_loop_lock(state_->loop);
    const QSize size = state_->size;
    pw_thread_loop_unlock(state_->loop);
    return size;
}

void PipeWireStream::stop() { state_->teardown(); }

}  // namespace kestrum::platform::wayland::pipewire
