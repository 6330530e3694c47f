#pragma once

#include "platform/x11/connection.h"

#include <xcb/shm.h>

#include <chrono>
#include <cstdint>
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

// Reuses segments between captures that follow each other (the pictures
// behind the selection overlays, a run of grabs): creating and first touching
// an 8-33 MB segment costs about as much as the grab itself. A segment handed
// out comes back when the image that wraps it goes away. Spare segments are
// let go once none has been handed out or back for kIdle, so that an idle
// application holds no capture's pixels; that takes the application's event
// loop (without one they stay until the pool goes).
class ShmPool : public std::enable_shared_from_this<ShmPool> {
public:
    static constexpr std::chrono::milliseconds kIdle{5000};

    // A segment of at least size bytes on this connection.
    Result<std::shared_ptr<ShmSegment>> acquire(const std::shared_ptr<Connection>& connection, size_t size);

    size_t spareCount() const;

private:
    void release(std::unique_ptr<ShmSegment> segment);
    // Drops the spare segments unless the pool has been used since the given use.
    void dropSpares(std::uint64_t ifLastUse);

    static constexpr size_t kKeep = 2;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ShmSegment>> free_;
    std::uint64_t uses_ = 0;
};

}  // namespace kestrum::platform::x11
