/*
 * Keeps one connection to the compositor, served by a thread of its own that dispatches its events
 * and runs tasks posted from other threads. The Wayland objects and outputs_ belong to that thread
 * and are used without a lock; what other threads read, such as snapshot_, error_ and the task
 * queue, is guarded by mutex_. Output events gather in Output records, and outputsMaybeChanged()
 * publishes the complete ones as a new snapshot and tells the listeners. Once error_ is set no
 * further task is accepted. The destructor stops and joins the thread before it destroys the
 * objects.
 */
#include "platform/wayland/wayland_connection.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QLoggingCategory>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kestrum::platform::wayland {

namespace {
Q_LOGGING_CATEGORY(lcWayland, "kestrum.platform.wayland")

constexpr auto kDescribeTimeout = std::chrono::seconds(5);
// wl_output 2 brings done and scale, 4 the name; xdg-output 3 folds its
// updates into wl_output.done; screencopy 3 lists every buffer type.
constexpr uint32_t kOutputVersion = 4;
constexpr uint32_t kXdgOutputVersion = 3;
constexpr uint32_t kScreencopyVersion = 3;

// What run() waits on: finished means the task is done with, ran that it was really carried out.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ran = false;
};

}  // namespace

// State of one wl_output as its events arrive. Its address is the data pointer of both listeners,
// so it must not move while they can fire.
struct WaylandConnection::Output {
    WaylandConnection* connection = nullptr;
    uint32_t globalName = 0;
    uint32_t version = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    OutputInfo info;
    bool hasMode = false;
    bool hasLogicalSize = false;

    // hasLogicalSize is set by xdg-output events alone, so without that manager no output is
    // published.
    bool complete() const { return hasMode && hasLogicalSize && !info.name.isEmpty(); }
};

