/*
 * Converts folder and save dialog requests to and from channel maps. Only the required text, the
 * directory or the file name, can cause a refusal; unusable optional fields fall back to absent or
 * empty.
 */
#include "channel/contracts/permissions_contract.h"

namespace kestrum::contracts::permissions {

using channel::Value;
using channel::ValueMap;

ValueMap DirectoryRequest::toMap() const
{
    return ValueMap{{key::directory, directory}};
}

Parsed<DirectoryRequest> DirectoryRequest::fromArguments(const Value& arguments)
{
    const auto directory = arguments.isMap() ? readText(arguments.map(), key::directory) : std::nullopt;
    if (!directory)
        return Refusal{error::invalidArguments, message::missingDirectory};
    return DirectoryRequest{*directory};
}

ValueMap SaveFileRequest::toMap() const
{
    ValueMap map{{key::fileName, fileName},
                 {key::initialDirectory, initialDirectory ? Value(*initialDirectory) : Value()}};
    // The pairs point at the members, so no text is copied before it is inserted. With only a
    // title set, the map has three entries: fileName, initialDirectory and title.
    for (const auto& [name, text] : {std::pair{key::title, &title}, std::pair{key::acceptLabel, &acceptLabel},
                                     std::pair{key::filterName, &filterName}})
        if (!text->isEmpty())
            map.insert(name, *text);
    return map;
}

Parsed<SaveFileRequest> SaveFileRequest::fromArguments(const Value& arguments)
{
    if (!arguments.isMap())
        return Refusal{error::invalidArguments, message::missingFileName};
    const auto fileName = readText(arguments.map(), key::fileName);
    if (!fileName)
        return Refusal{error::invalidArguments, message::missingFileName};
    // For these three texts missing and empty mean the same, matching toMap, which leaves empty
    // ones out. initialDirectory stays optional instead.
    const auto text = [&](QLatin1String name) { return readText(arguments.map(), name).value_or(QString()); };
    return SaveFileRequest{*fileName, readText(arguments.map(), key::initialDirectory), text(key::title),
                           text(key::acceptLabel), text(key::filterName)};
}

}  // namespace kestrum::contracts::permissions
