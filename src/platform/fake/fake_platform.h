#pragma once

#include "platform/platform.h"

#include <QHash>
#include <QImage>

#include <mutex>
#include <optional>
#include <vector>

namespace kestrum::platform::fake {

// An in-memory platform for tests: screens, content and pixels are whatever
// the test sets. Thread-safe like the real one.
//
// Capture: a display's pixels come from setDisplayImage (physical pixels; the
// source rectangle in points is scaled by the matching screen's factor, or by
// image width / display width when no screen matches); a window's from
// setWindowImage. The result is scaled to the output size. Without an image,
// a capture yields an image of the output size filled with fillColor().
class FakeScreenSource : public ScreenSource {
    Q_OBJECT
public:
    using ScreenSource::ScreenSource;
    ScreenList screens() const override;
    void set(ScreenList screens);

private:
    mutable std::mutex mutex_;
    ScreenList screens_;
};

class FakePlatform : public Platform, public ContentSource, public Capturer, public ScreenCaptureAccess {
public:
    struct CaptureCall {
        ContentFilter filter;
        CaptureConfiguration configuration;
    };

    FakePlatform() = default;

    // Replaces the screens and emits screensChanged.
    void setScreens(std::vector<Screen> screens, QPointF qtOrigin = {});
    void setDisplays(std::vector<ShareableDisplay> displays);
    // Displays matching the screens (number, size and frame in points).
    void setDisplaysFromScreens();
    void setWindows(std::vector<ShareableWindow> windows);
    // Makes content queries (and so captures) fail with this message; empty clears it.
    void setContentError(const QString& message);
    void setCaptureError(const QString& message);
    void setDisplayImage(uint32_t displayId, QImage image);
    void setWindowImage(uint32_t windowId, QImage image);
    void setAccess(bool preflight, bool afterRequest);
    static QColor fillColor() { return QColor(0x20, 0x40, 0x60); }

    std::vector<CaptureCall> captureCalls() const;
    int requestCount() const;

    // Platform
    ScreenSource& screens() override { return screenSource_; }
    ContentSource& content() override { return *this; }
    Capturer& capturer() override { return *this; }
    ScreenCaptureAccess& access() override { return *this; }

    // ContentSource
    Result<ShareableContent> shareableContent(const ContentOptions& options = {}) override;
    // Capturer
    Result<QImage> capture(const ContentFilter& filter, const CaptureConfiguration& configuration) override;
    // ScreenCaptureAccess
    bool preflight() override;
    bool request() override;

private:
    FakeScreenSource screenSource_;
    mutable std::mutex mutex_;
    std::vector<ShareableDisplay> displays_;
    std::vector<ShareableWindow> windows_;
    QString contentError_;
    QString captureError_;
    QHash<uint32_t, QImage> displayImages_;
    QHash<uint32_t, QImage> windowImages_;
    bool preflight_ = true;
    bool afterRequest_ = true;
    int requests_ = 0;
    std::vector<CaptureCall> captureCalls_;
};

}  // namespace kestrum::platform::fake
