/*
 * Turns the two clipboard requests into maps and back under the same keys. The readers check only
 * the shape of the arguments and answer a mismatch with one shared refusal; image content and file
 * existence are not looked at here.
 */
#include "channel/contracts/clipboard_contract.h"

namespace kestrum::contracts::clipboard {

using channel::Value;
using channel::ValueMap;

namespace {

Refusal invalid()
{
    return {error::invalidArguments, message::invalidArguments};
}

}  // namespace

ValueMap CopyImageRequest::toMap() const
{
    return ValueMap{{key::imageBytes, imageBytes}};
}

Parsed<CopyImageRequest> CopyImageRequest::fromArguments(const Value& arguments)
{
    const Value* bytes = arguments.isMap() ? arguments.map().find(key::imageBytes) : nullptr;
    // find runs on maps only, so a non-map and a missing key both arrive here as null.
    if (!bytes || !bytes->isBytes())
        return invalid();
    return CopyImageRequest{bytes->toBytes()};
}

ValueMap CopyVideoRequest::toMap() const
{
    return ValueMap{{key::filePath, filePath}};
}

Parsed<CopyVideoRequest> CopyVideoRequest::fromArguments(const Value& arguments)
{
    const auto path = arguments.isMap() ? readText(arguments.map(), key::filePath) : std::nullopt;
    if (!path)
        return invalid();
    return CopyVideoRequest{*path};
}

}  // namespace kestrum::contracts::clipboard