namespace {

using Output = WaylandConnection::Output;

const wl_output_listener kOutputListener = {
    .geometry = [](void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                   int32_t transform) { static_cast<Output*>(data)->info.transform = transform; },
    .mode =
        [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
            // A compositor may list other modes too; they must not replace the size in use.
            if (!(flags & WL_OUTPUT_MODE_CURRENT))
                return;
            auto* output = static_cast<Output*>(data);
            output->info.modeSize = QSize(width, height);
            output->hasMode = true;
        },
    .done = [](void* data, wl_output*) { static_cast<Output*>(data)->connection->outputsMaybeChanged(); },
    .scale = [](void*, wl_output*, int32_t) {},
    .name =
        [](void* data, wl_output*, const char* name) {
            auto* output = static_cast<Output*>(data);
            // xdg-output's name wins; both name the same connector.
            if (output->info.name.isEmpty())
                output->info.name = QString::fromUtf8(name);
        },
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener kXdgOutputListener = {
    .logical_position =
        [](void* data, zxdg_output_v1*, int32_t x, int32_t y) { static_cast<Output*>(data)->info.logicalPosition = {x, y}; },
    .logical_size =
        [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
            auto* output = static_cast<Output*>(data);
            output->info.logicalSize = QSize(width, height);
            output->hasLogicalSize = true;
        },
    .done = [](void* data, zxdg_output_v1*) { static_cast<Output*>(data)->connection->outputsMaybeChanged(); },
    .name = [](void* data, zxdg_output_v1*, const char* name) { static_cast<Output*>(data)->info.name = QString::fromUtf8(name); },
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

}  // namespace

WaylandConnection::WaylandConnection()
{
    const QByteArray socket = qgetenv("WAYLAND_DISPLAY");
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        error_.message = QStringLiteral("Cannot connect to the Wayland compositor (WAYLAND_DISPLAY=%1): %2")
                             .arg(QString::fromLocal8Bit(socket), QString::fromLocal8Bit(std::strerror(errno)));
        qCWarning(lcWayland, "%s", qPrintable(error_.message));
        return;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        error_.message = QStringLiteral("Cannot create the Wayland queue's wake-up descriptor: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
        // Reset so that the destructor does not disconnect a second time.
        wl_display_disconnect(display_);
        display_ = nullptr;
        return;
    }
    thread_ = std::thread([this] { loop(); });
    std::unique_lock lock(mutex_);
    // The predicate also catches a thread that finished or failed before the wait began. After a
    // timeout the thread keeps running until destruction, but the error makes post() refuse tasks.
    if (!ready_.wait_for(lock, kDescribeTimeout, [this] { return initialised_ || !error_.message.isEmpty(); })) {
        error_.message = QStringLiteral("The Wayland compositor did not describe its outputs within 5 s");
        qCWarning(lcWayland, "%s", qPrintable(error_.message));
    }
}

WaylandConnection::~WaylandConnection()
{
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // The flag is set first, so the loop sees it after waking. The eventfd keeps its count, so
        // a write made just before poll() still wakes it.
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    // The queue thread is gone: its objects can be destroyed from here.
    destroyObjects();
    if (display_)
        wl_display_disconnect(display_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

Error WaylandConnection::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

std::vector<OutputInfo> WaylandConnection::outputs() const
{
    std::lock_guard lock(mutex_);
    return snapshot_;
}

bool WaylandConnection::offersScreencopy() const
{
    std::lock_guard lock(mutex_);
    return offersScreencopy_;
}

// The callback runs on the queue thread with listenersMutex_ held. It is not called for the
// outputs already known, so read outputs() as well.
int WaylandConnection::subscribe(std::function<void()> outputsChanged)
{
    std::lock_guard lock(listenersMutex_);
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(outputsChanged));
    return id;
}

// Once this returns the callback does not run again, so what it refers to may be destroyed.
void WaylandConnection::unsubscribe(int id)
{
    // Taking the lock waits for a callback that is running now.
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

bool WaylandConnection::post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() || stopping_ || !error_.message.isEmpty())
            return false;
        tasks_.push_back(std::move(task));
    }
    // Several writes add up in one count: after three posts a single read clears it, and
    // runTasks() empties the whole queue.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
    return true;
}

bool WaylandConnection::run(const std::function<void()>& task)
{
    // Waiting here for a task of the same thread would never end.
    if (onQueueThread()) {
        task();
        return true;
    }
    auto completion = std::make_shared<Completion>();
    // The wrapper runs on the queue thread, or is dropped unrun when the
    // connection breaks first; either way the waiter learns of it.
    struct Finisher {
        explicit Finisher(std::shared_ptr<Completion> c) : completion(std::move(c)) {}
        Finisher(const Finisher&) = delete;
        Finisher& operator=(const Finisher&) = delete;
        ~Finisher()
        {
            std::lock_guard lock(completion->mutex);
            completion->finished = true;
            completion->done.notify_all();
        }
        std::shared_ptr<Completion> completion;
    };
    // std::function needs a copyable callable, so the Finisher is shared; its destructor runs when
    // the last reference goes.
    auto finisher = std::make_shared<Finisher>(completion);
    // task is captured by reference, which holds because run() waits until the wrapper is
    // destroyed.
    const bool posted = post([finisher, &task, completion] {
        task();
        std::lock_guard lock(completion->mutex);
        completion->ran = true;
    });
    // Our own reference would otherwise keep finished from being set, and the wait below would not
    // end.
    finisher.reset();
    if (!posted)
        return false;
    std::unique_lock lock(completion->mutex);
    completion->done.wait(lock, [&] { return completion->finished; });
    return completion->ran;
}

// Reads outputs_ without a lock, so call it on the queue thread, and use the result there before a
// removal event can destroy it. Null if no output has the name.
wl_output* WaylandConnection::outputNamed(const QString& name) const
{
    for (const auto& [globalName, output] : outputs_) {
        if (output->info.name == name)
            return output->output;
    }
    return nullptr;
}

// The first error stays. The notification releases a constructor that is still waiting.
void WaylandConnection::fail(const QString& message)
{
    {
        std::lock_guard lock(mutex_);
        if (!error_.message.isEmpty())
            return;
        error_.message = message;
        ready_.notify_all();
    }
    qCWarning(lcWayland, "%s", qPrintable(message));
}

void WaylandConnection::loop()
{
    pthread_setname_np(pthread_self(), "wayland.queue");
    // Static because libwayland keeps the pointer instead of a copy.
    static const wl_registry_listener registryListener = {&WaylandConnection::onGlobal,
                                                          &WaylandConnection::onGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // Two round trips: the first brings the globals (and binds them), the
    // second the outputs' descriptions that the binding asked for.
    syncsLeft_ = 2;
    sync();

    const int fd = wl_display_get_fd(display_);
    for (;;) {
        // Before the flush, so that requests made by tasks go out in this turn.
        runTasks();
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
        }
        bool broken = false;
        // Reading can be prepared only while no events are queued, so those are dispatched first.
        // Once it succeeds, every way out must read or cancel.
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) {
                broken = true;
                break;
            }
        }
        if (broken)
            break;
        short events = POLLIN;
        if (wl_display_flush(display_) < 0) {
            // EAGAIN means the socket is full: poll() then waits for room too, and the next turn
            // flushes the rest.
            if (errno != EAGAIN) {
                wl_display_cancel_read(display_);
                break;
            }
            events |= POLLOUT;
        }
        pollfd fds[2] = {{fd, events, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display_);
            if (errno == EINTR)
                continue;
            break;
        }
        // Errors and hang-ups go through the read as well, which reports them.
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            if (wl_display_read_events(display_) < 0)
                break;
        } else {
            wl_display_cancel_read(display_);
        }
        // Reading only queues the events; the listeners are called here.
        if (wl_display_dispatch_pending(display_) < 0)
            break;
        if (fds[1].revents & POLLIN) {
            // Clears the count, or poll() would return at once from now on. Tasks are taken after
            // this, at the top of the loop, so none is missed.
            uint64_t count = 0;
            [[maybe_unused]] ssize_t got = ::read(wakeFd_, &count, sizeof count);
        }
    }

    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        stopping = stopping_;
    }
    if (!stopping) {
        const int code = wl_display_get_error(display_);
        // Sets error_ before the queue is emptied below, so that post() cannot add a task nobody
        // would run.
        fail(QStringLiteral("The connection to the Wayland compositor was lost (%1)")
                 .arg(QString::fromLocal8Bit(std::strerror(code ? code : EPIPE))));
        // Makes complete() false, so the publishing below empties the snapshot and tells the
        // listeners.
        for (auto& [globalName, output] : outputs_)
            output->hasMode = false;  // gone with the connection
        outputsMaybeChanged();
    }
    // Dropping the tasks tells their waiters that they did not run.
    std::deque<std::function<void()>> dropped;
    {
        // Swapped out so that the tasks are destroyed after the lock is released.
        std::lock_guard lock(mutex_);
        dropped.swap(tasks_);
    }
}

