#pragma once

#include <QByteArray>
#include <QImage>

namespace kestrum::platform {

// PNG encoding of captured images. Opaque images become 8-bit RGB, images with
// alpha 8-bit RGBA (straight alpha). Empty result for a null image.
//
// Where libdeflate was found at build time, horizontal bands of rows are
// filtered and compressed on several cores at once and joined into one zlib
// stream (several times faster than QImage::save at a smaller size); without
// it QImage's own writer is used.
struct PngOptions {
    // Bands compressed at the same time; 0: one per core. Small images get fewer.
    int bands = 0;
    // One stream for the whole image on the calling thread instead of bands.
    bool wholeImage = false;
    // 1 (fastest) to 12 (smallest) with libdeflate; mapped onto zlib's 1-9 for QImage.
    int compressionLevel = 5;
    // Per-row filter choice by the smallest sum of absolute differences (as
    // libpng does); off: the Up filter for every row (faster, a little larger).
    bool adaptiveFilters = true;
};

QByteArray encodePng(const QImage& image, const PngOptions& options = {});

}  // namespace kestrum::platform
