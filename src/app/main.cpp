#include "engine_view.h"

#include "core/services/detached_task.h"
#include "core/services/file_path_service.h"
#include "core/services/update_checker.h"
#include "features/dashboard/notices/recovery_notice.h"
#include "features/recording/services/recording_recovery.h"
#include "features/recording/services/screen_capture_service.h"
#include "features/recording/windows/screen_overlay_entry.h"
#include "my_app.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace kestrum::app {

namespace {

std::unique_ptr<QWidget> buildOverlayRoot(const QStringList& args)
{
    // A malformed identifier is tolerated.
    bool idOk = false;
    const int64_t windowId = args.value(1).toLongLong(&idOk);
    if (!idOk)
        qWarning("main: overlay window identifier is not a number; it gets no messages");
    QVariantMap arguments;
    if (args.size() >= 3) {
        const QJsonDocument doc = QJsonDocument::fromJson(args.at(2).toUtf8());
        if (doc.isObject())
            arguments = doc.object().toVariantMap();
        else
            qWarning("main: overlay window arguments are not a JSON object; starting with none");
    }
    // Messages reach the window by its identifier; without one it answers none.
    return std::make_unique<ScreenOverlayEntry>(arguments, idOk ? windowId : -1);
}

// What earlier runs left unsaved goes to the recordings folder, and the main
// window tells which files those are.
QCoro::Task<> recoverAtStart(QPointer<MyApp> root)
{
    auto recovering = recoverAbandonedRecordings(ScreenCaptureService::instance(), FilePathService::instance());
    const RecoveryReport report = co_await recovering;
    if (report.isEmpty() || !root)
        co_return;
    const Localization& texts = root->localization();
    root->noticeBar()->showNotice(recoveryNotice(report, [&](const char* key) { return texts.translate(key); }));
}

}  // namespace

QCoro::Task<> appMain(QStringList args, EngineView& view)
{
    if (!args.isEmpty() && args.first() == QLatin1String("multi_window")) {
        view.runRoot(buildOverlayRoot(args));
        co_return;
    }
    // Only the main window looks for updates: overlays come and go with every
    // pick and have no business on the network.
    auto& updater = UpdateChecker::instance();
    updater.setFeedUrl(UpdateChecker::configuredFeedUrl());
    // Never awaited to completion: a slow or failing feed must not hold the window.
    updater.checkOncePerRun();
    auto root = std::make_unique<MyApp>();
    const QPointer<MyApp> app(root.get());
    view.runRoot(std::move(root));
    runDetached(recoverAtStart(app), QStringLiteral("main: Recovering recordings failed"));
}

}  // namespace kestrum::app
