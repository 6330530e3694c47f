/*
 * Connects the dashboard's state to the screenshot service. The capture mode selects the service
 * call, and the result goes back to the caller without being written to the state here. Copy and
 * save both work on the image chosen by imageToUse. The coroutines copy the mode, service pointer
 * or image bytes into their own frame before waiting, so a later change of the state does not
 * alter a job under way. The captures do not check the permission themselves: the caller has to
 * run checkAndRequestPermissionsIfNeeded first.
 */
#include "features/dashboard/handlers/dashboard_screenshot_handler.h"

#include "core/services/permissions_service.h"
#include "features/dashboard/dashboard_state.h"
#include "features/dashboard/widgets/screen_recording_permission_dialog.h"
#include "features/screenshot/services/screenshot_service.h"

#include <QPointer>

namespace kestrum::app {

DashboardScreenshotHandler::DashboardScreenshotHandler(DashboardState& state,
                                                       std::shared_ptr<ScreenshotService> screenshotService,
                                                       PermissionsService& permissionsService)
    : state_(state),
      screenshotService_(std::move(screenshotService)),
      permissionsService_(permissionsService)
{
}

QCoro::Task<Cancellable<QByteArray>> DashboardScreenshotHandler::handleScreenshot()
{
    const QString mode = state_.captureMode;
    const std::shared_ptr<ScreenshotService> service = screenshotService_;
    if (mode == QLatin1String("fullscreen"))
        co_return co_await service->captureDisplayInteractivelyAndCopyToClipboard();
    if (mode == QLatin1String("window"))
        co_return co_await service->captureWindowInteractivelyAndCopyToClipboard();
    if (mode == QLatin1String("rectangle"))
        co_return co_await service->captureRegionAndCopyToClipboard();
    // An unknown mode captures nothing and returns a default result without asking the service.
    co_return Cancellable<QByteArray>{};
}

QCoro::Task<ScreenshotOutcome> DashboardScreenshotHandler::takeScreenshot(ScreenshotRequest request)
{
    const std::shared_ptr<ScreenshotService> service = screenshotService_;
    co_return co_await service->captureForRequest(std::move(request));
}

QCoro::Task<bool> DashboardScreenshotHandler::checkAndRequestPermissionsIfNeeded(QWidget* context)
{
    PermissionsService& permissions = permissionsService_;
    // The widget may be gone by the time the check answers; the dialog then gets null instead of a
    // dangling pointer.
    QPointer<QWidget> guard(context);
    const bool granted = co_await permissions.checkScreenRecordingPermission();
    if (granted)
        co_return true;
    const bool openSettings = co_await ScreenRecordingPermissionDialog::ask(guard.data());
    if (!openSettings)
        co_return false;
    co_await permissions.requestScreenRecordingPermission();
    // The request's own outcome is not used: a second check decides the answer.
    const bool grantedNow = co_await permissions.checkScreenRecordingPermission();
    co_return grantedNow;
}

std::optional<QByteArray> DashboardScreenshotHandler::imageToUse() const
{
    // An edited image wins over the captured one; with neither, the result is none and copy and
    // save end early.
    return state_.editedImage ? state_.editedImage : state_.capturedImage;
}

QCoro::Task<bool> DashboardScreenshotHandler::copyCapturedImage()
{
    const std::optional<QByteArray> image = imageToUse();
    // Without an image the clipboard keeps what it had.
    if (!image)
        co_return false;
    const std::shared_ptr<ScreenshotService> service = screenshotService_;
    const QByteArray bytes = *image;
    co_return co_await service->copyImageToClipboard(bytes);
}

QCoro::Task<Cancellable<QString>> DashboardScreenshotHandler::saveCapturedImage()
{
    const std::optional<QByteArray> image = imageToUse();
    if (!image)
        co_return Cancellable<QString>{};
    const std::shared_ptr<ScreenshotService> service = screenshotService_;
    // QByteArray shares its data, so this copy is cheap and still keeps the bytes unchanged if the
    // state gets a new image meanwhile.
    const QByteArray bytes = *image;
    co_return co_await service->saveScreenshotWithDialog(bytes);
}

std::optional<SaveReport> DashboardScreenshotHandler::takeSaveReport() { return screenshotService_->takeSaveReport(); }

std::optional<QString> DashboardScreenshotHandler::takeUnavailablePick()
{
    return screenshotService_->takeUnavailablePick();
}

}  // namespace kestrum::app
