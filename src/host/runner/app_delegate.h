#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace kestrum::channel {
class Messenger;
class PluginRegistry;
}

namespace kestrum::host {

class MainHostWindow;

// Owns the host's start-up: the main window with its engine, then the host's
// own channels once launching has finished. Quits when the last window closes
// (QApplication's default).
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(channel::Messenger& messenger, QStringList engineArguments = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Registers the own plug-ins and shows the main window (unless showWindow
    // is false: Kestrum then runs in the background until a command shows it).
    void launch(bool showWindow = true);

    MainHostWindow* mainWindow() const { return mainWindow_.get(); }
    channel::PluginRegistry& registry() const { return *registry_; }

private:
    channel::PluginRegistry* registry_;
    std::unique_ptr<MainHostWindow> mainWindow_;
};

}  // namespace kestrum::host
