#pragma once

#include "platform/capture.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace kestrum::host {

// How a recording stream captures: the recording manager fills it in, the
// capture engine follows it.
struct StreamConfiguration {
    QSize size;  // output size in physical pixels
    int frameRate = 30;  // frames per second asked of the capture (minimum interval 1/frameRate s)
    bool showsCursor = true;
    std::optional<QRectF> sourceRect;  // part of the display, in its points; regions only
    bool capturesAudio = false;  // the monitor of the default output
    QString microphoneDevice;  // a sound-server source to mix in; empty: none
    int sampleRate = 48000;
    int channelCount = 2;

    bool wantsSound() const { return capturesAudio || !microphoneDevice.isEmpty(); }
    bool operator==(const StreamConfiguration&) const = default;
};

// What to record and at which size, as the manager works it out per type.
struct FilterConfiguration {
    platform::ContentFilter filter;
    int width = 0;
    int height = 0;
    std::optional<QRectF> sourceRect;

    bool operator==(const FilterConfiguration&) const = default;
};

}  // namespace kestrum::host
