/*
 * Keeps plug-ins alive through Qt parentage and routes channel calls to them. The registry is the
 * parent of its registrars, and a registrar is the parent of the plug-ins added to it, so deleting
 * the registry deletes them too.
 */
#include "channel/plugin_registry.h"

#include <QPointer>

namespace kestrum::channel {

PluginRegistrar::PluginRegistrar(QString key, Messenger& messenger, QObject* parent)
    : QObject(parent), key_(std::move(key)), messenger_(&messenger)
{
}

Plugin* PluginRegistrar::addMethodCallDelegate(std::unique_ptr<Plugin> plugin, const MethodChannel& channel)
{
    Plugin* raw = plugin.release();
    raw->setParent(this);
    QPointer<Plugin> weak(raw);
    channel.setMethodCallHandler([weak](const MethodCall& call, MethodResult result) {
        // The handler stays in the messenger after the plug-in is deleted, so it holds a weak
        // pointer and still answers.
        if (weak)
            weak->handle(call, std::move(result));
        else
            result.notImplemented();
    });
    return raw;
}

PluginRegistry::PluginRegistry(Messenger& messenger, QObject* parent) : QObject(parent), messenger_(&messenger) {}

PluginRegistrar& PluginRegistry::registrarFor(const QString& key)
{
    auto it = registrars_.find(key);
    if (it == registrars_.end()) {
        it = registrars_.emplace(key, new PluginRegistrar(key, *messenger_, this)).first;
        // The map sorts by key, so request order is kept apart: asking for "b", "a", "b" lists
        // "b", "a".
        order_ << key;
    }
    return *it->second;
}

bool PluginRegistry::hasPlugin(const QString& key) const { return registrars_.count(key) > 0; }

}  // namespace kestrum::channel
