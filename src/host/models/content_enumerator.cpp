/*
 * Builds the display and window descriptions from fresh platform answers. Both calls run the same
 * content query and pass its error on unchanged. Displays are then joined by id with the
 * platform's screen list, which supplies name, scale and pixel size, while windows are only
 * filtered and copied in the order received.
 */
#include "host/models/content_enumerator.h"

#include "host/utils/pixel_size.h"

namespace kestrum::host {

namespace {

platform::ContentOptions contentQuery()
{
    platform::ContentOptions options;
    options.excludeDesktopWindows = false;
    options.onScreenWindowsOnly = true;
    return options;
}

}  // namespace

ContentEnumerator::ContentEnumerator(std::shared_ptr<platform::Platform> platform) : platform_(std::move(platform)) {}

platform::Result<std::vector<ContentEnumerator::DisplayDescription>> ContentEnumerator::getDisplays() const
{
    auto content = platform_->content().shareableContent(contentQuery());
    if (!content)
        return content.error();
    const platform::ScreenList screens = platform_->screens().screens();
    std::vector<DisplayDescription> list;
    for (const platform::ShareableDisplay& display : content->displays) {
        // A display without a matching screen is still listed: id 3 becomes "Display 3" with scale
        // 1.0 and a pixel size of 0 x 0, while its logical size stays filled in. With a match,
        // scale 2.0 and a frame 1440 wide pass 2880 to pixelCount.
        const platform::Screen* screen = screens.byDisplayId(display.displayId);
        const double scale = screen ? screen->scaleFactor : 1.0;
        DisplayDescription description;
        description.displayId = display.displayId;
        description.name = screen ? screen->name : QStringLiteral("Display %1").arg(display.displayId);
        description.width = screen ? pixelCount(scale * screen->frame.width()) : 0;
        description.height = screen ? pixelCount(scale * screen->frame.height()) : 0;
        description.logicalWidth = display.width;
        description.logicalHeight = display.height;
        description.scaleFactor = scale;
        list.push_back(std::move(description));
    }
    return list;
}

platform::Result<std::vector<ContentEnumerator::WindowDescription>> ContentEnumerator::getWindows() const
{
    auto content = platform_->content().shareableContent(contentQuery());
    if (!content)
        return content.error();
    std::vector<WindowDescription> list;
    for (const platform::ShareableWindow& window : content->windows) {
        // The owner check must stay ahead of the next statement, which dereferences the owner for
        // its name.
        if (window.title.isEmpty() || !window.owner)
            continue;
        list.push_back(WindowDescription{window.windowId, window.title, window.owner->name, window.frame.x(),
                                         window.frame.y(), window.frame.width(), window.frame.height()});
    }
    return list;
}

}  // namespace kestrum::host
