/*
 * Turns the map for one display into a DisplayInfo. A null value leaves the field at its default,
 * while a value of the wrong type throws a ServiceError that names the key and shows the value.
 */
#include "features/recording/models/display_info.h"

#include "channel/contracts/screen_capture_contract.h"
#include "core/services/service_error.h"

namespace kestrum::app {

using channel::Value;
namespace key = contracts::screen_capture::key;

namespace {

ServiceError wrongType(QLatin1String name, const Value& value)
{
    return ServiceError(QStringLiteral("display \"%1\" has an unexpected value: %2").arg(name, value.debugString()));
}

}  // namespace

DisplayInfo DisplayInfo::fromMap(const channel::ValueMap& map)
{
    DisplayInfo info;
    const Value& id = map.value(key::displayId);
    // The identifier must be an integer, whereas the sizes below accept any number.
    if (id.isInteger())
        info.displayId = *id.integer();
    else if (!id.isNull())
        throw wrongType(key::displayId, id);

    const Value& name = map.value(key::name);
    if (name.isString())
        info.name = name.toString();
    else if (!name.isNull())
        throw wrongType(key::name, name);

    const Value& width = map.value(key::width);
    const Value& height = map.value(key::height);
    if (!width.isNull() && !width.isNumber())
        throw wrongType(key::width, width);
    if (!height.isNull() && !height.isNumber())
        throw wrongType(key::height, height);
    // Wrong types have already thrown for both sizes, so the 0 here stands in for a null value.
    info.width = width.number().value_or(0);
    info.height = height.number().value_or(0);
    return info;
}

}  // namespace kestrum::app
