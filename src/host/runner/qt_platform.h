#pragma once

#include "platform/session.h"

#include <QString>

namespace kestrum::host {

// Whether Qt is asked to run without a display (tests, headless runs): the
// backend is then not chosen, and capture stays unavailable.
bool qtRunsHeadless(const QString& qtPlatform);

// Points Qt at the backend's platform plugin ("xcb" or "wayland") once its
// display answers, overriding a QT_QPA_PLATFORM that names another one: Qt on
// XWayland under a Wayland backend would put overlays where the pictures are
// not. Returns the message to stop with, empty when Qt may start.
QString applyQtPlatform(platform::Backend backend);

// Logs which backend runs and why, and the choice's warning if it has one.
void logBackendChoice(const platform::BackendChoice& choice);

}  // namespace kestrum::host
