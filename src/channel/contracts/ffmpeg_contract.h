#pragma once

#include "channel/contracts/contract.h"

// "com.kestrum.ffmpeg/methods": one external ffmpeg process, started with the
// arguments the UI module sends and stopped again. No method answers with a
// structured error: a refusal is the answer false.
namespace kestrum::contracts::ffmpeg {

inline constexpr QLatin1String kChannel{"com.kestrum.ffmpeg/methods"};

namespace method {
// No arguments; true.
inline constexpr QLatin1String initialize{"initialize"};
// An ExecuteRequest; whether a process was started.
inline constexpr QLatin1String executeFFmpeg{"executeFFmpeg"};
// No arguments; whether a running process was told to end.
inline constexpr QLatin1String cancelFFmpeg{"cancelFFmpeg"};
}  // namespace method

namespace key {
inline constexpr QLatin1String command{"command"};
}  // namespace key

// "executeFFmpeg": the program's arguments, separated by spaces.
struct ExecuteRequest {
    QString command;

    channel::ValueMap toMap() const;
    // Refused unless a map with a text under "command" (the handler then
    // answers false, not an error).
    static Parsed<ExecuteRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const ExecuteRequest&) const = default;
};

}  // namespace kestrum::contracts::ffmpeg
