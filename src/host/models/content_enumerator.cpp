#include "host/models/content_enumerator.h"

#include "channel/contracts/screen_capture_contract.h"
#include "host/utils/pixel_size.h"

namespace kestrum::host {

namespace key = contracts::screen_capture::key;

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

platform::Result<channel::ValueList> ContentEnumerator::getDisplays() const
{
    auto content = platform_->content().shareableContent(contentQuery());
    if (!content)
        return content.error();
    const platform::ScreenList screens = platform_->screens().screens();
    channel::ValueList list;
    for (const platform::ShareableDisplay& display : content->displays) {
        const platform::Screen* screen = screens.byDisplayId(display.displayId);
        const double scale = screen ? screen->scaleFactor : 1.0;
        channel::ValueMap map;
        map.insert(key::displayId, display.displayId);
        map.insert(key::name,
                   screen ? screen->name : QStringLiteral("Display %1").arg(display.displayId));
        map.insert(key::width,
                   int64_t(screen ? pixelCount(scale * screen->frame.width()) : 0));
        map.insert(key::height,
                   int64_t(screen ? pixelCount(scale * screen->frame.height()) : 0));
        map.insert(key::logicalWidth, int64_t(display.width));
        map.insert(key::logicalHeight, int64_t(display.height));
        map.insert(key::scaleFactor, scale);
        list.emplace_back(std::move(map));
    }
    return list;
}

platform::Result<channel::ValueList> ContentEnumerator::getWindows() const
{
    auto content = platform_->content().shareableContent(contentQuery());
    if (!content)
        return content.error();
    channel::ValueList list;
    for (const platform::ShareableWindow& window : content->windows) {
        if (window.title.isEmpty() || !window.owner)
            continue;
        channel::ValueMap map;
        map.insert(key::windowId, window.windowId);
        map.insert(key::title, window.title);
        map.insert(key::ownerName, window.owner->name);
        map.insert(key::x, window.frame.x());
        map.insert(key::y, window.frame.y());
        map.insert(key::width, window.frame.width());
        map.insert(key::height, window.frame.height());
        list.emplace_back(std::move(map));
    }
    return list;
}

}  // namespace kestrum::host
