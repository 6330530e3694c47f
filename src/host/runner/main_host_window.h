#pragma once

#include <QMainWindow>

namespace kestrum::channel {
class PluginRegistry;
}
namespace kestrum::app {
class EngineView;
}

namespace kestrum::host {

// The main window: installs the engine view that runs the UI module, keeping
// the window's own frame, and registers the published plug-ins on it.
class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1200, 800};

    explicit MainHostWindow(channel::PluginRegistry& registry, QStringList engineArguments = {},
                            QWidget* parent = nullptr);

    app::EngineView* engineView() const { return engineView_; }
    channel::PluginRegistry& registry() const { return *registry_; }

private:
    channel::PluginRegistry* registry_;
    app::EngineView* engineView_ = nullptr;
};

}  // namespace kestrum::host
