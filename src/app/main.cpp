#include "main.h"

#include "core/services/update_checker.h"
#include "engine_view.h"
#include "features/recording/windows/screen_overlay_entry.h"
#include "my_app.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace kestrum::app {

namespace {

std::unique_ptr<QWidget> buildOverlayRoot(const QStringList& args)
{
    // The identifier is not used further; a malformed one is tolerated.
    bool idOk = false;
    args.value(1).toLongLong(&idOk);
    QVariantMap arguments;
    if (args.size() >= 3) {
        const QJsonDocument doc = QJsonDocument::fromJson(args.at(2).toUtf8());
        if (doc.isObject())
            arguments = doc.object().toVariantMap();
        else
            qWarning("main: overlay window arguments are not a JSON object; starting with none");
    }
    return std::make_unique<ScreenOverlayEntry>(arguments);
}

}  // namespace

QCoro::Task<> appMain(QStringList args, EngineView& view)
{
    QPointer<EngineView> guard(&view);

    auto& updater = UpdateChecker::instance();
    updater.setFeedUrl(UpdateChecker::configuredFeedUrl());
    // Never awaited to completion: a slow or failing feed must not hold the window.
    updater.checkForUpdatesInBackground();

    if (!guard)
        co_return;
    if (!args.isEmpty() && args.first() == QLatin1String("multi_window"))
        guard->runRoot(buildOverlayRoot(args));
    else
        guard->runRoot(std::make_unique<MyApp>());
}

}  // namespace kestrum::app
