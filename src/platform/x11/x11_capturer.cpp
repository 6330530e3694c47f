/*
 * Turns a display, a window or a part of the root window into a QImage. capture() connects, lets
 * captureDisplay() or captureWindow() work out the rectangle, then draws the cursor and scales.
 * The pixels come through PixelGrabber::grab(), which tries a RENDER conversion into shared
 * memory, then a plain shared-memory read, then an image sent over the connection. Rectangles are
 * in the drawable's own pixels, and origin carries the root position of the picture's first pixel
 * from the capture step to the cursor step.
 */
#include "platform/x11/x11_capturer.h"

#include "platform/screens.h"
#include "platform/x11/x11_content.h"

#include <QPainter>

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/xfixes.h>

#include <cmath>

namespace kestrum::platform::x11 {

namespace {

// Only depth 32 has a real alpha channel, which X clients store premultiplied; at other depths the
// fourth byte is padding, so the picture must count as opaque.
QImage::Format formatFor(uint8_t depth)
{
    return depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// The pad byte of 24-bit pixels is whatever the server left there; QImage
// expects 0xff in RGB32.
void makeOpaque(QImage& image)
{
    if (image.format() != QImage::Format_RGB32)
        return;
    // Grabs are tightly packed, so this is one pass over the whole buffer.
    auto* p = reinterpret_cast<uint64_t*>(image.bits());
    // Two pixels are handled per 64-bit step, and an odd count leaves one for the 32-bit write:
    // with 3 pixels the loop runs once for pixels 0 and 1, and pixel 2 is set on its own.
    const size_t pixels = size_t(image.bytesPerLine() / 4) * size_t(image.height());
    for (size_t i = 0, n = pixels / 2; i < n; ++i)
        p[i] |= 0xff000000ff000000ull;
    if (pixels % 2)
        reinterpret_cast<uint32_t*>(p)[pixels - 1] |= 0xff000000u;
}

// Reads the error without a null test, so callers must have checked that there is one; a missing
// reply without an error is reported as a broken connection instead.
Error xError(const xcb_generic_error_t* error, const char* what)
{
    return Error{QStringLiteral("The X server refused %1 (error %2)").arg(QLatin1String(what)).arg(error->error_code)};
}

// Pixel bounds of a rectangle given in points relative to the screen's top-left corner.
QRect nativeRect(const Screen& screen, const QRectF& points)
{
    const double s = screen.scaleFactor;
    // Snap to whole pixels; the tolerance keeps 853.33 points × 1.5 at 1280.
    const auto lo = [](double v) { return static_cast<int>(std::floor(v + 1e-6)); };
    const auto hi = [](double v) { return static_cast<int>(std::ceil(v - 1e-6)); };
    const int left = lo(points.left() * s), top = lo(points.top() * s);
    // The edges round outwards so that partly covered pixels are included. At scale 1.5, x 10 with
    // width 33 gives 15 and 64.5, which becomes 65. That right edge is exclusive while QRect's
    // corner is inclusive, hence the minus 1: pixels 15 to 64, 50 wide.
    const int right = hi(points.right() * s), bottom = hi(points.bottom() * s);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).translated(screen.nativeGeometry.topLeft());
}

// Makes a round trip of its own, so the answer is as fresh as the call. A window destroyed
// meanwhile yields no reply and counts as not viewable, as does one with an unmapped ancestor.
bool isViewable(const Connection& x, xcb_window_t window)
{
    xcb_connection_t* c = x.get();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

// The pool has to be owned by a shared_ptr: its segments find their way back through
// weak_from_this(), which would be empty otherwise, and each segment would be destroyed after one
// use.
PixelGrabber::PixelGrabber() : pool_(std::make_shared<ShmPool>()) {}

Result<QImage> PixelGrabber::grab(const std::shared_ptr<Connection>& connection, xcb_drawable_t drawable,
                                  const QRect& rect, uint8_t depth)
{
    if (rect.isEmpty())
        return Error{QStringLiteral("Nothing to capture")};
    // The grabs below hand the server's bytes to QImage without reordering them, so any other
    // layout would come out with wrong colours.
    if (!connection->bgrxPixels())
        return Error{QStringLiteral("The X server's pixel format is not supported")};
    const QImage::Format format = formatFor(depth);
    // Tried first because the server itself writes the opaque alpha, which spares the makeOpaque()
    // pass. A depth without a RENDER format gives 0 here and takes the other paths.
    if (useShm_ && useRender_ && connection->hasShmPixmaps() && connection->hasRender()
        && connection->renderFormat(depth)) {
        auto image = grabRender(connection, drawable, rect, depth);
        // A refusal on a live connection falls through to the next method; on a broken one the
        // others could not succeed either.
        if (image || connection->broken())
            return image;
    }
    // Starts as an error so that the plain grab runs both when shared memory is unavailable and
    // when reading through it fails.
    Result<QImage> image = Error{};
    if (useShm_ && connection->hasShm()) {
        image = grabShm(connection, drawable, rect, format);
        if (!image && connection->broken())
            return connection->brokenError();
    }
    if (!image)
        image = grabPlain(*connection, drawable, rect, format);
    if (image && fixPadding_)
        makeOpaque(image.value());
    return image;
}

// Has the server draw the drawable into a pixmap that lives in a shared segment, then wraps that
// segment as the image, so no pixels travel over the connection.
Result<QImage> PixelGrabber::grabRender(const std::shared_ptr<Connection>& connection, xcb_drawable_t drawable,
                                        const QRect& rect, uint8_t depth)
{
    // Widened before multiplying, so that the product is not computed in int. A 3840x2160 grab
    // needs 33177600 bytes.
    const size_t bytes = size_t(rect.width()) * size_t(rect.height()) * 4;
    auto segment = pool_->acquire(connection, bytes);
    if (!segment)
        return segment.error();
    xcb_connection_t* c = connection->get();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_render_picture_t target = xcb_generate_id(c);
    const xcb_render_picture_t source = xcb_generate_id(c);
    // A picture made from a window is by default clipped by its children; without this a grab of
    // the root would miss the windows on it.
    const uint32_t includeChildren = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    // All requests are sent before any result is awaited. The server carries them out in order, so
    // the frees at the end cannot overtake the composite, and they run even when an earlier
    // request failed.
    const xcb_void_cookie_t cookies[] = {
        xcb_shm_create_pixmap_checked(c, pixmap, connection->root(), static_cast<uint16_t>(rect.width()),
                                      static_cast<uint16_t>(rect.height()), 32, segment.value()->id(), 0),
        xcb_render_create_picture_checked(c, target, pixmap, connection->renderFormat(32), 0, nullptr),
        xcb_render_create_picture_checked(c, source, drawable, connection->renderFormat(depth),
                                          XCB_RENDER_CP_SUBWINDOW_MODE, &includeChildren),
        // Src of x8r8g8b8 into a8r8g8b8 writes opaque alpha.
        xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, source, XCB_RENDER_PICTURE_NONE, target,
                                     static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()), 0, 0, 0, 0,
                                     static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height())),
        xcb_render_free_picture_checked(c, source),
        xcb_render_free_picture_checked(c, target),
        xcb_free_pixmap_checked(c, pixmap),
    };
    // The first check waits for the server to have carried out all of them.
    int failure = 0;
    // Each checked request has its result collected, even after a failure. Only the first code is
    // kept, since later ones may just follow from it: without the pixmap, creating the target
    // picture fails too.
    for (const xcb_void_cookie_t& cookie : cookies) {
        Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
        if (error && !failure)
            failure = error->error_code;
    }
    if (failure || connection->broken())
        return connection->broken() ? connection->brokenError()
                                    : Error{QStringLiteral("The X server refused the conversion (error %1)").arg(failure)};
    // QImage's cleanup hook takes a plain pointer, so the shared reference lives on the heap.
    // Deleting it with the last copy of the image data lets the pool have the segment back; until
    // then no other grab can overwrite these pixels.
    auto* keep = new std::shared_ptr<ShmSegment>(segment.value());
    return QImage(
        keep->get()->data(), rect.width(), rect.height(), rect.width() * 4, formatFor(depth),
        [](void* info) { delete static_cast<std::shared_ptr<ShmSegment>*>(info); }, keep);
}

