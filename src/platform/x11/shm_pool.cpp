#include "platform/x11/shm_pool.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace kestrum::platform::x11 {

ShmSegment::~ShmSegment()
{
    // seg_ is set only after a successful attach, so a segment abandoned halfway is unmapped here
    // but not detached at the server.
    if (seg_ && !connection_->broken()) {
        xcb_shm_detach(connection_->get(), seg_);
        xcb_flush(connection_->get());
    }
    if (data_)
        shmdt(data_);
}

Result<std::unique_ptr<ShmSegment>> ShmSegment::create(std::shared_ptr<Connection> connection, size_t size)
{
    std::unique_ptr<ShmSegment> segment(new ShmSegment);
    segment->connection_ = std::move(connection);
    const int shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmid < 0)
        return Error{QStringLiteral("Cannot create shared memory of %1 bytes").arg(size)};
    void* data = shmat(shmid, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(shmid, IPC_RMID, nullptr);
        return Error{QStringLiteral("Cannot map shared memory")};
    }
    segment->data_ = static_cast<uchar*>(data);
    segment->size_ = size;
    xcb_connection_t* c = segment->connection_->get();
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    // The checked request waits for the server's answer, so the removal mark below cannot come
    // before the attach.
    Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, seg, shmid, 0)));
    // Once both sides are attached the segment may be marked for removal: it
    // then goes away with the last detach, even if this process dies.
    shmctl(shmid, IPC_RMID, nullptr);
    if (error || segment->connection_->broken())
        return Error{QStringLiteral("The X server cannot attach shared memory")};
    segment->seg_ = seg;
    return segment;
}

Result<std::shared_ptr<ShmSegment>> ShmPool::acquire(const std::shared_ptr<Connection>& connection, size_t size)
{
    std::unique_ptr<ShmSegment> segment;
    {
        std::lock_guard lock(mutex_);
        // Drop segments of a connection that has been replaced or broke.
        std::erase_if(free_, [&](const auto& s) { return &s->connection() != connection.get(); });
        auto fit = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            // Best fit, so that a small grab does not take the big segment.
            if ((*it)->size() >= size && (fit == free_.end() || (*it)->size() < (*fit)->size()))
                fit = it;
        }
        if (fit != free_.end()) {
            segment = std::move(*fit);
            free_.erase(fit);
        }
        ++uses_;
    }
    if (!segment) {
        auto created = ShmSegment::create(connection, size);
        if (!created)
            return created.error();
        segment = std::move(created.value());
    }
    std::weak_ptr<ShmPool> pool = weak_from_this();
    return std::shared_ptr<ShmSegment>(segment.release(), [pool](ShmSegment* s) {
        std::unique_ptr<ShmSegment> owned(s);
        if (auto p = pool.lock())
            p->release(std::move(owned));
    });
}

void ShmPool::release(std::unique_ptr<ShmSegment> segment)
{
    std::uint64_t use = 0;
    {
        std::lock_guard lock(mutex_);
        if (segment->connection().broken())
            return;
        free_.push_back(std::move(segment));
        if (free_.size() > kKeep)
            free_.erase(free_.begin());
        use = ++uses_;
    }
    // Images go away on whichever thread held them; the timer runs on the
    // application's.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    std::weak_ptr<ShmPool> pool = weak_from_this();
    QMetaObject::invokeMethod(
        app,
        [pool, use] {
            QTimer::singleShot(kIdle, QCoreApplication::instance(), [pool, use] {
                if (auto p = pool.lock())
                    p->dropSpares(use);
            });
        },
        Qt::QueuedConnection);
}

void ShmPool::dropSpares(std::uint64_t ifLastUse)
{
    std::vector<std::unique_ptr<ShmSegment>> dropped;
    {
        std::lock_guard lock(mutex_);
        if (uses_ != ifLastUse)
            return;
        dropped.swap(free_);
    }
    // Detached here, outside the lock: that is a request to the X server.
}

size_t ShmPool::spareCount() const
{
    std::lock_guard lock(mutex_);
    return free_.size();
}

}  // namespace kestrum::platform::x11
