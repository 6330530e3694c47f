/*
 * Connects a selection to the platform layer: it lists the screens, queries the shareable content,
 * captures the backdrop and tells whether translucency is available. The two slow jobs run on a
 * worker thread and are awaited as coroutines, so the caller's event loop keeps running meanwhile.
 * The screens go into the capture as a list, so the pictures carry the same descriptions the
 * caller holds.
 */
#include "host/interactive/selection_environment.h"

#include "host/interactive/screen_backdrop.h"
#include "host/interactive/selection_log.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace kestrum::host {

SelectionEnvironment::SelectionEnvironment(std::shared_ptr<platform::Platform> platform, std::optional<bool> compositing)
    : platform_(std::move(platform)), compositing_(compositing)
{
}

SelectionScreen SelectionEnvironment::toSelectionScreen(const platform::Screen& screen,
                                                        const platform::ScreenList& list)
{
    SelectionScreen s;
    s.displayNumber = screen.displayId;
    s.name = screen.name;
    s.frame = screen.frame;
    s.topLeftFrame = screen.topLeftFrame;
    s.scaleFactor = screen.scaleFactor;
    s.nativeGeometry = screen.nativeGeometry;
    s.primary = screen.primary;
    s.qtOrigin = list.qtOrigin();
    // QScreen objects exist only with a GUI application. They are matched by name, and without a
    // match qscreen keeps its default.
    if (qGuiApp) {
        for (QScreen* q : QGuiApplication::screens()) {
            if (q->name() == screen.name) {
                s.qscreen = q;
                break;
            }
        }
    }
    return s;
}

SelectionScreens SelectionEnvironment::screens() const
{
    SelectionScreens result;
    // The whole list is kept because each converted screen also takes its Qt origin from it.
    const platform::ScreenList list = platform_->screens().screens();
    for (const platform::Screen& screen : list)
        result.append(toSelectionScreen(screen, list));
    return result;
}

QCoro::Task<platform::Result<platform::ShareableContent>> SelectionEnvironment::queryContent() const
{
    // The worker captures this copy instead of the environment, so the platform stays alive even
    // if the environment is destroyed during the query.
    auto platform = platform_;
    auto future = QtConcurrent::run([platform] {
        platform::ContentOptions options;
        options.excludeDesktopWindows = false;
        options.onScreenWindowsOnly = true;
        return platform->content().shareableContent(options);
    });
    co_return co_await future;
}

QCoro::Task<std::shared_ptr<ScreenBackdrop>> SelectionEnvironment::captureBackdrop(SelectionScreens screens) const
{
    auto platform = platform_;
    auto future = QtConcurrent::run([platform, screens] {
        auto backdrop = std::make_shared<ScreenBackdrop>();
        platform::CaptureConfiguration configuration;
        // Otherwise the pointer would be baked into the picture, and so into screenshots cut from
        // it.
        configuration.showsCursor = false;
        SelectionScreens shown;
        std::vector<uint32_t> ids;
        for (const SelectionScreen& s : screens) {
            // Only numbered displays can be requested. Keeping shown and ids in step lets one
            // index serve both: if the second of three screens has no number, images[1] belongs to
            // the third screen, which is shown[1].
            if (s.displayNumber) {
                shown.append(s);
                ids.push_back(*s.displayNumber);
            }
        }
        // All at once: where the system reads every display in one go, the
        // overlays wait for one reading, not one per display.
        auto images = platform->capturer().captureDisplays(ids, configuration);
        // Bounded by both lists, so a shorter answer from the capturer is never read past its end.
        for (qsizetype i = 0; i < shown.size() && size_t(i) < images.size(); ++i) {
            const SelectionScreen& s = shown[i];
            auto& image = images[size_t(i)];
            if (!image) {
                logLine(QStringLiteral("Could not capture display %1 before showing the overlays: %2")
                            .arg(*s.displayNumber)
                            .arg(image.error().message));
                // One failed display doesn't spoil the rest; the backdrop just has no picture of
                // it.
                continue;
            }
            // A copy of our own: the captured image may wrap a shared-memory
            // segment that the next capture would like to reuse.
            QImage picture = image.value().copy();
            // Records the scale with the picture; the pixels themselves stay at physical size.
            picture.setDevicePixelRatio(s.scaleFactor);
            backdrop->add(s, std::move(picture));
        }
        return backdrop;
    });
    co_return co_await future;
}

bool SelectionEnvironment::compositingActive() const
{
    // A value given to the constructor wins, even when it is false; otherwise the window system is
    // asked anew at each call.
    return compositing_ ? *compositing_ : platform::sharedWindowSystem().liveTranslucency();
}

}  // namespace kestrum::host
