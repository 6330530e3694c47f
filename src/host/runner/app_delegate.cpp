/*
 * Builds the main window on a new plug-in registry; launch then registers the host's plug-in and
 * shows the window if asked.
 */
#include "host/runner/app_delegate.h"

#include "channel/plugin_registry.h"
#include "host/runner/kestrum_plugin.h"
#include "host/runner/main_host_window.h"
#include "platform/capture_availability.h"

namespace kestrum::host {

AppDelegate::AppDelegate(channel::Messenger& messenger, QStringList engineArguments, QObject* parent)
    : QObject(parent), registry_(new channel::PluginRegistry(messenger, this))
{
    // The window borrows the registry, a QObject child of this object. Members are destroyed
    // before children, so the window goes first.
    mainWindow_ = std::make_unique<MainHostWindow>(*registry_, std::move(engineArguments));
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::launch(bool showWindow)
{
    KestrumPlugin::registerWith(registry_->registrarFor(QString::fromLatin1(KestrumPlugin::kKey)),
                                platform::isScreenCaptureAvailable());
    if (showWindow)
        mainWindow_->show();
}

}  // namespace kestrum::host