void WaylandConnection::runTasks()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty())
                return;
            // Taken out and run without the lock, so a task may call post() itself; its
            // destruction at the end of the turn releases a waiting run().
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

// The compositor handles requests in order, so the callback comes after the events of everything
// sent earlier.
void WaylandConnection::sync()
{
    static const wl_callback_listener listener = {
        .done =
            [](void* data, wl_callback* callback, uint32_t) {
                wl_callback_destroy(callback);
                auto* self = static_cast<WaylandConnection*>(data);
                if (--self->syncsLeft_ > 0) {
                    self->sync();
                    return;
                }
                // Published before initialised_ is set, so a constructor released by it already
                // has the outputs. It locks mutex_ itself and so must come before the lock here.
                self->outputsMaybeChanged();
                std::lock_guard lock(self->mutex_);
                self->initialised_ = true;
                self->ready_.notify_all();
            },
    };
    wl_callback_add_listener(wl_display_sync(display_), &listener, this);
}

// Globals come in no fixed order: the manager gives outputs bound earlier their xdg_output, and
// bindOutput() does so for later ones. A second xdg-output manager, wl_shm or screencopy manager
// is ignored.
void WaylandConnection::onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                                 uint32_t version)
{
    auto* self = static_cast<WaylandConnection*>(data);
    const std::string_view kind(interface);
    if (kind == wl_output_interface.name) {
        if (version < 2) {
            qCWarning(lcWayland, "Ignoring wl_output %u: version %u has no done event", name, version);
            return;
        }
        self->bindOutput(name, version);
    } else if (kind == zxdg_output_manager_v1_interface.name && !self->xdgOutputManager_) {
        self->xdgOutputManager_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min(version, kXdgOutputVersion)));
        for (auto& [globalName, output] : self->outputs_)
            self->bindXdgOutput(*output);
    } else if (kind == wl_shm_interface.name && !self->shm_) {
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (kind == zwlr_screencopy_manager_v1_interface.name && !self->screencopy_) {
        self->screencopyVersion_ = std::min(version, kScreencopyVersion);
        self->screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, self->screencopyVersion_));
        std::lock_guard lock(self->mutex_);
        self->offersScreencopy_ = true;
    } else if (kind == "ext_image_copy_capture_manager_v1") {
        qCInfo(lcWayland, "The compositor offers ext-image-copy-capture (version %u); Kestrum has no client for it yet",
               version);
    }
}

