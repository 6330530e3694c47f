#pragma once

#include "channel/value.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestrum::host {

// What the user picks.
enum class SelectionMode { window = 0, display = 1, area = 2 };

// What the pick is for; only the area tool bar looks at it.
enum class CaptureMode { screenshot = 0, recording = 1 };

// The case name ("window", "display", "area").
QString selectionModeName(SelectionMode mode);

// One finished pick (the channel answers with its wire form, built by the
// screen capture plug-in). Frames are in points: windows and displays with the origin
// at the bottom-left corner of the primary display (y up); areas as the screen's
// bottom-left origin plus the offset from the screen's top-left corner.
struct InteractiveSelection {
    QString type;
    std::optional<uint32_t> windowId;
    std::optional<uint32_t> displayId;
    QRectF frame;
    QString name;
    bool saveAs = false;

    // One-line dump for the console.
    QString description() const;

    bool operator==(const InteractiveSelection&) const = default;
};

// "Selected Area (640×480)": width and height truncated to whole numbers.
QString areaSelectionName(double width, double height);

}  // namespace kestrum::host
