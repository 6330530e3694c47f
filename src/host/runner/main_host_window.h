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
// the window's own frame, and registers the published plug-ins on it. Opens
// where it was last closed while that place is still on a monitor, else
// centred on the monitor under the pointer.
class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1200, 800};

    explicit MainHostWindow(channel::PluginRegistry& registry, QStringList engineArguments = {},
                            QWidget* parent = nullptr);

    app::EngineView* engineView() const { return engineView_; }
    channel::PluginRegistry& registry() const { return *registry_; }

protected:
    // Remembers the window's place for the next start, and quits.
    void closeEvent(QCloseEvent* event) override;

private:
    channel::PluginRegistry* registry_;
    app::EngineView* engineView_ = nullptr;
};

}  // namespace kestrum::host