// The server writes the pixels straight into the segment and replies afterwards, so the memory may
// be read once the reply is here.
Result<QImage> PixelGrabber::grabShm(const std::shared_ptr<Connection>& connection, xcb_drawable_t drawable,
                                     const QRect& rect, QImage::Format format)
{
    const size_t bytes = size_t(rect.width()) * size_t(rect.height()) * 4;
    auto segment = pool_->acquire(connection, bytes);
    if (!segment)
        return segment.error();
    xcb_connection_t* c = connection->get();
    xcb_generic_error_t* rawError = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, drawable, static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                          static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment.value()->id(), 0),
        &rawError));
    Reply<xcb_generic_error_t> error(rawError);
    // With neither a reply nor an error, the connection itself has gone.
    if (!reply)
        return error ? xError(error.get(), "the shared-memory image") : connection->brokenError();
    // The image keeps the segment; the segment goes back to the pool with it.
    auto* keep = new std::shared_ptr<ShmSegment>(segment.value());
    // A reused segment may be larger than asked for; the image covers just its first width x
    // height x 4 bytes.
    return QImage(
        keep->get()->data(), rect.width(), rect.height(), rect.width() * 4, format,
        [](void* info) { delete static_cast<std::shared_ptr<ShmSegment>*>(info); }, keep);
}

