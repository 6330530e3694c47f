#pragma once

#include "features/dashboard/dashboard_handlers.h"

#include <memory>

namespace kestrum::app {

class PermissionsService;
class ScreenshotService;

// The dashboard's screenshots: the capture that the screenshot mode asks for,
// the screen-recording permission check before it, and copy and save of the
// image the dashboard shows (the annotated one when there is one).
class DashboardScreenshotHandler final : public DashboardScreenshotActions {
public:
    DashboardScreenshotHandler(DashboardState& state, std::shared_ptr<ScreenshotService> screenshotService,
                               PermissionsService& permissionsService);

    QCoro::Task<Cancellable<QByteArray>> handleScreenshot() override;
    QCoro::Task<ScreenshotOutcome> takeScreenshot(ScreenshotRequest request) override;
    QCoro::Task<bool> checkAndRequestPermissionsIfNeeded(QWidget* context) override;
    QCoro::Task<bool> copyCapturedImage() override;
    QCoro::Task<Cancellable<QString>> saveCapturedImage() override;
    std::optional<SaveReport> takeSaveReport() override;
    std::optional<QString> takeUnavailablePick() override;

private:
    std::optional<QByteArray> imageToUse() const;

    DashboardState& state_;
    std::shared_ptr<ScreenshotService> screenshotService_;
    PermissionsService& permissionsService_;
};

}  // namespace kestrum::app
