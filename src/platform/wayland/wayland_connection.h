#pragma once

#include "platform/result.h"
#include "platform/wayland/output_layout.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_output;
struct wl_shm;
struct zxdg_output_manager_v1;
struct zwlr_screencopy_manager_v1;

namespace kestrum::platform::wayland {

// The backend's own connection to the compositor ($WAYLAND_DISPLAY), beside
// Qt's: Qt 6.4 does not share its wl_display. It keeps the outputs (name,
// mode, transform, logical geometry) and the globals that capture needs.
//
// Threads: every Wayland object of this connection is used on one thread,
// "wayland.queue", which dispatches the events and runs the work other
// threads hand it (run()). libwayland proxies are not safe to use from two
// threads at once, and confining them to one needs neither locks around each
// request nor a private event queue per caller. What other threads read
// (the output list, errors) is copied out under a mutex.
class WaylandConnection {
public:
    // Connects and waits (at most 5 s) until the compositor has described
    // its globals and outputs. Never fails: a connection that could not be
    // made answers every call with the reason.
    WaylandConnection();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // Empty message when connected and in working order.
    Error error() const;
    bool ok() const { return error().message.isEmpty(); }

    // The outputs described completely so far, in the order the compositor
    // announced them (the first is Qt's primary screen too).
    std::vector<OutputInfo> outputs() const;

    // Called on the queue thread after the outputs changed (added, removed,
    // resized, moved). Returns an id for unsubscribe(); after unsubscribe()
    // returns, the callback is not running and never runs again.
    int subscribe(std::function<void()> outputsChanged);
    void unsubscribe(int id);

    // Runs task on the queue thread and waits for it. False (task not run)
    // when the connection does not work. From the queue thread itself the
    // task runs at once.
    bool run(const std::function<void()>& task);
    // Runs task on the queue thread later, without waiting.
    bool post(std::function<void()> task);
    bool onQueueThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Globals, for the queue thread only; null when the compositor does not
    // offer them.
    wl_display* display() const { return display_; }
    wl_shm* shm() const { return shm_; }
    zwlr_screencopy_manager_v1* screencopyManager() const { return screencopy_; }
    uint32_t screencopyVersion() const { return screencopyVersion_; }
    // The wl_output of the output of that name (queue thread only).
    wl_output* outputNamed(const QString& name) const;

    // Whether the compositor offers screencopy (any thread).
    bool offersScreencopy() const;

    struct Output;
    // Rebuilds the output list after the compositor described a change, and
    // tells the subscribers when it differs (queue thread only).
    void outputsMaybeChanged();

private:
    void loop();
    void runTasks();
    void sync();
    void fail(const QString& message);
    void bindOutput(uint32_t name, uint32_t version);
    void bindXdgOutput(Output& output);
    void destroyObjects();

    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    uint32_t screencopyVersion_ = 0;
    int syncsLeft_ = 0;
    std::map<uint32_t, std::unique_ptr<Output>> outputs_;  // by global name: announcement order
    int wakeFd_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    bool initialised_ = false;
    bool stopping_ = false;
    Error error_;
    std::vector<OutputInfo> snapshot_;
    bool offersScreencopy_ = false;
    std::deque<std::function<void()>> tasks_;

    std::mutex listenersMutex_;
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 1;
};

}  // namespace kestrum::platform::wayland
