#pragma once

#include "platform/result.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrum::platform {

// What to capture: a whole display, or one window alone (whole, even where
// other windows cover it).
struct ContentFilter {
    enum class Kind { Display, Window };
    Kind kind = Kind::Display;
    uint32_t id = 0;  // display number or window identifier

    static ContentFilter display(uint32_t displayId) { return {Kind::Display, displayId}; }
    static ContentFilter window(uint32_t windowId) { return {Kind::Window, windowId}; }
    bool operator==(const ContentFilter&) const = default;
};

// How to capture it.
struct CaptureConfiguration {
    // Output size in pixels; the captured pixels are scaled to it. The default
    // (invalid) QSize means the source's own pixel size; a size with a zero side
    // makes the capture fail.
    QSize outputSize;
    // Part of a display to capture, in points relative to the display's
    // top-left corner (y down). None: the whole display. Ignored for windows.
    std::optional<QRectF> sourceRect;
    // Draw the pointer into the image.
    bool showsCursor = true;

    bool operator==(const CaptureConfiguration&) const = default;
};

// One-shot capture. Thread-safe; blocks while it captures (call it off the
// GUI thread). The image is BGRA in memory: QImage::Format_RGB32 for opaque
// content, Format_ARGB32_Premultiplied where the window has an alpha channel.
// Fails (with a readable reason) when the target is gone, the output size is
// empty or the system refuses.
class Capturer {
public:
    virtual ~Capturer() = default;
    virtual Result<QImage> capture(const ContentFilter& filter, const CaptureConfiguration& configuration) = 0;

    // Several whole displays at once, in the order given; each one the image
    // capture() gives it, or why it failed. A capturer that reads every
    // display in one go (a desktop portal's whole-layout picture) does so.
    virtual std::vector<Result<QImage>> captureDisplays(const std::vector<uint32_t>& displayIds,
                                                        const CaptureConfiguration& configuration)
    {
        std::vector<Result<QImage>> images;
        images.reserve(displayIds.size());
        for (const uint32_t id : displayIds)
            images.push_back(capture(ContentFilter::display(id), configuration));
        return images;
    }

    // Whether a window's picture is its rectangle of the display as shown
    // (whatever lies above it included) rather than the window's own pixels:
    // where windows have no pixels of their own to read.
    virtual bool cutsWindowsFromDisplays() const { return false; }
};

}  // namespace kestrum::platform
