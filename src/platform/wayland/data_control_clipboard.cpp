/*
 * Puts copies on the Wayland clipboard through the wlr data-control protocol and feeds their bytes
 * to programs that paste. Session::connect sets up the connection on the calling thread, then
 * starts a worker thread that handles the events from there on. Session::publish queues a job and
 * wakes the worker; startNext, onBarrier and onSelection take it through a round trip, a new
 * source and the returning offer, and resolve fulfils the caller's future. A source stays until
 * the compositor cancels it, because each paste asks for the bytes anew. The threads share the job
 * queue, two atomic flags and the wake descriptor.
 */
#include "platform/wayland/data_control_clipboard.h"

#include "platform/clipboard_payload.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

#include <wayland-client.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrum::platform::wayland {

namespace {

Q_LOGGING_CATEGORY(lcClipboard, "kestrum.platform.clipboard")

using Clock = std::chrono::steady_clock;
using Status = ClipboardWriter::Status;

// A paste target that stops reading must not keep our end open for ever.
constexpr auto kWriterTimeout = std::chrono::seconds(30);
// The most one pipe gets per pass of the loop, so a large paste does not hold up events or other
// readers.
constexpr qsizetype kWriteChunk = 64 * 1024;

// Sole owner of a file descriptor, -1 standing for none. Moving leaves -1 behind, so the
// descriptor is closed once, by its last owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    // Closes the old descriptor before it takes the new one, so fd must not be the one already
    // held.
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// The bytes of one paste request, written as fast as the reader takes them.
struct PipeWriter {
    UniqueFd fd;
    QByteArray bytes;
    // Bytes before this offset are already in the pipe; the writer is done when it equals
    // bytes.size().
    qsizetype written = 0;
    Clock::time_point deadline;
};

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A write into a pipe whose reader has gone raises SIGPIPE in the writing
// thread; blocked there, the write fails with EPIPE instead, and the pending
// signal is taken back so that it never reaches the process.
void discardPendingSigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec none{0, 0};
    // The zero timeout makes this a poll that ends when no SIGPIPE is pending. It relies on the
    // signal being blocked in the calling thread, which run() sees to.
    while (sigtimedwait(&set, nullptr, &none) == SIGPIPE) {
    }
}

}  // namespace

// One connection with the protocol objects made on it and the thread that serves it. Once alive()
// turns false it stays false, and the owner has to connect a new session.
class DataControlClipboard::Session {
public:
    static Result<std::unique_ptr<Session>> connect(Clock::duration timeout);
    ~Session();

    bool alive() const { return alive_.load(); }
    std::future<Status> publish(std::shared_ptr<const ClipboardPayload> payload, Clock::duration timeout);

private:
    // The deadline decides when a copy has failed and counts from the publish call, so time spent
    // in the queue is included. The timeout is kept for the error message.
    struct Job {
        std::shared_ptr<const ClipboardPayload> payload;
        std::promise<Status> promise;
        Clock::duration timeout;
        Clock::time_point deadline;
    };
    struct Source {
        zwlr_data_control_source_v1* proxy = nullptr;
        std::shared_ptr<const ClipboardPayload> payload;
        // Bytes already produced, by type, so that a second paste of the same type need not encode
        // again.
        QHash<QString, QByteArray> encoded;
    };
    // The copy in flight: first a round trip, so that no selection event sent
    // before our request is taken for its answer; then the wait for the offer.
    struct Publishing {
        Job job;
        // Set while the round trip is under way; onBarrier clears it, and resolve destroys it if
        // the copy ends earlier.
        wl_callback* barrier = nullptr;
        // Null until onBarrier creates it, which is how onSelection knows that an offer cannot be
        // the answer yet.
        zwlr_data_control_source_v1* source = nullptr;
    };

    Session() = default;
    Status setUp(Clock::time_point deadline);
    bool roundtrip(Clock::time_point deadline);
    // One pass of reading and dispatching the connection's events while
    // waiting on fds (whose first entry is the connection's); false once the
    // connection has failed.
    bool pollOnce(std::vector<pollfd>& fds, int timeoutMs);
    void run();
    void startNext();
    void resolve(Status status);
    void serviceWriters(const std::vector<pollfd>& fds, size_t first);
    void checkDeadlines();
    int nextTimeoutMs() const;
    void failEverything(const QString& reason);
    QString connectionError() const;

