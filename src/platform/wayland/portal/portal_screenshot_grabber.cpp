/*
 * Serves output grabs by taking one picture of the whole layout and cutting each requested screen
 * out of it. grabOutput() is a batch of one, so both entry points go through grabOutputs().
 * openPortalScreenshotGrabber() checks the portal first and hands out a grabber only when the
 * interface is usable.
 */
#include "platform/wayland/portal/portal_screenshot_grabber.h"

#include "platform/wayland/layout_cut.h"

namespace kestrum::platform::wayland::portal {

PortalScreenshotGrabber::PortalScreenshotGrabber(std::shared_ptr<PortalClient> client,
                                                 std::function<ScreenList()> currentScreens)
    : portal_(std::move(client)), currentScreens_(std::move(currentScreens))
{
}

QString PortalScreenshotGrabber::name() const
{
    return QStringLiteral("Screenshot portal (without pointer)");
}

Result<QImage> PortalScreenshotGrabber::grabOutput(const Screen& screen, bool withPointer)
{
    auto images = grabOutputs({screen}, withPointer);
    if (!images)
        return images.error();
    // A successful batch holds one image for each screen, so front() exists here.
    return std::move(images->front());
}

Result<std::vector<QImage>> PortalScreenshotGrabber::grabOutputs(const std::vector<Screen>& screens,
                                                                 bool withPointer)
{
    notePointerNotDrawn(withPointer);
    // Returns before the portal is asked, so an empty batch causes no screenshot.
    if (screens.empty())
        return std::vector<QImage>{};
    Result<PortalScreenshot> shot = portal_.take();
    if (!shot)
        return shot.error();
    // The box of every output, not only of those grabbed: the picture shows
    // them all.
    const QRectF box = layoutBox(currentScreens_());
    std::vector<QImage> images;
    images.reserve(screens.size());
    for (const Screen& screen : screens) {
        // Images are in the order of screens. One failed cut fails the whole batch, so a caller
        // never gets a shorter list.
        Result<QImage> cut = cutOutput(shot->image, box, screen);
        if (!cut)
            return cut.error();
        images.push_back(std::move(cut).value());
    }
    return images;
}

void PortalScreenshotGrabber::notePointerNotDrawn(bool withPointer)
{
    // exchange() returns the old value, so of several threads only the first logs. Grabs without
    // pointer leave the flag untouched.
    if (withPointer && !pointerNoted_.exchange(true))
        qCInfo(lcPortal) << "the Screenshot portal does not draw the pointer: grabs are without it";
}

Result<std::unique_ptr<OutputGrabber>> openPortalScreenshotGrabber(std::function<ScreenList()> currentScreens,
                                                                  std::shared_ptr<PortalClient> client)
{
    // Takes a copy of the shared pointer, which leaves client valid for the move below.
    const Result<PortalInterface> usable = ScreenshotPortal(client).usable();
    if (!usable)
        return usable.error();
    std::unique_ptr<OutputGrabber> grabber =
        std::make_unique<PortalScreenshotGrabber>(std::move(client), std::move(currentScreens));
    return grabber;
}

}  // namespace kestrum::platform::wayland::portal
