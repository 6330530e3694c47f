/*
 * Converts the recording status to and from its channel map. One table of names serves both
 * directions, so writer and reader agree on the spelling of each loss. Reading starts from a
 * default record and fills in what is usable, so an answer that is not a map means nothing is
 * recording.
 */
#include "channel/contracts/recording_status_contract.h"

#include <array>
#include <utility>

namespace kestrum::contracts::screen_capture {

using channel::Value;
using channel::ValueMap;

namespace {

// A new Lost value needs a row here; without one toMap sends null for it and the loss goes
// unnoticed by the reader.
constexpr std::array<std::pair<RecordingStatus::Lost, QLatin1String>, 3> kLostNames{{
    {RecordingStatus::Lost::windowClosed, QLatin1String("windowClosed")},
    {RecordingStatus::Lost::displayGone, QLatin1String("displayGone")},
    {RecordingStatus::Lost::streamEnded, QLatin1String("streamEnded")},
}};

}  // namespace

ValueMap RecordingStatus::toMap() const
{
    // Stays null when lost is empty, because an empty optional equals no kind in the table.
    Value lostValue;
    for (const auto& [kind, name] : kLostNames)
        if (lost == kind)
            lostValue = Value(QString(name));
    return ValueMap{{status_key::recording, Value(recording)},
                    {status_key::lost, lostValue},
                    {status_key::missingSystemSound, Value(missingSystemSound)},
                    {status_key::missingMicrophone, Value(missingMicrophone)},
                    {status_key::writeFailure, writeFailure ? Value(*writeFailure) : Value()}};
}

RecordingStatus RecordingStatus::fromAnswer(const Value& answer)
{
    RecordingStatus status;
    if (!answer.isMap())
        return status;
    const ValueMap& map = answer.map();
    status.recording = map.value(status_key::recording) == Value(true);
    status.missingSystemSound = map.value(status_key::missingSystemSound) == Value(true);
    status.missingMicrophone = map.value(status_key::missingMicrophone) == Value(true);
    if (const Value failure = map.value(status_key::writeFailure); failure.isString())
        status.writeFailure = failure.toString();
    const Value lostValue = map.value(status_key::lost);
    // An unknown name such as "paused" matches no row and leaves lost empty.
    for (const auto& [kind, name] : kLostNames)
        if (lostValue == Value(QString(name)))
            status.lost = kind;
    return status;
}

}  // namespace kestrum::contracts::screen_capture
