#include "host/runner/main_host_window.h"

#include "app/engine_view.h"
#include "channel/plugin_registry.h"
#include "host/runner/generated_plugin_registrant.h"

namespace kestrum::host {

MainHostWindow::MainHostWindow(channel::PluginRegistry& registry, QStringList engineArguments, QWidget* parent)
    : QMainWindow(parent), registry_(&registry)
{
    setWindowTitle(QStringLiteral("Kestrum"));
    setObjectName(QStringLiteral("MainHostWindow"));
    resize(kDefaultSize);
    setMinimumSize(720, 480);

    const QRect frame = geometry();
    engineView_ = new app::EngineView(std::move(engineArguments), this);
    setCentralWidget(engineView_);
    setGeometry(frame);  // a new central widget must not change the window's size

    registerGeneratedPlugins(registry);
}

}  // namespace kestrum::host
