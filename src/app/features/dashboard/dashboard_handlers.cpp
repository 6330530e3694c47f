/*
 * Gives handlers that do not override takeScreenshot an answer: the request is ignored and only a
 * message comes back.
 */
#include "features/dashboard/dashboard_handlers.h"

namespace kestrum::app {

QCoro::Task<ScreenshotOutcome> DashboardScreenshotActions::takeScreenshot(ScreenshotRequest)
{
    ScreenshotOutcome outcome;
    outcome.message = QStringLiteral("this dashboard takes no requested screenshots");
    co_return outcome;
}

}  // namespace kestrum::app