    void onGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void onBarrier();
    void onDataOffer(zwlr_data_control_offer_v1* offer);
    void onOffer(zwlr_data_control_offer_v1* offer, const char* mimeType);
    void onSelection(zwlr_data_control_offer_v1* offer);
    void onFinished();
    void onSend(zwlr_data_control_source_v1* proxy, const char* mimeType, int fd);
    void onCancelled(zwlr_data_control_source_v1* proxy);

    static const wl_registry_listener kRegistryListener;
    static const wl_callback_listener kBarrierListener;
    static const zwlr_data_control_device_v1_listener kDeviceListener;
    static const zwlr_data_control_offer_v1_listener kOfferListener;
    static const zwlr_data_control_source_v1_listener kSourceListener;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;
    // An event counter that publish and the destructor write to, to get the thread out of poll.
    UniqueFd wake_;
    std::thread thread_;
    std::atomic<bool> alive_{false};
    std::atomic<bool> stopping_{false};

    std::mutex jobsMutex_;
    std::deque<Job> jobs_;

    // Only the thread touches these once it runs.
    std::unordered_map<zwlr_data_control_offer_v1*, std::vector<QByteArray>> offers_;
    // The offer now on the clipboard, also a key in offers_; null when the clipboard is empty.
    zwlr_data_control_offer_v1* selection_ = nullptr;
    std::list<Source> sources_;
    std::optional<Publishing> publishing_;
    std::list<PipeWriter> writers_;
    // The content served for the marker type. Recognising our own offer needs only the type's
    // presence, not this value.
    QByteArray marker_ = QByteArray::number(qint64(::getpid()));
};

// The listener tables are positional, one entry per event in protocol order. The data pointer is
// the Session given to add_listener; removed globals are ignored.
const wl_registry_listener DataControlClipboard::Session::kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        static_cast<Session*>(data)->onGlobal(registry, name, interface, version);
    },
    [](void*, wl_registry*, uint32_t) {},
};

const wl_callback_listener DataControlClipboard::Session::kBarrierListener = {
    [](void* data, wl_callback*, uint32_t) { static_cast<Session*>(data)->onBarrier(); },
};

const zwlr_data_control_device_v1_listener DataControlClipboard::Session::kDeviceListener = {
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        static_cast<Session*>(data)->onDataOffer(offer);
    },
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        static_cast<Session*>(data)->onSelection(offer);
    },
    [](void* data, zwlr_data_control_device_v1*) { static_cast<Session*>(data)->onFinished(); },
    // Bound at version 1, so the primary selection never comes.
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
};

const zwlr_data_control_offer_v1_listener DataControlClipboard::Session::kOfferListener = {
    [](void* data, zwlr_data_control_offer_v1* offer, const char* mimeType) {
        static_cast<Session*>(data)->onOffer(offer, mimeType);
    },
};

const zwlr_data_control_source_v1_listener DataControlClipboard::Session::kSourceListener = {
    [](void* data, zwlr_data_control_source_v1* source, const char* mimeType, int32_t fd) {
        static_cast<Session*>(data)->onSend(source, mimeType, fd);
    },
    [](void* data, zwlr_data_control_source_v1* source) { static_cast<Session*>(data)->onCancelled(source); },
};

Result<std::unique_ptr<DataControlClipboard::Session>> DataControlClipboard::Session::connect(Clock::duration timeout)
{
    // If setUp fails at any step, leaving this function destroys the half-built session, so the
    // destructor has to cope with members that are still null.
    std::unique_ptr<Session> session(new Session);
    if (auto status = session->setUp(Clock::now() + timeout); !status)
        return status.error();
    return session;
}

