/*
 * Makes a memfd, maps it here and hands the same pages to the compositor as a wl_buffer, so that
 * the pixels it writes can be read without a further transfer. create() fills a half-built object
 * step by step; when a step fails, the early return destroys it and the destructor releases just
 * what was already made.
 */
#include "platform/wayland/shm_buffer.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrum::platform::wayland {

Result<std::unique_ptr<ShmBuffer>> ShmBuffer::create(wl_shm* shm, const ShmLayout& layout)
{
    if (!shm)
        return Error{QStringLiteral("The compositor offers no shared memory (wl_shm)")};
    // Four bytes a pixel is the least a row may hold: at 1920 pixels a stride below 7680 is
    // refused.
    if (layout.width <= 0 || layout.height <= 0 || layout.stride < layout.width * 4)
        return Error{QStringLiteral("The compositor asked for an invalid buffer of %1x%2 pixels, %3 bytes a row")
                         .arg(layout.width)
                         .arg(layout.height)
                         .arg(layout.stride)};
    std::unique_ptr<ShmBuffer> made(new ShmBuffer);
    made->layout_ = layout;
    made->size_ = layout.byteSize();
    // Reads errno when called, so nothing that may change it can come between the failed call and
    // this.
    const auto systemError = [](const char* what) {
        return Error{QStringLiteral("Cannot %1 for a screen copy: %2")
                         .arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)))};
    };
    made->fd_ = memfd_create("kestrum-screencopy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (made->fd_ < 0)
        return systemError("create shared memory");
    if (ftruncate(made->fd_, off_t(made->size_)) < 0)
        return systemError("size shared memory");
    // The compositor must not shrink it under our mapping.
    fcntl(made->fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    made->data_ = mmap(nullptr, made->size_, PROT_READ | PROT_WRITE, MAP_SHARED, made->fd_, 0);
    if (made->data_ == MAP_FAILED) {
        // mmap fails with MAP_FAILED, not null; without the reset the destructor would try to
        // unmap that address.
        made->data_ = nullptr;
        return systemError("map shared memory");
    }
    made->pool_ = wl_shm_create_pool(shm, made->fd_, int32_t(made->size_));
    made->buffer_ = wl_shm_pool_create_buffer(made->pool_, 0, layout.width, layout.height, layout.stride,
                                              layout.format);
    return made;
}

ShmBuffer::~ShmBuffer()
{
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (pool_)
        wl_shm_pool_destroy(pool_);
    if (data_)
        munmap(data_, size_);
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace kestrum::platform::wayland
