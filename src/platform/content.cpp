/*
 * Gives window types their text names and finds displays and windows by identifier in a content
 * snapshot. The lookups are linear, return the first match and give nullptr for an unknown
 * identifier.
 */
#include "platform/content.h"

namespace kestrum::platform {

QString windowTypeName(WindowType type)
{
    switch (type) {
    case WindowType::Normal: return QStringLiteral("normal");
    case WindowType::Desktop: return QStringLiteral("desktop");
    case WindowType::Dock: return QStringLiteral("dock");
    case WindowType::Toolbar: return QStringLiteral("toolbar");
    case WindowType::Menu: return QStringLiteral("menu");
    case WindowType::Utility: return QStringLiteral("utility");
    case WindowType::Splash: return QStringLiteral("splash");
    case WindowType::Dialog: return QStringLiteral("dialog");
    case WindowType::DropdownMenu: return QStringLiteral("dropdown_menu");
    case WindowType::PopupMenu: return QStringLiteral("popup_menu");
    case WindowType::Tooltip: return QStringLiteral("tooltip");
    case WindowType::Notification: return QStringLiteral("notification");
    case WindowType::Combo: return QStringLiteral("combo");
    case WindowType::Dnd: return QStringLiteral("dnd");
    }
    // Reached only by a value outside the enumerators. Having no default label lets the compiler
    // warn when a new type lacks a name.
    return QStringLiteral("normal");
}

const ShareableDisplay* ShareableContent::display(uint32_t displayId) const
{
    for (const auto& d : displays) {
        // The result points into the vector, so it must not be used after the content is destroyed
        // or its displays change.
        if (d.displayId == displayId)
            return &d;
    }
    return nullptr;
}

const ShareableWindow* ShareableContent::window(uint32_t windowId) const
{
    for (const auto& w : windows) {
        // As with displays, the pointer lives only as long as this element of the vector.
        if (w.windowId == windowId)
            return &w;
    }
    return nullptr;
}

}  // namespace kestrum::platform