Status DataControlClipboard::Session::setUp(Clock::time_point deadline)
{
    const QString displayName = qEnvironmentVariable("WAYLAND_DISPLAY");
    // Null lets the library find the display from the environment; displayName serves only the
    // error message.
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return Error{QStringLiteral("Cannot reach the Wayland compositor (WAYLAND_DISPLAY=%1): %2")
                         .arg(displayName, systemError(errno))};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals arrive during this round trip and onGlobal binds them, so a null manager_ or
    // seat_ afterwards means the compositor has none. Both round trips share one deadline.
    if (!roundtrip(deadline))
        return Error{QStringLiteral("The Wayland compositor did not list its interfaces: %1").arg(connectionError())};
    if (!manager_)
        return Error{QStringLiteral("The compositor does not offer zwlr_data_control_manager_v1")};
    if (!seat_)
        return Error{QStringLiteral("The compositor has no seat to hold a clipboard")};
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    zwlr_data_control_device_v1_add_listener(device_, &kDeviceListener, this);
    // The current selection comes at once; afterwards every event is news.
    if (!roundtrip(deadline))
        return Error{QStringLiteral("The compositor did not answer for the clipboard device: %1").arg(connectionError())};
    // onFinished may have run during the round trip and cleared device_.
    if (!device_)
        return Error{QStringLiteral("The compositor withdrew the clipboard device at once")};
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake_.get() < 0)
        return Error{QStringLiteral("Cannot create an event descriptor: %1").arg(systemError(errno))};
    // Started last: until here only the calling thread touches the members, so the setup needs no
    // locking.
    alive_ = true;
    thread_ = std::thread([this] { run(); });
    return std::monostate{};
}

DataControlClipboard::Session::~Session()
{
    // Not joinable when setUp failed before the thread began. Otherwise the flag must be set
    // before the wake-up, so that the woken loop sees it.
    if (thread_.joinable()) {
        stopping_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto ignored = ::write(wake_.get(), &one, sizeof one);
        thread_.join();
    }
    // With the thread joined, its private members may be touched from here. Futures still waiting
    // get an error instead of a broken promise.
    failEverything(QStringLiteral("The clipboard closed before the copy landed"));
    // Closes the pipes of pastes still in progress; their readers see end of file even if bytes
    // remain.
    writers_.clear();
    for (Source& source : sources_)
        zwlr_data_control_source_v1_destroy(source.proxy);
    sources_.clear();
    // The current selection is one of these keys, so it needs no separate destroy.
    for (auto& [offer, types] : offers_)
        zwlr_data_control_offer_v1_destroy(offer);
    offers_.clear();
    if (device_)
        zwlr_data_control_device_v1_destroy(device_);
    if (manager_)
        zwlr_data_control_manager_v1_destroy(manager_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (registry_)
        wl_registry_destroy(registry_);
    if (display_) {
        // Sends the queued destroy requests; the proxies have to go before the display they belong
        // to.
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }
}

std::future<Status> DataControlClipboard::Session::publish(std::shared_ptr<const ClipboardPayload> payload,
                                                           Clock::duration timeout)
{
    Job job{std::move(payload), {}, timeout, Clock::now() + timeout};
    // Taken before the job moves into the queue, after which the promise belongs to the worker.
    std::future<Status> answer = job.promise.get_future();
    {
        // failEverything clears alive_ and empties the queue under the same lock, so no job can
        // slip in after the queue was drained and wait for an answer that never comes.
        std::lock_guard lock(jobsMutex_);
        if (!alive_) {
            job.promise.set_value(Error{QStringLiteral("The connection to the Wayland compositor is closed")});
            return answer;
        }
        jobs_.push_back(std::move(job));
    }
    const uint64_t one = 1;
    // Wake-ups may merge in the counter. No job is stranded by that, because resolve starts the
    // next one itself.
    [[maybe_unused]] const auto ignored = ::write(wake_.get(), &one, sizeof one);
    return answer;
}

// Sends a sync and handles events until its callback fires, by which time the compositor has
// processed the earlier requests and their events have been dispatched. Used only during setup,
// before the thread exists.
bool DataControlClipboard::Session::roundtrip(Clock::time_point deadline)
{
    bool done = false;
    static const wl_callback_listener listener = {
        [](void* data, wl_callback* callback, uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(callback);
        },
    };
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &listener, &done);
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        std::vector<pollfd> fds{{wl_display_get_fd(display_), 0, 0}};
        // The remaining time is cut to whole milliseconds, so 0.4 ms left counts as expired.
        if (left <= 0 || !pollOnce(fds, int(left))) {
            // The callback points at the local done, so it must not outlive this call. If it has
            // fired, the listener has already destroyed it.
            if (!done)
                wl_callback_destroy(callback);
            return false;
        }
    }
    return true;
}

