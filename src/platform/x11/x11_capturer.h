#pragma once

#include "platform/capture.h"
#include "platform/x11/connection.h"
#include "platform/x11/shm_pool.h"

#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>

namespace kestrum::platform {
class ScreenSource;
}

namespace kestrum::platform::x11 {

// Grabs pixels of a drawable (the root window or a window's pixmap) into a
// BGRA image. Pixels of depth 24 come out as Format_RGB32 with the fourth byte
// set to 0xff; depth 32 as Format_ARGB32_Premultiplied. Fastest first: the
// server converts into a pixmap in shared memory (RENDER), so the pad byte
// arrives set; a shared-memory GetImage; a plain GetImage. The last two fix
// the pad byte in one more pass over the pixels.
class PixelGrabber {
public:
    PixelGrabber();
    Result<QImage> grab(const std::shared_ptr<Connection>& connection, xcb_drawable_t drawable, const QRect& rect,
                        uint8_t depth);
    // For comparisons: force the plain GetImage path; leave the pad byte of
    // 24-bit pixels as the server sent it (the image is then not valid RGB32).
    void setUseShm(bool use) { useShm_ = use; }
    void setUseRender(bool use) { useRender_ = use; }
    void setFixPadding(bool fix) { fixPadding_ = fix; }

private:
    Result<QImage> grabRender(const std::shared_ptr<Connection>& connection, xcb_drawable_t drawable,
                              const QRect& rect, uint8_t depth);
    Result<QImage> grabShm(const std::shared_ptr<Connection>& connection, xcb_drawable_t drawable, const QRect& rect,
                           QImage::Format format);
    Result<QImage> grabPlain(const Connection& connection, xcb_drawable_t drawable, const QRect& rect,
                             QImage::Format format);

    std::shared_ptr<ShmPool> pool_;
    bool useShm_ = true;
    bool useRender_ = true;
    bool fixPadding_ = true;
};

// Draws the pointer (XFixes) into image, whose top-left corner shows the
// root-window pixel origin. Does nothing when the pointer lies elsewhere.
void drawCursor(const Connection& connection, QImage& image, QPoint origin);

// One-shot capture of a display, a rectangle of it, or one window.
class X11Capturer : public Capturer {
public:
    X11Capturer(ConnectionHolder& connection, const ScreenSource& screens);
    Result<QImage> capture(const ContentFilter& filter, const CaptureConfiguration& configuration) override;
    // The root pixels a display capture reads, or none when the display is unknown.
    std::optional<QRect> displayArea(uint32_t displayId, const std::optional<QRectF>& sourceRect) const;
    // Root pixels `part` as a display capture shows them (the pointer drawn
    // in where asked): what a recording reads again where drawing happened.
    Result<QImage> captureRootPart(const QRect& part, bool showsCursor);

private:
    Result<QImage> captureDisplay(const std::shared_ptr<Connection>& x, uint32_t displayId,
                                  const std::optional<QRectF>& sourceRect, QPoint& origin);
    Result<QImage> captureWindow(const std::shared_ptr<Connection>& x, uint32_t windowId, QPoint& origin);

    ConnectionHolder& connection_;
    const ScreenSource& screens_;
    PixelGrabber grabber_;
};

}  // namespace kestrum::platform::x11
