/*
 * Keeps the state a test sets and answers content queries, captures and permission checks from it.
 * The screens sit in their own source behind its own mutex; the rest is guarded by the platform's
 * mutex. Setters replace state under the lock, and getters return copies, so callers never hold
 * references into guarded data. A capture combines both: it looks up the display or window in the
 * configured lists, picks a scale from the screens, then crops, resizes and normalizes the pixels.
 * The mutexes are not recursive, so a method must not call another locking method of the same
 * object while it holds the lock.
 */
#include "platform/fake/fake_platform.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrum::platform::fake {

ScreenList FakeScreenSource::screens() const
{
    std::lock_guard lock(mutex_);
    return screens_;
}

void FakeScreenSource::set(ScreenList screens)
{
    {
        std::lock_guard lock(mutex_);
        screens_ = std::move(screens);
    }
    // Emitted after the lock is released, because a directly connected slot that calls screens()
    // would otherwise deadlock on the same mutex.
    emit screensChanged();
}

void FakePlatform::setScreens(std::vector<Screen> screens, QPointF qtOrigin)
{
    screenSource_.set(ScreenList(std::move(screens), qtOrigin));
}

void FakePlatform::setDisplays(std::vector<ShareableDisplay> displays)
{
    std::lock_guard lock(mutex_);
    displays_ = std::move(displays);
}

void FakePlatform::setDisplaysFromScreens()
{
    std::vector<ShareableDisplay> displays;
    // Works on a copy of the screens and takes no lock of its own, since setDisplays() locks
    // mutex_ itself. The later setScreens() calls do not update the displays; this has to be
    // called again.
    for (const Screen& s : screenSource_.screens()) {
        displays.push_back({s.displayId, static_cast<int>(s.topLeftFrame.width()),
                            static_cast<int>(s.topLeftFrame.height()), s.topLeftFrame});
    }
    setDisplays(std::move(displays));
}

void FakePlatform::setWindows(std::vector<ShareableWindow> windows)
{
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
}

void FakePlatform::setContentError(const QString& message)
{
    std::lock_guard lock(mutex_);
    contentError_ = message;
}

void FakePlatform::setCaptureError(const QString& message)
{
    std::lock_guard lock(mutex_);
    captureError_ = message;
}

void FakePlatform::setDisplayImage(uint32_t displayId, QImage image)
{
    std::lock_guard lock(mutex_);
    // Replaces an earlier image for the same id. The image alone does not make a display
    // capturable: the id must also be in displays_.
    displayImages_.insert(displayId, std::move(image));
}

void FakePlatform::setWindowImage(uint32_t windowId, QImage image)
{
    std::lock_guard lock(mutex_);
    windowImages_.insert(windowId, std::move(image));
}

void FakePlatform::setAccess(bool preflight, bool afterRequest)
{
    std::lock_guard lock(mutex_);
    preflight_ = preflight;
    afterRequest_ = afterRequest;
}

std::vector<FakePlatform::CaptureCall> FakePlatform::captureCalls() const
{
    std::lock_guard lock(mutex_);
    return captureCalls_;
}

int FakePlatform::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

Result<ShareableContent> FakePlatform::shareableContent(const ContentOptions& options)
{
    std::lock_guard lock(mutex_);
    // A set error wins over any configured content.
    if (!contentError_.isEmpty())
        return Error{contentError_};
    ShareableContent content;
    content.displays = displays_;
    for (const ShareableWindow& w : windows_) {
        if (options.onScreenWindowsOnly && !w.onScreen)
            continue;
        if (options.excludeDesktopWindows && w.type == WindowType::Desktop)
            continue;
        content.windows.push_back(w);
    }
    return content;
}

Result<QImage> FakePlatform::capture(const ContentFilter& filter, const CaptureConfiguration& configuration)
{
    // Copied before mutex_ is taken, so the two mutexes are never held together here.
    const ScreenList screens = screenSource_.screens();
    std::lock_guard lock(mutex_);
    // Recorded before any check, so failed captures show up in captureCalls() too.
    captureCalls_.push_back({filter, configuration});
    if (!captureError_.isEmpty())
        return Error{captureError_};
    // An invalid size such as the default QSize of -1x-1 means "keep the native size"; a valid one
    // with a zero side, such as 0x100, is an error.
    if (configuration.outputSize.isValid() && configuration.outputSize.isEmpty())
        return Error{QStringLiteral("Invalid output size %1x%2")
                         .arg(configuration.outputSize.width())
                         .arg(configuration.outputSize.height())};

    QImage source;
    if (filter.kind == ContentFilter::Kind::Window) {
        const auto it = std::find_if(windows_.begin(), windows_.end(),
                                     [&](const ShareableWindow& w) { return w.windowId == filter.id; });
        if (it == windows_.end())
            return Error{QStringLiteral("Window %1 not found").arg(filter.id)};
        source = windowImages_.value(filter.id);
        if (source.isNull()) {
            const Screen* s = screens.containingTopLeft(it->frame.topLeft());
            const double scale = s ? s->scaleFactor : 1.0;
            source = QImage((it->frame.size() * scale).toSize(), QImage::Format_RGB32);
            source.fill(fillColor());
        }
    } else {
        const auto it = std::find_if(displays_.begin(), displays_.end(),
                                     [&](const ShareableDisplay& d) { return d.displayId == filter.id; });
        if (it == displays_.end())
            return Error{QStringLiteral("Display %1 not found").arg(filter.id)};
        const Screen* screen = screens.byDisplayId(filter.id);
        source = displayImages_.value(filter.id);
        // Without a matching screen, an image 3840 wide for a display 1920 wide gives a scale of
        // 2. The width check keeps the division from a zero divisor.
        const double scale = screen                                 ? screen->scaleFactor
                             : !source.isNull() && it->width > 0 ? double(source.width()) / it->width
                                                                 : 1.0;
        if (source.isNull()) {
            source = QImage(QSize(std::lround(it->width * scale), std::lround(it->height * scale)),
                            QImage::Format_RGB32);
            source.fill(fillColor());
        }
        if (configuration.sourceRect) {
            const QRectF& r = *configuration.sourceRect;
            // Points to pixels: at scale 2, x 10 and width 100 become 20 and 200. Only display
            // captures are cropped; a window capture ignores sourceRect.
            const QRect pixels(std::lround(r.x() * scale), std::lround(r.y() * scale),
                               std::lround(r.width() * scale), std::lround(r.height() * scale));
            source = source.copy(pixels);
        }
    }
    if (configuration.outputSize.isValid() && source.size() != configuration.outputSize)
        source = source.scaled(configuration.outputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Callers see just two pixel formats, whatever format the test's image had.
    return source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

bool FakePlatform::preflight()
{
    std::lock_guard lock(mutex_);
    return preflight_;
}

bool FakePlatform::request()
{
    std::lock_guard lock(mutex_);
    ++requests_;
    // The request's outcome sticks: later preflight() calls return it until setAccess() changes
    // it.
    preflight_ = afterRequest_;
    return preflight_;
}

}  // namespace kestrum::platform::fake