void WaylandConnection::onGlobalRemove(void* data, wl_registry*, uint32_t name)
{
    auto* self = static_cast<WaylandConnection*>(data);
    const auto found = self->outputs_.find(name);
    if (found == self->outputs_.end())
        return;
    Output& output = *found->second;
    if (output.xdg)
        zxdg_output_v1_destroy(output.xdg);
    // Below that version the release request does not exist, and just the local proxy is
    // destroyed.
    if (output.version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output.output);
    else
        wl_output_destroy(output.output);
    self->outputs_.erase(found);
    self->outputsMaybeChanged();
}

void WaylandConnection::bindOutput(uint32_t name, uint32_t version)
{
    auto output = std::make_unique<Output>();
    output->connection = this;
    output->globalName = name;
    // A compositor offering version 6 is bound at 4, one offering 3 at 3, where the name has to
    // come from xdg-output.
    output->version = std::min(version, kOutputVersion);
    output->output = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, output->version));
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    bindXdgOutput(*output);
    outputs_.emplace(name, std::move(output));
}

// Does nothing until the manager is known, nor a second time for the same output.
void WaylandConnection::bindXdgOutput(Output& output)
{
    if (!xdgOutputManager_ || output.xdg)
        return;
    output.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
    zxdg_output_v1_add_listener(output.xdg, &kXdgOutputListener, &output);
}

void WaylandConnection::outputsMaybeChanged()
{
    std::vector<OutputInfo> fresh;
    for (const auto& [globalName, output] : outputs_) {
        if (output->complete())
            fresh.push_back(output->info);
    }
    {
        std::lock_guard lock(mutex_);
        const auto same = [](const OutputInfo& a, const OutputInfo& b) {
            return a.name == b.name && a.modeSize == b.modeSize && a.transform == b.transform
                   && a.logicalPosition == b.logicalPosition && a.logicalSize == b.logicalSize;
        };
        // Also reached when nothing changed, as when wl_output and xdg-output both send done;
        // listeners then stay quiet.
        if (std::equal(fresh.begin(), fresh.end(), snapshot_.begin(), snapshot_.end(), same))
            return;
        snapshot_ = std::move(fresh);
    }
    // mutex_ is free by now, so a listener may call outputs().
    std::lock_guard lock(listenersMutex_);
    for (const auto& [id, listener] : listeners_)
        listener();
}

// Runs after the queue thread has ended. Objects made from others go first, and the cleared
// pointers would make a second call do nothing.
void WaylandConnection::destroyObjects()
{
    for (auto& [globalName, output] : outputs_) {
        if (output->xdg)
            zxdg_output_v1_destroy(output->xdg);
        if (output->version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output->output);
        else
            wl_output_destroy(output->output);
    }
    outputs_.clear();
    if (screencopy_)
        zwlr_screencopy_manager_v1_destroy(screencopy_);
    if (xdgOutputManager_)
        zxdg_output_manager_v1_destroy(xdgOutputManager_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (registry_)
        wl_registry_destroy(registry_);
    screencopy_ = nullptr;
    xdgOutputManager_ = nullptr;
    shm_ = nullptr;
    registry_ = nullptr;
}

}  // namespace kestrum::platform::wayland
