#pragma once

#include "platform/result.h"
#include "platform/wayland/pixel_formats.h"

#include <memory>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace kestrum::platform::wayland {

// A wl_buffer over memory shared with the compositor (an anonymous memfd,
// mapped here). Made for one layout and kept while the compositor asks for
// the same one: creating and first touching 8 MB costs about as much as a
// copy. Used on the connection's queue thread only, like every Wayland object.
class ShmBuffer {
public:
    static Result<std::unique_ptr<ShmBuffer>> create(wl_shm* shm, const ShmLayout& layout);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    const ShmLayout& layout() const { return layout_; }
    wl_buffer* buffer() const { return buffer_; }
    const uchar* data() const { return static_cast<const uchar*>(data_); }
    size_t size() const { return size_; }

private:
    ShmBuffer() = default;
    ShmLayout layout_;
    int fd_ = -1;
    void* data_ = nullptr;
    size_t size_ = 0;
    wl_shm_pool* pool_ = nullptr;
    wl_buffer* buffer_ = nullptr;
};

}  // namespace kestrum::platform::wayland
