#pragma once

#include <QString>

namespace kestrum::app {

// A camera, microphone or audio output: the label the system shows for it,
// and the identifier it is opened by (for sound, the PulseAudio name of the
// source or sink).
struct MediaDevice {
    QString label;
    QString id;
    bool operator==(const MediaDevice&) const = default;
};

}  // namespace kestrum::app
