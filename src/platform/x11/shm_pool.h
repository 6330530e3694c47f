#pragma once

#include "platform/x11/connection.h"

#include <xcb/shm.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kestrum::platform::x11 {

// A System V shared-memory segment that the X server has attached.
class ShmSegment {
public:
    ~ShmSegment();
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    // Creates and attaches a segment of at least size bytes; fails when the
    // server cannot attach it (for example over a remote connection).
    static Result<std::unique_ptr<ShmSegment>> create(std::shared_ptr<Connection> connection, size_t size);

    xcb_shm_seg_t id() const { return seg_; }
    uchar* data() const { return data_; }
    size_t size() const { return size_; }
    const Connection& connection() const { return *connection_; }

private:
    ShmSegment() = default;
    std::shared_ptr<Connection> connection_;
    xcb_shm_seg_t seg_ = 0;
    uchar* data_ = nullptr;
    size_t size_ = 0;
};

// Reuses segments between captures: creating and first touching an 8-33 MB
// segment costs about as much as the grab itself. A segment handed out comes
// back when the image that wraps it goes away.
class ShmPool : public std::enable_shared_from_this<ShmPool> {
public:
    // A segment of at least size bytes on this connection.
    Result<std::shared_ptr<ShmSegment>> acquire(const std::shared_ptr<Connection>& connection, size_t size);

private:
    void release(std::unique_ptr<ShmSegment> segment);

    static constexpr size_t kKeep = 2;
    std::mutex mutex_;
    std::vector<std::unique_ptr<ShmSegment>> free_;
};

}  // namespace kestrum::platform::x11
