/*
 * Copies the system's cameras, audio inputs and audio outputs into lists of label and identifier.
 * The lists stay empty until initializeDevices runs, and later device changes show up only after
 * another run.
 */
#include "features/recording/models/device_manager.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QMediaDevices>

namespace kestrum::app {

DeviceManager& DeviceManager::instance()
{
    // The application object becomes the owner, provided it exists at the first call.
    static DeviceManager* shared = new DeviceManager(QCoreApplication::instance());
    return *shared;
}

DeviceManager::DeviceManager(QObject* parent) : QObject(parent) {}

QCoro::Task<> DeviceManager::initializeDevices()
{
    QList<MediaDevice> cameras;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        cameras.append({device.description(), QString::fromUtf8(device.id())});
    QList<MediaDevice> inputs;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        inputs.append({device.description(), QString::fromUtf8(device.id())});
    QList<MediaDevice> outputs;
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        outputs.append({device.description(), QString::fromUtf8(device.id())});
    // Assigning complete new lists means a repeated call replaces the old entries instead of
    // adding duplicates.
    cameras_ = std::move(cameras);
    audioInputs_ = std::move(inputs);
    audioOutputs_ = std::move(outputs);
    co_return;
}

}  // namespace kestrum::app
