#pragma once

#include "platform/result.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace kestrum::platform::wayland {

// wl_shm pixel formats: 0 and 1 are wl_shm's own codes, the rest DRM fourcc
// codes. Names give the bits of one little-endian 32-bit pixel, highest first.
namespace shm_format {
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t ARGB8888 = 0;
constexpr uint32_t XRGB8888 = 1;
constexpr uint32_t XBGR8888 = fourcc('X', 'B', '2', '4');
constexpr uint32_t ABGR8888 = fourcc('A', 'B', '2', '4');
constexpr uint32_t XRGB2101010 = fourcc('X', 'R', '3', '0');
constexpr uint32_t ARGB2101010 = fourcc('A', 'R', '3', '0');
constexpr uint32_t XBGR2101010 = fourcc('X', 'B', '3', '0');
constexpr uint32_t ABGR2101010 = fourcc('A', 'B', '3', '0');
}  // namespace shm_format

// "XRGB8888", or the fourcc's four letters, or the number in hex.
QString shmFormatName(uint32_t format);
bool canReadShmFormat(uint32_t format);

// The shape of a shared-memory buffer as the compositor asks for it.
struct ShmLayout {
    uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row

    size_t byteSize() const { return size_t(stride) * size_t(height); }
    bool operator==(const ShmLayout&) const = default;
};

// The picture in a mapped buffer as the output shows it: Format_RGB32 for
// formats without alpha (the pad byte set to 0xff), else
// Format_ARGB32_Premultiplied. Rows are read bottom-up when yInvert is set;
// then the output's transform (wl_output's, 0-7) is undone, so a turned
// output comes out upright. Fails for a format it cannot read, naming it, and
// for a buffer too small for its layout.
Result<QImage> imageFromShm(const uchar* data, size_t size, const ShmLayout& layout, bool yInvert, int transform);

// The upright picture of an output whose buffer was composed for wl_output
// transform `transform`: the compositor turned (counter-clockwise) and
// flipped the picture into the buffer; this turns and flips it back. Exact,
// pixel for pixel.
QImage undoOutputTransform(const QImage& buffer, int transform);

}  // namespace kestrum::platform::wayland
