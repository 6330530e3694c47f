#pragma once

// The recording benchmark's content: painted into an override-redirect
// window over a monitor, in a thread of its own with its own X connection.
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrum::bench {

enum class Content { MovingBox, ScrollingText, Noise, Desktop };
const char* name(Content c);

class ContentPainter {
public:
    using Clock = std::chrono::steady_clock;

    ContentPainter(Content content, QRect rect);
    ~ContentPainter();
    ContentPainter(const ContentPainter&) = delete;
    ContentPainter& operator=(const ContentPainter&) = delete;

    // Returns once the server has shown a few frames of the content (false
    // after 30 s without).
    bool waitUntilPainting() const;

    // From `from` on nothing changes, so that the end of a recording holds a
    // picture the files can be compared with; resume() moves on again.
    void holdStill(Clock::time_point from);
    void resume();
    // What the server showed while held (null before the hold began).
    QImage stillPicture() const;

private:
    xcb_pixmap_t upload(const QImage& image);
    void putImage(const QImage& image, QRect area);
    void run();
    void paintMoving(int frame);
    void paintDesktop(Clock::time_point now);
    QImage grabWindow();

    Content content_;
    QRect rect_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t depth_ = 24;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0, background_ = 0;
    std::vector<xcb_pixmap_t> pixmaps_;

    // The desktop: the page as the painter last drew it, where the caret is.
    QImage page_;
    QPoint caret_;
    bool caretShown_ = false;
    int typed_ = 0;
    Clock::time_point nextBlink_, nextKey_, nextPointer_;

    std::atomic<Clock::rep> holdFrom_;
    std::atomic<bool> stop_{false};
    std::atomic<int> painted_{0};
    mutable std::mutex stillMutex_;
    QImage still_;
    std::thread thread_;
};

}  // namespace kestrum::bench
