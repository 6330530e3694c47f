#pragma once

#include <QImage>
#include <QRect>

#include <atomic>
#include <chrono>
#include <thread>

#include <xcb/xcb.h>

namespace kestrum::test {

// A top-level X window that shows a counter as a row of black and white blocks
// (bit i of the counter in block i, lowest first) and advances it ten times a
// second by the monotonic clock, painted from a thread of its own over its own
// connection. A marker block right of the bits turns red from a given moment.
class CounterWindow {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBits = 12;
    static constexpr int kBlock = 24;  // block side, window pixels
    static constexpr int kMargin = 16;  // from the window's top-left corner to the first block
    static constexpr int kTicksPerSecond = 10;

    explicit CounterWindow(QRect geometry);
    ~CounterWindow();

    xcb_window_t id() const { return window_; }
    bool show();
    // Where the window is now, in root pixels.
    QRect rootGeometry() const;
    // The marker shows from this time on.
    void setMarkerAt(Clock::time_point at) { markerAt_ = at.time_since_epoch().count(); }
    // When the marker was on screen for sure (the server had drawn it); a
    // loaded machine leaves the painter late. Waits until then.
    Clock::time_point markerShownAt() const;
    // The counter's value (in ticks, with fraction) at a moment.
    double ticksAt(Clock::time_point at) const
    {
        return std::chrono::duration<double>(at - start_).count() * kTicksPerSecond;
    }
    void destroy();

    // The counter and marker read back from a picture whose (0, 0) is the
    // window's top-left pixel: -1 when a block is neither black nor white.
    static int readCounter(const QImage& image, QPoint windowOrigin = {});
    static bool readMarker(const QImage& image, QPoint windowOrigin = {});

private:
    void paintLoop();
    // Whether a window manager runs and has framed this window.
    bool windowManagerRuns() const;
    bool framed() const;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_gcontext_t black_ = 0, white_ = 0, red_ = 0, grey_ = 0;
    Clock::time_point start_;
    std::atomic<Clock::rep> markerAt_{Clock::time_point::max().time_since_epoch().count()};
    std::atomic<bool> stop_{false};
    std::atomic<bool> painted_{false};
    std::atomic<Clock::rep> markerShownAt_{0};
    std::thread painter_;
};

}  // namespace kestrum::test
