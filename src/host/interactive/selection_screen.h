#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QScreen>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestrum::host {

// One monitor as the selection sees it.
struct SelectionScreen {
    // The system's display number; absent when the monitor reports none.
    std::optional<uint32_t> displayNumber;
    QString name;
    // Global points, origin at the primary display's bottom-left corner, y up.
    QRectF frame;
    // Global points, origin at the primary display's top-left corner, y down.
    QRectF topLeftFrame;
    // Root-window pixels.
    QRect nativeGeometry;
    double scaleFactor = 1.0;
    bool primary = false;
    // The Qt screen that shows it, for placing windows; empty in pure tests.
    QPointer<QScreen> qscreen;
    // Qt global position of the top-left global origin (used without a qscreen).
    QPointF qtOrigin;

    // The display number a selection reports: 0 when the monitor has none.
    uint32_t reportedDisplayId() const { return displayNumber.value_or(0); }
};

using SelectionScreens = QList<SelectionScreen>;

}  // namespace kestrum::host
