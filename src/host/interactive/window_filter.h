#pragma once

#include "channel/value.h"
#include "host/interactive/selection_screen.h"

#include <QString>

namespace kestrum::host {

// The keys of a window entry (a candidate window of a window pick).
namespace window_entry {
inline const QString windowId = QStringLiteral("windowId");
inline const QString title = QStringLiteral("title");
inline const QString ownerName = QStringLiteral("ownerName");
// The owner's identifier: the WM_CLASS class of the window.
inline const QString bundleIdentifier = QStringLiteral("bundleIdentifier");
inline const QString x = QStringLiteral("x");
inline const QString y = QStringLiteral("y");
inline const QString width = QStringLiteral("width");
inline const QString height = QStringLiteral("height");
// The EWMH window type in lower case without its prefix ("normal", "dock",
// "desktop", "popup_menu", ...); empty when the window declares none.
inline const QString windowType = QStringLiteral("windowType");
}  // namespace window_entry

// Decides which windows a window pick offers: no desktop, docks, menus, tool
// tips, notifications, tiny or title-less windows, whole-screen layers or our
// own overlays.
class WindowFilter {
public:
    // Our own windows' WM_CLASS; overlays of ours also carry "Overlay" or
    // "Selector" in their titles.
    static inline const QString kOwnIdentifier = QStringLiteral("kestrum");

    struct Decision {
        bool include;
        int step;  // the rule that decided
    };

    // Rules in order; the first that decides wins. Screen frames are compared
    // in the entry's own (top-left) space.
    static Decision decide(const channel::ValueMap& entry, const SelectionScreens& screens);
    static bool shouldIncludeWindow(const channel::ValueMap& entry, const SelectionScreens& screens)
    {
        return decide(entry, screens).include;
    }

    // Whether (x, y) lies within 1000 points of the screens' joint bounds
    // (−1000 … 1000 on both axes without screens). Top-left space.
    static bool isWithinValidScreenBounds(double x, double y, const SelectionScreens& screens);

    static double extractDouble(const channel::ValueMap& entry, const QString& key);

    // Window types that belong to the desktop's own furniture, never to a window
    // a user means to pick.
    static bool isSystemWindowType(const QString& type);
};

}  // namespace kestrum::host
