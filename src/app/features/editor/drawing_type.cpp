/*
 * Maps annotation kinds to their tool identifiers and back. The reverse lookup runs the forward
 * mapping over allDrawingTypes, so a kind missing from that array cannot be found by name.
 */
#include "features/editor/drawing_type.h"

namespace kestrum::app {

QString drawingTypeName(DrawingType type)
{
    switch (type) {
    case DrawingType::rectangle: return QStringLiteral("rectangle");
    case DrawingType::circle: return QStringLiteral("circle");
    case DrawingType::arrow: return QStringLiteral("arrow");
    case DrawingType::draw: return QStringLiteral("draw");
    case DrawingType::mosaic: return QStringLiteral("mosaic");
    case DrawingType::text: return QStringLiteral("text");
    }
    return {};
}

std::optional<DrawingType> drawingTypeFromName(const QString& name)
{
    // The comparison is case-sensitive: "Arrow" matches nothing and gives nullopt.
    for (DrawingType type : allDrawingTypes) {
        if (drawingTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}

QString toString(DrawingType type)
{
    return QStringLiteral("DrawingType.") + drawingTypeName(type);
}

}  // namespace kestrum::app
