#pragma once

#include "channel/method_channel.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>

namespace kestrum::channel {

// A channel handler owned by a registrar for the life of the application.
class Plugin : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void handle(const MethodCall& call, MethodResult result) = 0;
};

// What one plug-in key gets: the messenger, and a place to keep its handlers.
class PluginRegistrar : public QObject {
    Q_OBJECT
public:
    PluginRegistrar(QString key, Messenger& messenger, QObject* parent = nullptr);

    const QString& key() const { return key_; }
    Messenger& messenger() const { return *messenger_; }

    // Takes ownership of the plug-in and routes every call on the channel to it.
    Plugin* addMethodCallDelegate(std::unique_ptr<Plugin> plugin, const MethodChannel& channel);

private:
    QString key_;
    Messenger* messenger_;
};

// Hands out one registrar per plug-in key, in the order they were asked for.
class PluginRegistry : public QObject {
    Q_OBJECT
public:
    explicit PluginRegistry(Messenger& messenger, QObject* parent = nullptr);

    PluginRegistrar& registrarFor(const QString& key);
    bool hasPlugin(const QString& key) const;
    QStringList keys() const { return order_; }
    Messenger& messenger() const { return *messenger_; }

private:
    Messenger* messenger_;
    QStringList order_;
    std::map<QString, PluginRegistrar*> registrars_;
};

}  // namespace kestrum::channel
