#pragma once

#include <QByteArray>
#include <QImage>

namespace kestrum::platform {

// PNG encoding of captured images. Opaque images become 8-bit RGB, images with
// alpha 8-bit RGBA (straight alpha). Uses libdeflate where it was found at
// build time (several times faster than QImage::save at a smaller size), else
// QImage's own writer. Empty result for a null image.
struct PngOptions {
    // 1 (fastest) to 12 (smallest) with libdeflate; mapped onto zlib's 1-9 otherwise.
    int compressionLevel = 5;
    // Per-row filter choice by the smallest sum of absolute differences (as
    // libpng does); off: the Up filter for every row (faster, a little larger).
    bool adaptiveFilters = true;
};

QByteArray encodePng(const QImage& image, const PngOptions& options = {});

}  // namespace kestrum::platform
