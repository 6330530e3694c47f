#pragma once

#include "features/recording/models/media_device.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrum::app {

class DashboardDeviceSource;

// The dashboard's shared record: the screen, its tool bar and its handlers all
// work on the same instance; the screen rebuilds after changing it.
struct DashboardState {
    QString activeTab = QStringLiteral("capture");
    QString captureMode = QStringLiteral("rectangle");
    QString recordingMode = QStringLiteral("fullscreen");
    bool recordCamera = false;
    bool recordSystemAudio = false;
    bool recordMicAudio = false;
    int countdownTime = 3;
    bool isRecording = false;
    // Whole seconds of the running recording, for the stop button.
    int recordingElapsedSeconds = 0;
    std::optional<MediaDevice> selectedCamera;
    std::optional<MediaDevice> selectedSystemAudioDevice;
    std::optional<MediaDevice> selectedMicrophone;
    std::optional<QByteArray> capturedImage;  // PNG
    std::optional<QByteArray> editedImage;    // PNG export of the annotated image
    std::optional<QString> selectedTool;
    int strokeWidth = 4;
    QColor strokeColor = Qt::red;
    bool canUndo = false;
    bool canRedo = false;
    std::function<void()> undoCallback;
    std::function<void()> redoCallback;
    std::optional<QString> recordedVideoPath;

    void resetEditingState();
    void clearCapturedImage();
    // Each selected device stays while it is listed, else becomes the first
    // of its list, or none.
    void updateDevices(const DashboardDeviceSource& devices);
};

}  // namespace kestrum::app
