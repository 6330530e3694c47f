#pragma once

#include "platform/result.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace kestrum::host {

// How long a recording must at least be able to run before it is started: a
// temporary folder that fills up within seconds would cut it off at once.
inline constexpr std::chrono::seconds kRoomForRecording{60};

// The bytes a recording writes at most in duration at bitsPerSecond (the
// encoders' ceilings together), rounded up.
int64_t bytesForRecording(int64_t bitsPerSecond, std::chrono::seconds duration = kRoomForRecording);

// The bytes free for us in folder (the nearest existing folder above it when
// it does not exist yet); an error when the system cannot tell.
platform::Result<int64_t> freeBytesIn(const QString& folder);

// Refuses, with a text that says how much is free and how much is wanted,
// when folder has less room than kRoomForRecording at bitsPerSecond.
platform::Result<bool> checkRoomForRecording(const QString& folder, int64_t bitsPerSecond);

}  // namespace kestrum::host
