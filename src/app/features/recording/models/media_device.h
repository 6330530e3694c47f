#pragma once

#include <QString>

namespace kestrum::app {

// A camera, microphone or audio output, by the label the system gives it.
struct MediaDevice {
    QString label;
    bool operator==(const MediaDevice&) const = default;
};

}  // namespace kestrum::app
