/*
 * Maps each screenshot failure to a fixed text and wraps that text as a platform error for the
 * capture code to return.
 */
#include "host/capture/screenshot_error.h"

namespace kestrum::host {

QString description(ScreenshotError error)
{
    switch (error) {
    case ScreenshotError::displayNotFound: return QStringLiteral("Display not found");
    case ScreenshotError::windowNotFound: return QStringLiteral("Window not found");
    case ScreenshotError::conversionFailed: return QStringLiteral("Failed to convert image");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

platform::Error toError(ScreenshotError error)
{
    return platform::Error{description(error)};
}

}  // namespace kestrum::host
