/*
 * Converts the one ffmpeg request to and from its channel map, refusing arguments without a text
 * command.
 */
#include "channel/contracts/ffmpeg_contract.h"

namespace kestrum::contracts::ffmpeg {

using channel::Value;
using channel::ValueMap;

ValueMap ExecuteRequest::toMap() const
{
    return ValueMap{{key::command, command}};
}

Parsed<ExecuteRequest> ExecuteRequest::fromArguments(const Value& arguments)
{
    // An empty text counts as present, so it is not refused here.
    const auto command = arguments.isMap() ? readText(arguments.map(), key::command) : std::nullopt;
    if (!command)
        return Refusal{kInvalidArguments, QStringLiteral("Missing command")};
    return ExecuteRequest{*command};
}

}  // namespace kestrum::contracts::ffmpeg