bool DataControlClipboard::Session::pollOnce(std::vector<pollfd>& fds, int timeoutMs)
{
    // Reading may be announced only while no events are queued, so pending ones are dispatched
    // first. Once it succeeds, each way out must either read or cancel, or the connection's read
    // state is left hanging.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0)
            return false;
    }
    int flushed;
    while ((flushed = wl_display_flush(display_)) < 0 && errno == EINTR) {
    }
    // EAGAIN means the socket is full, not broken: the poll below then also waits for room, and
    // the next pass flushes the rest.
    if (flushed < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        return false;
    }
    fds[0] = {wl_display_get_fd(display_), short(POLLIN | (flushed < 0 ? POLLOUT : 0)), 0};
    // An interrupted poll goes on as a pass in which nothing arrived.
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) {
        wl_display_cancel_read(display_);
        return false;
    }
    // Errors and hang-ups also go to the read, which reports the failure.
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
        if (wl_display_read_events(display_) < 0)
            return false;
    } else {
        wl_display_cancel_read(display_);
    }
    // The on... handlers run from here, on the thread that called pollOnce.
    return wl_display_dispatch_pending(display_) >= 0;
}

void DataControlClipboard::Session::run()
{
    pthread_setname_np(pthread_self(), "clipboard.queue");
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Blocked for this thread only, the one that writes to the paste pipes; discardPendingSigpipe
    // depends on it.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    while (!stopping_) {
        // Entry 0 is filled in by pollOnce, entry 1 is the wake-up, and the writers follow from 2
        // in list order, as serviceWriters expects.
        std::vector<pollfd> fds{{-1, 0, 0}, {wake_.get(), POLLIN, 0}};
        for (const PipeWriter& writer : writers_)
            fds.push_back({writer.fd.get(), POLLOUT, 0});
        if (!pollOnce(fds, nextTimeoutMs())) {
            const QString reason = connectionError();
            qCWarning(lcClipboard).noquote() << "Clipboard: the Wayland connection failed:" << reason;
            alive_ = false;
            failEverything(QStringLiteral("The connection to the Wayland compositor was lost: %1").arg(reason));
            return;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            // Resets the counter; otherwise poll would return at once on every pass.
            [[maybe_unused]] const auto ignored = ::read(wake_.get(), &count, sizeof count);
            startNext();
        }
        serviceWriters(fds, 2);
        checkDeadlines();
        // onFinished cleared the device. Ending the session here makes the next copy open a new
        // connection.
        if (!device_) {
            alive_ = false;
            failEverything(QStringLiteral("The compositor withdrew the clipboard device"));
            return;
        }
    }
}

void DataControlClipboard::Session::startNext()
{
    // One copy is in flight at a time. The alive_ test also stops resolve from starting another
    // job while failEverything is shutting down.
    if (publishing_ || !alive_)
        return;
    std::optional<Job> job;
    {
        std::lock_guard lock(jobsMutex_);
        if (jobs_.empty())
            return;
        job.emplace(std::move(jobs_.front()));
        jobs_.pop_front();
    }
    publishing_.emplace(Publishing{std::move(*job), wl_display_sync(display_), nullptr});
    wl_callback_add_listener(publishing_->barrier, &kBarrierListener, this);
}

void DataControlClipboard::Session::onBarrier()
{
    if (!publishing_)
        return;
    wl_callback_destroy(publishing_->barrier);
    // Cleared so that resolve does not destroy the callback a second time.
    publishing_->barrier = nullptr;
    auto* proxy = zwlr_data_control_manager_v1_create_data_source(manager_);
    zwlr_data_control_source_v1_add_listener(proxy, &kSourceListener, this);
    const std::shared_ptr<const ClipboardPayload>& payload = publishing_->job.payload;
    for (const QString& format : payload->formats())
        zwlr_data_control_source_v1_offer(proxy, format.toUtf8().constData());
    // The extra type marks the offer as ours for onSelection. All types have to be offered before
    // set_selection; the protocol forbids adding them later.
    zwlr_data_control_source_v1_offer(proxy, kMarkerType);
    sources_.push_back(Source{proxy, payload, {}});
    publishing_->source = proxy;
    zwlr_data_control_device_v1_set_selection(device_, proxy);
}

void DataControlClipboard::Session::resolve(Status status)
{
    if (!publishing_)
        return;
    if (publishing_->barrier)
        wl_callback_destroy(publishing_->barrier);
    publishing_->job.promise.set_value(std::move(status));
    // Must come before startNext, which does nothing while a copy is in flight.
    publishing_.reset();
    startNext();
}

void DataControlClipboard::Session::onDataOffer(zwlr_data_control_offer_v1* offer)
{
    // An offer is announced first, its types follow through onOffer, and only then may onSelection
    // name it.
    offers_.emplace(offer, std::vector<QByteArray>{});
    zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, this);
}

