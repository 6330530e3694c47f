#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kestrum::app {

// The kind of an annotation. The order is significant: geometry and painting
// switch on it, and each name doubles as the identifier of the tool that draws it.
enum class DrawingType { rectangle, circle, arrow, draw, mosaic, text };

inline constexpr std::array<DrawingType, 6> allDrawingTypes = {
    DrawingType::rectangle, DrawingType::circle, DrawingType::arrow,
    DrawingType::draw,      DrawingType::mosaic, DrawingType::text,
};

// "rectangle", "circle", …: the tool identifier.
QString drawingTypeName(DrawingType type);
// The kind whose tool identifier is name; nothing for anything else.
std::optional<DrawingType> drawingTypeFromName(const QString& name);
// "DrawingType.rectangle", …
QString toString(DrawingType type);

}  // namespace kestrum::app
