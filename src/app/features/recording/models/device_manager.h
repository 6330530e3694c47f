#pragma once

#include "features/recording/models/media_device.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

namespace kestrum::app {

// The cameras, microphones and audio outputs of this machine, listed when the
// dashboard starts, when a sound toggle is switched on and before each
// recording. A machine without any gives three empty lists.
class DeviceManager : public QObject {
    Q_OBJECT
public:
    static DeviceManager& instance();

    explicit DeviceManager(QObject* parent = nullptr);

    // Fills the three lists afresh from the media-device enumerator, each in its order.
    QCoro::Task<> initializeDevices();

    const QList<MediaDevice>& cameras() const { return cameras_; }
    const QList<MediaDevice>& audioInputs() const { return audioInputs_; }
    const QList<MediaDevice>& audioOutputs() const { return audioOutputs_; }

private:
    QList<MediaDevice> cameras_;
    QList<MediaDevice> audioInputs_;
    QList<MediaDevice> audioOutputs_;
};

}  // namespace kestrum::app
