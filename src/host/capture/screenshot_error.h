#pragma once

#include "platform/result.h"

#include <QString>

namespace kestrum::host {

// The screenshot engine's own failures; the description is what the channel reports.
enum class ScreenshotError { displayNotFound, windowNotFound, conversionFailed };

QString description(ScreenshotError error);
platform::Error toError(ScreenshotError error);

}  // namespace kestrum::host
