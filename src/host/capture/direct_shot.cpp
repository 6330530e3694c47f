/*
 * Takes a screenshot of a named display, the whole layout, the active window or a region, and
 * returns it as PNG bytes or as a problem text. takeDirectShot picks one helper by the target's
 * kind. Each helper asks the platform afresh for what it needs, and a name or region that matches
 * no display is told apart from a capture that failed. placeRegion and layoutRectOfArea convert
 * between layout points and the display-bound rectangles of the area capture, and both work on the
 * screen list they are given.
 */
#include "host/capture/direct_shot.h"

#include "host/capture/layout_picture.h"
#include "host/capture/screenshot_manager.h"
#include "platform/png_encoder.h"
#include "platform/session.h"

#include <vector>

namespace kestrum::host {

namespace {

DirectShot badTarget(QString problem) { return {{}, true, std::move(problem)}; }
DirectShot failed(QString problem) { return {{}, false, std::move(problem)}; }

DirectShot fromPng(platform::Result<QByteArray> png)
{
    // The capture's own error text becomes the problem, with badTarget left false, since the
    // target had already been found.
    if (!png)
        return failed(png.error().message);
    return {std::move(png).value(), false, {}};
}

QString knownNames(const platform::ScreenList& screens)
{
    QStringList names;
    for (const platform::Screen& screen : screens)
        names.append(screen.name);
    return names.join(QStringLiteral(", "));
}

DirectShot shootDisplay(const std::shared_ptr<platform::Platform>& platform, const QString& name)
{
    const platform::ScreenList screens = platform->screens().screens();
    for (const platform::Screen& screen : screens) {
        if (screen.name == name)
            return fromPng(ScreenshotManager(platform).captureDisplay(screen.displayId));
    }
    // The two-argument arg fills both places in one pass, so a display name that itself contains
    // %2 is not substituted again.
    return badTarget(QStringLiteral("there is no display called '%1' (there are: %2)").arg(name, knownNames(screens)));
}

DirectShot shootLayout(const std::shared_ptr<platform::Platform>& platform)
{
    const platform::ScreenList screens = platform->screens().screens();
    if (screens.isEmpty())
        return failed(QStringLiteral("there are no displays"));
    std::vector<uint32_t> ids;
    // The ids go in list order, because the results are matched to screens.all() by index below.
    for (const platform::Screen& screen : screens)
        ids.push_back(screen.displayId);
    platform::CaptureConfiguration configuration;
    configuration.showsCursor = true;
    // Every display in one go: a capturer that reads the whole layout at
    // once does so only once.
    std::vector<platform::Result<QImage>> shots = platform->capturer().captureDisplays(ids, configuration);
    std::vector<QImage> pictures;
    for (size_t i = 0; i < shots.size(); ++i) {
        // One display that fails ends the whole shot, so a picture with a part missing is not
        // passed off as complete.
        if (!shots[i])
            return failed(QStringLiteral("display %1: %2").arg(screens.all()[i].name, shots[i].error().message));
        pictures.push_back(std::move(shots[i]).value());
    }
    const LayoutSpace space = platform::sessionBackend() == platform::Backend::Wayland ? LayoutSpace::highestScale
                                                                                     : LayoutSpace::native;
    QByteArray png = platform::encodePng(layoutPicture(screens, pictures, space));
    // DirectShot::ok() tells success by a PNG that is not empty, so an empty encoding has to leave
    // here with a reason.
    if (png.isEmpty())
        return failed(QStringLiteral("the picture of the displays could not be encoded"));
    return {std::move(png), false, {}};
}

DirectShot shootActiveWindow(const std::shared_ptr<platform::Platform>& platform)
{
    const platform::Result<uint32_t> window = platform->activeWindow();
    if (!window)
        return failed(window.error().message);
    return fromPng(ScreenshotManager(platform).captureWindow(*window));
}

DirectShot shootRegion(const std::shared_ptr<platform::Platform>& platform, const QRect& region)
{
    const platform::ScreenList screens = platform->screens().screens();
    const std::optional<PlacedRegion> placed = placeRegion(screens, region);
    if (!placed) {
        return badTarget(QStringLiteral("the region %1x%2+%3+%4 lies outside every display")
                             .arg(region.width())
                             .arg(region.height())
                             .arg(region.x())
                             .arg(region.y()));
    }
    return fromPng(ScreenshotManager(platform).captureArea(placed->displayId, placed->rect));
}

}  // namespace

std::optional<PlacedRegion> placeRegion(const platform::ScreenList& screens, const QRect& region)
{
    const platform::Screen* best = nullptr;
    QRectF bestPart;
    for (const platform::Screen& screen : screens) {
        // The region is converted first, so that both rectangles are in the coordinates of
        // topLeftFrame. Displays that only share an edge with it yield an empty part and are
        // skipped.
        const QRectF part = screen.topLeftFrame.intersected(screens.fromQtGlobal(QRectF(region)));
        if (part.isEmpty())
            continue;
        // Strictly larger, so of two displays with equal parts the earlier one in the list wins.
        if (!best || part.width() * part.height() > bestPart.width() * bestPart.height()) {
            best = &screen;
            bestPart = part;
        }
    }
    if (!best)
        return std::nullopt;
    // The offset from the top-left corner is carried over to frame's origin. With topLeftFrame at
    // (1920, 0), frame at (1920, -200) and a part starting at (2000, 50), the offset is (80, 50)
    // and rect starts at (2000, -150).
    const QPointF offset = bestPart.topLeft() - best->topLeftFrame.topLeft();
    return PlacedRegion{best->displayId, QRectF(best->frame.topLeft() + offset, bestPart.size()),
                        screens.toQtGlobal(bestPart)};
}

std::optional<QRectF> layoutRectOfArea(const platform::ScreenList& screens, uint32_t displayId, const QRectF& area)
{
    const platform::Screen* screen = screens.byDisplayId(displayId);
    if (!screen)
        return std::nullopt;
    // The same step backwards: an area at (2000, -150) on that display gives offset (80, 50) and
    // so (2000, 50) again. The area is not cut to the display.
    const QPointF offset = area.topLeft() - screen->frame.topLeft();
    return screens.toQtGlobal(QRectF(screen->topLeftFrame.topLeft() + offset, area.size()));
}

DirectShot takeDirectShot(const std::shared_ptr<platform::Platform>& platform, const DirectTarget& target)
{
    switch (target.kind) {
    case DirectTarget::Kind::display:
        return shootDisplay(platform, target.displayName);
    case DirectTarget::Kind::allDisplays:
        return shootLayout(platform);
    case DirectTarget::Kind::activeWindow:
        return shootActiveWindow(platform);
    case DirectTarget::Kind::region:
        return shootRegion(platform, target.region);
    }
    // Reached only if kind holds a value outside the four enumerators.
    return failed(QStringLiteral("unknown target"));
}

}  // namespace kestrum::host
