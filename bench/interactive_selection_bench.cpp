// Prints median times of the interactive display screenshot on the X rig:
//  - call → overlays: from invoking "captureInteractiveDisplay" until every
//    overlay is mapped (as the server reports it), and until every overlay
//    has started its first paint;
//  - click → PNG: from the press on the primary monitor's overlay until the
//    reply with the PNG, next to a plain "captureDisplay" of that monitor.
// In a Wayland session, call → overlays ends once every overlay is exposed
// (the compositor has configured it), and again once sway's tree shows one
// full screen on each output; medians come with their spread.
#include "channel/plugin_registry.h"
#include "host/interactive/display_overlay_view.h"
#include "host/interactive/interactive_overlay_window.h"
#include "platform/platform_factory.h"
#include "host/plugins/screen_capture_kit_plugin.h"
#include "platform/session.h"
#include "run_stats.h"
#include "sway_views.h"

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

using namespace kestrum;

namespace {

QList<host::InteractiveOverlayWindow*> shownOverlays()
{
    QList<host::InteractiveOverlayWindow*> result;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* overlay = qobject_cast<host::InteractiveOverlayWindow*>(w);
        if (overlay && overlay->isVisible())
            result.append(overlay);
    }
    return result;
}

bool allMapped(int count)
{
    const auto overlays = shownOverlays();
    if (overlays.size() != count)
        return false;
    for (auto* w : overlays) {
        if (!platform::sharedWindowSystem().isShown(w->windowHandle()))
            return false;
    }
    return true;
}

// Notes the moments the overlays are shown and first painted.
class OverlayWatch : public QObject {
public:
    int expected = 0;
    bool wayland = false;
    QElapsedTimer* clock = nullptr;
    double mappedMs = -1;
    double paintedMs = -1;
    int shows = 0;
    int paints = 0;
    QSet<QObject*> painted;  // on Wayland

    void reset()
    {
        shows = paints = 0;
        painted.clear();
        mappedMs = paintedMs = -1;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // On Wayland a window is exposed once the compositor has configured
        // it, and may be exposed or painted again as the compositor sizes it:
        // what counts is the moment each of them is.
        if (wayland) {
            if (event->type() == QEvent::Expose && mappedMs < 0 && allMapped(expected))
                mappedMs = clock->nsecsElapsed() / 1e6;
            if (event->type() == QEvent::Paint && qobject_cast<host::InteractiveOverlayWindow*>(object)) {
                painted.insert(object);
                if (paintedMs < 0 && painted.size() == expected)
                    paintedMs = clock->nsecsElapsed() / 1e6;
            }
            return false;
        }
        // The server sends Expose once it has mapped a window.
        if (event->type() == QEvent::Expose) {
            for (auto* w : shownOverlays()) {
                if (w->windowHandle() == object && ++shows == expected)
                    mappedMs = clock->nsecsElapsed() / 1e6;
            }
        } else if (event->type() == QEvent::Paint && qobject_cast<host::InteractiveOverlayWindow*>(object)
                   && ++paints == expected) {
            paintedMs = clock->nsecsElapsed() / 1e6;
        }
        return false;
    }
};