void DataControlClipboard::Session::onOffer(zwlr_data_control_offer_v1* offer, const char* mimeType)
{
    if (auto found = offers_.find(offer); found != offers_.end())
        found->second.emplace_back(mimeType);
}

void DataControlClipboard::Session::onSelection(zwlr_data_control_offer_v1* offer)
{
    // A new selection makes the previous offer useless, so its types and its proxy are dropped
    // together.
    if (selection_ && selection_ != offer) {
        offers_.erase(selection_);
        zwlr_data_control_offer_v1_destroy(selection_);
    }
    selection_ = offer;
    // Offers are still tracked when no copy waits for one. A null offer means the clipboard was
    // emptied.
    if (!publishing_ || !publishing_->source || !offer)
        return;
    const auto found = offers_.find(offer);
    if (found == offers_.end())
        return;
    const std::vector<QByteArray>& types = found->second;
    // The compositor has handed our own types back, which proves that the copy landed.
    if (std::find(types.begin(), types.end(), QByteArray(kMarkerType)) != types.end())
        resolve(std::monostate{});
}

void DataControlClipboard::Session::onFinished()
{
    zwlr_data_control_device_v1_destroy(device_);
    // The null is the signal: setUp fails on it, and run() ends the session.
    device_ = nullptr;
}

