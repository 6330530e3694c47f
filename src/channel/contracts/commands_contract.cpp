/*
 * Converts the records of the commands channel to and from channel maps. Requests are read
 * strictly: fromArguments yields either a record or a Refusal with the code and message to answer
 * with. Answers are read leniently: fromAnswer turns whatever it cannot use into an absent field,
 * so it has no failure result.
 */
#include "channel/contracts/commands_contract.h"

#include <QDir>

namespace kestrum::contracts::commands {

using channel::Value;
using channel::ValueMap;

namespace {

// A value that is not a map reads like a map without the key, so callers have one case to test.
std::optional<QString> textUnder(const Value& answer, const QString& key)
{
    return answer.isMap() ? readText(answer.map(), key) : std::nullopt;
}

Value optionalText(const std::optional<QString>& text)
{
    return text ? Value(*text) : Value();
}

}  // namespace

ValueMap CaptureRequest::toMap() const
{
    return ValueMap{{key::mode, mode}, {key::savePath, optionalText(savePath)}};
}

Parsed<CaptureRequest> CaptureRequest::fromArguments(const Value& arguments)
{
    const Refusal refused{error::invalidArguments, message::captureArguments};
    if (!arguments.isMap())
        return refused;
    const std::optional<QString> chosen = readText(arguments.map(), key::mode);
    if (!chosen || (*chosen != mode::fullscreen && *chosen != mode::window && *chosen != mode::rectangle))
        return refused;
    CaptureRequest request{*chosen, std::nullopt};
    // Looked up with find instead of readText, which gives nullopt for a wrong type too: a
    // savePath of 5 would then pass as no path instead of being refused. A relative "shots/a.png"
    // is refused as well.
    if (const Value* path = arguments.map().find(key::savePath); path && !path->isNull()) {
        if (!path->isString() || !QDir::isAbsolutePath(path->toString()))
            return refused;
        request.savePath = path->toString();
    }
    return request;
}

ValueMap CaptureAnswer::toMap() const
{
    return ValueMap{{key::savedPath, optionalText(savedPath)}};
}

CaptureAnswer CaptureAnswer::fromAnswer(const Value& answer)
{
    return CaptureAnswer{textUnder(answer, key::savedPath)};
}

ValueMap RecordRequest::toMap() const
{
    return ValueMap{{key::mode, mode}};
}

Parsed<RecordRequest> RecordRequest::fromArguments(const Value& arguments)
{
    const std::optional<QString> chosen = textUnder(arguments, key::mode);
    if (!chosen || (*chosen != mode::fullscreen && *chosen != mode::window && *chosen != mode::area))
        return Refusal{error::invalidArguments, message::recordingArguments};
    return RecordRequest{*chosen};
}

ValueMap StopAnswer::toMap() const
{
    // The path key is present even when null, while problem is added only when set, so a clean
    // stop sends one entry.
    ValueMap map{{key::path, optionalText(path)}};
    if (problem)
        map.insert(key::problem, Value(*problem));
    return map;
}

StopAnswer StopAnswer::fromAnswer(const Value& answer)
{
    return StopAnswer{textUnder(answer, key::path), textUnder(answer, key::problem)};
}

}  // namespace kestrum::contracts::commands