// Returns once the X server has carried out every request this process sent
// it (an unmap included): a round trip on Qt's own connection.
void syncWithXServer()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Runs the event loop until pred() holds. It sleeps between events (a busy
// loop would take the CPU from the X server and the capture threads).
template <typename Pred>
bool spinUntil(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(2);
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // Only warnings and errors: the selection's own log lines would bury the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    auto platform = platform::sharedPlatform();
    channel::Messenger messenger;
    channel::PluginRegistry registry(messenger);
    channel::MethodChannel channel("screen_capture_kit_plugin", messenger);
    registry.registrarFor("bench").addMethodCallDelegate(std::make_unique<host::ScreenCaptureKitPlugin>(platform),
                                                         channel);
    const platform::ScreenList screens = platform->screens().screens();
    const platform::Screen* primary = screens.primary();
    if (!primary || screens.size() < 1) {
        std::fprintf(stderr, "no screens\n");
        return 1;
    }
    const int monitors = int(screens.size());

    const bool wayland = platform::sessionBackend() == platform::Backend::Wayland;
    const qint64 pid = getpid();
    // Whether sway shows an overlay full screen on every output (only asked
    // once Qt has painted them all: each question blocks this thread).
    const auto fullScreenEverywhere = [&] {
        const auto views = bench::swayViewsOf({.pid = pid});
        return views && views->fullScreenOutputs == monitors;
    };
    std::vector<double> toOverlays, toPainted, toFullScreen, clickToPng, plain;
    OverlayWatch watch;
    watch.expected = monitors;
    watch.wayland = wayland;
    app.installEventFilter(&watch);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        watch.clock = &clock;
        watch.reset();
        clock.start();
        auto reply = channel.invoke(QStringLiteral("captureInteractiveDisplay"));
        if (!spinUntil([&] { return watch.mappedMs >= 0 && watch.paintedMs >= 0 && allMapped(monitors); })) {
            std::fprintf(stderr, "overlays did not appear\n");
            return 1;
        }
        toOverlays.push_back(watch.mappedMs);
        toPainted.push_back(watch.paintedMs);
        if (wayland) {
            if (!spinUntil(fullScreenEverywhere)) {
                std::fprintf(stderr, "sway did not show the overlays full screen on every output\n");
                return 1;
            }
            toFullScreen.push_back(clock.nsecsElapsed() / 1e6);
        }
        spinUntil([] {
            const auto overlays = shownOverlays();
            return std::any_of(overlays.begin(), overlays.end(), [](auto* w) { return w->hasKeyboard(); });
        });

        host::DisplayOverlayView* target = nullptr;
        for (auto* w : shownOverlays()) {
            auto* view = qobject_cast<host::DisplayOverlayView*>(w->contentView());
            if (view && view->associatedScreen() && view->associatedScreen()->primary)
                target = view;
        }
        if (!target)
            return 1;
        clock.restart();
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(100, 100));
        const channel::MethodResponse response = QCoro::waitFor(std::move(reply));
        clickToPng.push_back(clock.nsecsElapsed() / 1e6);
        if (!response.isSuccess() || response.value().toBytes().isEmpty()) {
            std::fprintf(stderr, "no PNG: %s\n", qPrintable(response.describe()));
            return 1;
        }
        spinUntil([] { return shownOverlays().isEmpty(); });
        // The overlays are off the screen before it is read again.
        if (wayland) {
            spinUntil([&] {
                const auto views = bench::swayViewsOf({.pid = pid});
                return views && views->views == 0;
            });
        } else {
            syncWithXServer();
        }

        const channel::ValueMap args{{QStringLiteral("displayId"), channel::Value(primary->displayId)}};
        clock.restart();
        auto plainReply = channel.invoke(QStringLiteral("captureDisplay"), args);
        const channel::MethodResponse plainResponse = QCoro::waitFor(std::move(plainReply));
        plain.push_back(clock.nsecsElapsed() / 1e6);
        if (!plainResponse.isSuccess())
            return 1;
    }

    const QSize size = primary->nativeGeometry.size();
    if (wayland) {
        using bench::printStats;
        using bench::statsOf;
        const QString label = QStringLiteral("click -> PNG reply (%1x%2)").arg(size.width()).arg(size.height());
        const QString plainLabel = QStringLiteral("plain captureDisplay (%1x%2)").arg(size.width()).arg(size.height());
        std::printf("interactive display screenshot on Wayland, %d outputs, %d runs\n", monitors, runs);
        printStats("call -> every overlay exposed (configured)", statsOf(toOverlays));
        printStats("call -> every overlay painting", statsOf(toPainted));
        printStats("call -> full screen on every output (sway)", statsOf(toFullScreen));
        std::printf("    goal: full screen on every output <= 150 ms median\n");
        printStats(qPrintable(label), statsOf(clickToPng));
        printStats(qPrintable(plainLabel), statsOf(plain));
        std::printf("  ratio click->PNG / plain: %.2f (target <= 1.3)\n",
                    median(clickToPng) / std::max(1e-9, median(plain)));
        return 0;
    }
    std::printf("interactive display screenshot, %d monitors, median of %d runs\n", monitors, runs);
    std::printf("  call -> every overlay mapped (Expose): %7.1f ms (target <= 100 ms)\n", median(toOverlays));
    std::printf("  call -> every overlay painting:        %7.1f ms\n", median(toPainted));
    std::printf("  click -> PNG reply (%dx%d):        %7.1f ms\n", size.width(), size.height(), median(clickToPng));
    std::printf("  plain captureDisplay (%dx%d):      %7.1f ms\n", size.width(), size.height(), median(plain));
    std::printf("  ratio click->PNG / plain:              %7.2f (target <= 1.3)\n",
                median(clickToPng) / std::max(1e-9, median(plain)));
    return 0;
}
