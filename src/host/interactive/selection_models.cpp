/*
 * Builds the text forms of a selection: mode names, a one-line console dump and the name of a
 * picked area.
 */
#include "host/interactive/selection_models.h"

#include "platform/log_text.h"

#include <cmath>

namespace kestrum::host {

QString selectionModeName(SelectionMode mode)
{
    switch (mode) {
    case SelectionMode::window:
        return QStringLiteral("window");
    case SelectionMode::display:
        return QStringLiteral("display");
    case SelectionMode::area:
        return QStringLiteral("area");
    }
    return {};
}

QString InteractiveSelection::description() const
{
    auto optionalId = [](const std::optional<uint32_t>& id) {
        return id ? QString::number(*id) : QStringLiteral("nil");
    };
    // The name goes in with the last arg call, so a "%9" inside it stays text instead of being
    // taken for a placeholder.
    return QStringLiteral("InteractiveSelection(type: \"%1\", windowId: %2, displayId: %3, frame: (%4, %5, %6, %7), "
                          "name: \"%8\", saveAs: %9)")
        .arg(type, optionalId(windowId), optionalId(displayId))
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(platform::logSafe(name), saveAs ? QStringLiteral("true") : QStringLiteral("false"));
}

QString areaSelectionName(double width, double height)
{
    // Cuts toward zero without rounding: 640.9 by 480.2 reads 640×480.
    auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    return QStringLiteral("Selected Area (") + whole(width) + QChar(0x00D7) + whole(height) + QLatin1Char(')');
}

}  // namespace kestrum::host