void DataControlClipboard::Session::onSend(zwlr_data_control_source_v1* proxy, const char* mimeType, int fd)
{
    // Owns the descriptor from the first line, so each early return closes it and the reader sees
    // end of file.
    UniqueFd target(fd);
    auto source = std::find_if(sources_.begin(), sources_.end(), [&](const Source& s) { return s.proxy == proxy; });
    if (source == sources_.end())
        return;
    const QString type = QString::fromUtf8(mimeType);
    QByteArray bytes;
    if (type == QLatin1String(kMarkerType)) {
        bytes = marker_;
    } else if (auto encoded = source->encoded.constFind(type); encoded != source->encoded.cend()) {
        bytes = *encoded;
    } else {
        // Runs on the worker, so a slow encoding delays events, other pastes and deadlines until
        // it is done.
        bytes = source->payload->bytes(type);
        source->encoded.insert(type, bytes);
    }
    // Nothing to give: closing at once tells the reader so.
    if (bytes.isEmpty())
        return;
    // Without O_NONBLOCK a reader that stops reading would block the whole thread in write.
    const int flags = ::fcntl(target.get(), F_GETFL);
    if (flags < 0 || ::fcntl(target.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        return;
    // The writer keeps its own bytes, so a paste under way survives the cancelling of its source.
    // Its first write waits for a later pass, when poll covers the pipe.
    writers_.push_back(PipeWriter{std::move(target), std::move(bytes), 0, Clock::now() + kWriterTimeout});
}

void DataControlClipboard::Session::onCancelled(zwlr_data_control_source_v1* proxy)
{
    // Cancelled before our offer came back means the copy failed. For a copy already resolved, it
    // is just the normal end of its source.
    if (publishing_ && publishing_->source == proxy)
        resolve(Error{QStringLiteral("Another program took the clipboard before the copy landed")});
    zwlr_data_control_source_v1_destroy(proxy);
    sources_.remove_if([&](const Source& s) { return s.proxy == proxy; });
}

void DataControlClipboard::Session::serviceWriters(const std::vector<pollfd>& fds, size_t first)
{
    size_t index = first;
    for (auto writer = writers_.begin(); writer != writers_.end(); ++index) {
        // Writers added by onSend during this pass stand at the end of the list and have no poll
        // entry yet, so they count as not ready.
        const short events = index < fds.size() ? fds[index].revents : short(0);
        bool finished = false;
        if (events & (POLLOUT | POLLERR | POLLHUP)) {
            // 150000 bytes go out as at most 65536, 65536 and 18928; when the pipe takes less, the
            // next write continues from written.
            const qsizetype size = std::min(kWriteChunk, writer->bytes.size() - writer->written);
            const ssize_t n = ::write(writer->fd.get(), writer->bytes.constData() + writer->written, size_t(size));
            if (n > 0) {
                writer->written += n;
                finished = writer->written == writer->bytes.size();
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                if (errno == EPIPE)
                    discardPendingSigpipe();
                finished = true;
            }
        }
        // Erasing closes the pipe, which tells the reader that the data is complete.
        writer = finished ? writers_.erase(writer) : std::next(writer);
    }
}

void DataControlClipboard::Session::checkDeadlines()
{
    const auto now = Clock::now();
    // The limit runs from the paste request and is not extended by progress, so a slow reader is
    // cut off as well.
    writers_.remove_if([&](const PipeWriter& writer) { return now >= writer.deadline; });
    if (publishing_ && now >= publishing_->job.deadline)
        resolve(Error{QStringLiteral("The compositor did not take the copy within %1 s")
                          .arg(std::chrono::duration<double>(publishing_->job.timeout).count())});
}

int DataControlClipboard::Session::nextTimeoutMs() const
{
    std::optional<Clock::time_point> next;
    const auto consider = [&](Clock::time_point t) {
        if (!next || t < *next)
            next = t;
    };
    if (publishing_)
        consider(publishing_->job.deadline);
    for (const PipeWriter& writer : writers_)
        consider(writer.deadline);
    // With no deadline pending, poll waits until an event or a wake-up comes.
    if (!next)
        return -1;
    // Rounded up: 0.4 ms cut to 0 would make the loop spin until the deadline, while 1 ms sleeps
    // past it.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    // The cap keeps the value within int. Waking early does no harm, as the deadlines are checked
    // again on each pass.
    return int(std::clamp<long long>(left, 0, 60'000));
}

void DataControlClipboard::Session::failEverything(const QString& reason)
{
    std::deque<Job> waiting;
    {
        std::lock_guard lock(jobsMutex_);
        alive_ = false;
        // The jobs are taken out under the lock, but their promises are fulfilled after it is
        // released.
        waiting.swap(jobs_);
    }
    resolve(Error{reason});
    for (Job& job : waiting)
        job.promise.set_value(Error{reason});
}

QString DataControlClipboard::Session::connectionError() const
{
    // Zero means the connection itself is sound, as after a plain timeout, hence "no answer".
    const int error = display_ ? wl_display_get_error(display_) : 0;
    return error ? systemError(error) : QStringLiteral("no answer");
}

void DataControlClipboard::Session::onGlobal(wl_registry* registry, uint32_t name, const char* interface,
                                             uint32_t version)
{
    // The first seat and the first manager win. Binding at version 1 keeps out events of later
    // versions, which the listeners do not handle.
    if (!seat_ && std::strcmp(interface, wl_seat_interface.name) == 0)
        seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!manager_ && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 && version >= 1)
        manager_ = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

Result<std::shared_ptr<DataControlClipboard>> DataControlClipboard::open(std::chrono::milliseconds timeout)
{
    auto session = Session::connect(timeout);
    if (!session)
        return session.error();
    return std::shared_ptr<DataControlClipboard>(new DataControlClipboard(std::move(session).value(), timeout));
}

DataControlClipboard::DataControlClipboard(std::unique_ptr<Session> session, std::chrono::milliseconds timeout)
    : session_(std::move(session)), timeout_(timeout)
{
}

// Defined here because destroying the unique_ptr needs the complete Session type.
DataControlClipboard::~DataControlClipboard() = default;

// Blocks the calling thread until the copy has landed or failed, reconnecting first if the session
// is dead.
ClipboardWriter::Status DataControlClipboard::publish(std::unique_ptr<QMimeData> data)
{
    if (!data)
        return Error{QStringLiteral("Nothing to copy")};
    // The payload is built on the calling thread and must stand on its own, since data is released
    // right after; the worker sees only this constant copy.
    auto payload = std::make_shared<const ClipboardPayload>(ClipboardPayload::fromMimeData(*data));
    data.reset();
    if (!session_->alive()) {
        // The compositor dropped us (or restarted): one fresh connection per copy.
        auto fresh = Session::connect(timeout_);
        if (!fresh)
            return fresh.error();
        // Replaces the dead session, whose destructor joins its thread. If connecting failed, the
        // old one stays and the next copy tries again.
        session_ = std::move(fresh).value();
    }
    std::future<Status> answer = session_->publish(std::move(payload), timeout_);
    // The thread keeps the deadline; this one only guards against a thread
    // held up (a large image being encoded for a paste).
    if (answer.wait_for(timeout_ + std::chrono::seconds(5)) != std::future_status::ready)
        return Error{QStringLiteral("The clipboard did not answer within %1 s").arg(timeout_.count() / 1000.0)};
    return answer.get();
}

}  // namespace kestrum::platform::wayland