// The fallback that needs no extension: the pixels arrive inside the reply, and the image is laid
// over that memory instead of copying it.
Result<QImage> PixelGrabber::grabPlain(const Connection& connection, xcb_drawable_t drawable, const QRect& rect,
                                       QImage::Format format)
{
    xcb_connection_t* c = connection.get();
    xcb_generic_error_t* rawError = nullptr;
    // Kept as a raw pointer because the image takes it over and frees it; an early return after
    // this must free it by hand.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(rect.x()),
                      static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                      static_cast<uint16_t>(rect.height()), ~0u),
        &rawError);
    Reply<xcb_generic_error_t> error(rawError);
    if (!reply)
        return error ? xError(error.get(), "the image") : connection.brokenError();
    // A drawable with fewer bytes per pixel sends less data, and the image would then read past
    // the end of the reply. A 100x50 grab needs 20000 bytes.
    if (xcb_get_image_data_length(reply) < rect.width() * rect.height() * 4) {
        std::free(reply);
        return Error{QStringLiteral("The X server sent an image of unexpected size")};
    }
    return QImage(
        xcb_get_image_data(reply), rect.width(), rect.height(), rect.width() * 4, format,
        [](void* info) { std::free(info); }, reply);
}

// origin is the root position of the image's top-left pixel. The cursor is an extra: if it cannot
// be fetched, the image stays as it is and no error is raised.
void drawCursor(const Connection& connection, QImage& image, QPoint origin)
{
    if (!connection.hasXFixes())
        return;
    xcb_connection_t* c = connection.get();
    Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return;
    // The server reports where the hotspot is, not the corner. Position (500, 300) with hotspot
    // (4, 2) and origin (480, 290) puts the sprite at (16, 8).
    const QPoint topLeft = QPoint(cursor->x - cursor->xhot, cursor->y - cursor->yhot) - origin;
    const QRect where(topLeft, QSize(cursor->width, cursor->height));
    if (!where.intersects(image.rect()))
        return;
    // XFixes sends premultiplied ARGB, one 32-bit value per pixel.
    const QImage sprite(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
                        cursor->width, cursor->height, cursor->width * 4, QImage::Format_ARGB32_Premultiplied);
    // The sprite borrows the reply's memory, so cursor must stay alive until the drawing is done.
    QPainter painter(&image);
    painter.drawImage(topLeft, sprite);
}

