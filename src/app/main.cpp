#include "engine_view.h"

#include "core/services/update_checker.h"
#include "features/recording/windows/screen_overlay_entry.h"
#include "my_app.h"

#include <QJsonDocument>
#include <QJsonObject>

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
    view.runRoot(std::make_unique<MyApp>());
}

}  // namespace kestrum::app
