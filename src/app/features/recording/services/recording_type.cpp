#include "features/recording/services/capture_config.h"

namespace kestrum::app {

using channel::Value;

QString captureTypeName(CaptureType type)
{
    switch (type) {
    case CaptureType::fullScreen: return QStringLiteral("fullScreen");
    case CaptureType::window: return QStringLiteral("window");
    case CaptureType::region: return QStringLiteral("region");
    }
    return {};
}

std::optional<CaptureType> captureTypeFor(RecordingType type)
{
    switch (type) {
    case RecordingType::fullscreen: return CaptureType::fullScreen;
    case RecordingType::window: return CaptureType::window;
    case RecordingType::area: return CaptureType::region;
    case RecordingType::camera: return std::nullopt;
    }
    return std::nullopt;
}

channel::ValueMap CaptureConfig::toMap() const
{
    const auto identifier = [](const std::optional<int64_t>& id) { return id ? Value(*id) : Value(); };
    channel::ValueMap map{
        {QStringLiteral("type"), captureTypeName(captureType)},
        {QStringLiteral("windowId"), identifier(windowId)},
        {QStringLiteral("displayId"), identifier(displayId)},
        {QStringLiteral("x"), x},
        {QStringLiteral("y"), y},
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), height},
        {QStringLiteral("outputPath"), outputPath},
        {QStringLiteral("frameRate"), static_cast<int32_t>(frameRate)},
        {QStringLiteral("includeAudio"), includeAudio},
    };
    if (!microphoneDevice.isEmpty())
        map.insert(QStringLiteral("microphoneDevice"), microphoneDevice);
    return map;
}

}  // namespace kestrum::app
