#include "features/recording/models/display_info.h"

#include "core/services/service_error.h"

namespace kestrum::app {

using channel::Value;

namespace {

ServiceError wrongType(const char* key, const Value& value)
{
    return ServiceError(QStringLiteral("display \"%1\" has an unexpected value: %2")
                            .arg(QLatin1String(key), value.debugString()));
}

}  // namespace

DisplayInfo DisplayInfo::fromMap(const channel::ValueMap& map)
{
    DisplayInfo info;
    const Value& id = map.value(QStringLiteral("displayId"));
    if (id.isInteger())
        info.displayId = *id.integer();
    else if (!id.isNull())
        throw wrongType("displayId", id);

    const Value& name = map.value(QStringLiteral("name"));
    if (name.isString())
        info.name = name.toString();
    else if (!name.isNull())
        throw wrongType("name", name);

    const Value& width = map.value(QStringLiteral("width"));
    const Value& height = map.value(QStringLiteral("height"));
    if (!width.isNull() && !width.isNumber())
        throw wrongType("width", width);
    if (!height.isNull() && !height.isNumber())
        throw wrongType("height", height);
    info.width = width.number().value_or(0);
    info.height = height.number().value_or(0);
    return info;
}

}  // namespace kestrum::app