X11Capturer::X11Capturer(ConnectionHolder& connection, const ScreenSource& screens)
    : connection_(connection), screens_(screens)
{
}

Result<QImage> X11Capturer::capture(const ContentFilter& filter, const CaptureConfiguration& configuration)
{
    // A size counts as valid from 0 upwards, so this rejects 0x100, while a default-constructed
    // size of -1x-1 passes and means that the picture keeps its native size.
    if (configuration.outputSize.isValid() && configuration.outputSize.isEmpty())
        return Error{QStringLiteral("Invalid output size %1x%2")
                         .arg(configuration.outputSize.width())
                         .arg(configuration.outputSize.height())};
    auto opened = connection_.get();
    if (!opened)
        return opened.error();
    const std::shared_ptr<Connection>& x = opened.value();

    QPoint origin;
    Result<QImage> image = filter.kind == ContentFilter::Kind::Display
                               ? captureDisplay(x, filter.id, configuration.sourceRect, origin)
                               : captureWindow(x, filter.id, origin);
    if (!image)
        return image;
    // Must come before scaling: cursor position and origin are in native pixels, and the cursor
    // then shrinks or grows with the picture.
    if (configuration.showsCursor)
        drawCursor(*x, image.value(), origin);
    if (configuration.outputSize.isValid() && image->size() != configuration.outputSize)
        return image->scaled(configuration.outputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Computes the same rectangle as captureDisplay(), in root-window pixels. Only an unknown display
// gives nullopt; a source rectangle off the screen gives an empty rectangle, which the caller has
// to check.
std::optional<QRect> X11Capturer::displayArea(uint32_t displayId, const std::optional<QRectF>& sourceRect) const
{
    const ScreenList screens = screens_.screens();
    const Screen* screen = screens.byDisplayId(displayId);
    if (!screen)
        return std::nullopt;
    return sourceRect ? nativeRect(*screen, *sourceRect) & screen->nativeGeometry : screen->nativeGeometry;
}

// part is in root-window pixels and is used as given, with no clipping to a screen and no scaling.
Result<QImage> X11Capturer::captureRootPart(const QRect& part, bool showsCursor)
{
    auto opened = connection_.get();
    if (!opened)
        return opened.error();
    const std::shared_ptr<Connection>& x = opened.value();
    Result<QImage> image = grabber_.grab(x, x->root(), part, x->screen().root_depth);
    if (image && showsCursor)
        drawCursor(*x, image.value(), part.topLeft());
    return image;
}

Result<QImage> X11Capturer::captureDisplay(const std::shared_ptr<Connection>& x, uint32_t displayId,
                                           const std::optional<QRectF>& sourceRect, QPoint& origin)
{
    const ScreenList screens = screens_.screens();
    const Screen* screen = screens.byDisplayId(displayId);
    if (!screen)
        return Error{QStringLiteral("Display %1 not found").arg(displayId)};
    QRect rect = screen->nativeGeometry;
    // Clipping can make the picture smaller than asked. On a screen 1920 wide at scale 1, a source
    // from x 1800 with width 300 keeps 120 columns.
    if (sourceRect)
        rect = nativeRect(*screen, *sourceRect) & screen->nativeGeometry;
    if (rect.isEmpty())
        return Error{QStringLiteral("The source rectangle lies outside display %1").arg(displayId)};
    origin = rect.topLeft();
    return grabber_.grab(x, x->root(), rect, x->screen().root_depth);
}

Result<QImage> X11Capturer::captureWindow(const std::shared_ptr<Connection>& x, uint32_t windowId, QPoint& origin)
{
    xcb_connection_t* c = x->get();
    // The three questions go out together and cost one round trip instead of three.
    const auto attributesCookie = xcb_get_window_attributes(c, windowId);
    const auto geometryCookie = xcb_get_geometry(c, windowId);
    const auto positionCookie = xcb_translate_coordinates(c, windowId, x->root(), 0, 0);
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, positionCookie, nullptr));
    // One missing reply is enough to give up, as the window may vanish between the requests.
    if (!attributes || !geometry || !position)
        return x->broken() ? x->brokenError() : Error{QStringLiteral("Window %1 not found").arg(windowId)};
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return Error{QStringLiteral("Window %1 is not on screen").arg(windowId)};
    // Translating the window's own (0, 0) gives its inner corner, so the border is in neither the
    // position nor the size.
    const QRect native(position->dst_x, position->dst_y, geometry->width, geometry->height);
    origin = native.topLeft();

    if (x->hasComposite()) {
        // The top-level window is redirected, so its pixmap holds all of it,
        // covered parts included; the client lies inside it.
        const xcb_window_t top = topLevelAncestor(*x, windowId);
        Reply<xcb_get_geometry_reply_t> topGeometry(
            top ? xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr) : nullptr);
        Reply<xcb_translate_coordinates_reply_t> offset(
            top ? xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windowId, top, 0, 0), nullptr)
                : nullptr);
        // If the ancestor is unknown or vanished, or a request below is refused, control falls
        // through to reading the screen.
        if (topGeometry && offset) {
            // A name stands for the pixmap the window has at that moment and a resize replaces it,
            // so a new one is taken for each capture.
            const xcb_pixmap_t pixmap = xcb_generate_id(c);
            Reply<xcb_generic_error_t> error(
                xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, top, pixmap)));
            if (!error) {
                // The pixmap starts at the outer corner, border included.
                const QRect inPixmap(QPoint(offset->dst_x + topGeometry->border_width,
                                            offset->dst_y + topGeometry->border_width),
                                     native.size());
                // The depth is the top-level window's, since the pixmap is its, not the client's.
                // With a border of 2 and the client at (5, 30) inside, the grab starts at (7, 32).
                auto image = grabber_.grab(x, pixmap, inPixmap, topGeometry->depth);
                // Gives up only this name for the pixmap, and must happen whether or not the grab
                // succeeded.
                xcb_free_pixmap(c, pixmap);
                xcb_flush(c);
                // A window unmapped while its frame was read leaves the frame's
                // empty inside in the picture, as closing does.
                if (image && !isViewable(*x, windowId))
                    return Error{QStringLiteral("Window %1 is not on screen").arg(windowId)};
                if (image)
                    return image;
            }
        }
    }

    // Without redirection only what the screen shows can be read.
    const QRect rootRect(0, 0, x->screen().width_in_pixels, x->screen().height_in_pixels);
    // The root has no pixels beyond its edges, so the off-screen part is cut away: a window 800
    // wide at x -100 leaves 700 columns. Windows lying above it show up in this picture.
    const QRect visible = native & rootRect;
    if (visible.isEmpty())
        return Error{QStringLiteral("Window %1 is not on screen").arg(windowId)};
    auto part = grabber_.grab(x, x->root(), visible, x->screen().root_depth);
    // A window closing while the screen was read leaves whatever lay under
    // it in the picture: only a window still shown afterwards vouches for it.
    if (part && !isViewable(*x, windowId))
        return Error{QStringLiteral("Window %1 is not on screen").arg(windowId)};
    // A failed grab is passed on here too; a window entirely on screen needs no padding.
    if (!part || visible == native)
        return part;
    // Keeps the window's full size, with black where it was off screen, so that origin still
    // matches the first pixel. In the example above the visible part is drawn at x 100.
    QImage whole(native.size(), QImage::Format_RGB32);
    whole.fill(Qt::black);
    QPainter painter(&whole);
    painter.drawImage(visible.topLeft() - native.topLeft(), part.value());
    // The painter must let go of the image before it is returned.
    painter.end();
    return whole;
}

}  // namespace kestrum::platform::x11
