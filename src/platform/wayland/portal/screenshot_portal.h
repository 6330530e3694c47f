#pragma once

#include "platform/result.h"
#include "platform/wayland/portal/portal_client.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <memory>

namespace kestrum::platform::wayland::portal {

// A picture of the whole layout from the Screenshot portal, and the file the
// portal had put it in (removed by now when it was ours).
struct PortalScreenshot {
    QImage image;  // Format_RGB32, or Format_ARGB32_Premultiplied when the file had alpha
    QString file;
    std::chrono::milliseconds roundTrip{0};
};

// org.freedesktop.portal.Screenshot, non-interactive. Unsandboxed, Kestrum
// has the app id "", so a desktop that asks before a screenshot may not
// remember the answer.
class ScreenshotPortal {
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.Screenshot";
    // The "interactive" option came with version 2; before it a desktop may
    // show its dialog for every screenshot.
    static constexpr uint kNeededVersion = 2;

    explicit ScreenshotPortal(std::shared_ptr<PortalClient> client,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Blocks until the desktop has answered and the picture is read. Calls
    // from all threads of the process are taken one at a time: a desktop may
    // write every screenshot to one fixed file.
    Result<PortalScreenshot> take();

    // Whether the portal offers the interface, and at which version.
    Result<PortalInterface> describe();
    // Offered at kNeededVersion or later; the error says why not.
    Result<PortalInterface> usable();

private:
    std::shared_ptr<PortalClient> client_;
    std::chrono::milliseconds timeout_;
};

// Reads the picture the portal left at a file:// uri and removes the file
// when it is a regular file of ours (a link or someone else's file is left
// alone and logged). The file is opened without following a link and must be
// a regular file owned by us: a stale picture another user left at a shared
// name is never taken for this screenshot.
Result<PortalScreenshot> readPortalPicture(const QString& uri);

}  // namespace kestrum::platform::wayland::portal
