#pragma once

#include "platform/result.h"
#include "platform/screens.h"

#include <QImage>
#include <QString>

#include <vector>

namespace kestrum::platform::wayland {

// One way of reading the pixels of whole outputs on Wayland: the compositor's
// screencopy protocol, or the desktop's Screenshot portal. Images are
// physical pixels exactly as the output shows them (turned and flipped as
// the compositor presents them), Format_RGB32 or Format_ARGB32_Premultiplied.
// Thread-safe; blocks while it waits for the compositor or the portal.
class OutputGrabber {
public:
    virtual ~OutputGrabber() = default;
    // For the log: "screencopy", "Screenshot portal".
    virtual QString name() const = 0;
    // The whole output of that screen.
    virtual Result<QImage> grabOutput(const Screen& screen, bool withPointer) = 0;
    // The whole outputs of several screens, in the same order. A grabber that
    // reads the whole layout at once overrides this to read it once.
    virtual Result<std::vector<QImage>> grabOutputs(const std::vector<Screen>& screens, bool withPointer)
    {
        std::vector<QImage> images;
        images.reserve(screens.size());
        for (const Screen& screen : screens) {
            auto image = grabOutput(screen, withPointer);
            if (!image)
                return image.error();
            images.push_back(std::move(*image));
        }
        return images;
    }
};

}  // namespace kestrum::platform::wayland
