/*
 * Turns screen capture requests, answers and descriptions into the key-ordered maps a method
 * channel carries, and most of them back into typed structs. Writing goes through the toMap
 * methods, which keep a key with a null value where an optional has nothing. Reading comes in two
 * strengths: the direct captures refuse the whole call when a field is unusable, while selections
 * and most recording fields fall back to none, zero or a default. The small helpers in the unnamed
 * namespace hold those fallback rules. Nothing here keeps state between calls, so the functions
 * may run in any order.
 */
#include "channel/contracts/screen_capture_contract.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrum::contracts::screen_capture {

using channel::Value;
using channel::ValueMap;

namespace {

Refusal invalid(QLatin1String why)
{
    return {error::invalidArguments, why};
}

// The map of a call's arguments; null when they are no map.
const ValueMap* argumentMap(const Value& arguments)
{
    // The pointer leads into the caller's value, so it is good only as long as that value lives
    // unchanged.
    return arguments.isMap() ? &arguments.map() : nullptr;
}

// A request made of one identifier.
template <typename Request>
Parsed<Request> identifierRequest(const Value& arguments, QLatin1String key, QLatin1String missing)
{
    const ValueMap* map = argumentMap(arguments);
    const auto id = map ? readIdentifier(*map, key) : std::nullopt;
    // Arguments that are no map and a map without a readable identifier end in the same refusal,
    // so the caller gets one message for both.
    if (!id)
        return invalid(missing);
    return Request{*id};
}

std::optional<uint32_t> asNumber(const std::optional<int64_t>& id)
{
    // The range is tested before the cast, which would otherwise wrap: 4294967295 passes, while
    // 4294967296 would become 0 and -1 would become 4294967295, naming some other window or
    // display.
    if (!id || *id < 0 || *id > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(*id);
}

// None becomes a null value, so the key still appears in the map.
Value optionalReal(const std::optional<double>& value)
{
    return value ? Value(*value) : Value();
}

// The selection answer is read leniently (see InteractiveSelection::fromMap).
std::optional<int64_t> lenientIdentifier(const Value& value)
{
    if (value.isInteger())
        return value.integer();
    if (value.type() == Value::Type::Double) {
        // The fraction is dropped towards zero before the range test: 7.9 gives 7 and -0.5 gives
        // 0.
        const double d = std::trunc(*value.number());
        // Out of range (or not a number at all) has no integer to give.
        if (!std::isfinite(d) || d < static_cast<double>(std::numeric_limits<int64_t>::min())
            || d >= static_cast<double>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        // Casting a double outside the int64 range is undefined, hence the test above. The largest
        // int64 rounds up to 2^63 as a double, so that bound itself is excluded; the smallest,
        // -2^63, is exact and allowed.
        return static_cast<int64_t>(d);
    }
    if (value.isString()) {
        bool ok = false;
        // The whole trimmed text must be a decimal integer: " 42 " gives 42, while "4.5" and
        // "0x2A" give none.
        const qlonglong parsed = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<int64_t>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

double lenientReal(const Value& value)
{
    if (value.isNumber())
        return *value.number();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

QString lenientText(const Value& value)
{
    if (value.isNull())
        return {};
    if (value.isString())
        return value.toString();
    // Values of other types still yield some text, so a wrongly typed field shows up readable
    // instead of vanishing.
    return value.debugString();
}

// A rate out of range is replaced by the default, not clamped: 500 gives 30, not 240. A whole real
// such as 60.0 counts as 60, but 29.97 gives 30.
int readFrameRate(const ValueMap& map)
{
    const Value* v = map.find(key::frameRate);
    if (!v)
        return RecordingRequest::kDefaultFrameRate;
    std::optional<int64_t> rate = v->integer();
    if (!rate && v->type() == Value::Type::Double) {
        const double d = *v->number();
        // The magnitude bound keeps the cast defined; it lies far above the highest accepted rate,
        // so no usable value is lost.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e9)
            rate = static_cast<int64_t>(d);
    }
    if (!rate || *rate < 1 || *rate > RecordingRequest::kMaximumFrameRate)
        return RecordingRequest::kDefaultFrameRate;
    return static_cast<int>(*rate);
}

}  // namespace

QString captureTypeName(CaptureType type)
{
    switch (type) {
    case CaptureType::fullScreen: return QStringLiteral("fullScreen");
    case CaptureType::window: return QStringLiteral("window");
    case CaptureType::region: return QStringLiteral("region");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<CaptureType> captureTypeNamed(const QString& name)
{
    // Searching through captureTypeName keeps both directions in step. A new enumerator must join
    // this list as well as the switch, or its name will not be recognised. The match is exact, so
    // "Window" gives none.
    for (CaptureType type : {CaptureType::fullScreen, CaptureType::window, CaptureType::region}) {
        if (name == captureTypeName(type))
            return type;
    }
    return std::nullopt;
}

// ---- content ----

ValueMap DisplayDescription::toMap() const
{
    // The unsigned identifier is widened to int64 by Value, so 3000000000 stays positive on the
    // channel.
    return ValueMap{
        {key::displayId, displayId},
        {key::name, name},
        {key::width, width},
        {key::height, height},
        {key::logicalWidth, logicalWidth},
        {key::logicalHeight, logicalHeight},
        {key::scaleFactor, scaleFactor},
    };
}

ValueMap WindowDescription::toMap() const
{
    return ValueMap{
        {key::windowId, windowId}, {key::title, title},   {key::ownerName, ownerName}, {key::x, x},
        {key::y, y},               {key::width, width}, {key::height, height},
    };
}

// ---- direct captures ----

ValueMap CaptureDisplayRequest::toMap() const
{
    return ValueMap{{key::displayId, displayId}};
}

Parsed<CaptureDisplayRequest> CaptureDisplayRequest::fromArguments(const Value& arguments)
{
    return identifierRequest<CaptureDisplayRequest>(arguments, key::displayId, message::missingDisplayId);
}

ValueMap CaptureWindowRequest::toMap() const
{
    return ValueMap{{key::windowId, windowId}};
}

Parsed<CaptureWindowRequest> CaptureWindowRequest::fromArguments(const Value& arguments)
{
    return identifierRequest<CaptureWindowRequest>(arguments, key::windowId, message::missingWindowId);
}

ValueMap CaptureAreaRequest::toMap() const
{
    return ValueMap{{key::displayId, displayId}, {key::x, x}, {key::y, y}, {key::width, width}, {key::height, height}};
}

Parsed<CaptureAreaRequest> CaptureAreaRequest::fromArguments(const Value& arguments)
{
    const ValueMap* map = argumentMap(arguments);
    if (!map)
        return invalid(message::missingAreaParameters);
    const auto displayId = readIdentifier(*map, key::displayId);
    const auto x = readGeometry(*map, key::x);
    const auto y = readGeometry(*map, key::y);
    const auto width = readGeometry(*map, key::width);
    const auto height = readGeometry(*map, key::height);
    // These tests ask whether a number was read, not what it is, so an x or y of 0 is accepted.
    if (!displayId || !x || !y || !width || !height)
        return invalid(message::missingAreaParameters);
    return CaptureAreaRequest{*displayId, *x, *y, *width, *height};
}

// ---- interactive answers ----

ValueMap AreaCapture::toMap() const
{
    return ValueMap{{key::imageBytes, imageBytes ? Value(*imageBytes) : Value()}, {key::saveAs, saveAs}};
}

Parsed<AreaCapture> AreaCapture::fromAnswer(const Value& answer)
{
    AreaCapture area;
    // Without an image the function returns before looking at "saveAs", which then stays false
    // whatever the map holds.
    const Value* image = answer.isMap() ? answer.map().find(key::imageBytes) : nullptr;
    if (!image || image->isNull())
        return area;
    // The refusals here carry an empty error code, unlike those built by invalid(); only the
    // message tells what was wrong.
    if (!image->isBytes())
        return Refusal{{}, QStringLiteral("imageBytes is not a byte array: ") + image->debugString()};
    if (const Value* choice = answer.map().find(key::saveAs); choice && !choice->isNull()) {
        if (!choice->isBool())
            return Refusal{{}, QStringLiteral("saveAs is not a boolean: ") + choice->debugString()};
        area.saveAs = choice->toBool();
    }
    area.imageBytes = image->toBytes();
    return area;
}

ValueMap InteractiveSelection::toMap() const
{
    return ValueMap{
        {key::type, type},
        {key::windowId, optionalIdentifier(windowId)},
        {key::displayId, optionalIdentifier(displayId)},
        {key::x, x},
        {key::y, y},
        {key::width, width},
        {key::height, height},
        {key::name, name},
        {key::saveAs, saveAs},
    };
}

InteractiveSelection InteractiveSelection::fromMap(const ValueMap& map)
{
    InteractiveSelection s;
    // ValueMap::value gives null for an absent key, and each lenient helper has a result for null,
    // so no presence checks are needed.
    s.type = lenientText(map.value(key::type));
    s.windowId = lenientIdentifier(map.value(key::windowId));
    s.displayId = lenientIdentifier(map.value(key::displayId));
    s.x = lenientReal(map.value(key::x));
    s.y = lenientReal(map.value(key::y));
    s.width = lenientReal(map.value(key::width));
    s.height = lenientReal(map.value(key::height));
    s.name = lenientText(map.value(key::name));
    // Value equality compares the type too, so the integer 1 or the text "true" counts as false.
    s.saveAs = map.value(key::saveAs) == Value(true);
    return s;
}

// ---- recording ----

std::optional<uint32_t> RecordingRequest::windowNumber() const
{
    return asNumber(windowId);
}

std::optional<uint32_t> RecordingRequest::displayNumber() const
{
    return asNumber(displayId);
}

ValueMap RecordingRequest::toMap() const
{
    ValueMap map{
        {key::type, type},
        {key::windowId, optionalIdentifier(windowId)},
        {key::displayId, optionalIdentifier(displayId)},
        {key::x, optionalReal(x)},
        {key::y, optionalReal(y)},
        {key::width, optionalReal(width)},
        {key::height, optionalReal(height)},
        {key::outputPath, outputPath},
        {key::frameRate, static_cast<int32_t>(frameRate)},
        {key::includeAudio, includeAudio},
    };
    // Leaving the key out loses nothing, because fromMap reads an absent key as an empty device
    // name.
    if (!microphoneDevice.isEmpty())
        map.insert(key::microphoneDevice, microphoneDevice);
    return map;
}

Parsed<RecordingRequest> RecordingRequest::fromMap(const ValueMap& map)
{
    const auto type = readText(map, key::type);
    const auto outputPath = readText(map, key::outputPath);
    if (!type || !outputPath)
        return Refusal{error::recordingError, message::missingRequiredArguments};
    RecordingRequest request;
    request.type = *type;
    request.outputPath = *outputPath;
    // From here on an unreadable field no longer refuses the request. It stays none, so whoever
    // uses the request must check the fields its type needs.
    request.windowId = readIdentifier(map, key::windowId);
    request.displayId = readIdentifier(map, key::displayId);
    request.x = readGeometry(map, key::x);
    request.y = readGeometry(map, key::y);
    request.width = readGeometry(map, key::width);
    request.height = readGeometry(map, key::height);
    request.frameRate = readFrameRate(map);
    request.includeAudio = map.value(key::includeAudio) == Value(true);
    request.microphoneDevice = readText(map, key::microphoneDevice).value_or(QString());
    return request;
}

ValueMap WriteProblem::toMap() const
{
    return ValueMap{{key::message, message}, {key::keptSeconds, keptSeconds}, {key::path, path}};
}

std::optional<WriteProblem> WriteProblem::fromValue(const Value& value)
{
    if (!value.isMap())
        return std::nullopt;
    const ValueMap& map = value.map();
    const auto message = readText(map, key::message);
    if (!message)
        return std::nullopt;
    WriteProblem problem;
    problem.message = *message;
    // A missing or unreadable length counts as 0 and a negative one is raised to 0: -2.5 gives 0,
    // 12.4 stays.
    problem.keptSeconds = std::max(0.0, readGeometry(map, key::keptSeconds).value_or(0));
    problem.path = readText(map, key::path).value_or(QString());
    return problem;
}

}  // namespace kestrum::contracts::screen_capture
