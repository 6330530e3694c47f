#pragma once

#include "channel/method_channel.h"
#include "core/services/cancellable.h"
#include "core/services/save_report.h"
#include "features/screenshot/services/screenshot_request.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>

namespace kestrum::app {

class FilePathService;
class PermissionsService;

// Takes screenshots through the host's interactive captures (the user picks a
// display, a window or an area on the host's overlays), puts each new one on
// the clipboard, saves it into the screenshot folder when automatic saving is
// on, and runs the save-as flow with the host's save panel.
//
// Nothing here throws: every failure is logged and answered with none or false.
// A pick or a save panel that the user cancelled answers "cancelled", which
// is no failure.
class ScreenshotService {
public:
    ScreenshotService(FilePathService& filePaths, PermissionsService& permissions,
                      channel::Messenger& messenger = channel::Messenger::instance());

    // PNG bytes in physical pixels; cancelled when the user ended the pick
    // without one, none when it failed.
    QCoro::Task<Cancellable<QByteArray>> captureAreaInteractivelyAndCopyToClipboard();
    QCoro::Task<Cancellable<QByteArray>> captureWindowInteractivelyAndCopyToClipboard();
    QCoro::Task<Cancellable<QByteArray>> captureDisplayInteractivelyAndCopyToClipboard();
    // The area capture.
    QCoro::Task<Cancellable<QByteArray>> captureRegionAndCopyToClipboard();

    // A capture in a named mode. With a save path the image goes on the
    // clipboard and into a new file there (no automatic save, no save panel);
    // otherwise it is delivered as by the captures above. Tells a cancelled
    // pick apart from a failure.
    QCoro::Task<ScreenshotOutcome> captureForRequest(ScreenshotRequest request);

    QCoro::Task<bool> copyImageToClipboard(QByteArray bytes);
    // Into the screenshot folder under a fresh name; the saved path, or none.
    QCoro::Task<std::optional<QString>> saveScreenshotToDefaultFolder(QByteArray bytes);
    // Where the user picks in the save panel (the screenshot folder when that
    // place cannot be written); cancelled when the user closes the panel.
    QCoro::Task<Cancellable<QString>> saveScreenshotWithDialog(QByteArray bytes);

    // What the last automatic save (or save-panel save) did, once; none when
    // nothing was saved since the last call.
    std::optional<SaveReport> takeSaveReport() { return std::exchange(lastSave_, std::nullopt); }
    // Why the last interactive window capture failed, once, when it failed
    // because this desktop lets no application pick a window.
    std::optional<QString> takeUnavailablePick() { return std::exchange(unavailablePick_, std::nullopt); }

    // "screenshot_" + epoch milliseconds + ".png"
    static QString screenshotFileName(qint64 epochMilliseconds);
    static QString screenshotFileName();
    // The path as given when it ends in ".png" in any letter case, else with ".png" appended.
    static QString withPngExtension(const QString& path);

private:
    QCoro::Task<Cancellable<QByteArray>> captureInteractively(QString name, QString what);
    // Clipboard, then the automatic save when it is on; the saved path.
    QCoro::Task<std::optional<QString>> deliver(QByteArray bytes);
    // Under a fresh name in the screenshot folder (the next free one when
    // that name is taken); never throws.
    QCoro::Task<SaveReport> saveIntoScreenshotFolder(QByteArray bytes);

    FilePathService& filePaths_;
    std::optional<SaveReport> lastSave_;
    std::optional<QString> unavailablePick_;
    PermissionsService& permissions_;
    channel::MethodChannel channel_;
};

}  // namespace kestrum::app
